#include "widgets/file_dialog.h"

#include "widgets/ui_seams.h"

bool TFileDialog::Execute() {
  FileDialogRequest request;
  request.kind =
      kind_ == Kind::kSave ? FileDialogRequest::Kind::kSave : FileDialogRequest::Kind::kOpen;
  request.filter = Filter;
  request.filterIndex = FilterIndex;
  request.overwritePrompt = OverwritePrompt;
  request.fileName = FileName;
  std::optional<QString> chosen = CurrentUiSeams().RunFileDialog(owner_, request);
  if (!chosen) return false;
  FileName = *chosen;
  return true;
}
