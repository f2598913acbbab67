/*
 * Maps each input type code to its channel label text, giving an empty view for any other value.
 */
#include "input_configuration.h"

namespace t5 {

std::string_view inputTypeText(int inputType) {
  switch (inputType) {
    case InputType::FourChannels: return "FL+FR+RL+RR";
    case InputType::TwoChannels: return "FL+FR";
    case InputType::TwoWayFront: return "FLTw+FRTw+FLWf+FRWf";
    case InputType::FrontAndSubs: return "FL+FR+SubL+SubR";
    default: return {};
  }
}

}  // namespace t5
