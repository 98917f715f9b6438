// GPIO (0x85), chip enable (0x8D), PWM (0x87) and ADC (0x86) modules.
//
//   channel  request                                   reply / answer
//   control  [85 12 direction]                         none (1 = input)
//   control  [85 13]                                   [85 direction 7B]
//   control  [85 14]                                   none: all inputs, latch 0
//   bulk     [85 11 value inputMask]                   none: drives outputs not in inputMask
//   bulk     [85 10]                                   [85 levels 7B]
//   control  [8D 11] on, [8D 14] off                   none
//   control  [8D 10]                                   [8D state 73]
//   control  [87 12 freq count duty[4] (low first)]    none
//   control  [87 13]                                   [87 freq count|80 while running duty[4] 79]
//   control  [87 20] start, [87 21] stop, [87 14] reset  none
//   control  [86 12 mask sel[4]]                       none
//   control  [86 13]                                   [86 mask sel[4] 7A]
//   control  [86 14]                                   none: no channel, selectors 09 19 29 39
//   bulk     [86 10 countH countL]                     [86 count samples (low byte first) 7A]
//
// A PWM configuration out of range (frequency index > 10, count > 4, duty
// > 1000) is refused and the previous one kept.
#include "firmware/firmware_state.h"
#include "plovixsim/model_log.h"

namespace plovixsim {

// Serves the GPIO module: settings arrive on the control channel, pin values on the bulk channel,
// and a frame on the wrong one is dropped as malformed. The sub-command is read before any length
// check, so the caller must pass at least two bytes; the same holds for HandlePwm and HandleAdc.
std::optional<Bytes> HandleGpio(FirmwareState& state, const Frame& frame) {
  GpioPins& pins = state.pins;
  switch (frame.Sub()) {
    case SUB_SET_CONFIG:
      if (!frame.Is(Channel::kControl, 3)) return Drop(frame, "malformed GPIO direction");
      pins.direction = frame.bytes[2];
      return std::nullopt;
    case SUB_GET_CONFIG:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed GPIO direction query");
      return CheckedReply(MOD_GPIO, {pins.direction});
    case SUB_RESET:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed GPIO reset");
      pins.Reset();
      return std::nullopt;
    case SUB_WRITE:
      if (!frame.Is(Channel::kBulk, 4)) return Drop(frame, "malformed GPIO write");
      pins.Write(frame.bytes[2], frame.bytes[3]);
      return std::nullopt;
    case SUB_READ:
      if (!frame.Is(Channel::kBulk, 2)) return Drop(frame, "malformed GPIO read");
      return CheckedReply(MOD_GPIO, {pins.Levels()});
    default:
      return Drop(frame, "unknown GPIO sub-command");
  }
}

// Every chip-enable request is a bare two-byte control frame, so one check ahead of the switch
// covers all cases. A frame of another length is thus logged as malformed even when its
// sub-command is unknown.
std::optional<Bytes> HandleCe(FirmwareState& state, const Frame& frame) {
  if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed chip-enable request");
  switch (frame.Sub()) {
    case SUB_WRITE:
      state.ce = true;
      return std::nullopt;
    case SUB_RESET:
      state.ce = false;
      return std::nullopt;
    case SUB_READ:
      return CheckedReply(MOD_CE, {static_cast<std::uint8_t>(state.ce ? 1 : 0)});
    default:
      return Drop(frame, "unknown chip-enable sub-command");
  }
}

// Settings and the running flag are kept separately: start and stop change only `running`, and a
// query reports both.
std::optional<Bytes> HandlePwm(FirmwareState& state, const Frame& frame) {
  PwmOutputs& pwm = state.pwm;
  const Bytes& b = frame.bytes;
  switch (frame.Sub()) {
    case SUB_SET_CONFIG: {
      if (!frame.Is(Channel::kControl, 12)) return Drop(frame, "malformed PWM configuration");
      std::array<std::uint16_t, kPwmOutputs> duty{};
      for (int i = 0; i < kPwmOutputs; ++i) {
        // Each duty arrives low byte first, starting at byte 4: E8 03 gives 0x03E8, which is 1000,
        // the highest duty accepted. The four values fill bytes 4 to 11, hence the frame size of
        // 12.
        duty[static_cast<std::size_t>(i)] =
            static_cast<std::uint16_t>(b[4 + 2 * i] | (b[5 + 2 * i] << 8));
      }
      // The host gets no reply whether the settings were taken or not; it can find out only by
      // querying the configuration.
      if (!pwm.Configure(b[2], b[3], duty)) {
        Log(LogKind::kHostMisuse, "PWM", "configuration out of range refused");
      }
      return std::nullopt;
    }
    case SUB_GET_CONFIG: {
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed PWM configuration query");
      // The running flag shares a byte with the channel count. As the count is at most 4, they do
      // not overlap: four channels while running read back as 0x84.
      Bytes data = {pwm.frequencyIndex,
                    static_cast<std::uint8_t>(pwm.channelCount | (pwm.running ? PWM_RUNNING : 0))};
      for (std::uint16_t d : pwm.duty) {
        data.push_back(static_cast<std::uint8_t>(d & 0xFF));
        data.push_back(static_cast<std::uint8_t>(d >> 8));
      }
      return CheckedReply(MOD_PWM, data);
    }
    case SUB_START:
    case SUB_STOP:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed PWM start or stop");
      // Both sub-commands share this case, so anything other than start means stop here.
      pwm.running = frame.Sub() == SUB_START;
      return std::nullopt;
    case SUB_RESET:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed PWM reset");
      pwm.Reset();
      return std::nullopt;
    default:
      return Drop(frame, "unknown PWM sub-command");
  }
}

// Keeps the channel mask and input selectors for later reads. Only the frame's shape is checked
// when they are set, so a mask without channels is noticed at the read.
std::optional<Bytes> HandleAdc(FirmwareState& state, const Frame& frame) {
  AdcConverter& adc = state.adc;
  const Bytes& b = frame.bytes;
  switch (frame.Sub()) {
    case SUB_SET_CONFIG:
      if (!frame.Is(Channel::kControl, 7)) return Drop(frame, "malformed ADC configuration");
      adc.channelMask = b[2];
      // The selectors follow the mask in bytes 3 to 6, one for each channel.
      for (int i = 0; i < kAdcChannels; ++i) adc.inputs[static_cast<std::size_t>(i)] = b[3 + i];
      return std::nullopt;
    case SUB_GET_CONFIG:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed ADC configuration query");
      return CheckedReply(
          MOD_ADC, {adc.channelMask, adc.inputs[0], adc.inputs[1], adc.inputs[2], adc.inputs[3]});
    case SUB_RESET:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed ADC reset");
      adc.Reset();
      return std::nullopt;
    case SUB_READ: {
      if (!frame.Is(Channel::kBulk, 4)) return Drop(frame, "malformed ADC read");
      // The count comes high byte first, while the samples go back low byte first. Bytes 01 00 ask
      // for 256 samples.
      const auto count = static_cast<std::uint16_t>((b[2] << 8) | b[3]);
      // The frame itself is well formed, so this is logged as host misuse and not through Drop;
      // the host still gets no answer. A count of 0 passes even with no channel enabled.
      if (count > 0 && !adc.AnyEnabled()) {
        Log(LogKind::kHostMisuse, "ADC", "samples asked for with no channel enabled");
        return std::nullopt;
      }
      Bytes data;
      data.reserve(2u * count);
      // Sampling is given the GPIO pin state, so voltages set on the pins can reach the converter.
      // Each sample takes two bytes, which is why twice the count is reserved.
      for (std::uint16_t sample : adc.Sample(count, state.pins)) {
        data.push_back(static_cast<std::uint8_t>(sample & 0xFF));
        data.push_back(static_cast<std::uint8_t>(sample >> 8));
      }
      return CheckedReply(MOD_ADC, data);
    }
    default:
      return Drop(frame, "unknown ADC sub-command");
  }
}

}  // namespace plovixsim
