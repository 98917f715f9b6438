// "Clean", "Save as" and "Load from" on the real window: the editor chosen by
// the active sheet, the file names used, the messages shown.
#include <QFile>
#include <filesystem>
#include <string>

#include "files_form_fixture.h"
#include "saved_files.h"
#include "test_files.h"

namespace {

const std::vector<std::uint8_t> kSample = {0x10, 0x20, 0x30};

}  // namespace

class DataFileHandlers : public FormTest {};

TEST_F(DataFileHandlers, SaveAddsBinUnlessTheNameHoldsIt) {
  struct Case {
    const char* chosen;
    const char* written;
  };
  const Case cases[] = {
      {"dump", "dump.bin"}, {"dump.BIN", "dump.BIN.bin"}, {"x.bin.old", "x.bin.old"}};
  Put(form->Tessarel1, kSample);
  for (const Case& c : cases) {
    seams.messages.clear();
    seams.answers.push_back(InWorkDir(c.chosen));
    form->Button5Click();
    EXPECT_EQ(seams.messages, QStringList{"OK"}) << c.chosen;
    EXPECT_EQ(FileBytes(c.written), kSample) << c.written;
  }
  EXPECT_FALSE(QFile::exists(InWorkDir("x.bin.old.bin")));
  EXPECT_FALSE(QFile::exists(InWorkDir("dump")));
}

TEST_F(DataFileHandlers, SaveUsesTheDialogAsTheFormLeftIt) {
  Put(form->Tessarel2, kSample);
  seams.answers.push_back(InWorkDir("first"));
  form->Button18Click();
  ASSERT_EQ(seams.dialogs.size(), 1u);
  EXPECT_EQ(seams.dialogs[0].kind, FileDialogRequest::Kind::kSave);
  EXPECT_EQ(seams.dialogs[0].filter, "bin file (*.bin)|*.bin|all file (*.*)|*.*");
  EXPECT_TRUE(seams.dialogs[0].overwritePrompt);

  // The sample save changes the filter and leaves it; byte saves keep it.
  form->SaveDialog1->Filter = "sample file (*.txt)|*.txt|all file (*.*)|*.*";
  seams.answers.push_back(InWorkDir("second"));
  form->Button18Click();
  ASSERT_EQ(seams.dialogs.size(), 2u);
  EXPECT_EQ(seams.dialogs[1].filter, "sample file (*.txt)|*.txt|all file (*.*)|*.*");
}

TEST_F(DataFileHandlers, SaveOfAnEmptyEditorOrACancelledDialogDoesNothing) {
  form->Button5Click();
  EXPECT_TRUE(seams.dialogs.empty());
  EXPECT_TRUE(seams.messages.isEmpty());

  Put(form->Tessarel1, kSample);
  seams.answers.push_back(std::nullopt);
  form->Button5Click();
  EXPECT_EQ(seams.dialogs.size(), 1u);
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_TRUE(QDir::current().entryList({"*.bin"}, QDir::Files).isEmpty());
}

TEST_F(DataFileHandlers, ASaveThatFailsNamesTheFileAndTheReason) {
  Put(form->Tessarel1, kSample);
  const QString chosen = InWorkDir("missing-folder/dump");
  seams.answers.push_back(chosen);
  form->Button5Click();
  ASSERT_EQ(seams.messages.size(), 1);
  EXPECT_TRUE(seams.messages[0].contains(chosen + ".bin")) << qPrintable(seams.messages[0]);
  EXPECT_TRUE(seams.messages[0].contains("No such file or directory"))
      << qPrintable(seams.messages[0]);
  EXPECT_EQ(Contents(form->Tessarel1), kSample);
}

TEST_F(DataFileHandlers, ASaveWithNoRoomKeepsTheFileItWasToReplace) {
  WriteText("dump.bin", "old bytes");
  Put(form->Tessarel1, kSample);
  seams.answers.push_back(InWorkDir("dump"));
  {
    const FileSizeLimit noRoom(0);
    form->Button5Click();
  }
  EXPECT_EQ(seams.messages,
            QStringList{"Cannot write file " + InWorkDir("dump.bin") + ": File too large"});
  const std::string old = "old bytes";
  EXPECT_EQ(FileBytes("dump.bin"), std::vector<std::uint8_t>(old.begin(), old.end()));
  EXPECT_EQ(Contents(form->Tessarel1), kSample);
}

TEST_F(DataFileHandlers, HandlersActOnTheEditorsOfTheActiveSheet) {
  TTessarel* editors[] = {form->Tessarel1, form->Tessarel2, form->Tessarel3, form->Tessarel4};
  for (TTessarel* editor : editors) Put(editor, kSample);

  form->PageControl1->setCurrentWidget(form->SPI);
  seams.answers.push_back(InWorkDir("spi-read"));
  form->Button5Click();
  seams.answers.push_back(InWorkDir("spi-write"));
  Put(form->Tessarel4, {0x44});
  form->Button18Click();
  EXPECT_EQ(FileBytes("spi-read.bin"), kSample);
  EXPECT_EQ(FileBytes("spi-write.bin"), std::vector<std::uint8_t>{0x44});

  form->Button2Click();
  EXPECT_EQ(form->Tessarel3->GetBufSize(), 0u);
  EXPECT_EQ(form->Tessarel1->GetBufSize(), 3u);
  form->Button4Click();
  EXPECT_EQ(form->Tessarel4->GetBufSize(), 0u);
  EXPECT_EQ(form->Tessarel2->GetBufSize(), 3u);

  form->PageControl1->setCurrentWidget(form->I2C);
  form->Button2Click();
  form->Button4Click();
  EXPECT_EQ(form->Tessarel1->GetBufSize(), 0u);
  EXPECT_EQ(form->Tessarel2->GetBufSize(), 0u);

  // The GPIO sheet has no editors: nothing is asked, nothing changes.
  Put(form->Tessarel1, kSample);
  form->PageControl1->setCurrentWidget(form->GPIO);
  const std::size_t asked = seams.dialogs.size();
  form->Button2Click();
  form->Button5Click();
  form->Button6Click();
  EXPECT_EQ(seams.dialogs.size(), asked);
  EXPECT_EQ(form->Tessarel1->GetBufSize(), 3u);
}

TEST_F(DataFileHandlers, LoadPutsARawFileInFrontOfTheWriteEditor) {
  WriteText("three.bin", std::string("\x01\x02\x03", 3));
  Put(form->Tessarel2, {0xAA, 0xBB});
  seams.answers.push_back(InWorkDir("three.bin"));
  form->Button6Click();
  EXPECT_EQ(Contents(form->Tessarel2), (std::vector<std::uint8_t>{1, 2, 3, 0xAA, 0xBB}));
  EXPECT_TRUE(seams.messages.isEmpty());
  ASSERT_EQ(seams.dialogs.size(), 1u);
  EXPECT_EQ(seams.dialogs[0].kind, FileDialogRequest::Kind::kOpen);
  EXPECT_EQ(seams.dialogs[0].filter,
            "bin file (*.bin)|*.bin|hex file (*.hex)|*.hex|all file (*.*)|*.*");

  form->PageControl1->setCurrentWidget(form->SPI);
  seams.answers.push_back(InWorkDir("three.bin"));
  form->Button6Click();
  EXPECT_EQ(Contents(form->Tessarel4), (std::vector<std::uint8_t>{1, 2, 3}));
}

TEST_F(DataFileHandlers, TheNameDecidesBetweenRawAndHex) {
  const std::string hexText = ":0400100012345678D8\n:00000001FF\n";
  WriteText("fw.HEX", hexText);
  WriteText("fw.hex.bin", hexText);

  seams.answers.push_back(InWorkDir("fw.HEX"));
  form->Button6Click();
  EXPECT_EQ(Contents(form->Tessarel2), std::vector<std::uint8_t>(hexText.begin(), hexText.end()));

  form->Tessarel2->Clear();
  seams.answers.push_back(InWorkDir("fw.hex.bin"));
  form->Button6Click();
  std::vector<std::uint8_t> image(20, 0xFF);
  image[16] = 0x12;
  image[17] = 0x34;
  image[18] = 0x56;
  image[19] = 0x78;
  EXPECT_EQ(Contents(form->Tessarel2), image);
  EXPECT_EQ(form->hexRecords.Count(), 1u);
  EXPECT_TRUE(seams.messages.isEmpty());
}

TEST_F(DataFileHandlers, AFailedLoadLeavesTheWriteEditorUnchanged) {
  struct Case {
    QString chosen;
    QString message;
  };
  const QString bad = QString::fromStdString(DataFile("bad_checksum.hex"));
  const QString over = InWorkDir("over.bin");
  std::filesystem::resize_file(WriteText("over.bin", ""), (16u << 20) + 1);
  WriteText("long.hex", ":010000005AA5" + std::string(600, ' ') + "\n");
  std::vector<Case> cases = {
      {InWorkDir("absent.bin"), "The file no exist!"},
      {InWorkDir("absent.hex"), InWorkDir("absent.hex") + " no exist!"},
      {bad, "File format error!"},
      {QString::fromStdString(DataFile("only_end_record.hex")), "File format error!"},
      {InWorkDir("long.hex"), "File format error!"},
      {over, "Cannot load " + over +
                 ": 16777217 bytes, at most 16777216 bytes (16 MiB) can be "
                 "loaded!"},
  };
  if (std::filesystem::exists("/dev/zero")) {
    const QString zero = InWorkDir("zero.hex");
    std::filesystem::create_symlink("/dev/zero", QFile::encodeName(zero).toStdString());
    cases.push_back({zero, "Cannot load " + zero + ": a character device, not a regular file!"});
    cases.push_back(
        {"/dev/zero", "Cannot load /dev/zero: a character device, not a regular file!"});
  }
  Put(form->Tessarel2, kSample);
  for (const Case& c : cases) {
    seams.messages.clear();
    seams.answers.push_back(c.chosen);
    form->Button6Click();
    EXPECT_EQ(seams.messages, QStringList{c.message}) << qPrintable(c.chosen);
    EXPECT_EQ(Contents(form->Tessarel2), kSample) << qPrintable(c.chosen);
  }

  seams.messages.clear();
  seams.answers.push_back(std::nullopt);
  form->Button6Click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(Contents(form->Tessarel2), kSample);
}
