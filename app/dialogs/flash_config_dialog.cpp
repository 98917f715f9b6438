// The SPI flash configuration dialog and the SPI page's "Config" button that
// opens it.
#include "main_form.h"

void TMainForm::Button43Click() {}
