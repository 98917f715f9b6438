// "Do read" and "Do write" on the EEPROM paths, end to end with the
// simulator's 24Cxx chips: files loaded into the write editor, written by
// memory address, read back in chunks of 65535 bytes.
#include <algorithm>

#include "hex_record_line.h"
#include "i2c_sim_fixture.h"
#include "test_bytes.h"
#include "test_files.h"

using plovixsim::Bytes;
using plovixsim::FrameKind;
using plovixsim::HookResult;

namespace {

// Takes EEPROM transfers from the form's buttons down to a simulated chip and compares the
// editors, the chip's memory and the bulk frames. Each test starts with Attach, which fits the
// chip, connects, stores the slave address and selects the chip type. Reads append to Tessarel1
// and writes take their data from Tessarel2. The expected frames hold module, command, slave,
// number of address bytes, a two-byte length and the address, high bytes first.
constexpr int k24C256 = 8;
constexpr int k24C512 = 9;
constexpr int k24C1024 = 10;

}  // namespace

class I2cEeprom : public I2cPageTest {
 protected:
  void Attach(int chipType) {
    ASSERT_TRUE(firmware->AttachEeprom(chipType, 0xA0));
    ConnectAndForget();
    UseSlave(0xA0);
    form->CheckBox1->setChecked(true);
    form->ComboBox1->SetItemIndex(chipType);
  }

  // The address is hex text and the length decimal; an empty address reads from 0.
  void Read(const char* address, const char* length) {
    form->HexEdit2->setText(address);
    form->Edit7->setText(length);
    form->Button1Click();
  }

  // Returns a copy of the memory as it is at the call. A chip must be attached at 0xA0, as the
  // result is dereferenced directly.
  Bytes Chip() const { return *firmware->I2cContents(0xA0); }
};

TEST_F(I2cEeprom, AHexFileWrittenByAddressReadsBackEqual) {
  Attach(k24C256);
  // 300 bytes from 0x40 in 32-byte records: the image starts at address 0.
  const Bytes data = TestBytes(300, 7);
  std::string text;
  for (std::size_t i = 0; i < data.size(); i += 32)
    text += HexRecordLine(0, static_cast<std::uint16_t>(0x40 + i),
                          Bytes(data.begin() + i, data.begin() + std::min(i + 32, data.size()))) +
            "\r\n";
  text += HexRecordLine(1, 0, {}) + "\r\n";
  WriteText("image.hex", text);
  Bytes image(0x40, 0xFF);
  image.insert(image.end(), data.begin(), data.end());

  seams.answers.push_back(InWorkDir("image.hex"));
  form->PageControl1->setCurrentWidget(form->I2C);
  form->Button6Click();
  ASSERT_EQ(Contents(form->Tessarel2), image);

  form->HexEdit3->setText("0100");
  form->Edit3->setText("0");
  form->Button3Click();
  ASSERT_TRUE(seams.messages.isEmpty()) << qPrintable(seams.messages.join(" | "));
  const Bytes chip = Chip();
  EXPECT_EQ(Bytes(chip.begin() + 0x100, chip.begin() + 0x100 + image.size()), image);
  for (const Bytes& frame : BulkFrames())
    EXPECT_EQ(frame[3], 2) << "no command bytes, two address bytes";

  Read("0100", QString::number(image.size()).toLatin1().constData());
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(Contents(form->Tessarel1), image);
}

TEST_F(I2cEeprom, ReadsOfMoreThan65535BytesGoInChunksOf65535) {
  Attach(k24C512);
  ASSERT_TRUE(firmware->SetI2cContents(0xA0, 0, TestBytes(65536, 3)));
  Read("", "65536");
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(BulkFrames(),
            (std::vector<Bytes>{{MOD_I2C, SUB_READ, 0xA0, 2, 0xFF, 0xFF, 0x00, 0x00},
                                {MOD_I2C, SUB_READ, 0xA0, 2, 0x00, 0x01, 0xFF, 0xFF}}));
  EXPECT_EQ(Contents(form->Tessarel1), Chip());
}

TEST_F(I2cEeprom, TheCommandBoxIsTheMemoryAddress) {
  Attach(k24C256);
  ASSERT_TRUE(firmware->SetI2cContents(0xA0, 0, TestBytes(0x200, 5)));
  Read("0100", "4");
  Read("", "2");
  EXPECT_EQ(BulkFrames(), (std::vector<Bytes>{{MOD_I2C, SUB_READ, 0xA0, 2, 0, 4, 0x01, 0x00},
                                              {MOD_I2C, SUB_READ, 0xA0, 2, 0, 2, 0x00, 0x00}}));
  const Bytes chip = Chip();
  Bytes expected(chip.begin() + 0x100, chip.begin() + 0x104);
  expected.insert(expected.end(), chip.begin(), chip.begin() + 2);
  EXPECT_EQ(Contents(form->Tessarel1), expected);
}

TEST_F(I2cEeprom, AFailureInTheSecondChunkAppendsNothing) {
  Attach(k24C512);
  int reads = 0;
  sim.SetHook(serial, [&reads](FrameKind kind, const Bytes& frame) {
    HookResult result;
    if (kind == FrameKind::kBulk && frame[1] == SUB_READ && ++reads == 2) {
      result.action = HookResult::Action::kReplace;
      result.answer = {MOD_SPI, 0x00, 0x7E};
    }
    return result;
  });
  Put(form->Tessarel1, {0xEE});
  Read("0000", "70000");
  EXPECT_EQ(seams.messages, QStringList{"Fail to ReadEEProm!"});
  EXPECT_EQ(reads, 2);
  EXPECT_EQ(Contents(form->Tessarel1), Bytes{0xEE});
}

// 65537 bytes: the first chunk of 65535 ends one byte short of a 256-byte
// page, so the second chunk starts mid-page at 0xFFFF.
TEST_F(I2cEeprom, WritesOfMoreThan65535BytesGoInChunksOf65535) {
  Attach(k24C1024);
  const Bytes data = TestBytes(65537, 11);
  Put(form->Tessarel2, data);
  form->HexEdit3->setText("00");
  form->Button3Click();
  ASSERT_TRUE(seams.messages.isEmpty()) << qPrintable(seams.messages.join(" | "));
  const Bytes chip = Chip();
  EXPECT_TRUE(std::equal(data.begin(), data.end(), chip.begin()));
  const std::vector<Bytes> frames = BulkFrames();
  ASSERT_GE(frames.size(), 2u);
  // The second chunk: one byte up to the page's end at 0xFFFF, then one at
  // 0x10000, whose bit 16 travels in the slave byte.
  const Bytes& last = frames[frames.size() - 2];
  EXPECT_EQ(Bytes(last.begin(), last.begin() + 8),
            (Bytes{MOD_I2C, SUB_WRITE, 0xA0, 2, 0x00, 0x01, 0xFF, 0xFF}));
  EXPECT_EQ(Bytes(frames.back().begin(), frames.back().begin() + 8),
            (Bytes{MOD_I2C, SUB_WRITE, 0xA2, 2, 0x00, 0x01, 0x00, 0x00}));
}

TEST_F(I2cEeprom, AFailedWriteShowsItsMessage) {
  Attach(k24C256);
  sim.InjectFault(serial, MOD_I2C, plovixsim::FaultKind::kBadConfirm);
  Put(form->Tessarel2, {1, 2, 3});
  form->HexEdit3->setText("0000");
  form->Button3Click();
  EXPECT_EQ(seams.messages, QStringList{"Fail to WriteEEProm!"});
}
