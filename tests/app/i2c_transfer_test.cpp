// "Do read" and "Do write" on a plain I2C slave: the checks in their order,
// the frames sent, and what reaches the read editor.
#include "i2c_sim_fixture.h"
#include "test_bytes.h"

using plovixsim::Bytes;
using plovixsim::FrameKind;

namespace {

// Runs plain reads and writes against a simulated register slave whose registers hold their own
// numbers, so the bytes read show where the read began. SetUp attaches the slave, connects, stores
// its address and unticks the EEPROM box. Read and Write fill the boxes and call the button
// handlers, and the tests then compare messages, bulk frames and editors. A frame holds module,
// command, slave, number of command bytes, a two-byte length with its high byte first, the command
// and, for writes, the data.
constexpr std::uint8_t kSlave = 0x50;  // a register slave

}  // namespace

class I2cTransfer : public I2cPageTest {
 protected:
  void SetUp() override {
    I2cPageTest::SetUp();
    ASSERT_TRUE(firmware->AttachRegisterSlave(kSlave));
    ASSERT_TRUE(firmware->SetI2cContents(kSlave, 0, TestBytes(256)));  // register r holds r
    ConnectAndForget();
    UseSlave(kSlave);
    form->CheckBox1->setChecked(false);
  }

  void Read(const char* command, const char* length) {
    form->HexEdit2->setText(command);
    form->Edit7->setText(length);
    form->Button1Click();
  }

  // A division of "0" sends the editor in one transfer; another number is the chunk size in bytes.
  // Put sets the editor's contents before the handler runs.
  void Write(const char* command, const char* division, const Bytes& editor) {
    form->HexEdit3->setText(command);
    form->Edit3->setText(division);
    Put(form->Tessarel2, editor);
    form->Button3Click();
  }
};

TEST_F(I2cTransfer, ReadChecksComeBeforeAnythingIsSent) {
  struct Case {
    const char* command;
    const char* length;
    const char* message;
  };
  // The second case breaks two rules and shows that the command is checked before the length.
  // "0A1" has an odd number of digits, and "none" counts as length 0.
  const Case cases[] = {
      {"0A1", "16", "Incorrect command!"},
      {"0A1", "0", "Incorrect command!"},
      {"00", "0", "Read length must greater than 0!"},
      {"00", "none", "Read length must greater than 0!"},
      {"00", "65536", "Read length cannot be greater than 65535!"},
  };
  for (const Case& c : cases) {
    seams.messages.clear();
    Read(c.command, c.length);
    EXPECT_EQ(seams.messages, QStringList{c.message}) << c.command << " / " << c.length;
  }
  EXPECT_TRUE(BulkFrames().empty());
  EXPECT_EQ(form->Tessarel1->GetBufSize(), 0u);
}

TEST_F(I2cTransfer, ReadSendsTheCommandAndAppendsTheBytes) {
  Read("05", "4");
  Read("", "2");  // no command bytes: the slave's pointer goes on from 9
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(BulkFrames(), (std::vector<Bytes>{{MOD_I2C, SUB_READ, kSlave, 1, 0x00, 0x04, 0x05},
                                              {MOD_I2C, SUB_READ, kSlave, 0, 0x00, 0x02}}));
  // The first read gives registers 5 to 8, and the second continues with 9 and 10 behind them in
  // the editor.
  EXPECT_EQ(Contents(form->Tessarel1), (Bytes{5, 6, 7, 8, 9, 10}));
}

TEST_F(I2cTransfer, ReadOfTheLongestLengthIsOneTransfer) {
  Read("00", "65535");
  EXPECT_TRUE(seams.messages.isEmpty());
  ASSERT_EQ(BulkFrames().size(), 1u);
  // 65535 is the largest number the two length bytes can hold, and here it is not split.
  EXPECT_EQ(BulkFrames()[0], (Bytes{MOD_I2C, SUB_READ, kSlave, 1, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(form->Tessarel1->GetBufSize(), 65535u);
}

TEST_F(I2cTransfer, AFailedReadAppendsNothing) {
  Put(form->Tessarel1, {0xEE});
  sim.InjectFault(serial, MOD_I2C, plovixsim::FaultKind::kWrongCheck);
  Read("00", "8");
  EXPECT_EQ(seams.messages, QStringList{"Fail to I2cRead!"});
  EXPECT_EQ(Contents(form->Tessarel1), Bytes{0xEE});
}

TEST_F(I2cTransfer, WriteChecksComeBeforeAnythingIsSent) {
  struct Case {
    const char* command;
    bool eeprom;
    std::size_t editorBytes;
    const char* message;
  };
  // An empty command passes on the plain path but is refused for an EEPROM, where it would be the
  // address. "No write data" with and without its exclamation mark tells the two paths apart.
  const Case cases[] = {
      {"0A1", false, 4, "Incorrect command!"},
      {"", true, 4, "Incorrect command!"},
      {"", false, 0, "No write data!"},
      {"", false, 65536, "Write length cannot be greater than 65535!"},
      {"00", true, 0, "No write data"},
  };
  for (const Case& c : cases) {
    seams.messages.clear();
    // The box is set for each case, because one EEPROM case stands between the plain ones.
    form->CheckBox1->setChecked(c.eeprom);
    Write(c.command, "0", Bytes(c.editorBytes, 0x11));
    EXPECT_EQ(seams.messages, QStringList{c.message}) << c.command << " / " << c.editorBytes;
    EXPECT_EQ(form->Tessarel2->GetBufSize(), c.editorBytes);
  }
  EXPECT_TRUE(BulkFrames().empty());
}

TEST_F(I2cTransfer, PlainWriteSendsTheCommandThenTheEditorInOneTransfer) {
  // An empty editor is accepted when there is a command: the frame then has length 0 and carries
  // the command byte alone.
  Write("00", "0", {});
  Write("10", "0", {0xA1, 0xA2});
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(BulkFrames(),
            (std::vector<Bytes>{{MOD_I2C, SUB_WRITE, kSlave, 1, 0, 0, 0x00},
                                {MOD_I2C, SUB_WRITE, kSlave, 1, 0, 2, 0x10, 0xA1, 0xA2}}));
  EXPECT_EQ(firmware->I2cContents(kSlave)->at(0x10), 0xA1);
  // Writing leaves the editor's bytes in place.
  EXPECT_EQ(Contents(form->Tessarel2), (Bytes{0xA1, 0xA2}));
}

TEST_F(I2cTransfer, DividedWriteSendsChunksWithoutTheCommand) {
  Write("10", "3", {1, 2, 3, 4, 5, 6, 7});
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(BulkFrames(), (std::vector<Bytes>{{MOD_I2C, SUB_WRITE, kSlave, 0, 0, 3, 1, 2, 3},
                                              {MOD_I2C, SUB_WRITE, kSlave, 0, 0, 3, 4, 5, 6},
                                              {MOD_I2C, SUB_WRITE, kSlave, 0, 0, 1, 7}}));

  // With an empty editor the divided write has nothing to send.
  sim.ClearFrames(serial);
  Write("10", "3", {});
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_TRUE(BulkFrames().empty());
}

TEST_F(I2cTransfer, AFailedWriteStopsAtTheRefusedChunk) {
  sim.InjectFault(serial, MOD_I2C, plovixsim::FaultKind::kBadConfirm);
  Write("", "2", {1, 2, 3, 4});
  EXPECT_EQ(seams.messages, QStringList{"Fail to divide write!"});
  EXPECT_EQ(BulkFrames().size(), 1u);

  seams.messages.clear();
  sim.InjectFault(serial, MOD_I2C, plovixsim::FaultKind::kBadConfirm);
  Write("00", "0", {1});
  EXPECT_EQ(seams.messages, QStringList{"Fail to I2cWrite!"});
}

// The adapter takes the configuration too late: the library's control write
// times out and Set reports nothing; transfers keep the stored address.
TEST_F(I2cTransfer, ASetTheLibraryRefusesKeepsTheOldAddress) {
  HoldTooLong(serial, FrameKind::kControl, [](const Bytes& frame) {
    return frame.size() >= 2 && frame[0] == MOD_I2C && frame[1] == SUB_SET_CONFIG;
  });
  form->HexEdit1->setText("60");
  form->Button7Click();
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(form->i2cSettings->config0, kSlave);
  sim.SetHook(serial, {});

  sim.ClearFrames(serial);
  Read("00", "1");
  EXPECT_TRUE(seams.messages.isEmpty());
  ASSERT_EQ(BulkFrames().size(), 1u);
  EXPECT_EQ(BulkFrames()[0][2], kSlave);
  EXPECT_EQ(form->HexEdit1->text(), "60");
}
