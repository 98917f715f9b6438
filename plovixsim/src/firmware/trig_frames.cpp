// Trigger module (0x8E), all on the control channel.
//
//   request         reply
//   [8E 12 edge]    none (0 rising, 1 falling; other values refused)
//   [8E 13]         [8E edge 72]
//   [8E 20]         none: armed; the next edge of the chosen kind fires once
//   [8E 21]         none: disarmed
//   [8E 14]         none: rising edge, disarmed
#include "firmware/firmware_state.h"
#include "plovixsim/model_log.h"

namespace plovixsim {

std::optional<Bytes> HandleTrig(FirmwareState& state, const Frame& frame) {
  TriggerInput& trigger = state.trigger;
  switch (frame.Sub()) {
    case SUB_SET_CONFIG:
      if (!frame.Is(Channel::kControl, 3)) return Drop(frame, "malformed trigger configuration");
      if (frame.bytes[2] > kEdgeFalling) {
        Log(LogKind::kHostMisuse, "trigger", "unknown edge refused");
      } else {
        trigger.edge = frame.bytes[2];
      }
      return std::nullopt;
    case SUB_GET_CONFIG:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed trigger query");
      return CheckedReply(MOD_TRIG, {trigger.edge});
    case SUB_START:
    case SUB_STOP:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed trigger arming");
      trigger.armed = frame.Sub() == SUB_START;
      return std::nullopt;
    case SUB_RESET:
      if (!frame.Is(Channel::kControl, 2)) return Drop(frame, "malformed trigger reset");
      trigger.Reset();
      return std::nullopt;
    default:
      return Drop(frame, "unknown trigger sub-command");
  }
}

}  // namespace plovixsim
