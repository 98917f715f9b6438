// "Clean", "Save as" and "Load from" of the I2C and SPI pages; each handler
// acts on the editor of the active page.
#include <QFile>
#include <algorithm>
#include <climits>
#include <string>
#include <vector>

#include "files/hex_file.h"
#include "files/raw_file.h"
#include "main_form.h"
#include "widgets/ui_seams.h"

namespace {

// The read or write editor of the active page; null on the GPIO page.
TTessarel* ActiveEditor(TMainForm& form, bool writeEditor) {
  QWidget* sheet = form.PageControl1->currentWidget();
  if (sheet == form.I2C) return writeEditor ? form.Tessarel2 : form.Tessarel1;
  if (sheet == form.SPI) return writeEditor ? form.Tessarel4 : form.Tessarel3;
  return nullptr;
}

std::string LocalName(const QString& name) { return QFile::encodeName(name).toStdString(); }

QString LocalText(const std::string& text) {
  return QString::fromLocal8Bit(text.data(), static_cast<qsizetype>(text.size()));
}

// Saves the editor's bytes under the chosen name, ".bin" added unless the
// name holds ".bin" somewhere. The dialog keeps whatever filter it last had.
void SaveEditor(TMainForm& form, TTessarel* editor) {
  if (editor == nullptr) return;
  const std::uint32_t size = editor->GetBufSize();
  if (size == 0) return;
  if (!form.SaveDialog1->Execute()) return;
  QString name = form.SaveDialog1->FileName;
  if (!name.contains(QStringLiteral(".bin"), Qt::CaseSensitive)) name += QStringLiteral(".bin");
  std::string reason;
  if (!WriteRawFile(LocalName(name), editor->GetBuf(), size, reason)) {
    ShowMessage(LocalText(reason));
    return;
  }
  ShowMessage(QStringLiteral("OK"));
}

// Puts `size` bytes in front of what the editor holds; the editor takes at
// most INT32_MAX bytes per insert.
void InsertInFront(TTessarel* editor, const std::uint8_t* data, std::size_t size) {
  std::size_t done = size;
  while (done > 0) {
    const std::size_t piece = std::min<std::size_t>(done, INT32_MAX);
    done -= piece;
    editor->InsertBuf(0, data + done, static_cast<std::int32_t>(piece));
  }
}

}  // namespace

void TMainForm::Button2Click() {
  if (TTessarel* editor = ActiveEditor(*this, false)) editor->Clear();
}

void TMainForm::Button4Click() {
  if (TTessarel* editor = ActiveEditor(*this, true)) editor->Clear();
}

void TMainForm::Button5Click() { SaveEditor(*this, ActiveEditor(*this, false)); }

void TMainForm::Button18Click() { SaveEditor(*this, ActiveEditor(*this, true)); }

void TMainForm::Button6Click() {
  TTessarel* editor = ActiveEditor(*this, true);
  if (editor == nullptr) return;
  if (!OpenDialog1->Execute()) return;
  const QString name = OpenDialog1->FileName;
  std::string message;
  if (name.contains(QStringLiteral(".hex"), Qt::CaseSensitive)) {
    HexImage image;
    if (!LoadHexFile(LocalName(name), hexRecords, image, message)) {
      ShowMessage(LocalText(message));
      return;
    }
    InsertInFront(editor, image->data(), image->size());
    return;
  }
  std::vector<std::uint8_t> bytes;
  switch (ReadRawFile(LocalName(name), bytes, message)) {
    case RawReadResult::kCannotOpen:
      ShowMessage(QStringLiteral("The file no exist!"));
      return;
    case RawReadResult::kFailed:
      ShowMessage(LocalText(message));
      return;
    case RawReadResult::kRead:
      InsertInFront(editor, bytes.data(), bytes.size());
      return;
  }
}

// One handler per row, the editor picked by the active sheet.
void TMainForm::WireDataFiles() {
  OnClick(Button2, &TMainForm::Button2Click);
  OnClick(Button13, &TMainForm::Button2Click);
  OnClick(Button4, &TMainForm::Button4Click);
  OnClick(Button17, &TMainForm::Button4Click);
  OnClick(Button5, &TMainForm::Button5Click);
  OnClick(Button14, &TMainForm::Button5Click);
  OnClick(Button18, &TMainForm::Button18Click);
  OnClick(Button19, &TMainForm::Button18Click);
  OnClick(Button6, &TMainForm::Button6Click);
  OnClick(Button16, &TMainForm::Button6Click);
}
