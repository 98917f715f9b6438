#include "widgets/stored_form.h"

#include <QFont>

void SetUpStoredForm(QWidget* form, const char* name, int width, int height,
                     Qt::WindowFlags extraFlags) {
  form->setObjectName(QString::fromLatin1(name));
  QFont font;
  font.setFamilies({QStringLiteral("Tahoma"), QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("DejaVu Sans")});
  font.setPointSize(8);
  form->setFont(font);
  form->setFixedSize(width, height);
  form->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                       Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint | extraFlags);
}
