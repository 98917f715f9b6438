// The buttons that open the firmware upgrade, About and flash configuration dialogs.
#include "main_form.h"

void TMainForm::Button42Click() {}
void TMainForm::StaticText5Click() {}
void TMainForm::Button43Click() {}
