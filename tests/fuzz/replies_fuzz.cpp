// The library's reply check and answer copying, through its exports, with
// answers made up from the input: each step calls one export whose frame
// the simulator's hook answers with the step's answer, well formed or not.
//
// Every output area is a heap block of exactly the size the export is given,
// filled with a mark first. After the call:
// - false: the outputs are unchanged (a failed sector receive leaves its
//   status byte cleared, as the receive clears it first);
// - true: the answer, as the export reads it (cut to the length it asks
//   for), passed the export's test, and the outputs are its fields;
// - an answer of exactly the asked length that passes the test is taken.
//
// Run through run-fuzz.sh: the library finds its device directory when it
// is loaded, so QUARNEL_DEVICE_DIR must name a private one already.
#include <fuzzer/FuzzedDataProvider.h>
#include <quarnel.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "plovixsim/simulator.h"

namespace {

using plovixsim::Bytes;
using plovixsim::FrameKind;
using plovixsim::HookResult;

constexpr const char* kSerial = "FUZZ000001";
constexpr std::uint8_t kMark = 0xA5;        // what output areas hold before a call
constexpr std::size_t kMaxSteps = 8;        // exports called per input
constexpr std::uint16_t kMaxDataLen = 600;  // data length of the reads

plovixsim::Simulator* simulator = nullptr;
std::uint8_t device = NO_DEVICE;

// The answer the hook gives, and to which kind of frame.
std::mutex answerMutex;
Bytes answer;
FrameKind answeredKind = FrameKind::kBulk;
std::size_t framesSeen = 0;  // frames that reached the adapter in this step

HookResult Answer(FrameKind kind, const Bytes&) {
  std::lock_guard<std::mutex> lock(answerMutex);
  ++framesSeen;
  HookResult result;
  // Frames that expect no answer get none, so no answer waits in the pipe
  // for a later request.
  result.action =
      kind == answeredKind ? HookResult::Action::kReplace : HookResult::Action::kSilence;
  result.answer = answer;
  return result;
}

// How an export tests its answer.
enum class Test {
  kChecked,    // byte 0 echoes the module, byte 0 + last byte == 256
  kConfirm,    // one byte that must equal the module byte
  kAsItComes,  // one byte, any value
};

bool Passes(Test test, std::uint8_t module, const Bytes& taken) {
  switch (test) {
    case Test::kChecked:
      return taken[0] == module && taken[0] + taken.back() == 256;
    case Test::kConfirm:
      return taken[0] == module;
    case Test::kAsItComes:
      return true;
  }
  return false;
}

// An output area of `count` values, heap-allocated at its exact size.
template <typename T>
struct Area {
  explicit Area(std::size_t count) : values(count) {
    if (count > 0) std::memset(values.data(), kMark, count * sizeof(T));
  }
  T* data() { return values.data(); }
  // The area's bytes, in memory order.
  void AppendTo(Bytes& bytes) const {
    if (values.empty()) return;
    const auto* raw = reinterpret_cast<const std::uint8_t*>(values.data());
    bytes.insert(bytes.end(), raw, raw + values.size() * sizeof(T));
  }
  std::vector<T> values;
};

void AppendLe16(Bytes& bytes, std::uint8_t low, std::uint8_t high) {
  const std::uint16_t value = static_cast<std::uint16_t>(low | high << 8);
  const auto* raw = reinterpret_cast<const std::uint8_t*>(&value);
  bytes.insert(bytes.end(), raw, raw + 2);
}

// One export under test.
struct Step {
  const char* name;
  std::uint8_t module;
  FrameKind kind;            // the channel its answer comes on
  std::size_t answerLength;  // bytes the export reads
  Test test;
  std::function<bool(Bytes& outputs)> call;                // fills `outputs` after the call
  std::function<Bytes(const Bytes& taken)> fields;         // the outputs a passed answer gives
  std::function<Bytes(const Bytes& untouched)> onFailure;  // default: untouched
};

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

Bytes Marks(std::size_t count) { return Bytes(count, kMark); }

// A read of `dataLen` bytes into one area: answer [module, data..., check].
Step DataRead(const char* name, std::uint8_t module, std::uint16_t dataLen,
              std::function<bool(std::uint8_t*)> call) {
  return {name,
          module,
          FrameKind::kBulk,
          std::size_t{dataLen} + 2,
          Test::kChecked,
          [dataLen, call](Bytes& outputs) {
            Area<std::uint8_t> buffer(dataLen);
            const bool ok = call(buffer.data());
            buffer.AppendTo(outputs);
            return ok;
          },
          [dataLen](const Bytes& taken) { return Slice(taken, 1, dataLen); },
          {}};
}

// A control query with a one-byte field: answer [module, value, check].
Step ByteQuery(const char* name, std::uint8_t module, std::function<bool(std::uint8_t*)> call) {
  return {name,
          module,
          FrameKind::kControl,
          3,
          Test::kChecked,
          [call](Bytes& outputs) {
            Area<std::uint8_t> value(1);
            const bool ok = call(value.data());
            value.AppendTo(outputs);
            return ok;
          },
          [](const Bytes& taken) { return Slice(taken, 1, 1); },
          {}};
}

Step MakeStep(FuzzedDataProvider& in) {
  const std::uint16_t dataLen = in.ConsumeIntegralInRange<std::uint16_t>(0, kMaxDataLen);
  const Bytes command = in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<int>(0, 4));
  const std::uint8_t cmdLen = static_cast<std::uint8_t>(command.size());
  switch (in.ConsumeIntegralInRange<int>(0, 16)) {
    case 0:
      return DataRead("TAQIO_I2cRead", MOD_I2C, dataLen, [=](std::uint8_t* buffer) {
        return TAQIO_I2cRead(device, 0xA0, command.data(), cmdLen, buffer, dataLen);
      });
    case 1:
      return DataRead("TAQIO_SPIRead", MOD_SPI, dataLen, [=](std::uint8_t* buffer) {
        return TAQIO_SPIRead(device, command.data(), cmdLen, buffer, dataLen);
      });
    case 2: {
      const std::uint8_t testLen = static_cast<std::uint8_t>(dataLen);
      Step step = DataRead("TAQIO_SPITest", MOD_SPI, testLen, {});
      step.call = [=](Bytes& outputs) {
        const Bytes tx(testLen, 0x3C);
        Area<std::uint8_t> rx(testLen);
        const bool ok = TAQIO_SPITest(device, tx.data(), rx.data(), testLen);
        rx.AppendTo(outputs);
        return ok;
      };
      return step;
    }
    case 3: {
      const std::uint16_t count = static_cast<std::uint16_t>(1 + dataLen % 200);
      return {"TAQIO_ADCRead",
              MOD_ADC,
              FrameKind::kBulk,
              2u * count + 2,
              Test::kChecked,
              [=](Bytes& outputs) {
                Area<std::uint16_t> samples(count);
                const bool ok = TAQIO_ADCRead(device, samples.data(), count);
                samples.AppendTo(outputs);
                return ok;
              },
              [=](const Bytes& taken) {
                Bytes fields;
                for (std::size_t i = 0; i < count; ++i)
                  AppendLe16(fields, taken[1 + 2 * i], taken[2 + 2 * i]);
                return fields;
              },
              {}};
    }
    case 4: {
      Step step = ByteQuery("TAQIO_GPIORead", MOD_GPIO,
                            [](std::uint8_t* value) { return TAQIO_GPIORead(device, value); });
      step.kind = FrameKind::kBulk;
      return step;
    }
    case 5:
      return {"TAQIO_I2cWrite",
              MOD_I2C,
              FrameKind::kBulk,
              1,
              Test::kConfirm,
              [=](Bytes&) {
                const Bytes data(dataLen, 0x5A);
                return TAQIO_I2cWrite(device, 0xA0, command.data(), cmdLen, data.data(), dataLen);
              },
              [](const Bytes&) { return Bytes(); },
              {}};
    case 6:
      return {"TAQIO_GetWorkMode",
              MOD_SYS,
              FrameKind::kBulk,
              1,
              Test::kAsItComes,
              [](Bytes& outputs) {
                Area<std::uint8_t> mode(1);
                const bool ok = TAQIO_GetWorkMode(device, mode.data());
                mode.AppendTo(outputs);
                return ok;
              },
              [](const Bytes& taken) { return Slice(taken, 0, 1); },
              {}};
    case 7:
      return {"TAQIO_UpdateSector",
              MOD_SYS,
              FrameKind::kBulk,
              1,
              Test::kAsItComes,
              [=](Bytes& outputs) {
                const Bytes sector(FIRMWARE_SECTOR_SIZE, static_cast<std::uint8_t>(dataLen));
                Area<std::uint8_t> status(1);
                const bool ok = TAQIO_UpdateSector(device, 3, sector.data(), status.data());
                status.AppendTo(outputs);
                return ok;
              },
              [](const Bytes& taken) { return Slice(taken, 0, 1); },
              [](const Bytes&) { return Bytes{0}; }};
    case 8:
      return {"TAQIO_I2cGetConfig",
              MOD_I2C,
              FrameKind::kControl,
              4,
              Test::kChecked,
              [](Bytes& outputs) {
                Area<std::uint8_t> address(1);
                Area<std::uint8_t> rate(1);
                Area<std::uint32_t> timeouts(1);
                const bool ok =
                    TAQIO_I2cGetConfig(device, address.data(), rate.data(), timeouts.data());
                address.AppendTo(outputs);
                rate.AppendTo(outputs);
                return ok;  // the time-outs are the library's own, not the answer's
              },
              [](const Bytes& taken) {
                return Bytes{taken[2], taken[1]};
              },
              {}};
    case 9:
      return ByteQuery("TAQIO_I2cAutoGetAddress", MOD_I2C, [](std::uint8_t* address) {
        return TAQIO_I2cAutoGetAddress(device, address);
      });
    case 10:
      return ByteQuery("TAQIO_SPIGetConfig", MOD_SPI, [](std::uint8_t* config) {
        std::uint32_t timeouts = 0;
        return TAQIO_SPIGetConfig(device, config, &timeouts);
      });
    case 11:
      return ByteQuery("TAQIO_TrigGetConfig", MOD_TRIG,
                       [](std::uint8_t* edge) { return TAQIO_TrigGetConfig(device, edge); });
    case 12:
      return ByteQuery("TAQIO_GetGPIOConfig", MOD_GPIO, [](std::uint8_t* direction) {
        return TAQIO_GetGPIOConfig(device, direction);
      });
    case 13:
      return ByteQuery("TAQIO_GetCE", MOD_CE,
                       [](std::uint8_t* state) { return TAQIO_GetCE(device, state); });
    case 14:
      return {"TAQIO_GetPWMConfig",
              MOD_PWM,
              FrameKind::kControl,
              12,
              Test::kChecked,
              [](Bytes& outputs) {
                Area<std::uint8_t> frequency(1);
                Area<std::uint8_t> channels(1);
                Area<std::uint16_t> duty(4);
                const bool ok =
                    TAQIO_GetPWMConfig(device, frequency.data(), channels.data(), duty.data());
                frequency.AppendTo(outputs);
                channels.AppendTo(outputs);
                duty.AppendTo(outputs);
                return ok;
              },
              [](const Bytes& taken) {
                Bytes fields = {taken[1], taken[2]};
                for (std::size_t i = 0; i < 4; ++i)
                  AppendLe16(fields, taken[3 + 2 * i], taken[4 + 2 * i]);
                return fields;
              },
              {}};
    case 15:
      return {"TAQIO_GetADCConfig",
              MOD_ADC,
              FrameKind::kControl,
              7,
              Test::kChecked,
              [](Bytes& outputs) {
                Area<std::uint8_t> mask(1);
                Area<std::uint8_t> inputs(4);
                const bool ok = TAQIO_GetADCConfig(device, mask.data(), inputs.data());
                mask.AppendTo(outputs);
                inputs.AppendTo(outputs);
                return ok;
              },
              [](const Bytes& taken) { return Slice(taken, 1, 5); },
              {}};
    default:
      // The text and the check byte; the area's last byte stays as it was.
      return {"TAQIO_GetVersion",
              MOD_SYS,
              FrameKind::kControl,
              VERSION_TEXT_SIZE,
              Test::kChecked,
              [](Bytes& outputs) {
                Area<char> text(VERSION_TEXT_SIZE);
                const bool ok = TAQIO_GetVersion(device, VERSION_FIRMWARE, text.data());
                text.AppendTo(outputs);
                return ok;
              },
              [](const Bytes& taken) {
                Bytes fields = Slice(taken, 1, VERSION_TEXT_SIZE - 1);
                fields.push_back(kMark);
                return fields;
              },
              {}};
  }
}

// Well formed for the step, or of another length, or with one byte
// changed, or any bytes at all.
Bytes MakeAnswer(FuzzedDataProvider& in, const Step& step) {
  const int form = in.ConsumeIntegralInRange<int>(0, 3);
  if (form == 3) {
    return in.ConsumeBytes<std::uint8_t>(in.ConsumeIntegralInRange<std::size_t>(0, 700));
  }
  std::size_t length = step.answerLength;
  if (form == 1) {
    const int change = in.ConsumeIntegralInRange<int>(-3, 3);
    length = static_cast<std::size_t>(std::max<long>(0, static_cast<long>(length) + change));
  }
  Bytes bytes(length);
  const Bytes data = in.ConsumeBytes<std::uint8_t>(length);
  for (std::size_t i = 0; i < length; ++i)
    bytes[i] = data.empty() ? static_cast<std::uint8_t>(i) : data[i % data.size()];
  if (length > 0) {
    bytes[0] = step.test == Test::kAsItComes ? bytes[0] : step.module;
    if (step.test == Test::kChecked && length > 1)
      bytes[length - 1] = static_cast<std::uint8_t>(256 - step.module);
  }
  if (form == 2 && length > 0) {
    bytes[in.ConsumeIntegralInRange<std::size_t>(0, length - 1)] ^=
        in.ConsumeIntegralInRange<std::uint8_t>(1, 255);
  }
  return bytes;
}

[[noreturn]] void Fail(const Step& step, const Bytes& given, bool ok, const char* what) {
  std::fprintf(stderr, "%s with a %zu-byte answer (reads %zu) returned %s: %s\n", step.name,
               given.size(), step.answerLength, ok ? "true" : "false", what);
  std::abort();
}

void RunStep(const Step& step, const Bytes& given) {
  {
    std::lock_guard<std::mutex> lock(answerMutex);
    answer = given;
    answeredKind = step.kind;
    framesSeen = 0;
  }
  Bytes outputs;
  const bool ok = step.call(outputs);
  const Bytes untouched = Marks(outputs.size());
  bool sent = false;
  {
    std::lock_guard<std::mutex> lock(answerMutex);
    sent = framesSeen > 0;
  }

  Bytes taken = given;
  taken.resize(step.answerLength, 0);  // cut, or cleared beyond a short answer
  const bool passes = !given.empty() && Passes(step.test, step.module, taken);
  if (ok) {
    if (!passes) Fail(step, given, ok, "the answer should not pass");
    if (outputs != step.fields(taken)) Fail(step, given, ok, "the outputs are not its fields");
  } else {
    const Bytes expected = step.onFailure ? step.onFailure(untouched) : untouched;
    if (outputs != expected) Fail(step, given, ok, "a failed call changed its outputs");
    // An export that refused its arguments sent nothing, and took no answer.
    if (sent && passes && given.size() == step.answerLength)
      Fail(step, given, ok, "a good answer refused");
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* dir = std::getenv("QUARNEL_DEVICE_DIR");
  if (dir == nullptr || *dir == '\0') {
    std::fprintf(stderr, "replies_fuzz: run it through tests/fuzz/run-fuzz.sh\n");
    std::exit(2);
  }
  simulator = new plovixsim::Simulator(dir);
  simulator->Plug(kSerial);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((device = TAQIO_OpenDevice()) == NO_DEVICE) {
    if (std::chrono::steady_clock::now() > deadline) {
      std::fprintf(stderr, "replies_fuzz: the library never opened the simulated adapter\n");
      std::exit(1);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  simulator->SetHook(kSerial, Answer);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  for (std::size_t n = 0; n < kMaxSteps && in.remaining_bytes() > 0; ++n) {
    const Step step = MakeStep(in);
    RunStep(step, MakeAnswer(in, step));
  }
  return 0;
}
