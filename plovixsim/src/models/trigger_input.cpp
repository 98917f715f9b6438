/*
 * Reports a matching edge once per arming, because the first match disarms it.
 */
#include "plovixsim/trigger_input.h"

namespace plovixsim {

bool TriggerInput::Edge(std::uint8_t edgeKind) {
  if (!armed || edgeKind != edge) return false;
  armed = false;
  return true;
}

void TriggerInput::Reset() {
  edge = kEdgeRising;
  armed = false;
}

}  // namespace plovixsim
