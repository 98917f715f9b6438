// The stored form of TMainForm: every component with its caption, items,
// selection, default text, limits and initial state, laid out so that nothing
// overlaps or is cut off. With PLOVIX_SCREENSHOT_DIR set, each sheet is also
// written there as a PNG.
#include "main_form.h"

#include <gtest/gtest.h>
#include <quarnel.h>

#include <QAbstractButton>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

#include "app_test_support.h"
#include "function_config.h"
#include "layout_check.h"

namespace {

// gtest makes a new fixture object for each test, so every test gets its own form and may change
// it freely.
class MainFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Qt widgets need an application object before they are constructed, so this comes ahead of
    // the form.
    TestApplication();
    form = std::make_unique<TMainForm>();
    // Called by hand after construction; the tests therefore see the form as construction and
    // FormCreate together leave it.
    form->FormCreate();
    form->show();
  }
  void TearDown() override { form->close(); }

  // Searches the whole tree below the form by object name. A missing widget is recorded as a
  // failure but does not stop the test, so the caller must still handle the null it gets back.
  QWidget* Find(const char* name) const {
    QWidget* widget = form->findChild<QWidget*>(QString::fromLatin1(name));
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }

  // Owned by the fixture and destroyed with it, after TearDown has closed the window.
  std::unique_ptr<TMainForm> form;
};

TEST_F(MainFormTest, WindowStartsDisconnectedWithItsSheetsDisabled) {
  EXPECT_EQ(form->size(), QSize(883, 595));
  EXPECT_EQ(form->windowTitle(), QStringLiteral("Plovix? "));
  EXPECT_EQ(form->deviceIndex, NO_DEVICE);
  EXPECT_EQ(form->workMode, 0);
  EXPECT_FALSE(form->adVariant);
  // Fatal, because the loop below indexes three sheets and would dereference a null widget if one
  // were absent.
  ASSERT_EQ(form->PageControl1->count(), 3);
  const char* sheets[3] = {"I2C", "SPI", "GPIO"};
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(form->PageControl1->tabText(i), QString::fromLatin1(sheets[i]));
    EXPECT_EQ(form->PageControl1->widget(i)->objectName(), QString::fromLatin1(sheets[i]));
    EXPECT_FALSE(form->PageControl1->widget(i)->isEnabled()) << sheets[i];
  }
  EXPECT_EQ(form->PageControl1->currentWidget(), form->I2C);
  // These buttons must work before an adapter is connected, so they stay enabled while the sheets
  // are disabled.
  for (QPushButton* button : {form->Button41, form->Button42, form->Button37})
    EXPECT_TRUE(button->isEnabled()) << button->text().toStdString();
  EXPECT_EQ(form->Button41->text(), QStringLiteral("Connect"));
  EXPECT_EQ(form->Button42->text(), QStringLiteral("Upgrade"));
  EXPECT_EQ(form->Button37->text(), QStringLiteral("About"));
  EXPECT_FALSE(form->Timer1->isActive());
}

// Driven by a table of object names, not members, so it also proves that each stored name can be
// found at run time. Rows are independent of each other; a new component needs just one more row.
TEST_F(MainFormTest, ComponentsHaveTheirCaptionsDefaultsAndInitialStates) {
  struct Case {
    const char* name;
    const char* caption;  // caption, title, default text or shown item
    bool enabled;         // on its own, whatever its sheet says
  };
  const Case cases[] = {
      // I2C sheet
      {"GroupBox2", "Read", true},
      {"GroupBox3", "Write", true},
      {"GroupBox4", "Setting", true},
      {"GroupBox5", "Device selection", true},
      {"GroupBox6", "Operation", true},
      {"GroupBox10", "Action", true},
      {"HexEdit1", "A0", true},
      {"Button9", "Check", true},
      {"ComboBox2", "100KHz", true},
      {"Edit8", "100", true},
      {"Edit9", "100", true},
      {"Button7", "Set", true},
      {"Button25", "Reset", true},
      {"CheckBox1", "EEPROM", true},
      {"ComboBox1", "24C04", true},
      {"HexEdit2", "00", true},
      {"Edit7", "16", true},
      {"Button1", "Do read", true},
      {"Button5", "Save as", true},
      {"Button2", "Clean", true},
      {"HexEdit3", "00", true},
      {"Edit3", "0", true},
      {"Button3", "Do write", true},
      {"Button6", "Load from", true},
      {"Button18", "Save as", true},
      {"Button4", "Clean", true},
      {"RadioButton8", "Timer", true},
      {"Edit20", "1000", false},
      {"RadioButton9", "Manual", true},
      {"RadioButton5", "Trigger", true},
      {"ComboBox3", "Raising", true},
      {"RadioButton6", "Read", false},
      {"RadioButton7", "Write", false},
      {"Button10", "Start", false},
      // SPI sheet
      {"GroupBox11", "Setting", true},
      {"GroupBox13", "Operation", true},
      {"GroupBox14", "Action", true},
      {"GroupBox1", "Read", true},
      {"GroupBox7", "Write", true},
      {"GroupBox24", "Device selection", true},
      {"ComboBox29", "600KHz", true},
      {"ComboBox9", "Mode0(00)", true},
      {"Edit21", "200", true},
      {"Edit22", "200", true},
      {"CheckBox27", "As slaver", true},
      {"Button8", "Set", true},
      {"Button26", "Reset", true},
      {"HexEdit4", "00", true},
      {"Edit25", "16", true},
      {"CheckBox15", "Self-check", true},
      {"Button12", "Do read", true},
      {"Button14", "Save as", true},
      {"Button13", "Clean", true},
      {"HexEdit5", "00", true},
      {"Edit5", "0", true},
      {"Button15", "Do write", true},
      {"Button16", "Load from", true},
      {"Button19", "Save as", true},
      {"Button17", "Clean", true},
      {"CheckBox2", "Flash", true},
      {"Button43", "Config", false},
      {"RadioButton13", "Timer", true},
      {"Edit23", "1000", false},
      {"RadioButton14", "Manual", true},
      {"RadioButton10", "Trigger", true},
      {"ComboBox4", "Raising", true},
      {"RadioButton16", "Read", false},
      {"RadioButton17", "Write", false},
      {"Button11", "Start", false},
      // GPIO sheet
      {"GroupBox33", "PWM", true},
      {"GroupBox8", "GPIO", true},
      {"GroupBox29", "Direction", true},
      {"GroupBox9", "Value", true},
      {"GroupBox12", "ADC", true},
      {"GroupBox30", "ADC Configuation", true},
      {"GroupBox19", "CH1", true},
      {"GroupBox20", "CH2", true},
      {"GroupBox21", "CH3", true},
      {"GroupBox22", "CH4", true},
      {"GroupBox23", "ADC operation", true},
      {"GroupBox32", "Operation", true},
      {"GroupBox15", "Raw data", true},
      {"CheckBox3", "CH1", true},
      {"CheckBox4", "CH2", true},
      {"CheckBox5", "CH3", true},
      {"CheckBox6", "CH4", true},
      {"ComboBox5", "J7-03", true},
      {"ComboBox6", "J7-04", true},
      {"ComboBox7", "J7-05", true},
      {"ComboBox8", "J7-06", true},
      {"ComboBox18", "GND", true},
      {"ComboBox19", "GND", true},
      {"ComboBox20", "GND", true},
      {"ComboBox21", "GND", true},
      {"Button39", "Set", true},
      {"Button40", "Reset", true},
      {"Button33", "Start ", true},
      {"Button34", "Clean", true},
      {"Button36", "Save as", true},
      {"RadioButton11", "Timer", true},
      {"Edit45", "1000", false},
      {"RadioButton15", "Mamual", true},
      {"RadioButton19", "Trigger", true},
      {"ComboBox17", "Raising", false},
      {"Button28", "Set", true},
      {"Button35", "Reset", true},
      {"Button29", "Write", true},
      {"Button30", "Read", true},
      {"ComboBox11", "0", true},
      {"ComboBox16", "40K", true},
      {"Edit39", "50.0", true},
      {"Edit40", "50.0", true},
      {"Edit41", "50.0", true},
      {"Edit42", "50.0", true},
      {"CheckBox7", "Fine", true},
      {"Button32", "Set", true},
      {"Button31", "Start", true},
      {"Button38", "Reset", true},
      // pins: J7-03 .. J7-10
      {"CheckBox8", "J7-03", true},
      {"CheckBox12", "J7-04", true},
      {"CheckBox9", "J7-05", true},
      {"CheckBox13", "J7-06", true},
      {"CheckBox10", "J7-07", true},
      {"CheckBox14", "J7-08", true},
      {"CheckBox11", "J7-09", true},
      {"CheckBox18", "J7-10", true},
      {"CheckBox19", "J7-03", true},
      {"CheckBox23", "J7-04", true},
      {"CheckBox20", "J7-05", true},
      {"CheckBox24", "J7-06", true},
      {"CheckBox21", "J7-07", true},
      {"CheckBox25", "J7-08", true},
      {"CheckBox22", "J7-09", true},
      {"CheckBox26", "J7-10", true},
  };
  for (const Case& c : cases) {
    QWidget* widget = Find(c.name);
    // Find has already recorded the failure; skipping the row lets the remaining components be
    // checked.
    if (!widget) continue;
    // For lists this compares the shown text and not the selection: ComboBox18 shows "GND" and
    // ComboBox16 shows "40K", although both have a selected index of -1.
    EXPECT_EQ(CaptionOf(widget), QString::fromLatin1(c.caption)) << c.name;
    // Qt sets WA_ForceDisabled on a widget that was disabled itself, not on one that is disabled
    // through its parent. As the sheets start disabled, isEnabled() would be false for every
    // control on them and could not tell Edit20, disabled on its own, from Edit8.
    EXPECT_EQ(!widget->testAttribute(Qt::WA_ForceDisabled), c.enabled) << c.name;
  }
  // The editors carry no caption for CaptionOf to return, so here it is enough that Tessarel1 to
  // Tessarel4 exist with the right type.
  for (int i = 1; i <= 4; ++i)
    EXPECT_NE(form->findChild<TTessarel*>(QStringLiteral("Tessarel%1").arg(i)), nullptr) << i;
}

// The mode radios and the read/write radios hold separate selections: RadioButton9 and
// RadioButton6 are both checked at the start, and likewise RadioButton14 and RadioButton16. The
// read/write choice is stored even though those radios are still disabled.
TEST_F(MainFormTest, CheckAndRadioBoxesStartAsStored) {
  struct Case {
    QAbstractButton* box;
    bool checked;
  };
  const Case cases[] = {
      {form->CheckBox1, true},      {form->CheckBox2, false},     {form->CheckBox15, false},
      {form->CheckBox27, false},    {form->CheckBox7, false},     {form->RadioButton9, true},
      {form->RadioButton8, false},  {form->RadioButton5, false},  {form->RadioButton14, true},
      {form->RadioButton13, false}, {form->RadioButton10, false}, {form->RadioButton15, true},
      {form->RadioButton11, false}, {form->RadioButton19, false}, {form->RadioButton6, true},
      {form->RadioButton7, false},  {form->RadioButton16, true},  {form->RadioButton17, false},
      {form->CheckBox3, false},     {form->CheckBox6, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.box->isChecked(), c.checked) << c.box->objectName().toStdString();
  // Goes through Pins(), so it checks the mapping from pin index to its two boxes and its bit as
  // well as their states.
  for (int pin = 0; pin < 8; ++pin) {
    EXPECT_TRUE(form->Pins(pin).direction->isChecked()) << pin;
    EXPECT_FALSE(form->Pins(pin).value->isChecked()) << pin;
    // The first pin has the highest bit: index 0 gives 0x80, index 3 gives 0x10 and index 7 gives
    // 0x01.
    EXPECT_EQ(form->Pins(pin).bit, 0x80 >> pin);
  }
}

// Item order counts as well as content, because the selection is compared as an index into the
// list. An expected index of -1 means that no item is selected; such a list can still show text,
// since the ones concerned are editable.
TEST_F(MainFormTest, ListsHoldTheirItemsAndSelection) {
  struct Case {
    TComboBox* list;
    QStringList items;
    int selected;
    bool editable;
  };
  const QStringList positives = {"J7-03", "J7-04", "J7-05", "J7-06",     "J7-07",
                                 "J7-08", "J7-09", "J7-10", "Int temp.", "VDD"};
  // Differs from the positive inputs in the last two entries only, so a list filled from the wrong
  // set fails at index 8.
  const QStringList negatives = {"J7-03", "J7-04", "J7-05", "J7-06", "J7-07",
                                 "J7-08", "J7-09", "J7-10", "VREF",  "GND"};
  const QStringList edges = {"Raising", "Falling"};
  const Case cases[] = {
      {form->ComboBox2, {"100KHz", "200KHz", "300kHz", "400KHz", "800KHz"}, 0, false},
      {form->ComboBox1,
       {"24C01", "24C02", "24C04", "24C08", "24C16", "24C32", "24C64", "24C128", "24C256", "24C512",
        "24C1024", "24C2048", "24C4096"},
       2,
       false},
      {form->ComboBox3, edges, 0, false},
      {form->ComboBox4, edges, 0, true},
      {form->ComboBox17, edges, 0, true},
      {form->ComboBox29,
       {"200KHz", "400KHz", "600KHz", "800KHz", "1MHz", "2MHz", "4MHz", "6MHz", "12MHz"},
       2,
       false},
      {form->ComboBox9, {"Mode0(00)", "Mode1(01)", "Mode2(10)", "Mode3(11)"}, 0, false},
      {form->ComboBox5, positives, 0, true},
      {form->ComboBox8, positives, 3, true},
      {form->ComboBox18, negatives, -1, true},
      {form->ComboBox21, negatives, -1, true},
      {form->ComboBox11, {"0", "1", "2", "3", "4"}, 0, true},
      {form->ComboBox16,
       {"1K", "2K", "4K", "6K", "8K", "10K", "20K", "40K", "60K", "80K", "100K"},
       -1,
       true},
  };
  for (const Case& c : cases) {
    QStringList items;
    for (int i = 0; i < c.list->count(); ++i) items << c.list->itemText(i);
    // Compares whole lists, so a missing, extra, reordered or differently spelled item fails;
    // letter case matters, as in "300kHz" beside "200KHz".
    EXPECT_EQ(items, c.items) << c.list->objectName().toStdString();
    EXPECT_EQ(c.list->ItemIndex(), c.selected) << c.list->objectName().toStdString();
    EXPECT_EQ(c.list->isEditable(), c.editable) << c.list->objectName().toStdString();
  }
}

// Covers what limits the user's input: text lengths, read-only editors and the range of the
// arrows.
TEST_F(MainFormTest, BoxesHaveTheirLengthLimitsAndModes) {
  struct Case {
    QLineEdit* box;
    int maxLength;
  };
  // 32767 is QLineEdit's own default, so those rows state that the form sets no tighter limit on
  // the box.
  const Case cases[] = {
      {form->HexEdit1, 2},   {form->HexEdit2, 16}, {form->HexEdit3, 8},   {form->HexEdit4, 16},
      {form->HexEdit5, 8},   {form->Edit8, 5},     {form->Edit9, 5},      {form->Edit3, 3},
      {form->Edit5, 3},      {form->Edit7, 32767}, {form->Edit25, 32767}, {form->Edit21, 32767},
      {form->Edit22, 32767},
  };
  for (const Case& c : cases)
    EXPECT_EQ(c.box->maxLength(), c.maxLength) << c.box->objectName().toStdString();
  // The editors alternate: 1 and 3 only display data, while 2 and 4 accept typing.
  EXPECT_TRUE(form->Tessarel1->ReadOnly());
  EXPECT_FALSE(form->Tessarel2->ReadOnly());
  EXPECT_TRUE(form->Tessarel3->ReadOnly());
  EXPECT_FALSE(form->Tessarel4->ReadOnly());
  EXPECT_TRUE(form->Memo1->isReadOnly());
  // The duty boxes cannot be typed into, yet they hold the default text "50.0" that the caption
  // table checks.
  for (QLineEdit* duty : {form->Edit39, form->Edit40, form->Edit41, form->Edit42})
    EXPECT_TRUE(duty->isReadOnly());
  // The arrows start at 0, the lower end of their range, whatever text the duty boxes show.
  for (TUpDown* arrows : {form->UpDown1, form->UpDown2, form->UpDown3, form->UpDown4}) {
    EXPECT_EQ(arrows->Min, 0);
    EXPECT_EQ(arrows->Max, 1000);
    EXPECT_EQ(arrows->Position(), 0);
  }
}

TEST_F(MainFormTest, FileDialogsKeepTheirFiltersAndOptions) {
  EXPECT_EQ(form->SaveDialog1->Filter, QStringLiteral("bin file (*.bin)|*.bin|all file (*.*)|*.*"));
  EXPECT_TRUE(form->SaveDialog1->OverwritePrompt);
  EXPECT_EQ(form->OpenDialog1->Filter,
            QStringLiteral("bin file (*.bin)|*.bin|hex file (*.hex)|*.hex|all file (*.*)|*.*"));
  UiRecorder recorder;
  recorder.answers.push_back(QStringLiteral("/tmp/x.bin"));
  form->SaveDialog1->Filter = QStringLiteral("sample file (*.txt)|*.txt|all file (*.*)|*.*");
  ASSERT_TRUE(form->SaveDialog1->Execute());
  EXPECT_EQ(form->SaveDialog1->FileName, QStringLiteral("/tmp/x.bin"));
  ASSERT_EQ(recorder.dialogs.size(), 1u);
  EXPECT_EQ(recorder.dialogs[0].kind, FileDialogRequest::Kind::kSave);
  EXPECT_EQ(recorder.dialogs[0].filter,
            QStringLiteral("sample file (*.txt)|*.txt|all file (*.*)|*.*"));
  EXPECT_TRUE(recorder.dialogs[0].overwritePrompt);
  EXPECT_FALSE(form->OpenDialog1->Execute());  // cancelled
}

TEST_F(MainFormTest, NothingOverlapsOrIsCutOff) {
  // These controls sit outside the sheets, so CheckContainer never reaches them; here they are
  // tested against the form's own rectangle.
  for (QWidget* control :
       {static_cast<QWidget*>(form->PageControl1), static_cast<QWidget*>(form->Button41),
        static_cast<QWidget*>(form->Button42), static_cast<QWidget*>(form->Button37)})
    EXPECT_TRUE(form->rect().contains(control->geometry())) << control->objectName().toStdString();
  for (QWidget* sheet : {form->I2C, form->SPI, form->GPIO}) {
    // A tab page gets its final size when it is shown, so each sheet is made current before it is
    // measured.
    form->PageControl1->setCurrentWidget(sheet);
    // Lets pending layout and resize events run; without it the check could read geometry from
    // before the switch.
    QCoreApplication::processEvents();
    CheckContainer(sheet, sheet->objectName().toStdString());
    // The editors show a whole row without scrolling sideways.
    for (TTessarel* editor : sheet->findChildren<TTessarel*>())
      EXPECT_LE(editor->Layout().ContentWidth(), editor->viewport()->width())
          << editor->objectName().toStdString();
  }
}

// Produces pictures for a person to look at; the only thing it asserts is that each file could be
// saved.
TEST_F(MainFormTest, WritesAScreenshotOfEachSheet) {
  const QByteArray directory = qgetenv("PLOVIX_SCREENSHOT_DIR");
  // qgetenv gives an empty array for an unset variable, so unset and set to nothing are treated
  // alike. GTEST_SKIP returns from the test at once.
  if (directory.isEmpty()) GTEST_SKIP() << "PLOVIX_SCREENSHOT_DIR not set";
  // Enabled, so that the pictures show the controls as a connected user sees them.
  for (QWidget* sheet : {form->I2C, form->SPI, form->GPIO}) {
    // Enabling the sheet does not enable controls that were disabled on their own, so those still
    // appear grey.
    sheet->setEnabled(true);
    form->PageControl1->setCurrentWidget(sheet);
    QCoreApplication::processEvents();
    // The directory has to exist already: saving does not create it, and a failed save fails the
    // test. The object names give sheet-I2C.png, sheet-SPI.png and sheet-GPIO.png.
    const QString file = QDir(QString::fromLocal8Bit(directory))
                             .filePath(QStringLiteral("sheet-%1.png").arg(sheet->objectName()));
    EXPECT_TRUE(form->grab().save(file)) << file.toStdString();
  }
}

TEST(FunctionConfig, NewRecordsHoldTheirDefaults) {
  struct Case {
    std::uint32_t kind;
    bool hasBlock;
  };
  const Case cases[] = {{kFunctionI2c, false},  {kFunctionSpi, false}, {kFunctionTrig, false},
                        {kFunctionGpio, false}, {kFunctionAdc, true},  {kFunctionPwm, true}};
  for (const Case& c : cases) {
    TFunctionConfig record(c.kind);
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_FALSE(record.running);
    EXPECT_EQ(record.config0, 0);
    EXPECT_EQ(record.config1, 0);
    EXPECT_EQ(record.timeouts, 200u | 200u << 16);
    EXPECT_EQ(record.GetBuffer() != nullptr, c.hasBlock) << c.kind;
  }
  TFunctionConfig adc(kFunctionAdc);
  EXPECT_EQ(adc.GetBuffer(), reinterpret_cast<std::uint8_t*>(adc.Adc()));
  for (std::size_t i = 0; i < sizeof(AdcBlock); ++i) EXPECT_EQ(adc.GetBuffer()[i], 0) << i;
  TFunctionConfig pwm(kFunctionPwm);
  EXPECT_EQ(pwm.Adc(), nullptr);
  for (std::size_t i = 0; i < sizeof(PwmBlock); ++i) EXPECT_EQ(pwm.GetBuffer()[i], 0) << i;
}

// Ties the stored image to named fields, so a change to either the image or the decoding shows up
// here. The sizes mean 2048 KB in pages of 256 bytes, that is 8192 pages.
TEST(FlashConfig, DefaultImageDecodesToTheBuiltInDefaults) {
  const TFlashConfig config = FlashConfigFromImage(DEFAULT_FLASH_CONFIG);
  EXPECT_EQ(config.totalSizeKB, 2048u);
  EXPECT_EQ(config.pageSize, 256);
  // Listed in the same order as the expected values below; the two lists must be changed together.
  const std::uint8_t opcodes[] = {
      config.cmdWriteEnable, config.cmdWriteDisable, config.cmdReadId,
      config.cmdReadStatus,  config.cmdWriteStatus,  config.cmdRead,
      config.cmdPageProgram, config.cmdChipErase,    config.cmdSectorErase,
      config.cmdSpare,       config.cmdPowerDown,    config.cmdReleasePowerDown};
  const std::uint8_t expected[] = {0x06, 0x04, 0x9F, 0x05, 0x01, 0x03,
                                   0x02, 0xC7, 0xD8, 0xFF, 0xB9, 0xAB};
  // sizeof serves as the element count because the elements are single bytes: 12 here.
  for (std::size_t i = 0; i < sizeof expected; ++i) EXPECT_EQ(opcodes[i], expected[i]) << i;
  // Compares the whole value, so any further flag set in the image fails as well as a missing one.
  EXPECT_EQ(config.flashFlags, FLASH_ERASE_BEFORE_PROGRAM | FLASH_VERIFY_AFTER_PROGRAM);
  EXPECT_EQ(config.busyMask, 0x01);
}

TEST_F(MainFormTest, FormCreateLoadsTheFlashDefaults) {
  EXPECT_EQ(form->flashConfig.totalSizeKB, 2048u);
  EXPECT_EQ(form->flashConfig.cmdChipErase, 0xC7);
  EXPECT_TRUE(form->hexRecords.Empty());
  EXPECT_EQ(form->i2cSettings->kind, kFunctionI2c);
  EXPECT_EQ(form->trigSettings->kind, kFunctionTrig);
  EXPECT_NE(form->adcSettings->Adc(), nullptr);
  EXPECT_NE(form->pwmSettings->Pwm(), nullptr);
}

}  // namespace
