// The trigger thread calls the callback that this process gave it, whatever
// another process writes into the shared table's callback field.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <quarnel.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <string>

#include "device_table.h"
#include "hotplug.h"
#include "support/sim_fixture.h"

namespace {

constexpr const char* kSerial = "AD00000001";

std::atomic<int> calls{0};
std::atomic<TrigEvent> lastEvent{0};

bool RecordTrigger(std::uint8_t, TrigEvent event) {
  lastEvent = event;
  ++calls;
  return true;
}

using TriggerCallbackSource = SimFixture;

TEST_F(TriggerCallbackSource, TheCallbackIsNeverTakenFromTheSharedTable) {
  quarnel::AttachDeviceTable();
  plovixsim::AdapterFirmware& firmware = sim.Plug(kSerial);
  quarnel::USB2InterfaceEnumerateDevices();
  const std::uint8_t index = TAQIO_OpenDevice();
  ASSERT_EQ(index, 0);
  ASSERT_TRUE(TAQIO_SetTrigNotify(index, RecordTrigger));

  // Another process of the table writes a pointer of its choice into the
  // slot's callback field, through a mapping of its own.
  const std::string path = DeviceDirectory() + "/.quarnel-table";
  const int fd = ::open(path.c_str(), O_RDWR);
  ASSERT_GE(fd, 0);
  void* other =
      ::mmap(nullptr, sizeof(quarnel::DeviceTable), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  ::close(fd);
  ASSERT_NE(other, MAP_FAILED);
  auto* table = static_cast<quarnel::DeviceTable*>(other);
  ASSERT_EQ(table->entries[index].state, DEV_OPENED) << "not the table this process uses";
  std::memset(&table->entries[index].trigNotify, 0x41, sizeof table->entries[index].trigNotify);

  // An event reaches only a wait that is pending: repeat the edge until seen.
  ASSERT_TRUE(WaitUntil([&] {
    TAQIO_WaitForTrig(index);
    firmware.InjectTriggerEdge(TRIG_EDGE_RISING);
    return WaitUntil([] { return calls > 0; }, std::chrono::milliseconds(200));
  }));
  EXPECT_EQ(lastEvent.load(), TRIG_EVENT_TRIGGERED);

  TAQIO_CloseDevice(index);
  ::munmap(other, sizeof(quarnel::DeviceTable));
  quarnel::DetachDeviceTable();
}

}  // namespace
