// Trigger mode of the three pages: arming at Start, one action and a re-arm
// per edge of the simulator's trigger input, the refusals of the adapter, the
// edge boxes, actions that never nest inside one another's boxes, and an
// action that ends in an exception.
#include <QEvent>
#include <stdexcept>

#include "operation_sim_fixture.h"

namespace {

using plovixsim::Bytes;

// Runs the pages in trigger mode on the simulated adapter and checks what each trigger edge
// causes. A test starts an operation with StartTrigger and raises edges with Edge. It then
// compares the counts from Arms, Disarms and Actions with the running flags in the settings
// records and the simulator's own snapshot. The counts build up until Forget clears them. Refuse
// makes the simulator turn down a given request, and the texts of message boxes gather in
// seams.messages. Checks directly after Edge rely on the window having handled the event by the
// time it returns.
class OperationTrigger : public OperationTest {};

TEST_F(OperationTrigger, EachEdgeGivesOneActionAndARearm) {
  for (const Page& page : Pages()) {
    // Counts carry over between pages. Without this, the second page's Start would read 5 armings,
    // since the first page leaves 4 behind.
    Forget();
    StartTrigger(page);
    EXPECT_EQ(Arms(), 1u) << page.name;
    ExpectRunning(page);
    // With the period timer idle, an action can come from nothing but an edge.
    EXPECT_FALSE(form->Timer1->isActive()) << page.name;
    for (std::size_t edges = 1; edges <= 3; ++edges) {
      Edge();
      EXPECT_EQ(Actions(page.module), edges) << page.name;
      // Start arms once and each edge adds one re-arm, so three edges give 4 armings but 3
      // actions.
      EXPECT_EQ(Arms(), edges + 1) << page.name;
    }
    page.button->click();
    EXPECT_EQ(Disarms(), 1u) << page.name;
    ExpectIdle(page);
    EXPECT_FALSE(firmware->Snapshot().trigArmed) << page.name;
  }
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(OperationTrigger, AnEventWhileAnotherPageIsShownRearmsWithoutAnAction) {
  StartTrigger(I2cPage());
  // The I2C operation goes on running while its page is hidden.
  form->PageControl1->setCurrentWidget(form->GPIO);
  Edge();
  // Neither the started page nor the one now shown may act on the edge.
  EXPECT_EQ(Actions(MOD_I2C), 0u);
  EXPECT_EQ(Actions(MOD_ADC), 0u);
  // The edge used up the arming from Start. Without a re-arm here, the edge after the return to
  // the I2C page would go unnoticed.
  EXPECT_EQ(Arms(), 2u);

  form->PageControl1->setCurrentWidget(form->I2C);
  Edge();
  EXPECT_EQ(Actions(MOD_I2C), 1u);
  EXPECT_EQ(Arms(), 3u);
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(OperationTrigger, ARefusedArmingAtStartChangesNothing) {
  // Set before Start, so the very first arming is the one that fails.
  Refuse({MOD_TRIG, SUB_START});
  StartTrigger(GpioPage());
  EXPECT_EQ(seams.messages, QStringList{"Fail to start trigger!"});
  // The GPIO page keeps its running flag in the ADC settings record.
  EXPECT_FALSE(form->adcSettings->running);
  ExpectIdle(GpioPage(), "Start ");
}

TEST_F(OperationTrigger, ARefusedDisarmAtStopKeepsTheOperationRunning) {
  StartTrigger(SpiPage());
  // Refused only after Start, so the arming went through and the operation is really running.
  Refuse({MOD_TRIG, SUB_STOP});
  form->Button11->click();
  EXPECT_EQ(seams.messages, QStringList{"Fail to exit trigger!"});
  EXPECT_TRUE(form->spiSettings->running);
  ExpectRunning(SpiPage());

  // A second press must now succeed, which shows that the failed one left the operation in a state
  // that can still be stopped.
  StopRefusing();
  seams.messages.clear();
  form->Button11->click();
  EXPECT_TRUE(seams.messages.isEmpty());
  ExpectIdle(SpiPage());
}

TEST_F(OperationTrigger, ARefusedRearmAfterAnEventEndsTheOperation) {
  StartTrigger(I2cPage());
  Refuse({MOD_TRIG, SUB_START});
  Edge();
  // The action comes before the re-arm, so it is counted even though the re-arm then fails.
  EXPECT_EQ(Actions(MOD_I2C), 1u);
  EXPECT_EQ(seams.messages, QStringList{"Fail to start trigger!"});
  EXPECT_FALSE(form->i2cSettings->running);
  ExpectIdle(I2cPage());
  // The operation ends by itself here, without a disarm request, because the edge had already used
  // up the last arming.
  EXPECT_EQ(Disarms(), 0u);
}

// Presses the page's Stop just before the window handles a trigger event, as
// when the event was already queued at the press.
class StopBeforeTheEvent final : public QObject {
 public:
  explicit StopBeforeTheEvent(QPushButton* button) : button_(button) {}
  // A Qt event filter sees the event before the window does, which puts the button press between
  // the arrival of the event and its handling.
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Type(WM_TRIG_NOTIFY) && button_) {
      button_->click();
      // Later events find null and pass without a press, so the button is clicked once at most.
      button_ = nullptr;
    }
    // Returning true would swallow the event, and the window would never get to handle it after
    // the stop.
    return false;
  }

 private:
  QPushButton* button_;
};

TEST_F(OperationTrigger, AnEventQueuedAtStopStillRearms) {
  StartTrigger(I2cPage());
  StopBeforeTheEvent stop(form->Button10);
  form->installEventFilter(&stop);
  Edge();
  form->removeEventFilter(&stop);
  ExpectIdle(I2cPage());
  EXPECT_EQ(Disarms(), 1u);
  // One arming from Start and one from the event handled after the disarm.
  EXPECT_EQ(Arms(), 2u);
  EXPECT_EQ(Actions(MOD_I2C), 0u);

  // Later edges keep re-arming it, with no operation to act for.
  Edge();
  EXPECT_EQ(Arms(), 3u);
  EXPECT_EQ(Actions(MOD_I2C), 0u);
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(OperationTrigger, NoTriggerOperationOnAnAdapterWithoutTheAdVariant) {
  sim.Unplug(serial);
  ASSERT_TRUE(WaitFor([&] { return form->deviceIndex == NO_DEVICE; }));
  serial = kPlainSerial;
  PlugDemo();
  ConnectAndPrepare();
  ASSERT_FALSE(form->adVariant);
  for (const Page& page : {I2cPage(), SpiPage()}) {
    seams.messages.clear();
    StartTrigger(page);
    EXPECT_EQ(seams.messages, QStringList{"The device do not support trigger!"}) << page.name;
    ExpectIdle(page);
  }
  EXPECT_EQ(Arms(), 0u);
}

TEST_F(OperationTrigger, TheTriggerIsArmedAgainOnlyAfterTheActionsBoxClosed) {
  form->Edit7->setText("0");  // every read refuses its length
  std::size_t armsInTheBox = 0;
  bool armedInTheBox = true;
  // The hook runs while the box is open, so it records the trigger's state at that moment and not
  // after the action.
  seams.onMessage = [&](const QString&) {
    armsInTheBox = Arms();
    armedInTheBox = firmware->Snapshot().trigArmed;
  };
  StartTrigger(I2cPage());
  Edge();
  EXPECT_EQ(seams.messages, QStringList{"Read length must greater than 0!"});
  EXPECT_EQ(armsInTheBox, 1u);
  // The edge has used up the arming from Start, and the re-arm waits until the box closes. Edges
  // that arrive meanwhile therefore cannot start an action inside it.
  EXPECT_FALSE(armedInTheBox);
  EXPECT_EQ(Arms(), 2u);
  EXPECT_TRUE(form->i2cSettings->running);
}

TEST_F(OperationTrigger, AnEventInsideATicksBoxStartsNoSecondAction) {
  form->Edit7->setText("0");  // every read refuses its length
  std::size_t armsAfterTheEvent = 0;
  seams.onMessage = [&](const QString&) {
    // Timer ticks may open further boxes, but the nested event is raised in the first one alone.
    if (seams.messages.size() != 1) return;
    // An arming left from an earlier trigger operation.
    ASSERT_TRUE(TAQIO_WaitForTrig(form->deviceIndex));
    Edge();
    armsAfterTheEvent = Arms();
    // A nested action would have met the same zero length and opened a second box.
    EXPECT_EQ(seams.messages.size(), 1);
  };
  StartTimer(I2cPage(), "20");
  ASSERT_TRUE(WaitFor([&] { return armsAfterTheEvent > 0; }));
  EXPECT_EQ(armsAfterTheEvent, 2u);  // the test's arming and the event's re-arm
  form->Button10->click();
  ExpectIdle(I2cPage());
}

// An exception that escapes an action, shown by the application object, ends
// that tick or trigger step: Timer1 stays off or the trigger disarmed, and the
// operation runs with "Stop" until the user stops it. Timer and trigger
// operations started afterwards run their actions as before.
TEST_F(OperationTrigger, AnExceptionInAnActionEndsItsStepAndLaterOperationsWork) {
  const Page page = I2cPage();
  for (const bool trigger : {false, true}) {
    SCOPED_TRACE(trigger ? "thrown in a trigger step" : "thrown in a tick");
    Forget();
    form->Edit7->setText("0");  // the read refuses its length, and its box throws
    seams.onMessage = [this](const QString&) {
      if (seams.messages.size() == 1) throw std::runtime_error("the box failed");
    };
    if (trigger) {
      StartTrigger(page);
      Edge();
    } else {
      StartTimer(page, "40");
    }
    ASSERT_TRUE(WaitFor([&] { return seams.messages.size() == 2; }));
    EXPECT_EQ(seams.messages, (QStringList{"Read length must greater than 0!", "the box failed"}));
    EXPECT_FALSE(form->Timer1->isActive());
    EXPECT_EQ(Arms(), trigger ? 1u : 0u);  // the Start's arming only
    EXPECT_TRUE(form->i2cSettings->running);
    ExpectRunning(page);
    seams.onMessage = nullptr;
    form->Edit7->setText("4");
    page.button->click();
    ExpectIdle(page);

    Forget();
    StartTimer(page, "40");
    EXPECT_TRUE(WaitFor([&] { return Actions(MOD_I2C) >= 2; }));
    page.button->click();
    ExpectIdle(page);

    Forget();
    StartTrigger(page);
    Edge();
    EXPECT_EQ(Actions(MOD_I2C), 1u);
    EXPECT_EQ(Arms(), 2u);
    page.button->click();
    ExpectIdle(page);
    EXPECT_TRUE(seams.messages.isEmpty());
  }
}

TEST_F(OperationTrigger, EdgeBoxesSendTheChosenEdge) {
  struct Row {
    Page page;
    TComboBox* box;
  };
  for (const Row& row : {Row{I2cPage(), form->ComboBox3}, Row{SpiPage(), form->ComboBox4},
                         Row{GpioPage(), form->ComboBox17}}) {
    Choose(row.page, row.page.trigger);
    ASSERT_TRUE(row.box->isEnabled()) << row.page.name;
    for (int edge : {TRIG_EDGE_FALLING, TRIG_EDGE_RISING}) {
      Forget();
      row.box->setCurrentIndex(edge);
      emit row.box->activated(edge);
      EXPECT_EQ(ControlFrames(),
                (std::vector<Bytes>{{MOD_TRIG, SUB_SET_CONFIG, std::uint8_t(edge)}}))
          << row.page.name;
      EXPECT_EQ(form->trigSettings->config1, edge) << row.page.name;
      EXPECT_EQ(firmware->Snapshot().trigEdge, edge) << row.page.name;
    }
    Choose(row.page, row.page.manual);
  }
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(OperationTrigger, ARefusedEdgeKeepsTheStoredOne) {
  Choose(I2cPage(), form->RadioButton5);
  Refuse({MOD_TRIG, SUB_SET_CONFIG, TRIG_EDGE_FALLING});
  // The box already shows the new edge when the adapter refuses it, so box and record disagree
  // until the next refresh.
  form->ComboBox3->setCurrentIndex(TRIG_EDGE_FALLING);
  emit form->ComboBox3->activated(TRIG_EDGE_FALLING);
  EXPECT_EQ(seams.messages, QStringList{"Fail to set the trigger!"});
  EXPECT_EQ(form->trigSettings->config1, TRIG_EDGE_RISING);
  EXPECT_EQ(form->ComboBox3->ItemIndex(), TRIG_EDGE_FALLING);
  // The next refresh of the page shows the stored edge again.
  form->PageControl1->setCurrentWidget(form->SPI);
  form->PageControl1->setCurrentWidget(form->I2C);
  EXPECT_EQ(form->ComboBox3->ItemIndex(), TRIG_EDGE_RISING);
}

TEST_F(OperationTrigger, TypedTextInAnEdgeBoxSendsNothing) {
  for (const auto& [page, box] :
       {std::pair{SpiPage(), form->ComboBox4}, std::pair{GpioPage(), form->ComboBox17}}) {
    Choose(page, page.trigger);
    Forget();
    // Selecting everything makes the typed text replace the item's text instead of adding to it.
    box->lineEdit()->selectAll();
    TypeText(box->lineEdit(), "Fall");
    EXPECT_EQ(box->ItemIndex(), -1) << page.name;
    EXPECT_EQ(box->currentText(), "Fall") << page.name;
    // No frame of any kind is expected, not just no control frame.
    EXPECT_TRUE(sim.Frames(serial).empty()) << page.name;
  }
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(form->trigSettings->config1, TRIG_EDGE_RISING);
  EXPECT_EQ(firmware->Snapshot().trigEdge, TRIG_EDGE_RISING);
}

}  // namespace
