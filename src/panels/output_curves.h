#pragma once

// The curves of the outputs of the current preset on the chart: each
// output's equaliser, crossover and combined response stored under the
// identifiers of its role, which curves are shown and highlighted, and the
// acoustic sum of a group. Each output's spectra are kept between edits, so
// that an edit evaluates only what it changed.

#include <array>
#include <memory>
#include <span>

#include "display_chart.h"
#include "model/output_response.h"
#include "model/setup_model.h"
#include "speaker_selection.h"

namespace t5::panels {

// Colours the response curves are given (0xAARRGGBB).
inline constexpr Argb kEqFill = plat::argb(120, 248, 177, 64);
inline constexpr Argb kEqLine = plat::argb(255, 255, 229, 193);
inline constexpr Argb kCrossoverFill = plat::argb(120, 255, 120, 120);
inline constexpr Argb kCrossoverLine = plat::argb(180, 238, 101, 101);
inline constexpr Argb kSumFill = plat::argb(120, 120, 120, 120);
inline constexpr Argb kSumLine = plat::argb(255, 202, 254, 198);

class OutputCurves {
 public:
  explicit OutputCurves(DisplayChart& chart);

  // The output's equaliser curve (the caller has given it the editor's
  // values when it should), then only its role's curves shown.
  void StoreEq(int output, const ChannelRecord& r, bool redraw);
  void StoreCrossover(int output, const ChannelRecord& r, bool redraw);
  // Hides every curve, then shows the equaliser and crossover curves of the role(s).
  void ShowOnly(SpeakerRef role, bool redraw);
  void ShowListed(std::span<const SpeakerRef> roles, bool redraw);
  void Highlight(SpeakerRef role, bool redraw);
  // The sum of the listed outputs of a preset; shown when enable is set.
  void GroupSum(bool enable, const SetupModel& m, int preset, std::span<const int> outputs, bool redraw);
  void HideGroupSum() { chart_.ShowCurve(kGroupSumCurveId, false, false); }

  const OutputResponse& Response(int output) const { return *responses_[static_cast<std::size_t>(output)]; }

 private:
  void updateCombined(int output, int position, int type);
  void showRole(SpeakerRef role);

  DisplayChart& chart_;
  std::array<std::unique_ptr<OutputResponse>, kOutputCount> responses_;
};

}  // namespace t5::panels
