// A control exchange (a control write, then a control read of its reply)
// through the platform layer against the simulator, measured beside two
// raw round trips of the same sizes on a Unix stream socket pair served by
// a thread, in the same run. Prints the ratio of the two.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <thread>

#include "bench_support.h"
#include "platform/platform.h"
#include "plovix_driver/driver_interface.h"
#include "plovix_driver/wire.h"
#include "plovixsim/simulator.h"

namespace {

namespace pf = quarnel::platform;
namespace wire = plovix_driver::wire;

// Ten characters, the exact length IsValidSerial accepts.
constexpr const char* kSerial = "BENCH00001";
// Two bytes, the least a control write carries; the three of kReply are the least a control read
// returns.
const std::uint8_t kRequest[2] = {0x81, 0x13};
const plovixsim::Bytes kReply{0x81, 0x05, 0x7F};

void BM_PlatformControlExchange(benchmark::State& state) {
  plovixsim::Simulator sim;
  sim.Plug(kSerial);
  // The hook ignores the frame it is handed and gives the same answer each time, so the loop can
  // insist on exactly three bytes.
  sim.SetHook(kSerial, [](plovixsim::FrameKind, const plovixsim::Bytes&) {
    plovixsim::HookResult result;
    result.action = plovixsim::HookResult::Action::kReplace;
    result.answer = kReply;
    return result;
  });
  std::string path = plovixsim::Simulator::NodeName(kSerial);
  const pf::Handle handle = pf::CreateFile(path.c_str());
  if (handle == pf::kInvalidHandle) {
    state.SkipWithError("cannot open the simulated adapter");
    return;
  }
  // Both records are reused by every iteration: DeviceIoControl resets the event when a request
  // starts, so no ResetEvent is needed here.
  pf::Overlapped write{pf::CreateEvent(), 0};
  pf::Overlapped read{pf::CreateEvent(), 0};
  std::uint8_t reply[3];
  for (auto _ : state) {
    pf::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_WRITE, kRequest, sizeof(kRequest),
                        nullptr, 0, &write);
    // The wait also does the work: on POSIX the waiting thread itself reads the driver's replies,
    // so that cost is part of the measured time.
    if (pf::WaitForSingleObject(write.event, 200) != pf::kWaitObject0) {
      state.SkipWithError("control write timed out");
      break;
    }
    pf::DeviceIoControl(handle, plovix_driver::IOCTL_CONTROL_READ, nullptr, 0, reply, sizeof(reply),
                        &read);
    std::uint32_t count = 0;
    // GetOverlappedResult runs only after the event was signalled, so its wait flag does not add a
    // second, unbounded wait.
    if (pf::WaitForSingleObject(read.event, 200) != pf::kWaitObject0 ||
        !pf::GetOverlappedResult(handle, &read, &count, true) || count != sizeof(reply)) {
      state.SkipWithError("control read failed");
      break;
    }
    benchmark::DoNotOptimize(reply);
  }
  // The handle goes first: after a timeout a request may still be pending, and closing ends it
  // while its event, record and reply buffer still exist.
  pf::CloseHandle(handle);
  pf::CloseEvent(write.event);
  pf::CloseEvent(read.event);
}
BENCHMARK(BM_PlatformControlExchange)->Apply(bench::Medians);

// The same bytes as the exchange above, in two plain request/response
// round trips with a thread answering on the other end.
void BM_RawSocketRoundTrips(benchmark::State& state) {
  int fds[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
    state.SkipWithError("no socket pair");
    return;
  }
  // Serves until RecvAll fails, which the shutdown below brings about.
  std::thread server([fd = fds[1]] {
    wire::Request request{};
    std::uint8_t in[16];
    while (wire::RecvAll(fd, &request, sizeof(request))) {
      if (request.inLength > 0 && !wire::RecvAll(fd, in, request.inLength)) break;
      // A write asks for no output and gets a bare header; the read asks for 3 bytes and gets
      // header plus kReply.
      const std::uint32_t length = request.outLength > 0 ? 3 : 0;
      const wire::Reply reply{wire::kComplete, request.id, 0, length, length};
      if (!wire::SendWithPayload(fd, &reply, sizeof(reply), kReply.data(), length)) break;
    }
  });
  // Header and payload leave in one send: five 32-bit words and 2 bytes, 22 in all.
  std::uint8_t buffer[sizeof(wire::Request) + sizeof(kRequest)];
  std::uint32_t id = 0;
  for (auto _ : state) {
    // The code matches IOCTL_CONTROL_WRITE, but this server looks only at the lengths.
    const wire::Request write{wire::kIoctl, ++id, 0xF001, sizeof(kRequest), 0};
    std::memcpy(buffer, &write, sizeof(write));
    std::memcpy(buffer + sizeof(write), kRequest, sizeof(kRequest));
    wire::Reply reply{};
    wire::SendAll(fds[0], buffer, sizeof(buffer));
    wire::RecvAll(fds[0], &reply, sizeof(reply));
    const wire::Request read{wire::kIoctl, ++id, 0xF000, 0, 3};
    std::uint8_t bytes[3];
    wire::SendAll(fds[0], &read, sizeof(read));
    wire::RecvAll(fds[0], &reply, sizeof(reply));
    wire::RecvAll(fds[0], bytes, sizeof(bytes));
    benchmark::DoNotOptimize(bytes);
  }
  ::shutdown(fds[0], SHUT_RDWR);
  // Joined before the descriptors are closed, since the thread still uses fds[1].
  server.join();
  ::close(fds[0]);
  ::close(fds[1]);
}
BENCHMARK(BM_RawSocketRoundTrips)->Apply(bench::Medians);

}  // namespace

int main(int argc, char** argv) {
  // A private device directory, before the platform resolves it.
  char dir[] = "/tmp/plovix-bench.XXXXXX";
  // mkdtemp fills in the X characters in place, so dir must be a writable array.
  if (::mkdtemp(dir) == nullptr) return 1;
  ::setenv("QUARNEL_DEVICE_DIR", dir, 1);
  bench::Initialize(&argc, argv);
  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const double platform = reporter.realTimes["BM_PlatformControlExchange"];
  const double raw = reporter.realTimes["BM_RawSocketRoundTrips"];
  // Both times must be positive, which also rules out dividing by zero; 12 against 10 prints
  // 1.20x.
  if (platform > 0 && raw > 0) {
    std::printf(
        "platform control exchange / two raw round trips = %.2fx (medians; target at most 1.2x)\n",
        platform / raw);
  }
  ::rmdir(dir);
  // A ratio above the target still exits with 0.
  return 0;
}
