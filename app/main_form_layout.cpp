// The stored form of TMainForm: every component with its name, caption,
// items, selection, default text, length limit and initial enabled state, at
// fixed positions in a client area of 883 x 595 pixels.
#include <QFont>
#include <QFontDatabase>
#include <QStringList>

#include "main_form.h"
#include "widgets/stored_form.h"

namespace {

constexpr int kClientWidth = 883;
constexpr int kClientHeight = 595;

// Positions inside a group count from the top left corner of the box, title included, which is why
// the first row of a group starts near y 18 or 20 and not at 0. The parent owns the box and
// deletes it.
QGroupBox* Group(QWidget* parent, const char* name, const char* title, int x, int y, int width,
                 int height) {
  return PlaceAt(new QGroupBox(QString::fromLatin1(title), parent), name, x, y, width, height);
}

// Labels get a null name and no member, since nothing refers to them after building; the parent
// widget deletes them.
QLabel* Label(QWidget* parent, const char* text, int x, int y, int width) {
  return PlaceAt(new QLabel(QString::fromLatin1(text), parent), nullptr, x, y, width, kRowHeight);
}

QPushButton* Button(QWidget* parent, const char* name, const char* caption, int x, int y,
                    int width = 75) {
  return PlaceAt(new QPushButton(QString::fromLatin1(caption), parent), name, x, y, width,
                 kButtonHeight);
}

// The state is set before any Wire method has run, so the initial tick reaches no handler.
QCheckBox* Check(QWidget* parent, const char* name, const char* caption, int x, int y, int width,
                 bool checked) {
  QCheckBox* box =
      PlaceAt(new QCheckBox(QString::fromLatin1(caption), parent), name, x, y, width, kRowHeight);
  box->setChecked(checked);
  return box;
}

// Qt makes radio buttons with the same parent exclusive, so the group box decides which ones
// switch each other off. Each such group is built with exactly one radio checked; a second checked
// one would clear the first.
QRadioButton* Radio(QWidget* parent, const char* name, const char* caption, int x, int y, int width,
                    bool checked) {
  QRadioButton* radio = PlaceAt(new QRadioButton(QString::fromLatin1(caption), parent), name, x, y,
                                width, kRowHeight);
  radio->setChecked(checked);
  return radio;
}

// maxLength counts characters, two digits to a byte: 2 holds one byte, 8 holds four, 16 holds
// eight. The upper-case setting and the limit are in force before the text goes in, so the default
// text passes through them too.
THexEdit* HexBox(QWidget* parent, const char* name, const char* text, int maxLength, int x, int y,
                 int width) {
  THexEdit* edit = PlaceAt(new THexEdit(parent), name, x, y, width, kRowHeight);
  edit->SetUpperCase(true);
  edit->setMaxLength(maxLength);
  edit->setText(QString::fromLatin1(text));
  return edit;
}

// maxLength 0: no limit.
TDigitEdit* DigitBox(QWidget* parent, const char* name, const char* text, int maxLength, int x,
                     int y, int width) {
  TDigitEdit* edit = PlaceAt(new TDigitEdit(parent), name, x, y, width, kRowHeight);
  // setMaxLength(0) would leave no room for a single character, so for 0 the call is skipped and
  // the default limit stays.
  if (maxLength > 0) edit->setMaxLength(maxLength);
  edit->setText(QString::fromLatin1(text));
  return edit;
}

// selected -1: no item selected, `text` shown in the edit field.
TComboBox* List(QWidget* parent, const char* name, bool editable, const QStringList& items,
                int selected, int x, int y, int width, const char* text = "") {
  // The items go in before the selection, because an index means nothing in an empty list. Lists
  // built with selected -1 must be editable, as their text needs an edit field to appear in.
  TComboBox* list = PlaceAt(new TComboBox(parent, editable), name, x, y, width, kRowHeight);
  list->addItems(items);
  if (selected >= 0)
    list->SetItemIndex(selected);
  else
    list->SetText(QString::fromLatin1(text));
  return list;
}

// The editors of the two Read groups are read-only and show received data; those of the Write
// groups accept typing.
TTessarel* Editor(QWidget* parent, const char* name, bool readOnly, int x, int y, int width,
                  int height) {
  TTessarel* editor = PlaceAt(new TTessarel(parent), name, x, y, width, height);
  editor->SetReadOnly(readOnly);
  return editor;
}

// The "Raw data" memo's font: "Courier New" where the system has it, else the
// system's fixed-pitch font, so that the sample columns line up.
QFont MemoFont() {
  // Starting from the system's fixed font means that a missing family still leaves a fixed-pitch
  // font; setFamily replaces the family name and keeps the other attributes.
  QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  if (QFontDatabase::hasFamily(QStringLiteral("Courier New")))
    font.setFamily(QStringLiteral("Courier New"));
  // The hint steers Qt's substitution towards a monospaced face if the named family can't be
  // matched. The size is set last and applies to both choices of family.
  font.setStyleHint(QFont::TypeWriter);
  font.setPointSize(8);
  return font;
}

// Shared by the edge lists of all three sheets, so an index stands for the same edge on each: 0 is
// the first entry, 1 the second.
const QStringList kEdges = {QStringLiteral("Raising"), QStringLiteral("Falling")};

// Geometry shared by both transfer sheets: editor groups on the left,
// settings and operation groups on the right.
constexpr int kLeftX = 6;
// The left column runs from x 6 to 572 and the right one starts at 578, a gap of 6. Changing this
// width means moving kRightX as well, since that is a separate number.
constexpr int kLeftWidth = 566;
// Two data groups are stacked at y 4 and y 280: the first ends at 276, leaving a gap of 4, and the
// second ends at 552, inside the 583 pixels of the tab control with its tab bar.
constexpr int kDataGroupHeight = 272;
// Leaves a margin of 8 on both sides of the editor, which is placed at x 8.
constexpr int kEditorWidth = kLeftWidth - 16;
// From y 20 the editor reaches to 204, just above the command row at 212 and the button row at
// 240.
constexpr int kEditorHeight = 184;
// The right column ends at 578 + 206 = 784, within the tab control's width of 796.
constexpr int kRightX = 578;
constexpr int kRightWidth = 206;

}  // namespace

// Valid once BuildGpioSheet has run, for pin 0 to 7, which indexes the arrays unchecked. The box
// numbers look shuffled because they were given out by column: 8, 9, 10 and 11 are the left
// direction boxes, 12, 13, 14 and 18 the right ones. Pin 3 (J7-06) gives CheckBox13, CheckBox24
// and 0x80 >> 3 = 0x10. The order here must match the one in BuildGpioSheet, or a box would act on
// another pin.
TMainForm::PinBoxes TMainForm::Pins(int pin) const {
  QCheckBox* const directions[8] = {CheckBox8,  CheckBox12, CheckBox9,  CheckBox13,
                                    CheckBox10, CheckBox14, CheckBox11, CheckBox18};
  QCheckBox* const values[8] = {CheckBox19, CheckBox23, CheckBox20, CheckBox24,
                                CheckBox21, CheckBox25, CheckBox22, CheckBox26};
  return PinBoxes{directions[pin], values[pin], std::uint8_t(0x80 >> pin)};
}

// Fills in the component pointers, which have no initial values, so nothing may touch a control
// before this has run. The sheets' pages come first and their contents last, because the three
// Build*Sheet methods hang their groups on those pages.
void TMainForm::BuildForm() {
  SetUpStoredForm(this, "MainForm", kClientWidth, kClientHeight, Qt::WindowMinimizeButtonHint);
  // A copy of the current palette with one role changed, so that buttons and edit fields keep
  // their usual colours; child widgets inherit the changed role.
  QPalette silver = palette();
  silver.setColor(QPalette::Window, QColor(0xC0, 0xC0, 0xC0));
  setPalette(silver);
  setAutoFillBackground(true);

  // Leaves 6 pixels to the form's edges at the left, top and bottom (6 + 583 + 6 = 595) and 6 to
  // the button column at x 808.
  PageControl1 = PlaceAt(new QTabWidget(this), "PageControl1", 6, 6, 796, 583);
  // The pages start without a parent; addTab takes them over, and the tab control then owns and
  // deletes them.
  I2C = new QWidget;
  I2C->setObjectName(QStringLiteral("I2C"));
  SPI = new QWidget;
  SPI->setObjectName(QStringLiteral("SPI"));
  GPIO = new QWidget;
  GPIO->setObjectName(QStringLiteral("GPIO"));
  PageControl1->addTab(I2C, QStringLiteral("I2C"));
  PageControl1->addTab(SPI, QStringLiteral("SPI"));
  PageControl1->addTab(GPIO, QStringLiteral("GPIO"));
  PageControl1->setCurrentWidget(I2C);

  // Children of the form and not of a sheet, so they stay visible on every tab. Their default
  // width of 75 fills the strip exactly: 808 + 75 = 883.
  Button41 = Button(this, "Button41", "Connect", 808, 30);
  Button42 = Button(this, "Button42", "Upgrade", 808, 62);
  Button37 = Button(this, "Button37", "About", 808, 94);

  // Neither an interval nor a start is given here, so the timer stays idle until an operation sets
  // it going.
  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));

  SaveDialog1 = std::make_unique<TFileDialog>(this, TFileDialog::Kind::kSave);
  // Captions and patterns alternate between the bars, two parts to a filter; an odd number of
  // parts would shift every pair after it. The open dialog has the hex filter as its second pair,
  // the save dialog has none.
  SaveDialog1->Filter = QStringLiteral("bin file (*.bin)|*.bin|all file (*.*)|*.*");
  SaveDialog1->OverwritePrompt = true;
  OpenDialog1 = std::make_unique<TFileDialog>(this, TFileDialog::Kind::kOpen);
  OpenDialog1->Filter =
      QStringLiteral("bin file (*.bin)|*.bin|hex file (*.hex)|*.hex|all file (*.*)|*.*");

  BuildI2cSheet();
  BuildSpiSheet();
  BuildGpioSheet();
}

// Builds the Read and Write groups in the left column and the four settings groups in the right
// one. Controls are children of their group, so moving a group moves its contents along.
void TMainForm::BuildI2cSheet() {
  QWidget* page = I2C;

  GroupBox2 = Group(page, "GroupBox2", "Read", kLeftX, 4, kLeftWidth, kDataGroupHeight);
  Tessarel1 = Editor(GroupBox2, "Tessarel1", true, 8, 20, kEditorWidth, kEditorHeight);
  Label(GroupBox2, "Command:", 10, 212, 60);
  HexEdit2 = HexBox(GroupBox2, "HexEdit2", "00", 16, 72, 212, 130);
  Label(GroupBox2, "Length:", 216, 212, 44);
  Edit7 = DigitBox(GroupBox2, "Edit7", "16", 0, 262, 212, 64);
  // Buttons sit on a grid of 85 pixels, 75 wide with a gap of 10, at x 481, 396 and 311; the last
  // one ends at 556, 10 short of the group's edge.
  Button1 = Button(GroupBox2, "Button1", "Do read", 481, 210);
  Button5 = Button(GroupBox2, "Button5", "Save as", 396, 240);
  Button2 = Button(GroupBox2, "Button2", "Clean", 481, 240);

  GroupBox3 = Group(page, "GroupBox3", "Write", kLeftX, 280, kLeftWidth, kDataGroupHeight);
  Tessarel2 = Editor(GroupBox3, "Tessarel2", false, 8, 20, kEditorWidth, kEditorHeight);
  Label(GroupBox3, "Command:", 10, 212, 60);
  // Takes four bytes, half of the Read command's eight.
  HexEdit3 = HexBox(GroupBox3, "HexEdit3", "00", 8, 72, 212, 130);
  Label(GroupBox3, "Div length:", 216, 212, 60);
  // Three digits hold the value to 999 at most.
  Edit3 = DigitBox(GroupBox3, "Edit3", "0", 3, 278, 212, 48);
  Button3 = Button(GroupBox3, "Button3", "Do write", 481, 210);
  Button6 = Button(GroupBox3, "Button6", "Load from", 311, 240);
  Button18 = Button(GroupBox3, "Button18", "Save as", 396, 240);
  Button4 = Button(GroupBox3, "Button4", "Clean", 481, 240);

  // The right column stacks its groups with gaps of 4: 4 + 176 + 4 = 184, then 244 and 360. A
  // change to one height has to be carried down to the groups below it.
  GroupBox4 = Group(page, "GroupBox4", "Setting", kRightX, 4, kRightWidth, 176);
  Label(GroupBox4, "Slaver Addr:", 8, 20, 80);
  HexEdit1 = HexBox(GroupBox4, "HexEdit1", "A0", 2, 90, 20, 50);
  Button9 = Button(GroupBox4, "Button9", "Check", 146, 18, 52);
  Label(GroupBox4, "Frequency:", 8, 50, 80);
  ComboBox2 = List(GroupBox4, "ComboBox2", false,
                   {"100KHz", "200KHz", "300kHz", "400KHz", "800KHz"}, 0, 90, 50, 108);
  Label(GroupBox4, "Read Timeout:", 8, 80, 80);
  // This starting text belongs to the form; a new TFunctionConfig starts from 200 ms instead, and
  // neither value follows the other.
  Edit8 = DigitBox(GroupBox4, "Edit8", "100", 5, 90, 80, 60);
  Label(GroupBox4, "ms", 156, 80, 30);
  Label(GroupBox4, "Write Timeout:", 8, 110, 80);
  Edit9 = DigitBox(GroupBox4, "Edit9", "100", 5, 90, 110, 60);
  Label(GroupBox4, "ms", 156, 110, 30);
  Button7 = Button(GroupBox4, "Button7", "Set", 22, 142);
  Button25 = Button(GroupBox4, "Button25", "Reset", 108, 142);

  GroupBox5 = Group(page, "GroupBox5", "Device selection", kRightX, 184, kRightWidth, 56);
  CheckBox1 = Check(GroupBox5, "CheckBox1", "EEPROM", 8, 22, 76, true);
  // The sizes double from item to item, so item n is the part of 2^n Kbit: item 2, selected here,
  // is 24C04 with 4 Kbit, and item 12 is 24C4096. An entry out of order would break that relation.
  ComboBox1 = List(GroupBox5, "ComboBox1", false,
                   {"24C01", "24C02", "24C04", "24C08", "24C16", "24C32", "24C64", "24C128",
                    "24C256", "24C512", "24C1024", "24C2048", "24C4096"},
                   2, 90, 22, 108);

  GroupBox6 = Group(page, "GroupBox6", "Operation", kRightX, 244, kRightWidth, 112);
  RadioButton8 = Radio(GroupBox6, "RadioButton8", "Timer", 8, 20, 66, false);
  Edit20 = DigitBox(GroupBox6, "Edit20", "1000", 0, 76, 20, 54);
  // Manual is the checked mode, so the period, the action radios and Start begin disabled;
  // ShowModeStates deals with them when the mode changes.
  Edit20->setEnabled(false);
  Label(GroupBox6, "Period(ms)", 134, 20, 66);
  RadioButton9 = Radio(GroupBox6, "RadioButton9", "Manual", 8, 50, 66, true);
  RadioButton5 = Radio(GroupBox6, "RadioButton5", "Trigger", 8, 80, 66, false);
  ComboBox3 = List(GroupBox6, "ComboBox3", false, kEdges, 0, 76, 80, 100);

  // A group of its own, so that choosing Read or Write doesn't clear the mode radios in the group
  // above.
  GroupBox10 = Group(page, "GroupBox10", "Action", kRightX, 360, kRightWidth, 86);
  RadioButton6 = Radio(GroupBox10, "RadioButton6", "Read", 8, 22, 80, true);
  RadioButton6->setEnabled(false);
  RadioButton7 = Radio(GroupBox10, "RadioButton7", "Write", 8, 52, 80, false);
  RadioButton7->setEnabled(false);
  Button10 = Button(GroupBox10, "Button10", "Start", 110, 36, 80);
  Button10->setEnabled(false);
}

// Follows the I2C sheet's geometry and differs in the settings. Its Setting group is 20 pixels
// taller, so the three groups below it sit 20 lower than their I2C counterparts.
void TMainForm::BuildSpiSheet() {
  QWidget* page = SPI;

  GroupBox1 = Group(page, "GroupBox1", "Read", kLeftX, 4, kLeftWidth, kDataGroupHeight);
  Tessarel3 = Editor(GroupBox1, "Tessarel3", true, 8, 20, kEditorWidth, kEditorHeight);
  Label(GroupBox1, "Command:", 10, 212, 60);
  HexEdit4 = HexBox(GroupBox1, "HexEdit4", "00", 16, 72, 212, 130);
  Label(GroupBox1, "Length:", 216, 212, 44);
  Edit25 = DigitBox(GroupBox1, "Edit25", "16", 0, 262, 212, 64);
  CheckBox15 = Check(GroupBox1, "CheckBox15", "Self-check", 10, 242, 100, false);
  Button12 = Button(GroupBox1, "Button12", "Do read", 481, 210);
  Button14 = Button(GroupBox1, "Button14", "Save as", 396, 240);
  Button13 = Button(GroupBox1, "Button13", "Clean", 481, 240);

  GroupBox7 = Group(page, "GroupBox7", "Write", kLeftX, 280, kLeftWidth, kDataGroupHeight);
  Tessarel4 = Editor(GroupBox7, "Tessarel4", false, 8, 20, kEditorWidth, kEditorHeight);
  Label(GroupBox7, "Command:", 10, 212, 60);
  HexEdit5 = HexBox(GroupBox7, "HexEdit5", "00", 8, 72, 212, 130);
  Label(GroupBox7, "Div length:", 216, 212, 60);
  Edit5 = DigitBox(GroupBox7, "Edit5", "0", 3, 278, 212, 48);
  Button15 = Button(GroupBox7, "Button15", "Do write", 481, 210);
  Button16 = Button(GroupBox7, "Button16", "Load from", 311, 240);
  Button19 = Button(GroupBox7, "Button19", "Save as", 396, 240);
  Button17 = Button(GroupBox7, "Button17", "Clean", 481, 240);

  GroupBox11 = Group(page, "GroupBox11", "Setting", kRightX, 4, kRightWidth, 196);
  Label(GroupBox11, "Frequency:", 8, 20, 80);
  ComboBox29 =
      List(GroupBox11, "ComboBox29", false,
           {"200KHz", "400KHz", "600KHz", "800KHz", "1MHz", "2MHz", "4MHz", "6MHz", "12MHz"}, 2, 90,
           20, 108);
  Label(GroupBox11, "SPI mode:", 8, 48, 80);
  // Item n is SPI mode n, and the digits in brackets are clock polarity and clock phase: Mode2(10)
  // has polarity 1 and phase 0. The items must stay in this order for the index to serve as the
  // mode number.
  ComboBox9 = List(GroupBox11, "ComboBox9", false,
                   {"Mode0(00)", "Mode1(01)", "Mode2(10)", "Mode3(11)"}, 0, 90, 48, 108);
  Label(GroupBox11, "Read timeout:", 8, 76, 80);
  // No digit limit, where the I2C time-outs stop at five digits. The default agrees with the 200
  // ms of a new settings record.
  Edit21 = DigitBox(GroupBox11, "Edit21", "200", 0, 90, 76, 60);
  Label(GroupBox11, "ms", 156, 76, 30);
  Label(GroupBox11, "Write timeout:", 8, 104, 80);
  Edit22 = DigitBox(GroupBox11, "Edit22", "200", 0, 90, 104, 60);
  Label(GroupBox11, "ms", 156, 104, 30);
  CheckBox27 = Check(GroupBox11, "CheckBox27", "As slaver", 8, 132, 100, false);
  Button8 = Button(GroupBox11, "Button8", "Set", 22, 162);
  Button26 = Button(GroupBox11, "Button26", "Reset", 108, 162);

  GroupBox24 = Group(page, "GroupBox24", "Device selection", kRightX, 204, kRightWidth, 56);
  CheckBox2 = Check(GroupBox24, "CheckBox2", "Flash", 8, 22, 76, false);
  Button43 = Button(GroupBox24, "Button43", "Config", 108, 20);
  // Goes with the unchecked Flash box above it: no flash is selected at the start, so there is
  // nothing to configure.
  Button43->setEnabled(false);

  GroupBox13 = Group(page, "GroupBox13", "Operation", kRightX, 264, kRightWidth, 112);
  RadioButton13 = Radio(GroupBox13, "RadioButton13", "Timer", 8, 20, 66, false);
  Edit23 = DigitBox(GroupBox13, "Edit23", "1000", 0, 76, 20, 54);
  Edit23->setEnabled(false);
  Label(GroupBox13, "Period(ms)", 134, 20, 66);
  RadioButton14 = Radio(GroupBox13, "RadioButton14", "Manual", 8, 50, 66, true);
  RadioButton10 = Radio(GroupBox13, "RadioButton10", "Trigger", 8, 80, 66, false);
  // Editable, unlike the I2C sheet's edge list, so the text shown need not be one of the items.
  ComboBox4 = List(GroupBox13, "ComboBox4", true, kEdges, 0, 76, 80, 100);

  GroupBox14 = Group(page, "GroupBox14", "Action", kRightX, 380, kRightWidth, 86);
  RadioButton16 = Radio(GroupBox14, "RadioButton16", "Read", 8, 22, 80, true);
  RadioButton16->setEnabled(false);
  RadioButton17 = Radio(GroupBox14, "RadioButton17", "Write", 8, 52, 80, false);
  RadioButton17->setEnabled(false);
  Button11 = Button(GroupBox14, "Button11", "Start", 110, 36, 80);
  Button11->setEnabled(false);
}

// Repeated controls are built in loops into local arrays and then copied to the named members that
// the handlers use. The name arrays, the loop index and those copies have to agree in order.
void TMainForm::BuildGpioSheet() {
  QWidget* page = GPIO;
  // The item index is the selector that AdcBlock::inputs keeps in a nibble, so the order is fixed.
  // Items 0 to 7 are pins in both lists, and PinBitOf turns item n into 0x80 >> n: J7-05 is item
  // 2, bit 0x20. Items 8 and 9 differ between the lists and use no pin.
  const QStringList positives = {"J7-03", "J7-04", "J7-05", "J7-06",     "J7-07",
                                 "J7-08", "J7-09", "J7-10", "Int temp.", "VDD"};
  const QStringList negatives = {"J7-03", "J7-04", "J7-05", "J7-06", "J7-07",
                                 "J7-08", "J7-09", "J7-10", "VREF",  "GND"};

  GroupBox12 = Group(page, "GroupBox12", "ADC", 6, 4, 478, 304);
  GroupBox30 = Group(GroupBox12, "GroupBox30", "ADC Configuation", 8, 18, 462, 160);
  Label(GroupBox30, "Enabled", 8, 38, 58);
  Label(GroupBox30, "positive", 8, 66, 58);
  Label(GroupBox30, "negative", 8, 94, 58);
  const char* channelGroups[4] = {"GroupBox19", "GroupBox20", "GroupBox21", "GroupBox22"};
  const char* channelTitles[4] = {"CH1", "CH2", "CH3", "CH4"};
  const char* channelBoxes[4] = {"CheckBox3", "CheckBox4", "CheckBox5", "CheckBox6"};
  const char* positiveLists[4] = {"ComboBox5", "ComboBox6", "ComboBox7", "ComboBox8"};
  const char* negativeLists[4] = {"ComboBox18", "ComboBox19", "ComboBox20", "ComboBox21"};
  QGroupBox* groups[4];
  QCheckBox* boxes[4];
  TComboBox* positiveBoxes[4];
  TComboBox* negativeBoxes[4];
  for (int i = 0; i < 4; ++i) {
    // Columns start at x 70, 166, 262 and 358, 90 wide with gaps of 6; the last ends at 448 inside
    // the 462 of the parent.
    groups[i] = Group(GroupBox30, channelGroups[i], channelTitles[i], 70 + i * 96, 18, 90, 104);
    boxes[i] = Check(groups[i], channelBoxes[i], channelTitles[i], 8, 20, 74, false);
    // Item i for channel i, so CH1 to CH4 start on J7-03 to J7-06, a different pin for each.
    positiveBoxes[i] = List(groups[i], positiveLists[i], true, positives, i, 6, 48, 78);
    // Shows GND as text without selecting item 9. For the pin interlock this makes no difference:
    // PinBitOf returns 0 for an index of -1 just as it does for 9.
    negativeBoxes[i] = List(groups[i], negativeLists[i], true, negatives, -1, 6, 76, 78, "GND");
  }
  // These copies are what FillAdcControls and AdcPinMask work with; a member left out here would
  // stay an uninitialised pointer.
  GroupBox19 = groups[0], GroupBox20 = groups[1], GroupBox21 = groups[2], GroupBox22 = groups[3];
  CheckBox3 = boxes[0], CheckBox4 = boxes[1], CheckBox5 = boxes[2], CheckBox6 = boxes[3];
  ComboBox5 = positiveBoxes[0], ComboBox6 = positiveBoxes[1], ComboBox7 = positiveBoxes[2],
  ComboBox8 = positiveBoxes[3];
  ComboBox18 = negativeBoxes[0], ComboBox19 = negativeBoxes[1], ComboBox20 = negativeBoxes[2],
  ComboBox21 = negativeBoxes[3];
  Button39 = Button(GroupBox30, "Button39", "Set", 70, 128);
  Button40 = Button(GroupBox30, "Button40", "Reset", 166, 128);

  GroupBox23 = Group(GroupBox12, "GroupBox23", "ADC operation", 8, 184, 130, 112);
  Button33 = Button(GroupBox23, "Button33", "Start ", 10, 18, 110);
  Button34 = Button(GroupBox23, "Button34", "Clean", 10, 48, 110);
  Button36 = Button(GroupBox23, "Button36", "Save as", 10, 78, 110);

  GroupBox32 = Group(GroupBox12, "GroupBox32", "Operation", 146, 184, 324, 112);
  RadioButton11 = Radio(GroupBox32, "RadioButton11", "Timer", 8, 20, 70, false);
  Edit45 = DigitBox(GroupBox32, "Edit45", "1000", 0, 80, 20, 60);
  Edit45->setEnabled(false);
  Label(GroupBox32, "Period(ms)", 146, 20, 66);
  RadioButton15 = Radio(GroupBox32, "RadioButton15", "Mamual", 8, 50, 70, true);
  RadioButton19 = Radio(GroupBox32, "RadioButton19", "Trigger", 8, 80, 70, false);
  ComboBox17 = List(GroupBox32, "ComboBox17", true, kEdges, 0, 80, 80, 100);
  // Begins disabled along with the period, since the manual mode is checked; the edge lists of the
  // other two sheets begin enabled.
  ComboBox17->setEnabled(false);

  // Below the ADC group and wide enough for a line of four samples.
  GroupBox15 = Group(page, "GroupBox15", "Raw data", 6, 312, 388, 240);
  Memo1 = PlaceAt(new QPlainTextEdit(GroupBox15), "Memo1", 8, 18, 372, 214);
  Memo1->setReadOnly(true);
  // Keeps a line of samples on one row, with horizontal scrolling if it is too long; wrapping
  // would break up the columns.
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Memo1->setFont(MemoFont());

  GroupBox8 = Group(page, "GroupBox8", "GPIO", 490, 4, 296, 304);
  GroupBox29 = Group(GroupBox8, "GroupBox29", "Direction", 8, 18, 136, 278);
  GroupBox9 = Group(GroupBox8, "GroupBox9", "Value", 152, 18, 136, 278);
  const char* pinNames[8] = {"J7-03", "J7-04", "J7-05", "J7-06",
                             "J7-07", "J7-08", "J7-09", "J7-10"};
  // Entry n belongs to pin n, in the order that Pins uses, and not in the order of the box
  // numbers.
  const char* directionNames[8] = {"CheckBox8",  "CheckBox12", "CheckBox9",  "CheckBox13",
                                   "CheckBox10", "CheckBox14", "CheckBox11", "CheckBox18"};
  const char* valueNames[8] = {"CheckBox19", "CheckBox23", "CheckBox20", "CheckBox24",
                               "CheckBox21", "CheckBox25", "CheckBox22", "CheckBox26"};
  QCheckBox* directions[8];
  QCheckBox* values[8];
  for (int pin = 0; pin < 8; ++pin) {
    // J7-03, -05, -07, -09 on the left, J7-04, -06, -08, -10 on the right.
    const int x = (pin % 2 == 0) ? 10 : 72;
    // Integer division puts two neighbouring pins on one row: pin 5 (J7-08) goes to x 72, y 28 + 2
    // * 44 = 116. The last row is at 160, above the buttons at 242.
    const int y = 28 + (pin / 2) * 44;
    // A ticked direction box means input, as a 1 bit in config0 does, so the form starts with all
    // pins shown as inputs and the value boxes clear.
    directions[pin] = Check(GroupBox29, directionNames[pin], pinNames[pin], x, y, 58, true);
    values[pin] = Check(GroupBox9, valueNames[pin], pinNames[pin], x, y, 58, false);
  }
  CheckBox8 = directions[0], CheckBox12 = directions[1], CheckBox9 = directions[2],
  CheckBox13 = directions[3];
  CheckBox10 = directions[4], CheckBox14 = directions[5], CheckBox11 = directions[6],
  CheckBox18 = directions[7];
  CheckBox19 = values[0], CheckBox23 = values[1], CheckBox20 = values[2], CheckBox24 = values[3];
  CheckBox21 = values[4], CheckBox25 = values[5], CheckBox22 = values[6], CheckBox26 = values[7];
  Button28 = Button(GroupBox29, "Button28", "Set", 8, 242, 58);
  Button35 = Button(GroupBox29, "Button35", "Reset", 70, 242, 58);
  Button29 = Button(GroupBox9, "Button29", "Write", 8, 242, 58);
  Button30 = Button(GroupBox9, "Button30", "Read", 70, 242, 58);

  GroupBox33 = Group(page, "GroupBox33", "PWM", 400, 312, 386, 240);
  Label(GroupBox33, "Num of PWM:", 10, 24, 84);
  // Item n reads n, so the index is also the number of outputs in use.
  ComboBox11 = List(GroupBox33, "ComboBox11", true, {"0", "1", "2", "3", "4"}, 0, 96, 24, 60);
  Label(GroupBox33, "PWM frequency:", 176, 24, 96);
  // The text names a frequency that is also item 7, but no item is selected by it.
  ComboBox16 = List(GroupBox33, "ComboBox16", true,
                    {"1K", "2K", "4K", "6K", "8K", "10K", "20K", "40K", "60K", "80K", "100K"}, -1,
                    276, 24, 90, "40K");
  Label(GroupBox33, "Duty(%):", 10, 92, 80);
  const char* pwmNames[4] = {"PWM1", "PWM2", "PWM3", "PWM4"};
  const char* dutyEdits[4] = {"Edit39", "Edit40", "Edit41", "Edit42"};
  const char* upDowns[4] = {"UpDown1", "UpDown2", "UpDown3", "UpDown4"};
  QLineEdit* edits[4];
  TUpDown* arrows[4];
  for (int i = 0; i < 4; ++i) {
    // A duty field of 46 and its arrows of 17 take 63 of the 72 pixels per output; the fourth pair
    // ends at 375, inside the group's 386.
    const int x = 96 + i * 72;
    Label(GroupBox33, pwmNames[i], x, 64, 60);
    edits[i] = PlaceAt(new QLineEdit(GroupBox33), dutyEdits[i], x, 92, 46, kRowHeight);
    edits[i]->setText(QStringLiteral("50.0"));
    // Typing is shut off, so the text changes through code alone.
    edits[i]->setReadOnly(true);
    arrows[i] = PlaceAt(new TUpDown(GroupBox33), upDowns[i], x + 46, 92, 17, kRowHeight);
    arrows[i]->Min = 0;
    // Positions are tenths of a percent, the unit of PwmBlock::duty: 1000 is 100.0 % and 505 would
    // be 50.5 %.
    arrows[i]->Max = 1000;
    arrows[i]->SetPosition(0);
  }
  Edit39 = edits[0], Edit40 = edits[1], Edit41 = edits[2], Edit42 = edits[3];
  UpDown1 = arrows[0], UpDown2 = arrows[1], UpDown3 = arrows[2], UpDown4 = arrows[3];
  CheckBox7 = Check(GroupBox33, "CheckBox7", "Fine", 10, 130, 80, false);
  Button32 = Button(GroupBox33, "Button32", "Set", 96, 190);
  Button31 = Button(GroupBox33, "Button31", "Start", 186, 190);
  Button38 = Button(GroupBox33, "Button38", "Reset", 276, 190);
}
