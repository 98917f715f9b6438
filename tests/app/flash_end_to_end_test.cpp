// A whole flash session on the real window: an Intel HEX image loaded into
// the SPI write editor, erased, programmed and verified into the simulated
// W25Q16, the chip's contents saved by the simulator, and read back.
#include <QFile>
#include <fstream>

#include "flash_sim_fixture.h"
#include "hex_record_line.h"
#include "plovixsim/firmware_commands.h"
#include "test_files.h"

using plovixsim::Bytes;

namespace {

constexpr std::size_t kImageSize = 1u << 20;
constexpr std::size_t kRecordBytes = 32;

// The image as 32-byte data records, a linear base record per 64 KiB.
void WriteHexFile(const QString& name, const Bytes& image) {
  std::ofstream out(QFile::encodeName(name).toStdString(), std::ios::binary);
  for (std::size_t address = 0; address < image.size(); address += kRecordBytes) {
    if (address % 0x10000 == 0)
      out << HexRecordLine(0x04, 0, {0x00, static_cast<std::uint8_t>(address >> 16)}) << "\r\n";
    out << HexRecordLine(0x00, static_cast<std::uint16_t>(address),
                         Bytes(image.begin() + address, image.begin() + address + kRecordBytes))
        << "\r\n";
  }
  out << HexRecordLine(0x01, 0, {}) << "\r\n";
}

class FlashSession : public FlashPageTest {};

TEST_F(FlashSession, AHexImageIsProgrammedVerifiedAndReadBack) {
  ASSERT_EQ(form->flashConfig.flashFlags, FLASH_ERASE_BEFORE_PROGRAM | FLASH_VERIFY_AFTER_PROGRAM);
  // Leftovers of an earlier image must go with the chip erase.
  ASSERT_TRUE(firmware->SetFlashContents(0, Bytes(2u << 20, 0x00)));
  const Bytes image = TestBytes(kImageSize, 0, 1, kBelowErased);  // every programmed byte shows
  const QString hexName = InWorkDir("image.hex");
  WriteHexFile(hexName, image);

  seams.answers.push_back(hexName);
  form->Button16->click();
  ASSERT_TRUE(seams.messages.isEmpty()) << qPrintable(seams.messages.join(" | "));
  ASSERT_EQ(Contents(form->Tessarel4), image);

  form->HexEdit5->setText("000000");
  form->Button15->click();
  EXPECT_EQ(seams.messages, QStringList{"Write completed!"});

  const QString dumpName = InWorkDir("flash.bin");
  std::string error;
  ASSERT_TRUE(plovixsim::RunFirmwareCommand(
      *firmware, {"dump", "flash", QFile::encodeName(dumpName).toStdString()}, nullptr, &error))
      << error;
  Bytes expected = image;
  expected.resize(2u << 20, 0xFF);
  EXPECT_TRUE(FileBytes("flash.bin") == expected) << "the chip holds the image, erased beyond it";

  seams.messages.clear();
  form->HexEdit4->setText("000000");
  form->Edit25->setText(QString::number(kImageSize));
  form->Button12->click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_TRUE(Contents(form->Tessarel3) == image) << "the read editor holds the image";
}

TEST_F(FlashSession, AWritePastTheEndOfTheChipSendsNothing) {
  sim.ClearFrames(serial);
  Write("1FFFF8", TestBytes(9));
  EXPECT_EQ(seams.messages, QStringList{"Write data size exceeds the size of Flash!"});
  EXPECT_TRUE(BulkFrames().empty());
  EXPECT_EQ(firmware->FlashContents().value(), Bytes(2u << 20, 0xFF));
}

}  // namespace
