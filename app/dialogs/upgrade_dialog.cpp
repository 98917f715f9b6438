// The firmware upgrade dialog and the "Upgrade" button that opens it.
#include "main_form.h"

void TMainForm::Button42Click() {}
