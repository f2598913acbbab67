/*
 * Keeps one cached OutputResponse per output and turns its spectra into chart curves whose
 * identifiers come from the role (position, type), not from the output number. StoreEq and
 * StoreCrossover refresh one part of an output's spectra, store that curve with its fixed colours,
 * try to rebuild the combined curve, and then show only that role's curves. GroupSum rebuilds the
 * spectra of every qualifying output from the model record and stores their sum under
 * kGroupSumCurveId. Every chart call passes false for drawing, so each public method draws at most
 * once, at its end, when redraw is set.
 */
#include "output_curves.h"

#include <vector>

namespace t5::panels {

// Every output gets its response object here, so the unchecked dereferences below and in
// Response() never meet a null pointer.
OutputCurves::OutputCurves(DisplayChart& chart) : chart_(chart) {
  for (auto& r : responses_) r = std::make_unique<OutputResponse>();
}

namespace {

// Guards every index into responses_, which holds outputs 0 to kOutputCount-1.
bool validOutput(int o) { return o >= 0 && o < kOutputCount; }

// Views the record's sections as a fixed-size span, so the record must hold at least kEqBandCount
// of them.
std::span<const BiquadSection, kEqBandCount> eqBands(const ChannelRecord& r) {
  return std::span<const BiquadSection, kEqBandCount>(r.eqSections, kEqBandCount);
}

}  // namespace

void OutputCurves::StoreEq(int output, const ChannelRecord& r, bool redraw) {
  // An out-of-range output or an unassigned record leaves the chart untouched, including which
  // curves are visible.
  if (!validOutput(output) || !r.isAssigned()) return;
  OutputResponse& resp = *responses_[static_cast<std::size_t>(output)];
  resp.updateEq(eqBands(r));
  // The identifier comes from the role, so this replaces whatever equaliser curve that role held
  // before.
  const Curve c = resp.eqCurve(r.position, r.speakerType);
  chart_.StoreCurve(c.id, c.kind, c.points, c.style, false);
  chart_.SetFillColour(c.id, kEqFill, false);
  chart_.SetLineColour(c.id, kEqLine, false);
  // Runs after each part changes, so the combined curve follows the latest equaliser or crossover.
  updateCombined(output, r.position, r.speakerType);
  ShowOnly({r.position, r.speakerType}, redraw);
}

void OutputCurves::StoreCrossover(int output, const ChannelRecord& r, bool redraw) {
  if (!validOutput(output) || !r.isAssigned()) return;
  OutputResponse& resp = *responses_[static_cast<std::size_t>(output)];
  resp.updateCrossover(r.crossover);
  const Curve c = resp.crossoverCurve(r.position, r.speakerType);
  chart_.StoreCurve(c.id, c.kind, c.points, c.style, false);
  chart_.SetFillColour(c.id, kCrossoverFill, false);
  chart_.SetLineColour(c.id, kCrossoverLine, false);
  updateCombined(output, r.position, r.speakerType);
  ShowOnly({r.position, r.speakerType}, redraw);
}

void OutputCurves::updateCombined(int output, int position, int type) {
  const OutputResponse& resp = *responses_[static_cast<std::size_t>(output)];
  // Both cached spectra and both part curves on the chart are required; otherwise the role's
  // earlier combined curve stays as it was.
  if (!resp.hasEq() || !resp.hasCrossover()) return;
  if (!chart_.HasPoints(curveId(CurveKind::Eq, type, position)) ||
      !chart_.HasPoints(curveId(CurveKind::Crossover, type, position)))
    return;
  const Curve c = resp.combinedCurve(position, type);
  chart_.StoreCurve(c.id, c.kind, c.points, c.style, false);
  chart_.SetFillColour(c.id, kEqFill, false);
  chart_.SetLineColour(c.id, kEqLine, false);
}

// The chart's options are fixed: equaliser and crossover curves, never the combined one.
void OutputCurves::showRole(SpeakerRef role) {
  chart_.ShowCurve(curveId(CurveKind::Eq, role.type, role.position), true, false);
  chart_.ShowCurve(curveId(CurveKind::Crossover, role.type, role.position), true, false);
  chart_.ShowCurve(curveId(CurveKind::Combined, role.type, role.position), false, false);
}

void OutputCurves::ShowOnly(SpeakerRef role, bool redraw) {
  // Everything is hidden first, so curves of previously shown roles go away.
  chart_.HideAll();
  showRole(role);
  if (redraw) chart_.Draw(true);
}

void OutputCurves::ShowListed(std::span<const SpeakerRef> roles, bool redraw) {
  chart_.HideAll();
  // An empty span leaves every curve hidden.
  for (const SpeakerRef& r : roles) showRole(r);
  if (redraw) chart_.Draw(true);
}

void OutputCurves::Highlight(SpeakerRef role, bool redraw) {
  chart_.SetHighlight(curveId(CurveKind::Eq, role.type, role.position),
                      curveId(CurveKind::Crossover, role.type, role.position),
                      curveId(CurveKind::Combined, role.type, role.position), redraw);
}

void OutputCurves::GroupSum(bool enable, const SetupModel& m, int preset, std::span<const int> outputs, bool redraw) {
  // With enable off or no outputs listed, the stored sum curve is not rebuilt; it is only hidden
  // below.
  if (enable && !outputs.empty()) {
    std::vector<const OutputResponse*> members;
    for (int o : outputs) {
      if (!validOutput(o)) continue;
      const ChannelRecord& r = m.record(preset, o);
      if (!r.isAssigned()) continue;
      // Only an output whose curves are on the chart takes part.
      const bool shown = (chart_.IsShown(curveId(CurveKind::Eq, r.speakerType, r.position)) &&
                          chart_.IsShown(curveId(CurveKind::Crossover, r.speakerType, r.position))) ||
                         chart_.IsShown(curveId(CurveKind::Combined, r.speakerType, r.position));
      if (!shown) continue;
      OutputResponse& resp = *responses_[static_cast<std::size_t>(o)];
      // The spectra come from the stored record, not from the editor, so the sum reflects the
      // saved values of each member.
      resp.updateCrossover(r.crossover);
      resp.updateEq(eqBands(r));
      members.push_back(&resp);
    }
    const Curve sum = groupSumCurve(members);
    chart_.StoreCurve(sum.id, sum.kind, sum.points, sum.style, false);
    chart_.SetFillColour(sum.id, kSumFill, false);
    chart_.SetLineColour(sum.id, kSumLine, false);
  }
  // Visibility follows enable in both branches.
  chart_.ShowCurve(kGroupSumCurveId, enable, false);
  if (redraw) chart_.Draw(true);
}

}  // namespace t5::panels
