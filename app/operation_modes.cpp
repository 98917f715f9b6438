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

void TMainForm::WireOperationModes() {
  for (QRadioButton* radio : {RadioButton9, RadioButton14, RadioButton15})
    OnClick(radio, &TMainForm::RadioButton9Click);
  for (QRadioButton* radio : {RadioButton8, RadioButton13, RadioButton11})
    OnClick(radio, &TMainForm::RadioButton8Click);
  for (QRadioButton* radio : {RadioButton5, RadioButton10, RadioButton19})
    OnClick(radio, &TMainForm::RadioButton5Click);
  OnClick(Button10, &TMainForm::Button10Click);
  OnClick(Button11, &TMainForm::Button11Click);
  OnClick(Button33, &TMainForm::Button33Click);
  for (TComboBox* edge : {ComboBox3, ComboBox4, ComboBox17})
    edge->OnChange = [this, edge] { ComboBox3Change(edge); };
}
