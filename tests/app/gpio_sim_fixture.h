#pragma once
// The GPIO page's tests: the main window connected to a simulated adapter of
// the AD variant, its GPIO sheet the active one.

#include <QMouseEvent>
#include <string>
#include <vector>

#include "form_sim_fixture.h"
#include "plovixsim/firmware_commands.h"

class GpioPageTest : public ConnectedFormTest {
 protected:
  GpioPageTest() : ConnectedFormTest(kAdSerial) {}

  void SetUp() override {
    ConnectedFormTest::SetUp();
    PlugAdapter();
  }

  // Presses "Connect" and shows the GPIO sheet; the connection's messages
  // and frames are forgotten.
  void ConnectAndShowGpio() {
    Connect();
    ASSERT_TRUE(form->GPIO->isEnabled());
    ShowSheet(form->GPIO);
    Forget();
  }

  // Runs a bench command of the simulator ("volt J7-03 25", "pins A5").
  void Bench(const std::vector<std::string>& command) {
    std::string error;
    ASSERT_TRUE(plovixsim::RunFirmwareCommand(*firmware, command, nullptr, &error)) << error;
  }

  // Sets the controls of ADC channel n (1 to 4) without sending them; an
  // input of -1 leaves its list without a selected item, as typing does.
  void ShowChannel(int n, bool enabled, int positive, int negative) {
    QCheckBox* const boxes[4] = {form->CheckBox3, form->CheckBox4, form->CheckBox5,
                                 form->CheckBox6};
    TComboBox* const positives[4] = {form->ComboBox5, form->ComboBox6, form->ComboBox7,
                                     form->ComboBox8};
    TComboBox* const negatives[4] = {form->ComboBox18, form->ComboBox19, form->ComboBox20,
                                     form->ComboBox21};
    boxes[n - 1]->setChecked(enabled);
    positives[n - 1]->SetItemIndex(positive);
    negatives[n - 1]->SetItemIndex(negative);
  }

  plovixsim::AdapterSnapshot Adapter() const { return firmware->Snapshot(); }

  // A press of the left mouse button on the upper (up) or lower half of an
  // up-down, and its release.
  static void PressArrow(TUpDown* arrows, bool up) { SendMouse(arrows, up, true); }
  static void ReleaseArrow(TUpDown* arrows, bool up) { SendMouse(arrows, up, false); }

 private:
  static void SendMouse(TUpDown* arrows, bool up, bool press) {
    const QPointF local(arrows->width() / 2.0, up ? 1.0 : arrows->height() - 1.0);
    QMouseEvent event(press ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local,
                      arrows->mapToGlobal(local), Qt::LeftButton,
                      press ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(arrows, &event);
  }
};
