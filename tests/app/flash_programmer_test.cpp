// The SPI flash programmer behind "Do read" and "Do write" with "Flash"
// checked: the transfers it sends, seen on the adapter's frame record, its
// range checks, its failures and the bound of its waits.
#include <QGuiApplication>
#include <algorithm>
#include <atomic>
#include <memory>
#include <string>

#include "flash_sim_fixture.h"

using plovixsim::Bytes;
using plovixsim::FrameKind;
using plovixsim::HookResult;
using Commands = std::vector<std::string>;

namespace {

constexpr std::chrono::milliseconds kShortBound{300};
const QString kNotReady = QStringLiteral("Timeout waiting for the flash to be ready!");

class FlashProgramming : public FlashPageTest {};

TEST_F(FlashProgramming, ProgrammingGoesPageByPage) {
  struct Case {
    const char* address;
    std::uint32_t at;
    std::size_t size;
    Commands commands;
  };
  const Case cases[] = {
      {"0000F0",
       0xF0,
       300,
       {"poll", "WE", "PP 0000F0 16", "poll", "WE", "PP 000100 256", "poll", "WE", "PP 000200 28",
        "poll", "WD"}},
      {"0000F0", 0xF0, 10, {"poll", "WE", "PP 0000F0 10", "poll", "WD"}},
      // An aligned first page is preceded by two write enables.
      {"", 0x0, 256, {"poll", "WE", "WE", "PP 000000 256", "poll", "WD"}},
      {"010000", 0x10000, 16, {"poll", "WE", "WE", "PP 010000 16", "poll", "WD"}},
      {"1FFFF0", 0x1FFFF0, 16, {"poll", "WE", "PP 1FFFF0 16", "poll", "WD"}},
  };
  form->flashConfig.flashFlags = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Forget();
    ASSERT_TRUE(firmware->SetFlashContents(c.at, Bytes(c.size, 0xFF)));
    const Bytes data = TestBytes(c.size, c.at, 1, kBelowErased);  // every programmed byte shows
    Write(c.address, data);
    EXPECT_EQ(seams.messages, QStringList{"Write completed!"});
    EXPECT_EQ(SentCommands(), c.commands);
    EXPECT_EQ(FlashBytes(c.at, c.size), data);
  }
}

TEST_F(FlashProgramming, TheOptionsAddTheEraseAndTheReadBack) {
  struct Case {
    std::uint8_t flags;
    Commands commands;
  };
  const Case cases[] = {
      {0x05,
       {"WE", "CE", "poll", "WD", "poll", "WE", "PP 000010 16", "poll", "WD", "RD 000010 16"}},
      {0x00, {"poll", "WE", "PP 000010 16", "poll", "WD"}},
      {0x04, {"poll", "WE", "PP 000010 16", "poll", "WD", "RD 000010 16"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    form->flashConfig.flashFlags = c.flags;
    // Bytes elsewhere on the chip show whether the whole chip was erased.
    ASSERT_TRUE(firmware->SetFlashContents(0x100000, {0x00}));
    Forget();
    const Bytes data = TestBytes(16, 0, 1, kBelowErased);  // every programmed byte shows
    Write("10", data);
    EXPECT_EQ(seams.messages, QStringList{"Write completed!"});
    EXPECT_EQ(SentCommands(), c.commands);
    EXPECT_EQ(FlashBytes(0x10, 16), data);
    EXPECT_EQ(FlashBytes(0x100000, 1)[0], c.flags & FLASH_ERASE_BEFORE_PROGRAM ? 0xFF : 0x00);
    ASSERT_TRUE(firmware->SetFlashContents(0x10, Bytes(16, 0xFF)));
  }
}

TEST_F(FlashProgramming, ReadingGoesInAlignedBlocksWithPollsAfterTheAlignedOnes) {
  struct Case {
    const char* address;
    std::uint32_t at;
    const char* length;
    Commands commands;
  };
  const Case cases[] = {
      {"000FF0",
       0xFF0,
       "5000",
       {"RD 000FF0 16", "RD 001000 4096", "poll", "RD 002000 888", "poll"}},
      {"10", 0x10, "100", {"RD 000010 100"}},
      {"1000", 0x1000, "4096", {"RD 001000 4096", "poll"}},
  };
  const Bytes contents = TestBytes(0x4000);
  ASSERT_TRUE(firmware->SetFlashContents(0, contents));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    Put(form->Tessarel3, {0xEE});
    sim.ClearFrames(serial);
    Read(c.address, c.length);
    EXPECT_TRUE(seams.messages.isEmpty());
    EXPECT_EQ(SentCommands(), c.commands);
    Bytes expected = {0xEE};
    const auto length = static_cast<std::size_t>(std::stoul(c.length));
    expected.insert(expected.end(), contents.begin() + c.at, contents.begin() + c.at + length);
    EXPECT_EQ(Contents(form->Tessarel3), expected);
  }

  // The plain read's limit of 65535 does not hold for the flash: 16 blocks.
  form->Tessarel3->Clear();
  sim.ClearFrames(serial);
  Read("", "65536");
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(SentCommands().size(), 32u);
  EXPECT_EQ(SentCommands().back(), "poll");
  EXPECT_EQ(form->Tessarel3->GetBufSize(), 65536u);
}

TEST_F(FlashProgramming, RangeChecksComeBeforeAnythingIsSent) {
  struct Case {
    bool write;
    const char* address;
    const char* length;  // read length, or the number of editor bytes
    std::uint32_t totalSizeKB;
    const char* message;
  };
  const Case cases[] = {
      {true, "00000000", "16", 2048, "The address exceeds the MAX size!"},
      {true, "000000", "0", 2048, "No write data!"},
      {true, "1FFFF0", "17", 2048, "Write data size exceeds the size of Flash!"},
      {true, "010000", "16", 64, "Write data size exceeds the size of Flash!"},
      {false, "00000000", "16", 2048, "The address exceeds the MAX size!"},
      {false, "1FFFF0", "17", 2048, "Read data size exceeds the size of Flash!"},
      {false, "", "1", 0, "Read data size exceeds the size of Flash!"},
      // address + length wraps in 32 bits to 1.
      {false, "02", "4294967295", 2048, "Read data size exceeds the size of Flash!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.address) + " " + c.length);
    seams.messages.clear();
    form->flashConfig.totalSizeKB = c.totalSizeKB;
    form->Tessarel3->Clear();
    if (c.write)
      Write(c.address, Bytes(std::stoul(c.length), 0x11));
    else
      Read(c.address, c.length);
    EXPECT_EQ(seams.messages, QStringList{c.message});
    EXPECT_EQ(form->Tessarel3->GetBufSize(), 0u);
  }
  EXPECT_TRUE(BulkFrames().empty());
}

TEST_F(FlashProgramming, ARefusedPageProgramStopsProgrammingAndTheSequenceGoesOn) {
  struct Case {
    std::uint8_t flags;
    Commands tail;  // the commands after the refused page program
    QStringList messages;
  };
  const Case cases[] = {
      {0x00, {"WD"}, {"Fail to write the flash!", "Write completed!"}},
      {0x04,
       {"WD", "RD 000000 512"},
       {"Fail to write the flash!", "Fail to write and varify error!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.flags));
    ASSERT_TRUE(firmware->SetFlashContents(0, Bytes(512, 0xFF)));
    form->flashConfig.flashFlags = c.flags;
    seams.messages.clear();
    RefuseFrames([](const Bytes& frame) { return FlashCommand(frame) == "PP 000100 256"; });
    Write("", TestBytes(512));
    EXPECT_EQ(seams.messages, c.messages);
    Commands expected = {"poll", "WE", "WE", "PP 000000 256", "poll", "WE", "PP 000100 256"};
    expected.insert(expected.end(), c.tail.begin(), c.tail.end());
    EXPECT_EQ(SentCommands(), expected);
  }
}

TEST_F(FlashProgramming, VerificationStopsAtTheFirstBadBlock) {
  struct Case {
    const char* what;
    std::uint8_t check;  // the check byte of the replaced answer
    QStringList messages;
  };
  const Case cases[] = {
      {"a differing byte", 0x7E, {"Fail to write and varify error!"}},
      {"a failed read", 0x00, {"Fail to read the flash!", "Fail to write and varify error!"}},
  };
  form->flashConfig.flashFlags = FLASH_VERIFY_AFTER_PROGRAM;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    seams.messages.clear();
    // The second block reads back as zeros.
    sim.SetHook(serial, [check = c.check](FrameKind kind, const Bytes& frame) {
      HookResult result;
      if (kind == FrameKind::kBulk && FlashCommand(frame) == "RD 001000 4096") {
        result.action = HookResult::Action::kReplace;
        result.answer = Bytes(4098, 0x00);
        result.answer.front() = MOD_SPI;
        result.answer.back() = check;
      }
      return result;
    });
    sim.ClearFrames(serial);
    Write("", TestBytes(3 * 4096));
    EXPECT_EQ(seams.messages, c.messages);
    const Commands commands = SentCommands();
    ASSERT_GE(commands.size(), 2u);
    EXPECT_EQ(Commands(commands.end() - 3, commands.end()),
              (Commands{"WD", "RD 000000 4096", "RD 001000 4096"}));
  }
}

TEST_F(FlashProgramming, AFailedReadBlockStillAppendsWhatWasRead) {
  const Bytes contents = TestBytes(8192);
  ASSERT_TRUE(firmware->SetFlashContents(0, contents));
  sim.SetHook(serial, [](FrameKind kind, const Bytes& frame) {
    HookResult result;
    if (kind == FrameKind::kBulk && FlashCommand(frame) == "RD 001000 4096") {
      result.action = HookResult::Action::kReplace;
      result.answer = {MOD_I2C, 0x7F};
    }
    return result;
  });
  Read("", "8192");
  EXPECT_EQ(seams.messages, QStringList{"Fail to read the flash!"});
  EXPECT_EQ(SentCommands(), (Commands{"RD 000000 4096", "poll", "RD 001000 4096"}));
  Bytes expected(contents.begin(), contents.begin() + 4096);
  expected.resize(8192, 0x00);
  EXPECT_EQ(Contents(form->Tessarel3), expected);
}

// While the chip is busy it ignores all but the status poll, so a program
// or read that did not wait would leave its mark in the flash or the editor.
TEST_F(FlashProgramming, ABusyChipIsWaitedForAfterEveryStep) {
  ASSERT_TRUE(firmware->SetSpiFlashBusyTime(std::chrono::milliseconds(2)));
  const Bytes data = TestBytes(4 * 256 + 40, 0, 1, kBelowErased);  // every programmed byte shows
  Write("0000F0", data);
  EXPECT_EQ(seams.messages, QStringList{"Write completed!"});
  EXPECT_EQ(FlashBytes(0xF0, data.size()), data);

  seams.messages.clear();
  Read("0000F0", QString::number(data.size()).toLatin1().constData());
  EXPECT_TRUE(seams.messages.isEmpty());
  EXPECT_EQ(Contents(form->Tessarel3), data);
}

// Status polls that keep failing end a lenient wait at once; a strict wait
// repeats them until its bound.
TEST_F(FlashProgramming, FailingPollsEndALenientWaitAndAStrictOneAtItsBound) {
  struct Case {
    std::uint32_t address;
    std::size_t size;
    Commands start;  // the commands up to the last page program
    QStringList messages;
  };
  const Case cases[] = {
      {0xF0, 10, {"poll", "WE", "PP 0000F0 10"}, {"Write completed!"}},
      {0x00, 512, {"poll", "WE", "WE", "PP 000000 256"}, {kNotReady, "Write completed!"}},
  };
  form->flashConfig.flashFlags = 0;
  sim.InjectFault(serial, MOD_SPI, plovixsim::FaultKind::kWrongCheck, plovixsim::kPersistent);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    Forget();
    Put(form->Tessarel4, TestBytes(c.size));
    Programmer(kShortBound).WriteFromEditor(3, c.address, *form->Tessarel4);
    EXPECT_EQ(seams.messages, c.messages);
    Commands commands = SentCommands();
    ASSERT_GT(commands.size(), c.start.size() + 1);
    EXPECT_EQ(Commands(commands.begin(), commands.begin() + c.start.size()), c.start);
    EXPECT_EQ(commands.back(), "WD");
    const Commands after(commands.begin() + c.start.size(), commands.end() - 1);
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](const auto& s) { return s == "poll"; }));
    EXPECT_EQ(after.size() > 1, c.size == 512) << "a strict wait repeats its polls";
  }
}

// The adapter removed while the flash works: a wait whose status poll finds
// it gone ends at once, and the path goes on as after a refused transfer.
// Only a broken wait reaches the bound, which is the fixture's deadline.
TEST_F(FlashProgramming, AWaitEndsAtOnceWhenTheAdapterIsRemoved) {
  struct Case {
    const char* removedAfter;  // the command after which the adapter is gone
    std::uint8_t flags;
    bool read;
    QStringList messages;
  };
  const QString failedWrite = QStringLiteral("Fail to write the flash!");
  const QString failedRead = QStringLiteral("Fail to read the flash!");
  const QString failedVerify = QStringLiteral("Fail to write and varify error!");
  const Case cases[] = {
      {"PP 000100 256", 0x00, false, {failedWrite, "Write completed!"}},
      {"PP 000100 256", 0x04, false, {failedWrite, failedRead, failedVerify}},
      {"PP 000300 256", 0x00, false, {failedWrite, "Write completed!"}},  // the last page
      {"CE", 0x05, false, {failedWrite, failedRead, failedVerify}},
      {"RD 000000 4096", 0x00, true, {failedRead}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.removedAfter) + " flags " + std::to_string(c.flags));
    form->flashConfig.flashFlags = c.flags;
    sim.SetHook(serial,
                [this, command = std::string(c.removedAfter)](FrameKind kind, const Bytes& frame) {
                  if (kind == FrameKind::kBulk && FlashCommand(frame) == command)
                    sim.InjectFault(serial, MOD_SPI, plovixsim::FaultKind::kRemove);
                  return HookResult{};
                });
    FlashProgrammer programmer = Programmer(kWaitDeadline);
    if (c.read) {
      programmer.ReadToEditor(0, 0, 8192, *form->Tessarel3);
    } else {
      Put(form->Tessarel4, TestBytes(1024));
      programmer.WriteFromEditor(0, 0, *form->Tessarel4);
    }
    EXPECT_EQ(seams.messages, c.messages);

    ASSERT_TRUE(WaitFor([&] { return form->deviceIndex == NO_DEVICE; }));
    PlugAdapter();
    ASSERT_TRUE(firmware->AttachSpiFlash("W25Q16", false));
    ConnectAndForget();
  }
}

TEST_F(FlashProgramming, AChipThatStaysBusyEndsEachPathAtTheBound) {
  ASSERT_TRUE(firmware->SetSpiFlashStuckBusy(true));
  FlashProgrammer programmer = Programmer(kShortBound);

  // The erase never ends: no page is programmed, and the read back finds
  // nothing written.
  Put(form->Tessarel4, TestBytes(16));
  programmer.WriteFromEditor(0, 0, *form->Tessarel4);
  EXPECT_EQ(seams.messages, (QStringList{kNotReady, "Fail to write and varify error!"}));
  Commands commands = SentCommands();
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "PP 000000 16"), 0);
  EXPECT_EQ(Commands(commands.begin(), commands.begin() + 3), (Commands{"WE", "CE", "poll"}));
  EXPECT_EQ(Commands(commands.end() - 3, commands.end()), (Commands{"WD", "WD", "RD 000000 16"}));

  // A read stops at the first aligned block's wait.
  Forget();
  programmer.ReadToEditor(0, 0, 8192, *form->Tessarel3);
  EXPECT_EQ(seams.messages, QStringList{kNotReady});
  commands = SentCommands();
  EXPECT_EQ(commands.front(), "RD 000000 4096");
  EXPECT_EQ(std::count(commands.begin(), commands.end(), "RD 001000 4096"), 0);
  EXPECT_EQ(form->Tessarel3->GetBufSize(), 8192u);
}

// The window shows the wait cursor while the flash works, the normal one over
// its message boxes, also in the middle of a path, and afterwards.
TEST_F(FlashProgramming, AWaitCursorShowsWhileTheFlashWorks) {
  // Shared, as the hook and the recorder outlive this body.
  struct Seen {
    std::atomic<int> frames{0};
    std::atomic<int> framesUnderWaitCursor{0};
    QStringList cursorsAtMessages;  // window thread only
  };
  const auto seen = std::make_shared<Seen>();
  sim.SetHook(serial, [seen](FrameKind, const Bytes&) {
    // The window's thread waits in the library while the adapter takes a frame.
    const QCursor* cursor = QGuiApplication::overrideCursor();
    ++seen->frames;
    if (cursor && cursor->shape() == Qt::WaitCursor) ++seen->framesUnderWaitCursor;
    return HookResult{};
  });
  seams.onMessage = [seen](const QString&) {
    seen->cursorsAtMessages << (QGuiApplication::overrideCursor() ? "wait" : "normal");
  };
  // The erase's wait ends at its bound with a message; write disables and
  // the read back follow it.
  ASSERT_TRUE(firmware->SetSpiFlashStuckBusy(true));
  Put(form->Tessarel4, TestBytes(16));
  Programmer(kShortBound).WriteFromEditor(0, 0, *form->Tessarel4);
  ASSERT_EQ(seams.messages, (QStringList{kNotReady, "Fail to write and varify error!"}));
  EXPECT_EQ(seen->cursorsAtMessages, (QStringList{"normal", "normal"}));
  const Commands commands = SentCommands();
  EXPECT_EQ(Commands(commands.end() - 3, commands.end()), (Commands{"WD", "WD", "RD 000000 16"}));
  EXPECT_EQ(seen->framesUnderWaitCursor.load(), seen->frames.load());
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

  ASSERT_TRUE(firmware->SetSpiFlashStuckBusy(false));
  seen->frames = 0;
  seen->framesUnderWaitCursor = 0;
  Read("", "5000");
  EXPECT_EQ(seen->frames.load(), 4);
  EXPECT_EQ(seen->framesUnderWaitCursor.load(), 4);
  EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

}  // namespace
