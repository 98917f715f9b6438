// The trace lines of the operation exports: failure words, their forms, and
// on which paths the exit line is written. The library is attached by hand
// (this program carries no load hooks) so the test can close the log and
// read it back.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ops_fixture.h"
#include "platform/platform.h"
#include "trace_log.h"

namespace ops {
namespace {

namespace platform = quarnel::platform;

// A valid slot number without an open device. It passes the index check, so the call gets as far
// as the send and fails there, unlike index 10, which is refused earlier.
constexpr std::uint8_t kClosedSlot = 7;
// The entry line of a harmless export that is called after each case. It divides the log into one
// section per case, and must match the written line exactly.
constexpr const char* kMarker = "TAQIO_GetMaxNumofDev++";

// One call together with what its section of the log must and must not contain. The first entry of
// inOrder is also used to find the start of the section, so that list may not be empty. Lines are
// compared whole, which makes trailing and doubled spaces in the expected words significant.
struct TraceCase {
  const char* name;
  std::function<void()> call;
  std::vector<std::string> inOrder;  // lines that follow one another (others may come between)
  std::vector<std::string> absent;   // lines that must not be written
};

// The ids of this process's threads. A listing of /proc/self/task can miss
// entries while other threads come and go, so several listings are merged.
std::set<std::string> ThreadIds() {
  std::set<std::string> ids;
  for (int pass = 0; pass < 3; ++pass) {
    if (DIR* dir = ::opendir("/proc/self/task")) {
      while (dirent* entry = ::readdir(dir)) {
        // Leaves out the "." and ".." entries; the remaining names are thread ids.
        if (entry->d_name[0] != '.') ids.insert(entry->d_name);
      }
      ::closedir(dir);
    }
  }
  return ids;
}

// Whether the thread still runs, looked up by its own entry (no listing).
bool ThreadAlive(const std::string& id) {
  struct stat info;
  return ::stat(("/proc/self/task/" + id).c_str(), &info) == 0;
}

class OpsTrace : public OpsFixture {
 protected:
  void SetUp() override {
    // The attach comes before the base set-up, because that set-up already works with the library.
    platform::LibraryEntry(platform::kProcessAttach);
    TAQIO_SetUSBNotify(1, nullptr);
    OpsFixture::SetUp();
  }

  // Goes straight to SimFixture and passes over the OpsFixture step: by then CloseAndReadLog has
  // closed the device and detached the library.
  void TearDown() override { SimFixture::TearDown(); }

  // Closes the device and the log; the log's lines without line ends.
  std::vector<std::string> CloseAndReadLog() {
    // The order matters: the device is closed while the library is still attached, and the detach
    // finishes the log before it is read. Lines written here come after the last marker, so they
    // fall into no case's section.
    TAQIO_CloseDevice(index);
    index = NO_DEVICE;
    platform::LibraryEntry(platform::kProcessDetach);
    return trace_log::Lines(trace_log::Read());
  }
};

// Builds a line such as "Plovix[7] TAQIO_StartPWM++". Exit does the same with "--", and takes its
// own name because some exports spell it differently on the way out.
std::string Entry(int index, const std::string& name) {
  return "Plovix[" + std::to_string(index) + "] " + name + "++";
}
std::string Exit(int index, const std::string& name) {
  return "Plovix[" + std::to_string(index) + "] " + name + "--";
}

// Whether a case runs in this build. Under ThreadSanitizer the end of the
// trigger thread cannot be told reliably from outside, so its lines may land
// after the case's marker; the trigger thread's own tests cover it there.
bool Runs(const TraceCase& traceCase) {
#if defined(__SANITIZE_THREAD__)
  // True for names that don't begin with "trigger thread": rfind with position 0 tries only the
  // start of the string. The case's name therefore decides whether it runs.
  return std::string(traceCase.name).rfind("trigger thread", 0) != 0;
#else
  (void)traceCase;
  return true;
#endif
}

TEST_F(OpsTrace, FailureWordsAndExitLines) {
  const int o = index;  // the open device
  const int c = kClosedSlot;
  const std::vector<TraceCase> cases = {
      {"SPIGetConfig reply fails",
       [this, i = index] {
         // After a bad reply, as after success, the exit line says "SpiGetConfig"; only a failed
         // send ends with the "SPIGetConfig" spelling. The absent lists pin down which of the two
         // belongs to which path.
         sim.InjectFault(kSerial, MOD_SPI, FaultKind::kWrongCheck);
         std::uint8_t config;
         std::uint32_t timeouts;
         TAQIO_SPIGetConfig(i, &config, &timeouts);
       },
       {Entry(o, "TAQIO_SPIGetConfig"), "DeviceControlRead fail ", Exit(o, "TAQIO_SpiGetConfig")},
       {Exit(o, "TAQIO_SPIGetConfig")}},
      {"SPIGetConfig succeeds",
       [i = index] {
         std::uint8_t config;
         std::uint32_t timeouts;
         TAQIO_SPIGetConfig(i, &config, &timeouts);
       },
       {Entry(o, "TAQIO_SPIGetConfig"), Exit(o, "TAQIO_SpiGetConfig")},
       {}},
      {"SPIGetConfig send fails",
       [] {
         std::uint8_t config;
         std::uint32_t timeouts;
         // A failed send leaves two failure lines, first from the device call and then from the
         // export itself.
         TAQIO_SPIGetConfig(kClosedSlot, &config, &timeouts);
       },
       {Entry(c, "TAQIO_SPIGetConfig"), "DeviceIoControl fail", "DeviceControlWrite fail ",
        Exit(c, "TAQIO_SPIGetConfig")},
       {Exit(c, "TAQIO_SpiGetConfig")}},
      {"I2cAutoGetAddress send fails",
       [] {
         // Here the names are the other way round: the failed send exits as "I2cGetAddress", while
         // the bad reply in the next case exits under the name used on entry.
         std::uint8_t address;
         TAQIO_I2cAutoGetAddress(kClosedSlot, &address);
       },
       {Entry(c, "TAQIO_I2cAutoGetAddress"), "DeviceControlWrite fail",
        Exit(c, "TAQIO_I2cGetAddress")},
       {Exit(c, "TAQIO_I2cAutoGetAddress")}},
      {"I2cAutoGetAddress reply fails",
       [this, i = index] {
         sim.InjectFault(kSerial, MOD_I2C, FaultKind::kWrongModule);
         std::uint8_t address;
         TAQIO_I2cAutoGetAddress(i, &address);
       },
       {Entry(o, "TAQIO_I2cAutoGetAddress"), "DeviceControlRead fail",
        Exit(o, "TAQIO_I2cAutoGetAddress")},
       {Exit(o, "TAQIO_I2cGetAddress")}},
      {"I2cRead verify fails",
       [this, i = index] {
         // A wrong check byte is reported twice, by the check itself and then by the read that
         // relied on it.
         sim.InjectFault(kSerial, MOD_I2C, FaultKind::kWrongCheck);
         std::uint8_t buffer[2];
         TAQIO_I2cRead(i, 0xA0, nullptr, 0, buffer, 2);
       },
       {Entry(o, "TAQIO_I2cRead"), "check sum fail!", "verify fail", Exit(o, "TAQIO_I2cRead")},
       {}},
      {"I2cWrite unconfirmed",
       [i = index] {
         const std::uint8_t data[1] = {0};
         // No fault is injected: the frame does reach the adapter, and what fails is the
         // confirmation of the write.
         TAQIO_I2cWrite(i, 0x60, data, 1, nullptr, 0);  // nobody at 0x60
       },
       {Entry(o, "TAQIO_I2cWrite"), "confirm fail", Exit(o, "TAQIO_I2cWrite")},
       {}},
      {"GetGPIOConfig reply fails",
       [this, i = index] {
         // This failure text has two spaces before "fail". Neither failing path of this export
         // writes an exit line.
         sim.InjectFault(kSerial, MOD_GPIO, FaultKind::kWrongCheck);
         std::uint8_t direction;
         TAQIO_GetGPIOConfig(i, &direction);
       },
       {Entry(o, "TAQIO_GetGPIOConfig"), "DeviceControlRead  fail"},
       {Exit(o, "TAQIO_GetGPIOConfig")}},
      {"GetGPIOConfig send fails",
       [] {
         std::uint8_t direction;
         TAQIO_GetGPIOConfig(kClosedSlot, &direction);
       },
       {Entry(c, "TAQIO_GetGPIOConfig"), "DeviceControlWrite fail"},
       {Exit(c, "TAQIO_GetGPIOConfig")}},
      {"GetCE reply fails",
       [this, i = index] {
         // A bad reply still gets the exit line, whereas the failed send in the next case leaves
         // without one.
         sim.InjectFault(kSerial, MOD_CE, FaultKind::kWrongModule);
         std::uint8_t state;
         TAQIO_GetCE(i, &state);
       },
       {Entry(o, "TAQIO_GetCE"), "DeviceControlRead fail", Exit(o, "TAQIO_GetCE")},
       {}},
      {"GetCE send fails",
       [] {
         std::uint8_t state;
         TAQIO_GetCE(kClosedSlot, &state);
       },
       {Entry(c, "TAQIO_GetCE"), "DeviceControlWrite fail"},
       {Exit(c, "TAQIO_GetCE")}},
      {"GPIORead verify fails",
       [this, i = index] {
         sim.InjectFault(kSerial, MOD_GPIO, FaultKind::kWrongCheck);
         std::uint8_t value;
         TAQIO_GPIORead(i, &value);
       },
       {Entry(o, "TAQIO_GPIORead"), "verify fail"},
       {Exit(o, "TAQIO_GPIORead")}},
      {"ADCRead send fails",
       [] {
         // A failed send ends this export without an exit line, but the refusal of a missing
         // buffer in the next case does write one, and never starts the transfer.
         std::uint16_t samples[1];
         TAQIO_ADCRead(kClosedSlot, samples, 1);
       },
       {Entry(c, "TAQIO_ADCRead"), "ORV_Tx fail"},
       {Exit(c, "TAQIO_ADCRead")}},
      {"ADCRead refuses a missing sample buffer",
       [i = index] { TAQIO_ADCRead(i, nullptr, 1); },
       {Entry(o, "TAQIO_ADCRead"), Exit(o, "TAQIO_ADCRead")},
       {"ORV_Tx++"}},
      {"GetPWMConfig send fails",
       [] {
         std::uint8_t frequency, count;
         std::uint16_t duty[4];
         TAQIO_GetPWMConfig(kClosedSlot, &frequency, &count, duty);
       },
       {Entry(c, "TAQIO_GetPWMConfig"), "DeviceControlWrite fail", Exit(c, "TAQIO_GetPWMConfig")},
       {}},
      {"StartPWM send fails",
       [] { TAQIO_StartPWM(kClosedSlot); },
       {Entry(c, "TAQIO_StartPWM"), "DeviceControlWrite fail ", Exit(c, "TAQIO_StartPWM")},
       {}},
      {"WaitForTrig send fails",
       [] { TAQIO_WaitForTrig(kClosedSlot); },
       {Entry(c, "TAQIO_WaitForTrig"), "DeviceControlWrite fail ", Exit(c, "TAQIO_WaitForTrig")},
       {}},
      {"TrigGetConfig reply fails",
       [this, i = index] {
         sim.InjectFault(kSerial, MOD_TRIG, FaultKind::kWrongCheck);
         std::uint8_t edge;
         TAQIO_TrigGetConfig(i, &edge);
       },
       {Entry(o, "TAQIO_TrigGetConfig"), "DeviceControlRead fail", Exit(o, "TAQIO_TrigGetConfig")},
       {}},
      {"SPIRead traces its length after the send",
       [i = index] {
         // The requested length is traced as a bare number, so a read of 5 bytes puts the line "5"
         // between the end of the send and the start of the receive.
         std::uint8_t buffer[5];
         TAQIO_SPIRead(i, nullptr, 0, buffer, 5);
       },
       {Entry(o, "TAQIO_SPIRead"), "ORV_Tx--", "5", "ORV_Rx++", Exit(o, "TAQIO_SPIRead")},
       {}},
      {"SPIWrite send fails",
       [] {
         const std::uint8_t cmd[1] = {6};
         TAQIO_SPIWrite(kClosedSlot, cmd, 1, nullptr, 0);
       },
       {Entry(c, "TAQIO_SPIWrite"), "ORV_Tx fail ", Exit(c, "TAQIO_SPIWrite")},
       {}},
      {"GetVersion firmware reply fails",
       [this, i = index] {
         sim.InjectFault(kSerial, MOD_SYS, FaultKind::kWrongCheck);
         char text[VERSION_TEXT_SIZE];
         TAQIO_GetVersion(i, VERSION_FIRMWARE, text);
       },
       {Entry(o, "TAQIO_GetVersion"), "DeviceControlRead fail", Exit(o, "TAQIO_GetVersion")},
       {}},
      {"UpdateSector send fails",
       [] {
         // A full sector is supplied although nothing is sent, since the export has no length
         // parameter to limit what it reads.
         const Bytes sector(FIRMWARE_SECTOR_SIZE, 0);
         std::uint8_t status;
         TAQIO_UpdateSector(kClosedSlot, 8, sector.data(), &status);
       },
       {Entry(c, "TAQIO_UpdateSector"), "ORV_Tx fail"},
       {Exit(c, "TAQIO_UpdateSector")}},
      {"refused index",
       [] {
         std::uint8_t buffer[1];
         // A refused index is still traced on entry and exit. The marker is expected right in the
         // list to show that the section ends normally, and the absent "ORV_Tx++" shows that no
         // transfer was started.
         TAQIO_I2cRead(10, 0xA0, nullptr, 0, buffer, 1);
       },
       {Entry(10, "TAQIO_I2cRead"), Exit(10, "TAQIO_I2cRead"), kMarker},
       {"ORV_Tx++"}},
      {"trigger thread on a device that is not open",
       [] {
         // Taken before the call, so that ids found only afterwards belong to threads started
         // since.
         const std::set<std::string> before = ThreadIds();
         TAQIO_SetTrigNotify(kClosedSlot, nullptr);
         // The thread started by the call, unless it has ended already: its
         // lines are in the log once it is gone. Another thread ending
         // meanwhile proves nothing.
         std::set<std::string> started;
         for (const std::string& id : ThreadIds()) {
           if (before.count(id) == 0) started.insert(id);
         }
         // Holds the case back until those threads are gone; otherwise their lines could land
         // behind the marker, in the next section. With no new thread found the wait ends at once.
         EXPECT_TRUE(WaitUntil([&started] {
           for (const std::string& id : started) {
             if (ThreadAlive(id)) return false;
           }
           return true;
         }));
       },
       {Entry(c, "TrigFunction"), "handle = FFFFFFFF--", "DeviceIoControl! fail",
        Exit(c, "TrigFunction")},
       {"Trigged!"}},
  };
  // All cases run first and are checked later, because the log can be read only after the library
  // is detached. Both loops must skip the same cases, or a section would be looked for that was
  // never written.
  for (const TraceCase& traceCase : cases) {
    if (!Runs(traceCase)) continue;
    traceCase.call();
    TAQIO_GetMaxNumofDev();
  }
  const std::vector<std::string> lines = CloseAndReadLog();

  // Where the search for the next case begins. It only moves forward, so the cases are checked in
  // the order in which they ran.
  std::size_t at = 0;
  for (const TraceCase& traceCase : cases) {
    if (!Runs(traceCase)) continue;
    SCOPED_TRACE(traceCase.name);
    // The case's lines run from its first expected line to the next marker.
    std::size_t start = at;
    while (start < lines.size() && lines[start] != traceCase.inOrder.front()) ++start;
    // Without a start there is no section to check, and the later cases would have no reliable
    // place to search from.
    ASSERT_LT(start, lines.size()) << "no line " << traceCase.inOrder.front();
    std::size_t end = start;
    while (end < lines.size() && lines[end] != kMarker) ++end;
    // The closing marker is included, which is what lets a case expect it. The limit keeps the
    // range inside the log if no marker was found.
    const std::vector<std::string> section(lines.begin() + start,
                                           lines.begin() + std::min(end + 1, lines.size()));
    // Carried from one expected line to the next, which is what enforces the order. Once a line is
    // missing this stands at the end, so the lines expected after it are reported as missing too.
    std::size_t next = 0;
    for (const std::string& expected : traceCase.inOrder) {
      while (next < section.size() && section[next] != expected) ++next;
      EXPECT_LT(next, section.size()) << "missing in order: \"" << expected << "\"";
    }
    for (const std::string& unexpected : traceCase.absent) {
      // Searched for in the whole section, wherever the expected lines were found.
      EXPECT_EQ(std::find(section.begin(), section.end(), unexpected), section.end())
          << "written: \"" << unexpected << "\"";
    }
    // The next search starts at this case's marker. The first two cases share the same entry line,
    // and without this step the second would find the section of the first again.
    at = end;
  }
}

}  // namespace
}  // namespace ops
