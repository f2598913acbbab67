#pragma once

// The head unit's input type and the external-source enables that the I/O
// configuration wizard decides and the unit stores with its channel map.

#include <array>
#include <string_view>

namespace t5 {

namespace InputType {
inline constexpr int FourChannels = 0;   // "FL+FR+RL+RR"
inline constexpr int TwoChannels = 1;    // "FL+FR"
inline constexpr int TwoWayFront = 2;    // "FLTw+FRTw+FLWf+FRWf"
inline constexpr int FrontAndSubs = 3;   // "FL+FR+SubL+SubR"
inline constexpr int Count = 4;
}  // namespace InputType

std::string_view inputTypeText(int inputType);  // "" outside 0..3

struct InputConfiguration {
  int inputType = InputType::FourChannels;
  // Aux, a second enable no page sets, Optical.
  std::array<int, 3> sourceEnables{1, 1, 1};
  int expansion = 1;

  // Optical follows the expansion input.
  void setExpansion(int flag) {
    expansion = flag ? 1 : 0;
    sourceEnables[2] = expansion;
  }
};

}  // namespace t5
