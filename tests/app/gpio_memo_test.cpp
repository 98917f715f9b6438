// The "Raw data" memo of the GPIO page: its font and width, "Save as" from
// the window, and the GPIO page's handlers when no adapter is open.
#include <quarnel.h>

#include <QFontDatabase>
#include <QFontInfo>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <filesystem>

#include "files_form_fixture.h"
#include "test_files.h"

namespace {

const QString kSampleFilter = QStringLiteral("sample file (*.txt)|*.txt|all file (*.*)|*.*");
const QString kFourChannels =
    QStringLiteral("0FFF0800001F0000    0x0FFF  0x0800  0x001F  0x0000  ");

class GpioMemoTest : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    form->GPIO->setEnabled(true);
    form->PageControl1->setCurrentWidget(form->GPIO);
    form->show();
    QCoreApplication::processEvents();
  }
};

TEST_F(GpioMemoTest, MemoShowsFourChannelLinesWholeInAFixedPitchFont) {
  const QFontInfo shown(form->Memo1->font());
  EXPECT_TRUE(shown.fixedPitch()) << shown.family().toStdString();
  if (QFontDatabase::hasFamily(QStringLiteral("Courier New"))) {
    EXPECT_EQ(shown.family(), QStringLiteral("Courier New"));
  }
  const QFontMetrics metrics(form->Memo1->font());
  EXPECT_EQ(metrics.horizontalAdvance('0'), metrics.horizontalAdvance('x'));

  // Enough lines for the vertical scroll bar; none needs scrolling sideways,
  // and a new sample line comes into view (the read fails: no adapter is open).
  for (int i = 0; i < 60; ++i) form->Memo1->appendPlainText(kFourChannels);
  form->Memo1->verticalScrollBar()->setValue(0);
  QCoreApplication::processEvents();
  form->ReadAdcSamples();
  QCoreApplication::processEvents();
  EXPECT_TRUE(form->Memo1->verticalScrollBar()->isVisible());
  EXPECT_EQ(form->Memo1->horizontalScrollBar()->maximum(), 0);
  const QTextCursor newest(form->Memo1->document()->lastBlock());
  EXPECT_TRUE(form->Memo1->viewport()->rect().contains(form->Memo1->cursorRect(newest)));
}

TEST_F(GpioMemoTest, SaveAsWritesTheMemoUnderTheChosenNameWithTxtAppended) {
  form->Memo1->appendPlainText(QStringLiteral("001F    0x001F  "));
  form->Memo1->appendPlainText(QStringLiteral("    "));
  const std::string expected = "001F    0x001F  \r\n    \r\n";

  seams.answers = {InWorkDir("run1"), InWorkDir("run.txt"), std::nullopt};
  form->Button36->click();
  form->Button36->click();
  form->Button36->click();  // cancelled: nothing more happens
  EXPECT_EQ(FileText("run1.txt"), expected);
  EXPECT_EQ(FileText("run.txt.txt"), expected);
  EXPECT_FALSE(std::filesystem::exists("run1"));
  EXPECT_FALSE(std::filesystem::exists("run.txt"));
  ASSERT_EQ(seams.dialogs.size(), 3u);
  for (const FileDialogRequest& request : seams.dialogs) {
    EXPECT_EQ(request.kind, FileDialogRequest::Kind::kSave);
    EXPECT_EQ(request.filter, kSampleFilter);
    EXPECT_TRUE(request.overwritePrompt);
  }
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("001F    0x001F  \n    "));

  // The dialog asked about "run1" only; "run1.txt" is replaced after a "Yes" alone.
  form->Button34->click();
  seams.answers = {InWorkDir("run1")};
  seams.replies = {false};
  form->Button36->click();
  EXPECT_EQ(FileText("run1.txt"), expected);
  EXPECT_EQ(seams.questions.size(), 1);
  seams.answers = {InWorkDir("run1")};
  seams.replies = {true};
  form->Button36->click();
  EXPECT_EQ(FileText("run1.txt"), "");  // an empty memo gives an empty file

  // The filter stays for the byte-file saves that share the dialog.
  form->I2C->setEnabled(true);
  form->PageControl1->setCurrentWidget(form->I2C);
  Put(form->Tessarel1, {0x01});
  seams.answers = {InWorkDir("bytes")};
  form->Button5->click();
  EXPECT_EQ(seams.dialogs.back().filter, kSampleFilter);
}

TEST_F(GpioMemoTest, ASaveThatCannotCreateItsFileLeavesTheMemoAsItWas) {
  form->Memo1->appendPlainText(QStringLiteral("001F    0x001F  "));
  seams.answers = {InWorkDir("no-such-dir/run1")};
  form->Button36->click();
  EXPECT_EQ(seams.messages, QStringList{QStringLiteral("Cannot create file \"%1\". No such file "
                                                       "or directory")
                                            .arg(InWorkDir("no-such-dir/run1.txt"))});
  EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("001F    0x001F  "));
}

TEST_F(GpioMemoTest, WithNoAdapterOpenNothingIsStoredOrConfirmed) {
  ASSERT_EQ(form->deviceIndex, NO_DEVICE);
  AdcBlock* adc = form->adcSettings->Adc();
  adc->channelMask = 0x02;
  adc->inputs[1] = 0x12;
  form->gpioSettings->config0 = 0x0F;
  form->gpioSettings->config1 = 0x05;
  form->FillAdcControls();
  form->FillGpioControls();
  // The user's edits, none of them sent.
  form->CheckBox3->setChecked(true);
  form->CheckBox4->setChecked(false);
  for (int pin = 0; pin < 8; ++pin) {
    form->Pins(pin).direction->setChecked(false);
    form->Pins(pin).value->setChecked(true);
  }
  for (QPushButton* button :
       {form->Button39, form->Button40, form->Button28, form->Button35, form->Button29}) {
    button->click();
    EXPECT_TRUE(seams.messages.isEmpty()) << button->objectName().toStdString();
  }
  EXPECT_EQ(adc->channelMask, 0x02);
  EXPECT_EQ(adc->inputs[1], 0x12);
  EXPECT_EQ(form->gpioSettings->config0, 0x0F);
  EXPECT_EQ(form->gpioSettings->config1, 0x05);
  EXPECT_TRUE(form->CheckBox3->isChecked());
  EXPECT_FALSE(form->CheckBox8->isChecked());

  // "Read" that fails shows the stored levels again; a failed sample read adds the blank line.
  form->Button30->click();
  EXPECT_TRUE(form->Pins(0).direction->isChecked() == false &&
              form->Pins(7).direction->isChecked());
  for (int pin = 0; pin < 8; ++pin)
    EXPECT_EQ(form->Pins(pin).value->isChecked(), (0x05 & form->Pins(pin).bit) != 0) << pin;
  form->ReadAdcSamples();
  EXPECT_EQ(form->Memo1->toPlainText(), QStringLiteral("    "));
  EXPECT_TRUE(seams.messages.isEmpty());
}

}  // namespace
