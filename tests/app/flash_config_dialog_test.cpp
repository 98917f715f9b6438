// The SPI flash configuration dialog: its fill from the record, the checks
// of "Ok" and what it stores, "Cancel", and its opening from "Config".
#include "dialogs/flash_config_dialog.h"

#include <cstring>
#include <functional>

#include "files_form_fixture.h"
#include "layout_check.h"
#include "modal_dialog.h"

namespace {

// SameBytes compares raw memory, so a padding byte, whose value is unspecified, could make two
// records with equal fields differ.
static_assert(sizeof(TFlashConfig) == kFlashConfigImageSize, "the record has no padding");

// Comparing the whole record also catches a stray write to a field that the test doesn't name.
bool SameBytes(const TFlashConfig& a, const TFlashConfig& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(HexTextToInt, EveryCharacterIsADigit) {
  struct Case {
    const char16_t* text;
    std::uint32_t value;
  };
  // A character that is no hex digit counts as zero but still takes up a place: "G1" is 0 * 16 + 1
  // = 0x01, while "1G" is 1 * 16 + 0 = 0x10. Nine digits lose the first one, as only the low 32
  // bits are kept.
  const Case cases[] = {
      {u"", 0},
      {u"C7", 0xC7},
      {u"c7", 0xC7},
      {u"ff", 0xFF},
      {u"G1", 0x01},
      {u"1G", 0x10},
      {u" 5", 0x05},
      {u"0x1", 0x01},
      {u"\uFF21", 0},
      {u"\u0141", 0},              // a letter whose low byte is 'A'
      {u"123456789", 0x23456789},  // wraps modulo 2^32
  };
  for (const Case& c : cases)
    EXPECT_EQ(HexTextToInt(QString::fromUtf16(c.text)), c.value)
        << QString::fromUtf16(c.text).toStdString();
}

// The dialog works on a copy of the form's record here, so these tests compare `record`, not
// form->flashConfig.
class FlashConfigDialog : public FormTest {
 protected:
  void SetUp() override {
    FormTest::SetUp();
    form->FormCreate();
    // Copied only after FormCreate, as the tests expect the defaults to be in the record.
    record = form->flashConfig;
    dialog = std::make_unique<TForm3>(form.get(), &record);
    dialog->show();
  }
  void TearDown() override {
    // The dialog is a child of the form. A form destroyed first would delete it, and the
    // unique_ptr would then delete it again.
    dialog.reset();
    FormTest::TearDown();
  }

  // The dialog keeps this address, so the record is declared first and outlives it.
  TFlashConfig record{};
  std::unique_ptr<TForm3> dialog;
};

TEST_F(FlashConfigDialog, ShowsTheRecordAsAFixedModalDialog) {
  EXPECT_EQ(dialog->windowTitle(), "SPI Flash configuration");
  EXPECT_TRUE(dialog->isModal());
  EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize());
  EXPECT_EQ(dialog->parentWidget(), form.get());
  EXPECT_EQ(dialog->Edit1->text(), "2048");
  EXPECT_EQ(dialog->Edit2->text(), "256");
  // Listed in the order of `defaults`, which doesn't follow the box numbers; the two arrays are
  // matched by index.
  const QString opcodes[] = {dialog->HexEdit2->text(),  dialog->HexEdit3->text(),
                             dialog->HexEdit4->text(),  dialog->HexEdit6->text(),
                             dialog->HexEdit10->text(), dialog->HexEdit9->text(),
                             dialog->HexEdit5->text(),  dialog->HexEdit1->text()};
  const QString defaults[] = {"C7", "D8", "06", "04", "02", "03", "05", "01"};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(opcodes[i], defaults[i]) << i;
  EXPECT_TRUE(dialog->CheckBox1->isChecked());
  EXPECT_TRUE(dialog->CheckBox3->isChecked());
  for (THexEdit* box : dialog->findChildren<THexEdit*>()) EXPECT_EQ(box->maxLength(), 2);
  EXPECT_EQ(dialog->Edit1->maxLength(), 5);
  EXPECT_EQ(dialog->Edit2->maxLength(), 4);
  CheckContainer(dialog.get(), "Form3");
}

TEST_F(FlashConfigDialog, OkWithoutChangesKeepsEveryValue) {
  const TFlashConfig before = record;
  dialog->Button2->click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(SameBytes(record, before));
  // Both boxes checked: erase before programming and verify after it.
  EXPECT_EQ(record.flashFlags, 0x05);
}

TEST_F(FlashConfigDialog, OkStoresTheEntries) {
  // Pasted text reaches the boxes unfiltered.
  dialog->HexEdit2->setText("c7");
  dialog->HexEdit1->setText("ff");
  // "Ok" accepts two characters even if one is no hex digit; the G counts as zero, so 0x01 is
  // stored.
  dialog->HexEdit9->setText("G1");
  dialog->HexEdit10->setText("12");
  dialog->Edit1->setText("64");
  dialog->Edit2->setText("1");
  dialog->CheckBox1->setChecked(false);
  dialog->CheckBox3->setChecked(false);
  // Taken before "Ok" overwrites the record, so that fields not set below must keep their old
  // values.
  TFlashConfig expected = record;
  expected.cmdChipErase = 0xC7;
  expected.busyMask = 0xFF;
  expected.cmdRead = 0x01;
  expected.cmdPageProgram = 0x12;
  expected.totalSizeKB = 64;
  expected.pageSize = 1;
  expected.flashFlags = 0x00;
  dialog->Button2Click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(dialog->result(), QDialog::Accepted);
  EXPECT_TRUE(SameBytes(record, expected));
}

TEST_F(FlashConfigDialog, RefusedEntriesStoreNothingAndKeepTheDialogOpen) {
  // Exactly one of the two member pointers is set in a row, as the size and opcode boxes have
  // different classes.
  struct Case {
    TDigitEdit* TForm3::*size;  // null: the opcode box below
    THexEdit* TForm3::*opcode;
    const char* text;
    const char* message;
  };
  // An opcode needs two characters, so "1" is refused just as an empty box is. "abc" in the page
  // size is refused with the same message as "0".
  const Case cases[] = {
      {&TForm3::Edit1, nullptr, "", "No Input!"},
      {&TForm3::Edit2, nullptr, "", "No Input!"},
      {nullptr, &TForm3::HexEdit1, "1", "Command input error!"},
      {nullptr, &TForm3::HexEdit10, "", "Command input error!"},
      {nullptr, &TForm3::HexEdit5, "7", "Command input error!"},
      {&TForm3::Edit2, nullptr, "0", "Page Size cannot be 0!"},
      {&TForm3::Edit2, nullptr, "abc", "Page Size cannot be 0!"},
  };
  const TFlashConfig before = record;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    seams.messages.clear();
    // Refills the boxes from the unchanged record; otherwise the bad text of the previous row
    // could be reported instead.
    dialog->FormCreate();
    dialog->Edit1->setText("64");  // a change that must not be stored either
    // The casts give both branches the common base type that the conditional operator needs.
    QLineEdit* box = c.size ? static_cast<QLineEdit*>(dialog.get()->*c.size)
                            : static_cast<QLineEdit*>(dialog.get()->*c.opcode);
    box->setText(c.text);
    dialog->Button2->click();
    EXPECT_EQ(seams.messages, QStringList{c.message});
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(box->text(), c.text);
    EXPECT_TRUE(SameBytes(record, before));
  }

  // The empty size box is reported before a bad opcode box.
  seams.messages.clear();
  // Edit2 still holds "abc" from the last row, so the empty box is reported ahead of the bad page
  // size too.
  dialog->Edit1->clear();
  dialog->HexEdit1->setText("1");
  dialog->Button2Click();
  EXPECT_EQ(seams.messages, QStringList{"No Input!"});

  // Cancel after all that still stores nothing.
  dialog->Button1->click();
  EXPECT_EQ(dialog->result(), QDialog::Rejected);
  EXPECT_FALSE(dialog->isVisible());
  EXPECT_TRUE(SameBytes(record, before));
}

// "Config" opens the dialog modally over the window's own record.
class ConfigButton : public FormTest {
 protected:
  // Presses "Config"; `act` runs on the open dialog, which is closed after it.
  void PressConfig(const std::function<void(TForm3&)>& act) {
    const ModalRun run = RunModal<TForm3>([this] { form->Button43->click(); },
                                          [&](TForm3& dialog) {
                                            EXPECT_EQ(dialog.parentWidget(), form.get());
                                            // Unlike the fixture above, the dialog gets the
                                            // window's record itself, so "Ok" changes it with no
                                            // copying back.
                                            EXPECT_EQ(dialog.flashConfig, &form->flashConfig);
                                            act(dialog);
                                          });
    EXPECT_TRUE(run.shown);
    EXPECT_TRUE(run.deleted);
  }
};

TEST_F(ConfigButton, OkChangesTheWindowsRecordAndCancelDoesNot) {
  form->FormCreate();
  form->show();
  form->SPI->setEnabled(true);  // as a connection leaves it
  form->PageControl1->setCurrentWidget(form->SPI);
  form->CheckBox2->click();
  // click() does nothing on a disabled button, so PressConfig could open no dialog without this.
  ASSERT_TRUE(form->Button43->isEnabled());
  const TFlashConfig before = form->flashConfig;

  PressConfig([](TForm3& dialog) {
    dialog.Edit2->setText("0");
    dialog.Button2->click();  // refused: the dialog stays open
    EXPECT_TRUE(dialog.isVisible());
    // Gives "Cancel" a pending change to drop, besides the refused page size.
    dialog.CheckBox3->setChecked(false);
    dialog.Button1->click();
  });
  EXPECT_EQ(seams.messages, QStringList{"Page Size cannot be 0!"});
  EXPECT_TRUE(SameBytes(form->flashConfig, before));

  // A new dialog filled from the record: the "0" typed into the previous one is gone, or this "Ok"
  // would be refused.
  PressConfig([](TForm3& dialog) {
    dialog.CheckBox3->setChecked(false);
    dialog.Button2->click();
  });
  // The record started with both flags, and unchecking CheckBox3 clears only the verify flag.
  EXPECT_EQ(form->flashConfig.flashFlags, FLASH_ERASE_BEFORE_PROGRAM);
}

}  // namespace
