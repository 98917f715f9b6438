// Timer mode of the three pages, the mode radios, the refusals of Start and
// the end of every operation when the adapter leaves.
#include <climits>

#include "operation_sim_fixture.h"

namespace {

// Drives timer mode of the I2C, SPI and GPIO pages through their widgets and judges it by the
// simulator's frames, the message texts in seams and the state of the window. A test takes a page
// from Pages(), picks a mode, presses the page's button and waits for ticks or frames. The pages
// share Timer1, and Start is refused while another page's operation runs, so loops over pages end
// one operation before starting the next. Forget() empties the records between steps, so the
// counts after it cover the latest step alone.
class OperationTimer : public OperationTest {};

TEST_F(OperationTimer, ModeRadiosSetTheEnabledStatesOfTheShownPageAlone) {
  struct Expected {
    const char* mode;
    bool period, actionRadios, dataButtons, button, edge;
  };
  // The values follow the field order: period box, action radios, data buttons, Start button, edge
  // box. Timer mode, for instance, opens the period box and the action radios but shuts the data
  // buttons and the edge box.
  const Expected manual{"manual", false, false, true, false, false};
  const Expected timer{"timer", true, true, false, true, false};
  const Expected trigger{"trigger", false, true, true, true, true};
  struct Row {
    Page page;
    TComboBox* edge;
    std::vector<QWidget*> actionRadios;
    std::vector<QWidget*> dataButtons;
  };
  TMainForm& f = *form;
  const Row rows[] = {
      {I2cPage(),
       f.ComboBox3,
       {f.RadioButton6, f.RadioButton7},
       {f.Button1, f.Button2, f.Button5, f.Button3, f.Button4, f.Button6}},
      {SpiPage(),
       f.ComboBox4,
       {f.RadioButton16, f.RadioButton17},
       {f.Button12, f.Button13, f.Button14, f.Button15, f.Button16, f.Button17}},
      {GpioPage(), f.ComboBox17, {}, {}},
  };
  for (const Row& row : rows) {
    // Manual comes last so that the page is left in that mode; the next row expects this page's
    // period box to be disabled.
    for (const auto& [radio, expected] : {std::pair{row.page.timer, timer},
                                          {row.page.trigger, trigger},
                                          {row.page.manual, manual}}) {
      Choose(row.page, radio);
      const std::string where = std::string(row.page.name) + " " + expected.mode;
      EXPECT_EQ(row.page.period->isEnabled(), expected.period) << where;
      EXPECT_EQ(row.edge->isEnabled(), expected.edge) << where;
      for (QWidget* control : row.actionRadios)
        EXPECT_EQ(control->isEnabled(), expected.actionRadios) << where;
      for (QWidget* control : row.dataButtons)
        EXPECT_EQ(control->isEnabled(), expected.dataButtons) << where;
      // The write groups' "Save as" and the GPIO page's Start follow no mode.
      EXPECT_TRUE(f.Button18->isEnabled()) << where;
      EXPECT_TRUE(f.Button19->isEnabled()) << where;
      if (row.page.sheet == f.GPIO)
        EXPECT_TRUE(row.page.button->isEnabled()) << where;
      else
        EXPECT_EQ(row.page.button->isEnabled(), expected.button) << where;
      // The other pages keep their manual-mode states.
      for (const Page& other : Pages())
        if (other.sheet != row.page.sheet) {
          EXPECT_FALSE(other.period->isEnabled()) << where;
        }
    }
  }
  // Frames and messages were never cleared in the loops, so this covers every mode click on the
  // three pages.
  EXPECT_TRUE(sim.Frames(serial).empty());
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(OperationTimer, RepeatsTheActionOfEachPageOnePeriodApartUntilStop) {
  for (const Page& page : Pages()) {
    Forget();
    StartTimer(page, "20");
    EXPECT_TRUE(form->Timer1->isActive()) << page.name;
    EXPECT_EQ(form->Timer1->interval(), 20) << page.name;
    ExpectRunning(page);
    // The first action comes one period after Start, not at Start.
    EXPECT_EQ(Actions(page.module), 0u) << page.name;
    // One action is one bulk frame, so three frames take at least three ticks.
    EXPECT_TRUE(WaitFor([&] { return Actions(page.module) >= 3; })) << page.name;

    page.button->click();
    EXPECT_FALSE(form->Timer1->isActive()) << page.name;
    ExpectIdle(page);  // the ADC button too reads "Start", without a blank
    EXPECT_TRUE(seams.messages.isEmpty()) << page.name;
  }
  EXPECT_FALSE(form->i2cSettings->running || form->spiSettings->running ||
               form->adcSettings->running);
  // Each ADC sample adds a line to the memo, and the GPIO round waited for three of them.
  EXPECT_GE(MemoLines(), 3);
}

TEST_F(OperationTimer, ReadOrWriteIsChosenAtEveryTick) {
  struct Row {
    Page page;
    QRadioButton* write;
  };
  for (const Row& row : {Row{I2cPage(), form->RadioButton7}, Row{SpiPage(), form->RadioButton17}}) {
    Forget();
    StartTimer(row.page, "20");
    ASSERT_TRUE(WaitFor([&] { return Actions(row.page.module, SUB_READ) >= 2; }));
    row.write->click();
    // Counted right after the click, before waiting lets another tick run, so one read after the
    // switch would break the equality below.
    const std::size_t reads = Actions(row.page.module, SUB_READ);
    EXPECT_TRUE(WaitFor([&] { return Actions(row.page.module, SUB_WRITE) >= 2; })) << row.page.name;
    EXPECT_EQ(Actions(row.page.module, SUB_READ), reads) << row.page.name;
    row.page.button->click();
    ExpectIdle(row.page);
  }
}

TEST_F(OperationTimer, AnotherPageShownPausesTheActionsAndComingBackResumesThem) {
  StartTimer(I2cPage(), "20");
  ASSERT_TRUE(WaitFor([&] { return Actions(MOD_I2C) >= 1; }));
  form->PageControl1->setCurrentWidget(form->SPI);
  const std::size_t reads = Actions(MOD_I2C);
  // Waiting for ticks instead of time proves that Timer1 kept firing while the I2C page was hidden
  // and that its ticks did nothing.
  ASSERT_TRUE(WaitTicks(3));
  EXPECT_EQ(Actions(MOD_I2C), reads);
  EXPECT_EQ(Actions(MOD_SPI), 0u);
  EXPECT_EQ(form->Button10->text(), "Stop");

  form->PageControl1->setCurrentWidget(form->I2C);
  // The count goes on from the paused value: with 1 read before the switch, 3 are needed here.
  EXPECT_TRUE(WaitFor([&] { return Actions(MOD_I2C) >= reads + 2; }));
  form->Button10->click();
  ExpectIdle(I2cPage());
}

TEST_F(OperationTimer, SpiStopFollowsTheRadiosAsTheyStandAtTheStop) {
  // At 100000 ms no tick comes during the test, so only the clicks change the state.
  StartTimer(SpiPage(), "100000");
  // Showing the page again enables its Operation group, so the mode can change mid-run.
  form->PageControl1->setCurrentWidget(form->I2C);
  form->PageControl1->setCurrentWidget(form->SPI);
  ASSERT_TRUE(form->GroupBox13->isEnabled());
  form->RadioButton10->click();
  // Drops earlier frames, so the disarm counted below can only come from the Stop.
  Forget();
  form->Button11->click();
  EXPECT_EQ(Disarms(), 1u);  // not the timer radio: the Stop disarms
  EXPECT_FALSE(form->Timer1->isActive());
  EXPECT_FALSE(form->spiSettings->running);
  ExpectIdle(SpiPage());
}

TEST_F(OperationTimer, PeriodTextsOfEachPage) {
  struct Case {
    Page page;
    QString text;
    const char* message;  // null: the operation runs with `interval`
    int interval;
  };
  // Far beyond the range of int; the I2C page is expected to cap the interval at INT_MAX instead
  // of refusing it.
  const QString longDigits(400, QChar('9'));
  // The I2C and SPI pages accept other characters around the digits: "25ms" runs at 25, while "ms"
  // is refused just like "0". The GPIO page wants the whole text to be an integer, so "25ms" is
  // refused there, yet "-30" still runs at 30. Its accepted case stands last because its Stop
  // leaves the caption "Start" without the blank that the refused cases expect.
  const Case cases[] = {
      {I2cPage(), "0", "Please set duty of timer", 0},
      {I2cPage(), "", "Please set duty of timer", 0},
      {I2cPage(), "ms", "Please set duty of timer", 0},
      {I2cPage(), "25ms", nullptr, 25},
      {I2cPage(), "-30", nullptr, 30},
      {I2cPage(), longDigits, nullptr, INT_MAX},
      {SpiPage(), "0", "Please set the duby of timer", 0},
      {SpiPage(), "ms", "Please set the duby of timer", 0},
      {SpiPage(), "  40x", nullptr, 40},
      {GpioPage(), "0", "Please set the period of timer!", 0},
      {GpioPage(), "25ms", "''25ms'' is not a valid integer value.", 0},
      {GpioPage(), "", "'''' is not a valid integer value.", 0},
      {GpioPage(), "99999999999", "''99999999999'' is not a valid integer value.", 0},
      {GpioPage(), "-30", nullptr, 30},
  };
  for (const Case& c : cases) {
    // Cut to 20 characters to keep the 400-digit case readable in a failure.
    const std::string where = std::string(c.page.name) + " \"" + c.text.left(20).toStdString();
    Forget();
    // A marker that no accepted case expects: still finding 1 after a refusal shows that Start
    // left the interval alone.
    form->Timer1->setInterval(1);
    StartTimer(c.page, c.text);
    if (c.message) {
      EXPECT_EQ(seams.messages, QStringList{c.message}) << where;
      EXPECT_FALSE(form->Timer1->isActive()) << where;
      EXPECT_EQ(form->Timer1->interval(), 1) << where;
      ExpectIdle(c.page, c.page.sheet == form->GPIO ? "Start " : "Start");
      continue;
    }
    EXPECT_TRUE(seams.messages.isEmpty()) << where;
    EXPECT_TRUE(form->Timer1->isActive()) << where;
    EXPECT_EQ(form->Timer1->interval(), c.interval) << where;
    c.page.button->click();
    ExpectIdle(c.page);
  }
}

TEST_F(OperationTimer, StartRefusesWhileAnotherPagesOperationRuns) {
  // The long period keeps the I2C operation running without a tick, so it adds no frames to the
  // record checked below.
  StartTimer(I2cPage(), "100000");
  ASSERT_EQ(form->Button10->text(), "Stop");
  Forget();
  for (const Page& page : {SpiPage(), GpioPage()}) {
    for (QRadioButton* mode : {page.timer, page.trigger}) {
      // Only the messages are cleared; the frames pile up over all four refused Starts for the
      // check after the loop.
      seams.messages.clear();
      Choose(page, mode);
      page.button->click();
      EXPECT_EQ(seams.messages, QStringList{"Please first stop other operation!"}) << page.name;
      ExpectIdle(page, page.sheet == form->GPIO ? "Start " : "Start");
    }
  }
  EXPECT_TRUE(sim.Frames(serial).empty());  // no arming either
  EXPECT_FALSE(form->spiSettings->running || form->adcSettings->running);
  ExpectRunning(I2cPage());
  EXPECT_EQ(form->Timer1->interval(), 100000);

  // A manual ADC sample is no operation: it is taken all the same.
  seams.messages.clear();
  const int lines = MemoLines();
  Choose(GpioPage(), form->RadioButton15);
  form->Button33->click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(Actions(MOD_ADC), 1u);
  EXPECT_EQ(MemoLines(), lines + 1);
  EXPECT_TRUE(form->i2cSettings->running);
}

TEST_F(OperationTimer, AdcStartInAnyModeNeedsAStoredChannel) {
  // Clears the stored mask only. The channel's check box stays ticked from the setup, so the
  // refusal has to come from the stored setting.
  form->adcSettings->Adc()->channelMask = 0;
  for (QRadioButton* mode : {form->RadioButton15, form->RadioButton11, form->RadioButton19}) {
    seams.messages.clear();
    Choose(GpioPage(), mode);
    form->Button33->click();
    EXPECT_EQ(seams.messages, QStringList{"Please first select a ADC channel!"});
  }
  // Covers all three modes: neither a manual sample nor an arming was sent.
  EXPECT_TRUE(sim.Frames(serial).empty());
  EXPECT_FALSE(form->adcSettings->running);
  EXPECT_FALSE(form->Timer1->isActive());
}

TEST_F(OperationTimer, RemovalOfTheAdapterEndsTheRunningOperation) {
  struct Case {
    std::size_t page;  // in Pages()
    bool timer;
  };
  for (const Case& c : {Case{0, true}, Case{2, false}, Case{1, false}}) {
    const Page page = Pages()[c.page];
    c.timer ? StartTimer(page, "20") : StartTrigger(page);
    ASSERT_EQ(page.button->text(), "Stop") << page.name;
    // Taken before the unplugging, since the value depends on the mode chosen in this round.
    // isEnabledTo leaves out the sheet's own state, so disabling a whole sheet does not affect the
    // comparison.
    const bool buttonEnabled = form->Button10->isEnabledTo(form->I2C);
    const bool spiButtonEnabled = form->Button11->isEnabledTo(form->SPI);
    sim.Unplug(serial);
    ASSERT_TRUE(WaitFor([&] { return form->deviceIndex == NO_DEVICE; })) << page.name;
    EXPECT_FALSE(form->Timer1->isActive()) << page.name;
    EXPECT_FALSE(form->i2cSettings->running || form->spiSettings->running ||
                 form->adcSettings->running)
        << page.name;
    for (const Page& each : Pages()) ExpectIdle(each);
    // The Start buttons keep the enabled states their mode radios gave them.
    EXPECT_EQ(form->Button10->isEnabledTo(form->I2C), buttonEnabled) << page.name;
    EXPECT_EQ(form->Button11->isEnabledTo(form->SPI), spiButtonEnabled) << page.name;
    // The operation ends without a disarm request, also in the two rounds that ran in trigger
    // mode.
    EXPECT_EQ(Disarms(), 0u) << page.name;
    EXPECT_TRUE(seams.messages.isEmpty()) << page.name;

    PlugDemo();
    ConnectAndPrepare();
    Choose(page, page.manual);
  }
}

TEST_F(OperationTimer, RemovalWhileAnActionsBoxIsOpenEndsTheOperation) {
  form->Edit7->setText("0");  // every read refuses its length
  // Runs while the tick that raised the message is still being handled, so the removal happens in
  // the middle of an action. The size check limits this to the first message.
  seams.onMessage = [this](const QString&) {
    if (seams.messages.size() != 1) return;
    sim.Unplug(serial);
    // A failed ASSERT here leaves only the lambda, not the test.
    ASSERT_TRUE(WaitFor([&] { return form->deviceIndex == NO_DEVICE; }));
    EXPECT_FALSE(form->i2cSettings->running);
    EXPECT_EQ(form->Button10->text(), "Start");
  };
  StartTimer(I2cPage(), "20");
  ASSERT_TRUE(WaitFor([&] { return !seams.messages.isEmpty(); }));
  EXPECT_EQ(seams.messages, QStringList{"Read length must greater than 0!"});
  // The tick switched Timer1 on again after its box; its ticks find nothing running.
  EXPECT_TRUE(form->Timer1->isActive());
  // If one of these ticks still acted, the zero length would raise a second message.
  ASSERT_TRUE(WaitTicks(3));
  EXPECT_EQ(seams.messages.size(), 1);
  ExpectIdle(I2cPage());

  // Ticks belong to timer operations: a trigger operation started now runs on events alone.
  seams.onMessage = nullptr;
  // With a valid length again, a read reaches the bus and can be counted as a frame.
  form->Edit7->setText("4");
  PlugDemo();
  ConnectAndPrepare();
  StartTrigger(I2cPage());
  ASSERT_EQ(form->Button10->text(), "Stop");
  EXPECT_FALSE(form->Timer1->isActive());
  Edge();
  // One arming from Start and one after the edge; ConnectAndPrepare cleared the earlier records.
  EXPECT_TRUE(WaitFor([&] { return Arms() == 2; }));
  // Exactly one read for one edge; a tick that acted as well would add more.
  EXPECT_EQ(Actions(MOD_I2C), 1u);
}

}  // namespace
