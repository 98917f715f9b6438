// The buttons of the I2C and SPI sheets run their handlers when clicked,
// the shared rows picking their editor by the active sheet. No device is
// open, so every library call is refused and the handlers show how far they
// got.
#include <quarnel.h>

#include <QFile>
#include <fstream>

#include "files_form_fixture.h"
#include "test_files.h"

namespace {

const std::vector<std::uint8_t> kSample = {0x10, 0x20, 0x30};

class HandlerWiring : public FormTest {
 protected:
  // Clicks `button` on `sheet` and returns the messages it showed.
  QStringList Click(QWidget* sheet, QAbstractButton* button) {
    // The sheet must be in front before the click, since shared handlers choose their editor or
    // module by the active sheet.
    form->PageControl1->setCurrentWidget(sheet);
    seams.messages.clear();
    // A disabled button ignores click(), which would look like a handler without messages, so the
    // state is checked first.
    EXPECT_TRUE(button->isEnabled()) << button->objectName().toStdString();
    button->click();
    return seams.messages;
  }
};

TEST_F(HandlerWiring, I2cButtonsRunTheirHandlers) {
  ASSERT_EQ(form->deviceIndex, NO_DEVICE);
  EXPECT_EQ(Click(form->I2C, form->Button9), QStringList{"Fail to get slaver address!"});

  // An empty address box is refused by Set's own check, before any library call.
  form->HexEdit1->clear();
  EXPECT_EQ(Click(form->I2C, form->Button7), QStringList{"Incorrect slaver address!"});

  // "Reset" refreshes the active sheet from the records, whichever sheet's button it is.
  form->HexEdit1->setText("A0");
  EXPECT_TRUE(Click(form->I2C, form->Button25).isEmpty());
  EXPECT_EQ(form->HexEdit1->text(), QString::asprintf("%X", form->i2cSettings->config0));
  // No number prints as "typed", so a number in the box afterwards proves that the page was
  // refilled.
  form->Edit21->setText("typed");
  EXPECT_TRUE(Click(form->SPI, form->Button26).isEmpty());
  // The box shows the low 16 bits of the packed time-outs: 200 | 200 << 16 would show as 200.
  EXPECT_EQ(form->Edit21->text(), QString::number(form->spiSettings->timeouts & 0xFFFF));

  // The ticked box selects the EEPROM path. The same two buttons are clicked again after it is
  // unticked, and the different messages prove the switch.
  ASSERT_TRUE(form->CheckBox1->isChecked());
  EXPECT_EQ(Click(form->I2C, form->Button1), QStringList{"Fail to ReadEEProm!"});
  EXPECT_EQ(Click(form->I2C, form->Button3), QStringList{"No write data"});
  Click(form->I2C, form->CheckBox1);
  EXPECT_FALSE(form->ComboBox1->isEnabled());
  EXPECT_EQ(Click(form->I2C, form->Button1), QStringList{"Fail to I2cRead!"});
  EXPECT_EQ(Click(form->I2C, form->Button3), QStringList{"Fail to I2cWrite!"});
}

TEST_F(HandlerWiring, SpiButtonsRunTheirHandlers) {
  ASSERT_EQ(form->deviceIndex, NO_DEVICE);
  form->Edit21->setText("typed");
  EXPECT_TRUE(Click(form->SPI, form->Button8).isEmpty());  // refused: the page is refilled
  EXPECT_EQ(form->Edit21->text(), QString::number(form->spiSettings->timeouts & 0xFFFF));
  EXPECT_EQ(Click(form->SPI, form->Button12), QStringList{"Fail to SPIRead!"});
  EXPECT_EQ(Click(form->SPI, form->Button15), QStringList{"Fail to SPIWrite!"});
  // Ticking this box turns the same two SPI buttons to the flash, as their new messages below
  // show.
  Click(form->SPI, form->CheckBox2);
  EXPECT_TRUE(form->Button43->isEnabled());
  form->flashConfig = FlashConfigFromImage(DEFAULT_FLASH_CONFIG);
  EXPECT_EQ(Click(form->SPI, form->Button12), QStringList{"Fail to read the flash!"});
  EXPECT_EQ(Click(form->SPI, form->Button15), QStringList{"No write data!"});
}

TEST_F(HandlerWiring, EditorRowsActOnTheActiveSheetsEditor) {
  struct Row {
    QWidget* sheet;
    QAbstractButton* button;
    TTessarel* editor;
  };
  const Row cleans[] = {{form->I2C, form->Button2, form->Tessarel1},
                        {form->I2C, form->Button4, form->Tessarel2},
                        {form->SPI, form->Button13, form->Tessarel3},
                        {form->SPI, form->Button17, form->Tessarel4}};
  for (const Row& row : cleans) {
    for (TTessarel* editor : {form->Tessarel1, form->Tessarel2, form->Tessarel3, form->Tessarel4})
      Put(editor, kSample);
    Click(row.sheet, row.button);
    for (TTessarel* editor : {form->Tessarel1, form->Tessarel2, form->Tessarel3, form->Tessarel4})
      EXPECT_EQ(editor->GetBufSize(), editor == row.editor ? 0u : 3u)
          << row.button->objectName().toStdString() << " " << editor->objectName().toStdString();
  }

  const Row saves[] = {{form->I2C, form->Button5, form->Tessarel1},
                       {form->I2C, form->Button18, form->Tessarel2},
                       {form->SPI, form->Button14, form->Tessarel3},
                       {form->SPI, form->Button19, form->Tessarel4}};
  for (const Row& row : saves) {
    for (TTessarel* editor : {form->Tessarel1, form->Tessarel2, form->Tessarel3, form->Tessarel4})
      Put(editor, {std::uint8_t(editor == row.editor ? 0x5A : 0x00)});
    const QString name = InWorkDir(row.button->objectName());
    seams.answers.push_back(name);
    EXPECT_EQ(Click(row.sheet, row.button), QStringList{"OK"});
    std::ifstream in(QFile::encodeName(name + ".bin").toStdString(), std::ios::binary);
    EXPECT_EQ(in.get(), 0x5A) << row.button->objectName().toStdString();
  }

  WriteText("one.bin", "\x77");
  const Row loads[] = {{form->I2C, form->Button6, form->Tessarel2},
                       {form->SPI, form->Button16, form->Tessarel4}};
  for (const Row& row : loads) {
    for (TTessarel* editor : {form->Tessarel1, form->Tessarel2, form->Tessarel3, form->Tessarel4})
      editor->Clear();
    seams.answers.push_back(InWorkDir("one.bin"));
    EXPECT_TRUE(Click(row.sheet, row.button).isEmpty());
    for (TTessarel* editor : {form->Tessarel1, form->Tessarel2, form->Tessarel3, form->Tessarel4})
      EXPECT_EQ(editor->GetBufSize(), editor == row.editor ? 1u : 0u)
          << row.button->objectName().toStdString() << " " << editor->objectName().toStdString();
  }
}

}  // namespace
