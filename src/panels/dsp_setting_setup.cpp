// The main panel's whole-setup operations: presets, refresh, working mode,
// Reset Settings, the wizard's layout, the unit's channel map and setup,
// preset copies and file loads.

#include <algorithm>

#include "crossover_rules.h"
#include "dsp_setting.h"
#include "panel_messages.h"

namespace t5::panels {

void DSPSetting::Refresh(bool keepSelection) {
  if (!map_ || !chart_) return;
  SetupModel& m = setup_.model;
  Quiet quiet(*this);
  for (int o = 0; o < kOutputCount; ++o) {
    if (!assigned(o)) continue;
    m.recomputeCrossover(-1, o);
    m.recomputeEqBand(-1, o, -1);
  }
  if (!keepSelection || EditTarget() < 0) {
    map_->SelectRow(-1);
    mirrorCar();
  }
  chart_->Freeze(true);
  curves_->HideGroupSum();
  loadTarget();
  linkBoxRule();
  // Each store shows only its own output's curves: the edit target's are stored last.
  const int e = EditTarget();
  for (int o = 0; o < kOutputCount; ++o)
    if (o != e) storeCurves(o, false);
  if (e >= 0) {
    storeCurves(e, false);
    curves_->Highlight({rec(e).position, rec(e).speakerType}, false);
  }
  chart_->Freeze(false);
}

// Shows another preset without touching change tracking (the callers decide).
// The level panel follows only a preset the user chose: showing each preset
// in turn after an apply must not send its levels again.
void DSPSetting::selectPresetQuietly(int index, bool levelsFollow) {
  SetupModel& m = setup_.model;
  Quiet quiet(*this);
  chart_->Freeze(true);
  m.setCurrentPreset(index);
  xo()->Clear();
  chart_->Clear();
  Refresh(true);
  if (map_->CountSelected() > 1) {
    multiSelection();
    linkBoxRule();
  }
  car()->SetListeningPoint(m.listeningPoint(index));
  if (levelsFollow) levels_->SetPreset(index);
  refreshMarkers();
  followMasks();
  chart_->Freeze(false);
}

void DSPSetting::SelectPreset(int index) {
  SetupModel& m = setup_.model;
  if (!map_ || index == m.currentPreset() || index < 0 || index >= kPresetCount) return;
  // A distance or fine delay being typed was typed for the output shown: it
  // goes there, as a click elsewhere would commit it, before the other
  // preset replaces what the editor shows.
  xo()->CommitTyping();
  if (gone()) return;
  m.setTrackChanges(0);
  selectPresetQuietly(index, true);
  m.setTrackChanges(1);
}

bool DSPSetting::SwitchWorkingMode(int mode) {
  if (mode != 0 && mode != 1) return false;
  if (mode == setup_.model.workingMode()) return false;
  if (mode == 1) {
    const Scene asked = scene();
    if (!ask(platform::AskValue::StdSwtLink, ui::Message::StandardModeChanges, {}, true) || dropped(asked)) return false;
  }
  SetWorkingMode(mode);
  setupModified_ = true;
  return true;
}

void DSPSetting::SetWorkingMode(int mode) {
  if (mode != 0 && mode != 1) return;
  SetupModel& m = setup_.model;
  m.setWorkingMode(mode);
  xo()->SetWorkingMode(mode);
  if (mode != 1) return;
  std::array<std::array<CrossoverBlock, kOutputCount>, kPresetCount> before{};
  std::array<std::array<bool, kOutputCount>, kPresetCount> eqTouched{};
  for (int p = 0; p < kPresetCount; ++p)
    for (int o = 0; o < kOutputCount; ++o) before[static_cast<std::size_t>(p)][static_cast<std::size_t>(o)] = m.record(p, o).crossover;
  {
    auto all = m.lockAll();
    for (int p = 0; p < kPresetCount; ++p)
      for (int o = 0; o < kOutputCount; ++o) makeTypeAdmissible(m, p, o);
    for (int p = 0; p < kPresetCount; ++p)
      for (int o = 0; o < kOutputCount; ++o) pairCheck(m, p, o);
    // The outputs at one position share the first one's links and equaliser.
    const bool track = m.trackChanges() == 1;
    for (int p = 0; p < kPresetCount; ++p) {
      for (int k = 0; k < kOutputCount; ++k) {
        ChannelRecord& rk = m.record(p, k);
        if (!rk.isAssigned()) continue;
        int l = -1;
        for (int o = 0; o < k && l < 0; ++o)
          if (m.record(-1, o).isAssigned() && m.record(-1, o).position == m.record(-1, k).position) l = o;
        if (l < 0) continue;
        const ChannelRecord& rl = m.record(p, l);
        if (rk.eqLink != rl.eqLink || rk.eqOff != rl.eqOff) {
          if (track) m.changeFlag(p, k, Flag::EqLink) = m.changeFlag(p, k, Flag::EqOff) = 1;
        }
        rk.eqLink = rl.eqLink;
        rk.crossover.lrLink = rl.crossover.lrLink;
        const int q = m.partnerOf(p, k);
        // Time alignment stays each speaker's own.
        if (rk.crossover.lrLink && q >= 0) copyWithoutDelays(m.record(p, q).crossover, rk.crossover);
        std::copy(std::begin(rl.eqGain), std::end(rl.eqGain), rk.eqGain);
        rk.eqOff = rl.eqOff;
        eqTouched[static_cast<std::size_t>(p)][static_cast<std::size_t>(k)] = true;
        if (rk.eqLink && q >= 0) {
          ChannelRecord& rq = m.record(p, q);
          std::copy(std::begin(rk.eqGain), std::end(rk.eqGain), rq.eqGain);
          if (rq.eqOff != rk.eqOff && track) m.changeFlag(p, q, Flag::EqOff) = 1;
          rq.eqOff = rk.eqOff;
          eqTouched[static_cast<std::size_t>(p)][static_cast<std::size_t>(q)] = true;
        }
      }
    }
  }
  for (int p = 0; p < kPresetCount; ++p)
    for (int o = 0; o < kOutputCount; ++o) {
      if (designInputsDiffer(before[static_cast<std::size_t>(p)][static_cast<std::size_t>(o)], m.record(p, o).crossover))
        m.recomputeCrossover(p, o);
      if (eqTouched[static_cast<std::size_t>(p)][static_cast<std::size_t>(o)]) m.recomputeEqBand(p, o, -1);
    }
  Refresh(true);
}

void DSPSetting::ResetSettings() {
  if (!map_) return;
  Quiet quiet(*this);
  chart_->Freeze(true);
  car()->ClearSpeakers(false);
  map_->ClearRows(false);
  xo()->Clear();
  chart_->Clear();
  EqValues flat;
  flat.link = 0;
  flat.off = 0;
  eq()->SetValues(flat);
  setup_.resetToFactory();
  map_->SelectRow(0);
  mirrorCar();
  for (int p : {0, 1}) {
    setup_.model.setCurrentPreset(p);
    for (int o = 0; o < kOutputCount; ++o) {
      if (!assigned(o)) continue;
      storeEqTakingEditor(o);
      curves_->StoreCrossover(o, rec(o), false);
    }
  }
  setup_.model.setCurrentPreset(0);
  Refresh(false);
  if (CrossoverEditor* x = xo()) x->SetWorkingMode(setup_.model.workingMode());
  syncPanels();
  chart_->Freeze(false);
  owner_.LayoutChanged();
}

void DSPSetting::ApplyWizardLayout(const WizardLayout& layout) {
  if (!map_) return;
  SetupModel& m = setup_.model;
  Quiet quiet(*this);
  chart_->Freeze(true);
  m.clear();
  for (const WizardRow& row : layout.rows) {
    // Roles the names cannot show are no speaker.
    if (row.output < 0 || row.output >= kOutputCount || !isNamedRole(row.position, row.type)) continue;
    m.addAssignment(row.position, row.type, row.output, row.variant, row.wizardCode, true);
  }
  // The defaults depend on every speaker at a position, so they follow the whole layout.
  for (int o = 0; o < kOutputCount; ++o) {
    const LayoutRow& r = m.layoutRow(o);
    if (r.assigned()) m.assignSpeaker(o, r.position, r.type, -1);
  }
  const int saved = m.trackChanges();
  m.setTrackChanges(0);
  const int cur = m.currentPreset();
  selectPresetQuietly(1 - cur, false);
  selectPresetQuietly(cur, false);
  m.setTrackChanges(saved);
  sources_->SetEnables(layout.sourceEnables.data(), 3);
  syncPanels();
  chart_->Freeze(false);
  owner_.LayoutChanged();
  if (online_) plat::ws().post(mainWindow(), UM_SYNC_WRITE, 1, kFullTransfer);
}

void DSPSetting::ApplyUnitChannelMap(const std::array<SetupModel::UnitMapEntry, kOutputCount>& entries) {
  if (!map_) return;
  SetupModel& m = setup_.model;
  std::array<SetupModel::UnitMapEntry, kOutputCount> named = entries;
  // Codes outside the name tables are no speaker, before anything looks them up.
  for (SetupModel::UnitMapEntry& e : named)
    if (!isNamedRole(e.position, e.type)) e = SetupModel::UnitMapEntry{};
  Quiet quiet(*this);
  chart_->Freeze(true);
  const int saved = m.trackChanges();
  m.setTrackChanges(0);
  m.applyUnitChannelMap(named);
  const int cur = m.currentPreset();
  selectPresetQuietly(1 - cur, false);
  selectPresetQuietly(cur, false);
  m.setTrackChanges(saved);
  syncPanels();
  chart_->Freeze(false);
  owner_.LayoutChanged();
}

void DSPSetting::ApplyReadBack(const device::ReadBackResult& result) {
  if (!map_) return;
  SetupModel& m = setup_.model;
  Quiet quiet(*this);
  chart_->Freeze(true);
  device::applyReadBack(setup_, result);
  xo()->SetWorkingMode(m.workingMode());
  const int saved = m.trackChanges();
  m.setTrackChanges(0);
  const int cur = m.currentPreset();
  selectPresetQuietly(1 - cur, false);
  selectPresetQuietly(cur, false);
  m.setTrackChanges(saved);
  // The unit's levels and sources were read back too; what is shown now is what it holds.
  levels_->ShowLevels();
  syncPanels();
  chart_->Freeze(false);
  owner_.LayoutChanged();
}

void DSPSetting::CopyPreset(int from) {
  SetupModel& m = setup_.model;
  const int to = m.currentPreset();
  if (from == to) return;
  if (from >= kPresetCount) return;
  Quiet quiet(*this);
  chart_->Freeze(true);
  m.copyPreset(from < 0 ? -1 : from, to);
  Refresh(true);
  syncPanels();
  chart_->Freeze(false);
  setupModified_ = true;
}

void DSPSetting::SetupLoaded() {
  if (!map_) return;
  Quiet quiet(*this);
  chart_->Freeze(true);
  xo()->SetWorkingMode(setup_.model.workingMode());
  Refresh(true);
  syncPanels();
  chart_->Freeze(false);
  owner_.LayoutChanged();
  if (online_) setupModified_ = true;
}

}  // namespace t5::panels
