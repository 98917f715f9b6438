// "Do read", "Do write" and the slave reception of the SPI page on a plain
// SPI part: the checks in their order, the frames sent, what reaches the read
// editor.
#include <QCoreApplication>

#include "plovixsim/firmware_commands.h"
#include "spi_sim_fixture.h"
#include "test_bytes.h"

using plovixsim::Bytes;

namespace {

// Read and Write fill in the controls and call the button's handler directly, so a test case is
// one call. Tessarel3 collects what is received and Tessarel4 holds the data to write.
class SpiTransfer : public SpiPageTest {
 protected:
  void Read(const char* command, const char* length, bool selfCheck = false) {
    form->HexEdit4->setText(command);
    form->Edit25->setText(length);
    // The box is set on every call, so the tick of an earlier self-check does not carry over.
    form->CheckBox15->setChecked(selfCheck);
    form->Button12Click();
  }

  void Write(const char* command, const char* division, const Bytes& editor) {
    form->HexEdit5->setText(command);
    form->Edit5->setText(division);
    // Put replaces the old contents: an empty case can follow one with four bytes.
    Put(form->Tessarel4, editor);
    form->Button15Click();
  }
};

TEST_F(SpiTransfer, ReadChecksComeBeforeAnythingIsSent) {
  struct Case {
    const char* command;
    const char* length;
    bool selfCheck;
    const char* message;
  };
  // "0A1" has an odd number of digits and makes no whole bytes; it is refused with and without the
  // self-check. A length that is no number is treated like 0, and 65536 is one more than the
  // 16-bit length field can hold.
  const Case cases[] = {
      {"0A1", "16", false, "Incorrect command!"},
      {"0A1", "16", true, "Incorrect command!"},
      {"", "16", true, "No input test data!"},
      {"00", "0", false, "Read length must greater than 0!"},
      {"00", "none", false, "Read length must greater than 0!"},
      {"00", "65536", false, "Read length cannot be greater than 65535!"},
  };
  for (const Case& c : cases) {
    seams.messages.clear();
    Read(c.command, c.length, c.selfCheck);
    EXPECT_EQ(seams.messages, QStringList{c.message}) << c.command << " / " << c.length;
  }
  // The frames are not cleared between the cases, so this covers all of them.
  EXPECT_TRUE(BulkFrames().empty());
  EXPECT_EQ(form->Tessarel3->GetBufSize(), 0u);
}

TEST_F(SpiTransfer, SelfCheckSendsTheCommandBytesAndIgnoresTheLength) {
  Read("A55A", "0", true);
  EXPECT_TRUE(seams.messages.isEmpty());
  // After the two codes come the number of command bytes, the length with its high byte first, and
  // the command. The port is wired back to itself, so the same two bytes return.
  EXPECT_EQ(BulkFrames(), (std::vector<Bytes>{{MOD_SPI, SUB_TEST, 2, 0, 2, 0xA5, 0x5A}}));
  EXPECT_EQ(Contents(form->Tessarel3), (Bytes{0xA5, 0x5A}));
}

TEST_F(SpiTransfer, ReadClocksOutTheCommandThenReadsAndAppends) {
  ASSERT_TRUE(firmware->AttachSpiFlash("W25Q16", false));
  // The byte already in the editor shows that a read appends and does not replace.
  Put(form->Tessarel3, {0xEE});
  Read("9F", "3");
  Read("", "2");  // no command bytes: the flash takes the first byte as its opcode
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(BulkFrames(),
            (std::vector<Bytes>{{MOD_SPI, SUB_READ, 1, 0, 3, 0x9F}, {MOD_SPI, SUB_READ, 0, 0, 2}}));
  // After 0xEE come the three bytes answering 0x9F, then the two 0xFF of the read without a
  // command.
  EXPECT_EQ(Contents(form->Tessarel3), (Bytes{0xEE, 0xEF, 0x40, 0x15, 0xFF, 0xFF}));

  sim.ClearFrames(serial);
  form->Tessarel3->Clear();
  Read("00", "65535");
  ASSERT_EQ(BulkFrames().size(), 1u);
  EXPECT_EQ(BulkFrames()[0], (Bytes{MOD_SPI, SUB_READ, 1, 0xFF, 0xFF, 0x00}));
  EXPECT_EQ(form->Tessarel3->GetBufSize(), 65535u);
}

TEST_F(SpiTransfer, WriteChecksComeBeforeAnythingIsSent) {
  struct Case {
    const char* command;
    const char* division;
    std::size_t editorBytes;
    const char* message;
  };
  // Without a command and data there is nothing to write, divided or not. The limit of 65535
  // counts the editor's bytes alone, so the last two cases fail alike with and without a command.
  const Case cases[] = {
      {"0A1", "0", 4, "Incorrect command!"},
      {"", "0", 0, "No write data"},
      {"", "3", 0, "No write data"},
      {"", "0", 65536, "Write length cannot be greater than 65535!"},
      {"00", "0", 65536, "Write length cannot be greater than 65535!"},
  };
  for (const Case& c : cases) {
    seams.messages.clear();
    Write(c.command, c.division, Bytes(c.editorBytes, 0x11));
    EXPECT_EQ(seams.messages, QStringList{c.message}) << c.command << " / " << c.editorBytes;
  }
  EXPECT_TRUE(BulkFrames().empty());
}

TEST_F(SpiTransfer, PlainWriteSendsCommandAndDataInOneTransfer) {
  Write("9F", "0", {});
  Write("0102", "0", {0xA1, 0xA2});
  EXPECT_TRUE(seams.messages.isEmpty());
  // The length field counts the data and not the command: the first frame has length 0 and still
  // carries 0x9F, the second has two command bytes and two data bytes.
  EXPECT_EQ(BulkFrames(),
            (std::vector<Bytes>{{MOD_SPI, SUB_WRITE, 1, 0, 0, 0x9F},
                                {MOD_SPI, SUB_WRITE, 2, 0, 2, 0x01, 0x02, 0xA1, 0xA2}}));

  sim.ClearFrames(serial);
  const Bytes longest = TestBytes(65535);
  Write("00", "0", longest);
  EXPECT_TRUE(seams.messages.isEmpty());
  ASSERT_EQ(BulkFrames().size(), 1u);
  Bytes expected = {MOD_SPI, SUB_WRITE, 1, 0xFF, 0xFF, 0x00};
  expected.insert(expected.end(), longest.begin(), longest.end());
  EXPECT_EQ(BulkFrames()[0], expected);
}

TEST_F(SpiTransfer, DividedWriteSendsChunksWithoutTheCommand) {
  Write("10", "3", {1, 2, 3, 4, 5, 6, 7});
  EXPECT_TRUE(seams.messages.isEmpty());
  // Seven bytes in parts of three give 3, 3 and 1. The command count is 0 in each frame, so the
  // 0x10 that was entered is not sent.
  EXPECT_EQ(BulkFrames(), (std::vector<Bytes>{{MOD_SPI, SUB_WRITE, 0, 0, 3, 1, 2, 3},
                                              {MOD_SPI, SUB_WRITE, 0, 0, 3, 4, 5, 6},
                                              {MOD_SPI, SUB_WRITE, 0, 0, 1, 7}}));

  // With an empty editor the divided write has nothing to send.
  sim.ClearFrames(serial);
  // The command gets this past the "No write data" check, and no data then means no chunks and no
  // message.
  Write("10", "3", {});
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_TRUE(BulkFrames().empty());
}

TEST_F(SpiTransfer, FailedTransfersShowTheirMessagesAndAppendNothing) {
  Put(form->Tessarel3, {0xEE});
  sim.InjectFault(serial, MOD_SPI, plovixsim::FaultKind::kWrongCheck);
  Read("00", "8");
  EXPECT_EQ(seams.messages, QStringList{"Fail to SPIRead!"});
  // The fault is injected again so that the self-check meets a wrong answer as well.
  sim.InjectFault(serial, MOD_SPI, plovixsim::FaultKind::kWrongCheck);
  seams.messages.clear();
  Read("A5", "1", true);  // a failed self-check shows nothing
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(Contents(form->Tessarel3), Bytes{0xEE});

  // Every write that carries the byte 0x04 fails to be sent.
  RefuseFrames([](const Bytes& frame) {
    // The search starts after the five header bytes, where a count or length could also be 4. It
    // relies on frames of at least five bytes.
    return std::find(frame.begin() + 5, frame.end(), 0x04) != frame.end();
  });
  // The chunks are 1 2, 3 4 and 5 6; the second holds the 0x04 and fails, which ends the write.
  Write("", "2", {1, 2, 3, 4, 5, 6});
  EXPECT_EQ(seams.messages, QStringList{"Fail to divide write!"});
  EXPECT_EQ(BulkFrames().size(), 2u) << "the chunk after the refused one is not sent";
  seams.messages.clear();
  // Here the 0x04 is the command byte itself, so a plain write without data fails too.
  Write("04", "0", {});
  EXPECT_EQ(seams.messages, QStringList{"Fail to SPIWrite!"});
}

class SpiSlave : public SpiTransfer {
 protected:
  // The base SetUp connects the window first; only then can the slave mode be set. Forget drops
  // the message and frames of that Set, so the tests see just their own.
  void SetUp() override {
    SpiTransfer::SetUp();
    form->CheckBox27->setChecked(true);
    form->Button8Click();
    ASSERT_EQ(seams.messages, QStringList{"Set ok"});
    Forget();
  }

  // What an outside master clocks in, announced by the adapter.
  void MasterSends(const std::string& hex) {
    std::string error;
    ASSERT_TRUE(plovixsim::RunFirmwareCommand(*firmware, {"slave", hex}, nullptr, &error)) << error;
  }
};

TEST_F(SpiSlave, AnnouncedBytesAreAppendedWhicheverSheetIsShown) {
  Put(form->Tessarel3, {0xEE});
  // Another sheet is shown to prove that reception does not depend on the SPI sheet being in
  // front.
  form->PageControl1->setCurrentWidget(form->I2C);
  // An announcement reaches the window only while the trigger thread waits
  // for one, so the master sends again until one got through; each fetch
  // takes the oldest three bytes, and more than one may get through.
  ASSERT_TRUE(WaitFor([&] {
    // The size is checked before sending again, and more than 1 means that something was added to
    // the 0xEE.
    if (form->Tessarel3->GetBufSize() > 1) return true;
    MasterSends("010203");
    return false;
  }));
  EXPECT_TRUE(seams.messages.isEmpty());
  const Bytes received = Contents(form->Tessarel3);
  // One byte plus whole groups of three leaves a remainder of 1, however many announcements got
  // through; a partial fetch would not.
  ASSERT_EQ(received.size() % 3, 1u);
  EXPECT_EQ(received[0], 0xEE);
  for (std::size_t i = 1; i < received.size(); i += 3)
    EXPECT_EQ(Bytes(received.begin() + i, received.begin() + i + 3), (Bytes{1, 2, 3})) << i;
  EXPECT_EQ(BulkFrames().back(), (Bytes{MOD_SPI, SUB_READ, 0, 0, 3}));
}

TEST_F(SpiSlave, AnAnnouncementOfNoBytesStillReadsOnce) {
  // The byte count sits above the low eight bits of the event, so the plain code announces 0 bytes
  // and 2u << 8 announces two. Calling the handler directly avoids waiting for the trigger thread.
  form->HandleTrigNotify(form->deviceIndex, TRIG_EVENT_SPI_DATA);
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(BulkFrames(), (std::vector<Bytes>{{MOD_SPI, SUB_READ, 0, 0, 0}}));
  EXPECT_EQ(form->Tessarel3->GetBufSize(), 0u);

  sim.InjectFault(serial, MOD_SPI, plovixsim::FaultKind::kWrongCheck);
  form->HandleTrigNotify(form->deviceIndex, TRIG_EVENT_SPI_DATA | 2u << 8);
  EXPECT_EQ(seams.messages, QStringList{"Fail to receive data!"});
  EXPECT_EQ(form->Tessarel3->GetBufSize(), 0u);
}

}  // namespace
