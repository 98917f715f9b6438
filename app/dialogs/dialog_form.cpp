/*
 * Applies one common name, font, size and frame to a dialog.
 */
#include "dialogs/dialog_form.h"

#include <QFont>

void SetUpDialogForm(QWidget* dialog, const char* name, int width, int height) {
  dialog->setObjectName(QString::fromLatin1(name));
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  font.setPointSize(8);
  dialog->setFont(font);
  dialog->setFixedSize(width, height);
  // Replaces the whole set of window flags; Qt hides a visible window when they change, so call
  // this before showing the dialog.
  dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}
