// Operation modes of the three pages: manual, timer and trigger repetition.
#include "main_form.h"

void TMainForm::RadioButton9Click() {}
void TMainForm::RadioButton8Click() {}
void TMainForm::RadioButton5Click() {}
void TMainForm::Button10Click() {}
void TMainForm::Button11Click() {}
void TMainForm::Button33Click() {}
void TMainForm::Timer1Timer() {}
void TMainForm::ComboBox3Change(TComboBox*) {}
void TMainForm::RunTriggerAction() {}
