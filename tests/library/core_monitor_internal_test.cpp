// Arrival and removal bookkeeping of MonitoUSB, fed crafted notice records,
// on the process's own (unshared) device table.
#include <gtest/gtest.h>
#include <quarnel.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "device_table.h"
#include "hotplug.h"
#include "support/sim_fixture.h"
#include "trace.h"
#include "trace_log.h"

namespace {

namespace platform = quarnel::platform;

std::vector<std::pair<int, std::uint32_t>> calls;

bool Record(std::uint8_t deviceIndex, std::uint32_t event) {
  calls.emplace_back(deviceIndex, event);
  return true;
}

// A device-interface record of exactly the size it declares.
std::unique_ptr<std::uint8_t[]> InterfaceRecord(const std::string& name) {
  const std::size_t size = offsetof(platform::BroadcastDeviceInterface, name) + name.size() + 1;
  std::unique_ptr<std::uint8_t[]> bytes(new std::uint8_t[size]());
  auto* record = reinterpret_cast<platform::BroadcastDeviceInterface*>(bytes.get());
  record->header.size = static_cast<std::uint32_t>(size);
  record->header.deviceType = platform::kDbtDevtypDeviceInterface;
  record->classGuid = platform::kGuidDevInterfaceUsbDevice;
  std::memcpy(record->name, name.c_str(), name.size() + 1);
  return bytes;
}

std::string AdapterPath(const std::string& serial) {
  return "\\\\?\\usb#vid_f134&pid_8001#" + serial + "#{a5dcbf10-6530-11d2-901f-00c04fb951ed}";
}

std::string Upper(std::string text) {
  quarnel::AsciiUpper(text.data());
  return text;
}

void Arrive(const std::string& name) {
  auto record = InterfaceRecord(name);
  quarnel::MonitoUSB(platform::kDbtDeviceArrival, reinterpret_cast<std::intptr_t>(record.get()));
}

void Leave(const std::string& name) {
  auto record = InterfaceRecord(name);
  quarnel::MonitoUSB(platform::kDbtDeviceRemoveComplete,
                     reinterpret_cast<std::intptr_t>(record.get()));
}

std::uint8_t State(int slot) { return quarnel::Table().entries[slot].state; }
std::string Path(int slot) { return quarnel::Table().entries[slot].devicePath; }

using Calls = std::vector<std::pair<int, std::uint32_t>>;

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override { TAQIO_SetUSBNotify(0, Record); }
};

TEST_F(MonitorTest, ArrivalFillsTheFirstFreeSlotInUpperCase) {
  Arrive(AdapterPath("ad00000001"));
  EXPECT_EQ(State(0), DEV_EXIST_UNOPENED);
  EXPECT_EQ(Path(0), Upper(AdapterPath("ad00000001")));
  EXPECT_EQ(calls, (Calls{{0, USB_PLUGGED}}));

  // The same interface in other letter case is the same adapter.
  Arrive(Upper(AdapterPath("ad00000001")));
  EXPECT_EQ(State(1), DEV_NONE);
  EXPECT_EQ(calls, (Calls{{0, USB_PLUGGED}, {0, USB_PLUGGED}}));
}

TEST_F(MonitorTest, RemovalEmptiesTheSlotAndKeepsItsPath) {
  Arrive(AdapterPath("ad00000001"));
  Arrive(AdapterPath("ad00000002"));
  Leave(AdapterPath("ad00000001"));
  EXPECT_EQ(State(0), DEV_NONE);
  EXPECT_EQ(Path(0), Upper(AdapterPath("ad00000001")));
  EXPECT_EQ(TAQIO_GetDevicePath(0), nullptr);
  EXPECT_NE(TAQIO_GetDevicePath(1), nullptr);

  // Replugged while closed: back into the first DEV_NONE slot, the same one.
  Arrive(AdapterPath("ad00000001"));
  EXPECT_EQ(State(0), DEV_EXIST_UNOPENED);
  EXPECT_EQ(calls, (Calls{{0, USB_PLUGGED}, {1, USB_PLUGGED}, {0, USB_REMOVED}, {0, USB_PLUGGED}}));

  // A removal of a path that is in no slot changes nothing.
  Leave(AdapterPath("ad00000009"));
  EXPECT_EQ(calls.size(), 4u);
}

TEST_F(MonitorTest, ASecondAdapterBesideAnOpenOneTakesTheNextFreeSlot) {
  Arrive(AdapterPath("ad00000001"));
  quarnel::Table().entries[0].state = DEV_OPENED;
  Arrive(AdapterPath("ad00000002"));
  EXPECT_EQ(State(0), DEV_OPENED);
  EXPECT_EQ(State(1), DEV_EXIST_UNOPENED);
  EXPECT_EQ(Path(1), Upper(AdapterPath("ad00000002")));
  EXPECT_EQ(calls, (Calls{{0, USB_PLUGGED}, {1, USB_PLUGGED}}));
}

// A program held slot 1 open when its adapter left, and closes it only after
// the adapter came back into the lower slot 0: both slots then hold the path.
TEST_F(MonitorTest, ARemovalEmptiesEverySlotThatHoldsThePath) {
  const std::string other = AdapterPath("ad00000001");
  const std::string path = AdapterPath("ad00000002");
  Arrive(other);
  Arrive(path);
  Leave(other);
  Leave(path);
  Arrive(path);
  ASSERT_EQ(State(0), DEV_EXIST_UNOPENED);
  ASSERT_EQ(Path(0), Upper(path));
  ASSERT_TRUE(TAQIO_CloseDevice(1));
  ASSERT_EQ(State(1), DEV_EXIST_UNOPENED);
  ASSERT_EQ(Path(1), Upper(path));
  calls.clear();

  Leave(path);
  EXPECT_EQ(State(0), DEV_NONE);
  EXPECT_EQ(State(1), DEV_NONE);
  EXPECT_EQ(calls, (Calls{{0, USB_REMOVED}, {1, USB_REMOVED}}));

  // Another process handling the same notice finds the slots emptied and
  // reports the first of them, as for a single slot.
  calls.clear();
  Leave(path);
  EXPECT_EQ(calls, (Calls{{0, USB_REMOVED}}));
}

// The adapter leaves while open, the program closes it after the removal
// notice and opens it again as soon as it is back, before this process has
// handled its arrival notice.
class ReplugRaceTest : public SimFixture {
 protected:
  void SetUp() override {
    TAQIO_SetUSBNotify(0, Record);
    quarnel::Table().enumerated = 1;
  }
  void TearDown() override {
    TAQIO_CloseDevice(0);
    SimFixture::TearDown();
  }
};

TEST_F(ReplugRaceTest, AnOpenThatWinsTheRaceKeepsTheAdapterInOneSlot) {
  constexpr const char* kSerial = "AD00000001";
  const std::string path = plovixsim::Simulator::NodeName(kSerial);
  sim.Plug(kSerial);
  Arrive(path);
  ASSERT_EQ(TAQIO_OpenDevice(), 0);
  ASSERT_TRUE(sim.Unplug(kSerial));
  Leave(path);
  ASSERT_TRUE(TAQIO_CloseDevice(0));

  sim.Plug(kSerial);
  ASSERT_EQ(TAQIO_OpenDevice(), 0);
  Arrive(path);
  EXPECT_EQ(State(0), DEV_OPENED);
  for (int slot = 1; slot < MAX_DEVICES; ++slot) EXPECT_EQ(State(slot), DEV_NONE) << slot;

  // Its next removal reaches the slot the program holds, and no slot stays
  // behind with the path of an adapter that is gone.
  ASSERT_TRUE(sim.Unplug(kSerial));
  Leave(path);
  for (int slot = 0; slot < MAX_DEVICES; ++slot) EXPECT_EQ(State(slot), DEV_NONE) << slot;
  EXPECT_EQ(calls, (Calls{{0, USB_PLUGGED}, {0, USB_REMOVED}, {0, USB_PLUGGED}, {0, USB_REMOVED}}));
}

TEST_F(MonitorTest, NoticesThatAreNoAdapterChangeNothing) {
  // Another USB device's interface.
  Arrive("\\\\?\\usb#vid_046d&pid_c52b#5&1e2b&0&1#{a5dcbf10-6530-11d2-901f-00c04fb951ed}");
  // A volume record: only a header, no name to read (ASan would catch a read
  // past its twelve bytes).
  std::unique_ptr<platform::BroadcastHeader> volume(new platform::BroadcastHeader{
      sizeof(platform::BroadcastHeader), platform::kDbtDevtypVolume, 0});
  quarnel::MonitoUSB(platform::kDbtDeviceArrival, reinterpret_cast<std::intptr_t>(volume.get()));
  quarnel::MonitoUSB(platform::kDbtDeviceRemoveComplete,
                     reinterpret_cast<std::intptr_t>(volume.get()));
  // An event that is neither arrival nor removal.
  auto record = InterfaceRecord(AdapterPath("ad00000001"));
  quarnel::MonitoUSB(0x0007, reinterpret_cast<std::intptr_t>(record.get()));

  for (int slot = 0; slot < MAX_DEVICES; ++slot) EXPECT_EQ(State(slot), DEV_NONE) << slot;
  EXPECT_TRUE(calls.empty());
}

TEST_F(MonitorTest, APathTooLongForTheSlotIsNeverRecorded) {
  const std::string longPath = AdapterPath(std::string(240, 'a'));
  ASSERT_GT(longPath.size(), 255u);
  Arrive(longPath);
  Leave(longPath);
  EXPECT_EQ(State(0), DEV_NONE);
  EXPECT_EQ(Path(0), "");
  EXPECT_TRUE(calls.empty());

  // The longest path that fits is kept whole.
  const std::string fits = AdapterPath(std::string(255 - AdapterPath("").size(), 'b'));
  ASSERT_EQ(fits.size(), 255u);
  Arrive(fits);
  EXPECT_EQ(Path(0), Upper(fits));
  EXPECT_EQ(calls, (Calls{{0, USB_PLUGGED}}));
}

TEST_F(MonitorTest, AnEleventhAdapterIsNotRecorded) {
  for (int n = 0; n < MAX_DEVICES; ++n) Arrive(AdapterPath("ad0000000" + std::to_string(n)));
  ASSERT_EQ(calls.size(), 10u);
  Arrive(AdapterPath("ad00000010"));
  EXPECT_EQ(calls.size(), 10u);
  for (int slot = 0; slot < MAX_DEVICES; ++slot) {
    EXPECT_EQ(Path(slot), Upper(AdapterPath("ad0000000" + std::to_string(slot))));
  }
}

TEST_F(MonitorTest, NoCallbackStillKeepsTheTable) {
  TAQIO_SetUSBNotify(0, nullptr);
  Arrive(AdapterPath("ad00000001"));
  EXPECT_EQ(State(0), DEV_EXIST_UNOPENED);
  EXPECT_TRUE(calls.empty());
}

TEST_F(MonitorTest, TraceOfAnArrivalAndARemoval) {
  quarnel::OpenLogFile();
  TAQIO_SetUSBNotify(1, Record);
  Arrive(AdapterPath("ad00000001"));
  Arrive(AdapterPath("ad00000001"));
  Leave(AdapterPath("ad00000001"));
  const std::string path = Upper(AdapterPath("ad00000001"));
  const std::string expected =
      "TAQIO_SetUSBNotify--\r\n"
      "MonitoUSB++\r\n"
      "DBT_DEVICEARRIVAL " +
      path +
      "\r\n"
      "Find a empty index = 0\r\n"
      "update dev[0] path = " +
      path +
      "\r\n"
      "USB device pluged\r\n"
      "MonitoUSB--\r\n"
      "MonitoUSB++\r\n"
      "DBT_DEVICEARRIVAL " +
      path +
      "\r\n"
      "Find a existed index = 0\r\n"
      "USB device pluged\r\n"
      "MonitoUSB--\r\n"
      "MonitoUSB++\r\n"
      "DBT_DEVICEREMOVECOMPLETE " +
      path +
      "\r\n"
      "USB device removed\r\n"
      "MonitoUSB--\r\n";
  EXPECT_TRUE(trace_log::EndsWith(trace_log::CloseAndRead(), expected));
}

}  // namespace
