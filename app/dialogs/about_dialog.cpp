// The About dialog and the "About" button that opens it.
#include "main_form.h"

void TMainForm::StaticText5Click() {}
