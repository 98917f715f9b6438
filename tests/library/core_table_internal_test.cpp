// Device-table rules that need the table itself in view: the process's own
// (unshared) table, filled by the enumeration from the simulator's nodes,
// with no message-window thread running beside the test.
#include <gtest/gtest.h>
#include <quarnel.h>

#include <cctype>
#include <cstring>
#include <string>

#include "device_table.h"
#include "hotplug.h"
#include "support/sim_fixture.h"
#include "trace.h"
#include "trace_log.h"

namespace {

namespace platform = quarnel::platform;

// Builds the upper-cased path that the table stores and traces for an adapter, so tests can
// compare against it or open the node themselves. The cast to unsigned char is needed because
// toupper is undefined for negative char values.
std::string UpperNode(const std::string& serial) {
  std::string path = plovixsim::Simulator::NodeName(serial);
  for (char& c : path) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return path;
}

class TableInternalTest : public SimFixture {
 protected:
  // Gives a reference into the live table, so a test can read a slot and also forge its fields.
  // The index is not checked here.
  quarnel::DeviceEntry& Slot(int n) { return quarnel::Table().entries[n]; }
};

TEST_F(TableInternalTest, OpenBeforeTheFirstEnumerationStillReturns) {
  // Precondition: the table must still be unfilled, or the calls below would find the adapter and
  // show nothing.
  ASSERT_EQ(quarnel::Table().enumerated, 0);
  sim.Plug("AD00000001");  // present, but not in the table yet
  EXPECT_EQ(TAQIO_OpenDevice(), NO_DEVICE);
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000001"), NO_DEVICE);
  char serial[SERIAL_NO_LEN + 1];
  EXPECT_EQ(TAQIO_GetSerialNo(0, serial), DEV_NONE);
  // None of the three calls fills the table on its own; only the explicit enumeration below does,
  // after which the same open succeeds with slot 0.
  EXPECT_EQ(quarnel::Table().enumerated, 0);

  quarnel::USB2InterfaceEnumerateDevices();
  EXPECT_EQ(quarnel::Table().enumerated, 1);
  EXPECT_EQ(TAQIO_OpenDevice(), 0);
  TAQIO_CloseDevice(0);
}

TEST_F(TableInternalTest, TheEnumerationRunsOncePerTable) {
  sim.Plug("AD00000001");
  // The foreign node sits between the two adapters to show that it takes no slot: AD00000002 must
  // land at index 1, not 2.
  sim.PlugForeign();
  sim.Plug("AD00000002");
  // The log must be open and switched on before the first enumeration, or its lines would be
  // missing from the comparison.
  quarnel::OpenLogFile();
  quarnel::SetLogEnabled(1);
  quarnel::USB2InterfaceEnumerateDevices();
  // Plugged after the table was filled, so a second full pass would put it in slot 2; the last
  // check wants that slot still DEV_NONE.
  sim.Plug("AD00000003");
  quarnel::USB2InterfaceEnumerateDevices();  // already filled: no change, no exit line
  const std::string expected =
      "USB2InterfaceEnumerateDevices++\r\n"
      "the 0 = " +
      UpperNode("AD00000001") +
      ",status = 1\r\n"
      "the 1 = " +
      UpperNode("AD00000002") +
      ",status = 1\r\n"
      "USB2InterfaceEnumerateDevices--\r\n"
      "USB2InterfaceEnumerateDevices++\r\n";
  EXPECT_TRUE(trace_log::EndsWith(trace_log::CloseAndRead(), expected));
  EXPECT_EQ(Slot(2).state, DEV_NONE);
}

// Another process holds the adapter and its handle is in the slot: the
// losing opener must leave that handle alone, and so must a close.
TEST_F(TableInternalTest, AHandleOfAnotherProcessIsNeitherReplacedNorUsedNorClosed) {
  sim.Plug("AD00000001");
  quarnel::USB2InterfaceEnumerateDevices();
  // Opened past the library, so the table knows nothing of this handle until it is forged into the
  // slot. It also makes the node busy for the library's own exclusive open.
  const platform::Handle theirs = platform::CreateFile(UpperNode("AD00000001").c_str());
  ASSERT_NE(theirs, platform::kInvalidHandle);
  // XOR with a non-zero constant gives a value that differs from this process's identifier,
  // whatever that is.
  const std::uint64_t otherProcess = quarnel::ThisProcess() ^ 0x5A5A;
  Slot(0).ownerProcess = otherProcess;
  Slot(0).hDevice = theirs;
  // Arbitrary marker values that differ from what a real close leaves behind, so a wrongly cleared
  // field shows up in the checks below.
  Slot(0).hTrigThread = 77;
  Slot(0).trigNotify = 1234;

  EXPECT_EQ(TAQIO_OpenDevice(), NO_DEVICE);  // the exclusive open fails
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000001"), NO_DEVICE);
  EXPECT_EQ(Slot(0).hDevice, theirs);
  EXPECT_EQ(Slot(0).ownerProcess, otherProcess);
  EXPECT_EQ(Slot(0).state, DEV_EXIST_UNOPENED);
  // OwnHandle yields the invalid handle when the owner is another process, although hDevice itself
  // holds a valid one.
  EXPECT_EQ(quarnel::OwnHandle(Slot(0)), platform::kInvalidHandle);

  // Frames are cleared first so that an empty list afterwards means the refused reset sent nothing
  // to the adapter.
  sim.ClearFrames("AD00000001");
  EXPECT_FALSE(TAQIO_ResetDevice(0, MOD_GPIO));
  EXPECT_TRUE(sim.Frames("AD00000001").empty());

  // An open state gives both close calls a reason to act, so the unchanged fields show that
  // ownership stopped them. They still return true.
  Slot(0).state = DEV_OPENED;
  EXPECT_TRUE(TAQIO_CloseDevice(0));
  EXPECT_TRUE(TAQIO_CloseDeviceByNumber("AD00000001"));
  EXPECT_EQ(Slot(0).hDevice, theirs);
  EXPECT_EQ(Slot(0).ownerProcess, otherProcess);
  EXPECT_EQ(Slot(0).hTrigThread, 77u);
  EXPECT_EQ(Slot(0).trigNotify, 1234u);
  EXPECT_EQ(Slot(0).state, DEV_OPENED);
  EXPECT_TRUE(sim.IsOpen("AD00000001"));
  EXPECT_TRUE(platform::CloseHandle(theirs));  // still open: the library did not close it
}

TEST_F(TableInternalTest, OpenRecordsTheOwnerAndCloseClearsTheSlot) {
  sim.Plug("AD00000001");
  quarnel::USB2InterfaceEnumerateDevices();
  ASSERT_EQ(TAQIO_OpenDeviceByNumber("AD00000001"), 0);
  EXPECT_EQ(Slot(0).ownerProcess, quarnel::ThisProcess());
  // Zero is what a close writes as the owner, so a running process must have a different
  // identifier.
  EXPECT_NE(quarnel::ThisProcess(), 0u);
  EXPECT_EQ(quarnel::OwnHandle(Slot(0)), Slot(0).hDevice);
  EXPECT_EQ(Slot(0).index, 0);
  EXPECT_EQ(Slot(0).state, DEV_OPENED);

  // Set by hand because nothing here starts a trigger thread; without values to clear, the checks
  // after the close would prove little.
  Slot(0).hTrigThread = 77;
  Slot(0).trigNotify = 1234;
  EXPECT_TRUE(TAQIO_CloseDevice(0));
  EXPECT_EQ(Slot(0).hDevice, platform::kInvalidHandle);
  EXPECT_EQ(Slot(0).ownerProcess, 0u);
  EXPECT_EQ(Slot(0).hTrigThread, platform::kInvalidThread);
  EXPECT_EQ(Slot(0).trigNotify, 0u);
  EXPECT_EQ(Slot(0).state, DEV_EXIST_UNOPENED);
  EXPECT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000001"); }));
}

TEST_F(TableInternalTest, TraceOfOpenAndClose) {
  sim.Plug("AD00000001");
  quarnel::USB2InterfaceEnumerateDevices();
  const platform::Handle holder = platform::CreateFile(UpperNode("AD00000001").c_str());
  ASSERT_NE(holder, platform::kInvalidHandle);
  quarnel::OpenLogFile();
  quarnel::SetLogEnabled(1);
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000001"), NO_DEVICE);  // held elsewhere
  platform::CloseHandle(holder);
  // The next open is exclusive, so it must wait until the simulator has seen the holder's close.
  ASSERT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000001"); }));
  EXPECT_EQ(TAQIO_OpenDevice(), 0);
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000001"), NO_DEVICE);
  EXPECT_TRUE(TAQIO_CloseDevice(0));
  EXPECT_TRUE(TAQIO_CloseDeviceByNumber("AD00000001"));
  EXPECT_EQ(TAQIO_GetMaxNumofDev(), MAX_DEVICES);

  const std::string path = UpperNode("AD00000001");
  // One block per call, in call order: an open that fails on the held node, an open of the first
  // free adapter (no FindDevIndex lines), a refused second open, a close, a close of an already
  // closed adapter, and the count.
  const std::string expected =
      "TAQIO_OpenDeviceByNumber++\r\n"
      "FindDevIndex++\r\n"
      "FindDevIndex--\r\n"
      "DEV_EXIST_UNOPENED " +
      path +
      "\r\n"
      "INVALID_HANDLE_VALUE AD00000001\r\n"
      "TAQIO_OpenDeviceByNumber--\r\n"
      "TAQIO_OpenDevice++\r\n"
      "DEV_EXIST_UNOPENED " +
      path +
      "\r\n"
      "dev index = 0 opened !\r\n"
      "TAQIO_OpenDevice--\r\n"
      "TAQIO_OpenDeviceByNumber++\r\n"
      "FindDevIndex++\r\n"
      "FindDevIndex--\r\n"
      "AD00000001 has opened\r\n"
      "TAQIO_OpenDeviceByNumber--\r\n"
      "Plovix[0] TAQIO_CloseDevice++\r\n"
      "Plovix[0] TAQIO_CloseDevice--\r\n"
      "TAQIO_CloseDeviceByNumber++\r\n"
      "FindDevIndex++\r\n"
      "FindDevIndex--\r\n"
      "AD00000001 has close\r\n"
      "TAQIO_CloseDeviceByNumber--\r\n"
      "TAQIO_GetMaxNumofDev++\r\n"
      "TAQIO_GetMaxNumofDev--\r\n";
  // Only the end is compared, since the log begins with its build lines.
  EXPECT_TRUE(trace_log::EndsWith(trace_log::CloseAndRead(), expected));
}

// Another process's open as the table records it: its token, its handle
// value and its trigger fields.
void HoldElsewhere(quarnel::DeviceEntry& entry, platform::Handle theirs) {
  entry.ownerProcess = quarnel::ThisProcess() ^ 0x5A5A;
  entry.hDevice = theirs;
  entry.hTrigThread = 77;
  entry.trigNotify = 1234;
  entry.state = DEV_OPENED;
}

// While the holder lives, both exports refuse the slot with their usual
// lines. Once it is gone, each takes the slot over with the lines of an
// ordinary open and clears what the holder's close would have cleared.
TEST_F(TableInternalTest, TraceOfATakeOverIsThatOfAnOrdinaryOpen) {
  sim.Plug("AD00000001");
  quarnel::USB2InterfaceEnumerateDevices();
  const platform::Handle holder = platform::CreateFile(UpperNode("AD00000001").c_str());
  ASSERT_NE(holder, platform::kInvalidHandle);
  HoldElsewhere(Slot(0), holder);
  quarnel::OpenLogFile();
  quarnel::SetLogEnabled(1);
  EXPECT_EQ(TAQIO_OpenDevice(), NO_DEVICE);
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000001"), NO_DEVICE);
  EXPECT_EQ(Slot(0).hDevice, holder);
  EXPECT_NE(Slot(0).ownerProcess, quarnel::ThisProcess());
  EXPECT_EQ(Slot(0).hTrigThread, 77u);

  platform::CloseHandle(holder);  // the holder ends without a close
  ASSERT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000001"); }));
  EXPECT_EQ(TAQIO_OpenDevice(), 0);
  EXPECT_EQ(Slot(0).ownerProcess, quarnel::ThisProcess());
  EXPECT_EQ(quarnel::OwnHandle(Slot(0)), Slot(0).hDevice);
  EXPECT_EQ(Slot(0).hTrigThread, platform::kInvalidThread);
  EXPECT_EQ(Slot(0).trigNotify, 0u);
  EXPECT_EQ(Slot(0).state, DEV_OPENED);
  EXPECT_TRUE(TAQIO_CloseDevice(0));
  ASSERT_TRUE(WaitUntil([&] { return !sim.IsOpen("AD00000001"); }));

  HoldElsewhere(Slot(0), holder);
  Slot(0).index = 3;
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000001"), 0);
  EXPECT_EQ(Slot(0).index, 0);
  EXPECT_EQ(quarnel::OwnHandle(Slot(0)), Slot(0).hDevice);
  EXPECT_TRUE(TAQIO_CloseDevice(0));

  const std::string path = UpperNode("AD00000001");
  const std::string expected =
      "TAQIO_OpenDevice++\r\n"
      "TAQIO_OpenDevice--\r\n"
      "TAQIO_OpenDeviceByNumber++\r\n"
      "FindDevIndex++\r\n"
      "FindDevIndex--\r\n"
      "AD00000001 has opened\r\n"
      "TAQIO_OpenDeviceByNumber--\r\n"
      "TAQIO_OpenDevice++\r\n"
      "DEV_EXIST_UNOPENED " +
      path +
      "\r\n"
      "dev index = 0 opened !\r\n"
      "TAQIO_OpenDevice--\r\n"
      "Plovix[0] TAQIO_CloseDevice++\r\n"
      "Plovix[0] TAQIO_CloseDevice--\r\n"
      "TAQIO_OpenDeviceByNumber++\r\n"
      "FindDevIndex++\r\n"
      "FindDevIndex--\r\n"
      "DEV_EXIST_UNOPENED " +
      path +
      "\r\n"
      "dev index = 0 opened !\r\n"
      "TAQIO_OpenDeviceByNumber--\r\n"
      "Plovix[0] TAQIO_CloseDevice++\r\n"
      "Plovix[0] TAQIO_CloseDevice--\r\n";
  EXPECT_TRUE(trace_log::EndsWith(trace_log::CloseAndRead(), expected));
}

// The slot this process holds is never taken over, not even when its
// adapter's exclusive open has come free (the adapter went and came back
// before the table heard of it).
TEST_F(TableInternalTest, ASlotThisProcessHoldsIsNeverTakenOver) {
  sim.Plug("AD00000001");
  quarnel::USB2InterfaceEnumerateDevices();
  ASSERT_EQ(TAQIO_OpenDevice(), 0);
  const platform::Handle mine = Slot(0).hDevice;
  ASSERT_TRUE(sim.Unplug("AD00000001"));
  sim.Plug("AD00000001");
  EXPECT_EQ(TAQIO_OpenDevice(), NO_DEVICE);
  EXPECT_EQ(TAQIO_OpenDeviceByNumber("AD00000001"), NO_DEVICE);
  EXPECT_EQ(Slot(0).hDevice, mine);
  EXPECT_FALSE(sim.IsOpen("AD00000001"));
  EXPECT_TRUE(TAQIO_CloseDevice(0));
}

// A path to forge into a slot and the serial number that must be read from it.
struct SerialCase {
  const char* path;
  const char* serial;
};

TEST_F(TableInternalTest, SerialNumberFollowsTheProductIdentifier) {
  const SerialCase cases[] = {
      {"\\\\?\\USB#VID_F134&PID_8001#AD12345678#{GUID}", "AD12345678"},
      {"\\\\?\\USB#VID_F134&PID_8001#AD123", "AD123"},  // the path ends sooner
      {"X#PID_8001#", ""},
      {"X#PID_8001", ""},  // nothing after the identifier: nothing read past the path
      {"\\\\?\\USB#VID_F134&PID_8002#AD12345678", "----------"},
      {"", "----------"},
  };
  for (const SerialCase& c : cases) {
    quarnel::StorePath(Slot(4), c.path);
    // The state must be a present one: for a DEV_NONE slot the call writes only the terminator and
    // no serial.
    Slot(4).state = DEV_EXIST_UNOPENED;
    char serial[SERIAL_NO_LEN + 1];
    // The filler exposes a missing terminator: for the path ending in AD123, the buffer must hold
    // a NUL at index 5, not a question mark.
    std::memset(serial, '?', sizeof serial);
    EXPECT_EQ(TAQIO_GetSerialNo(4, serial), DEV_EXIST_UNOPENED) << c.path;
    EXPECT_STREQ(serial, c.serial) << c.path;
  }
}

}  // namespace
