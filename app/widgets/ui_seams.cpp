#include "widgets/ui_seams.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

namespace {

// "desc|pattern|desc|pattern" as Qt's "desc;;desc" (each description names its patterns).
QStringList QtFilters(const QString& filter) {
  QStringList parts = filter.split(QLatin1Char('|'));
  QStringList filters;
  // Steps through description and pattern pairs; a last part without a partner is dropped, so an
  // empty filter, which splits into one empty part, gives no filters.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i];
    // Qt reads the patterns from the parentheses, so "Hex|*.hex;*.h" becomes "Hex (*.hex *.h)"; a
    // description that already has one is kept as it is.
    if (!description.contains(QLatin1Char('(')))
      description +=
          QStringLiteral(" (%1)").arg(parts[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' '));
    filters << description;
  }
  return filters;
}

class ModalDialogs final : public UiSeams {
 public:
  void ShowMessage(const QString& text) override {
    QMessageBox box(QMessageBox::NoIcon, QApplication::applicationName(), text, QMessageBox::Ok,
                    QApplication::activeWindow());
    box.exec();
  }

  bool AskYesNo(const QString& text) override {
    QMessageBox box(QMessageBox::Question, QApplication::applicationName(), text,
                    QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
    // Pressing Enter straight away answers No.
    box.setDefaultButton(QMessageBox::No);
    return box.exec() == QMessageBox::Yes;
  }

  std::optional<QString> RunFileDialog(QWidget* parent, const FileDialogRequest& request) override {
    QFileDialog dialog(parent);
    dialog.setAcceptMode(request.kind == FileDialogRequest::Kind::kSave ? QFileDialog::AcceptSave
                                                                        : QFileDialog::AcceptOpen);
    // An open dialog with default options accepts the name of a file that does not exist.
    dialog.setFileMode(QFileDialog::AnyFile);
    QFileDialog::Options options;
    if (!request.overwritePrompt) options |= QFileDialog::DontConfirmOverwrite;
    dialog.setOptions(options);
    const QStringList filters = QtFilters(request.filter);
    dialog.setNameFilters(filters);
    const int index = request.filterIndex > 0 ? request.filterIndex - 1 : 0;
    if (index < filters.size()) dialog.selectNameFilter(filters[index]);
    if (!request.fileName.isEmpty()) dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().first();
  }
};

ModalDialogs defaultSeams;
UiSeams* installedSeams = nullptr;

}  // namespace

UiSeams& CurrentUiSeams() { return installedSeams ? *installedSeams : defaultSeams; }

void InstallUiSeams(UiSeams* seams) { installedSeams = seams; }

void ShowMessage(const QString& text) { CurrentUiSeams().ShowMessage(text); }
