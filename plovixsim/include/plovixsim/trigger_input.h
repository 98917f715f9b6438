// The trigger input: fires once on the chosen edge while armed; firing
// disarms it until the host arms it again.
#ifndef PLOVIXSIM_TRIGGER_INPUT_H
#define PLOVIXSIM_TRIGGER_INPUT_H

#include <cstdint>

namespace plovixsim {

inline constexpr std::uint8_t kEdgeRising = 0;
inline constexpr std::uint8_t kEdgeFalling = 1;

class TriggerInput {
 public:
  // An edge on the input; true when it fired.
  bool Edge(std::uint8_t edgeKind);
  void Reset();

  std::uint8_t edge = kEdgeRising;  // edge that fires: 0 rising, 1 falling
  bool armed = false;               // an edge on `edge` will fire
};

}  // namespace plovixsim

#endif  // PLOVIXSIM_TRIGGER_INPUT_H
