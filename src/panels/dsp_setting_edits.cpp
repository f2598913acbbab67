// The main panel's handling of the editors' edits: equaliser values, links
// and switches, crossovers with their interlocks and links, distances,
// fine delays and the listening point.

#include <algorithm>
#include <cstring>

#include "crossover_rules.h"
#include "dsp_setting.h"
#include "model/vocabulary.h"

namespace t5::panels {

namespace {

bool centreOrMono(const ChannelRecord& r) {
  return r.position == SpeakerPosition::Center || r.speakerType == SpeakerType::Subwoofer;
}

}  // namespace

// Gives an output of the current preset equaliser values and redesigns
// (and so sends) every band whose gain it changed there, or all 31 with
// allBands; the two switches raise their flags when they change. The output
// may have held other gains than the editor (a partner or another driver at
// the position): each band it takes is sent, one band edit or not.
void DSPSetting::giveEqValues(int output, const EqValues& v, bool allBands) {
  if (!assigned(output)) return;
  SetupModel& m = setup_.model;
  ChannelRecord& r = rec(output);
  std::array<bool, kEqBandCount> changed{};
  {
    std::scoped_lock l(m.lock(ItemLock::Eq));
    for (std::size_t b = 0; b < kEqBandCount; ++b) {
      changed[b] = r.eqGain[b] != v.gains[b];
      r.eqGain[b] = v.gains[b];
    }
  }
  setEqSwitches(output, v.link, v.off);
  if (allBands) {
    m.recomputeEqBand(-1, output, -1);
    return;
  }
  for (int b = 0; b < kEqBandCount; ++b)
    if (changed[static_cast<std::size_t>(b)]) m.recomputeEqBand(-1, output, b);
}

void DSPSetting::setEqSwitches(int output, int link, int off) {
  if (!assigned(output)) return;
  SetupModel& m = setup_.model;
  ChannelRecord& r = rec(output);
  std::scoped_lock l(m.lock(ItemLock::WholePreset));
  const bool track = m.trackChanges() == 1;
  if (r.eqLink != link) {
    r.eqLink = link;
    if (track) m.changeFlag(-1, output, Flag::EqLink) = 1;
  }
  if (r.eqOff != off) {
    r.eqOff = off;
    if (track) m.changeFlag(-1, output, Flag::EqOff) = 1;
  }
}

// The output's equaliser curve after it took the equaliser's values (a
// Center speaker and the mono subwoofer never link); the link box then
// shows what the output keeps.
void DSPSetting::storeEqTakingEditor(int output) {
  if (!assigned(output)) return;
  takeEditorEq(output);
  if (curves_) curves_->StoreEq(output, rec(output), false);
}

void DSPSetting::takeEditorEq(int output) {
  if (!assigned(output)) return;
  EqValues v = eq()->Values();
  if (centreOrMono(rec(output))) v.link = 0;
  const ChannelRecord& r = rec(output);
  const bool sameGains = std::equal(v.gains.begin(), v.gains.end(), r.eqGain);
  if (sameGains) setEqSwitches(output, v.link, v.off);
  else giveEqValues(output, v, true);
  eq()->SetLinkChecked(rec(output).eqLink != 0);
}

void DSPSetting::EqChanged(int band) {
  const int e = EditTarget();
  if (e < 0 || !chart_) return;
  const EqValues v = eq()->Values();
  chart_->Freeze(true);
  std::vector<int> touched;
  // Flat and a group move send all 31 bands; one band's edit sends what it changed.
  const bool all = band < 0;
  giveEqValues(e, v, all);
  const bool linked = rec(e).eqLink != 0;
  if (linked) {
    const int p = setup_.model.partnerOf(e);
    if (p >= 0) giveEqValues(p, v, all), touched.push_back(p);
  }
  if (standard()) {
    for (int k : outputsAt(rec(e).position)) {
      if (k == e) continue;
      giveEqValues(k, v, all);
      if (stroke_ && !map_->IsSelected(k)) {
        takeEditorEq(k);
        if (std::find(strokeHidden_.begin(), strokeHidden_.end(), k) == strokeHidden_.end()) strokeHidden_.push_back(k);
      } else {
        storeEqTakingEditor(k);
      }
      if (linked) {
        const int q = setup_.model.partnerOf(k);
        if (q >= 0) giveEqValues(q, v, all), touched.push_back(q);
      }
    }
  }
  // Selected outputs the edit reached show their new curves too.
  for (int o : touched)
    if (map_->IsSelected(o) && o != e) curves_->StoreEq(o, rec(o), false);
  storeEqTakingEditor(e);
  groupSumIfSeveral();
  setupModified_ = true;
  chart_->Freeze(false);
}

void DSPSetting::EqStroke(bool on) {
  stroke_ = on;
  if (on) return;
  std::vector<int> hidden;
  hidden.swap(strokeHidden_);
  if (hidden.empty() || !chart_) return;
  // The stroke may end because its target went (the selection moved, the
  // output was unassigned): what it painted is stored all the same.
  chart_->Freeze(true);
  for (int k : hidden)
    if (assigned(k)) curves_->StoreEq(k, rec(k), false);
  // Each store shows its own output: the target's curves are shown again,
  // or with no target what is selected.
  if (const int e = EditTarget(); e >= 0) curves_->StoreEq(e, rec(e), false);
  else curves_->ShowListed(selectedRoles(), false);
  groupSumIfSeveral();
  chart_->Freeze(false);
}

void DSPSetting::EqLinkToggled() {
  const int e = EditTarget();
  if (e < 0 || !chart_) return;
  SetupModel& m = setup_.model;
  const EqValues box = eq()->Values();
  if (box.link) {
    const int p = m.partnerOf(e);
    const std::string name = p >= 0 ? map_->GetRowName(p) : std::string();
    const Scene asked = scene();
    const bool yes =
        ask(platform::AskValue::EqLink, ui::Message::EraseEqualization, name.substr(0, 127), p >= 0 && !name.empty());
    if (gone() || dropped(asked)) return;
    if (!yes) {
      eq()->SetLinkChecked(false);
      return;
    }
  }
  chart_->Freeze(true);
  setEqSwitches(e, box.link, rec(e).eqOff);
  EqValues own;
  std::copy(std::begin(rec(e).eqGain), std::end(rec(e).eqGain), own.gains.begin());
  own.link = rec(e).eqLink;
  own.off = rec(e).eqOff;
  // Linking overwrites the partners' equalisers: all their bands go to the
  // unit. Unlinking only changes the switches; a band goes only where a
  // gain differed.
  const bool all = box.link != 0;
  std::vector<int> touched;
  if (const int p = m.partnerOf(e); p >= 0) giveEqValues(p, own, all), touched.push_back(p);
  if (standard()) {
    for (int k : outputsAt(rec(e).position)) {
      if (k == e) continue;
      EqValues v = box;
      giveEqValues(k, v, all);
      storeEqTakingEditor(k);
      EqValues kv;
      std::copy(std::begin(rec(k).eqGain), std::end(rec(k).eqGain), kv.gains.begin());
      kv.link = rec(k).eqLink;
      kv.off = rec(k).eqOff;
      if (const int q = m.partnerOf(k); q >= 0) giveEqValues(q, kv, all), touched.push_back(q);
    }
  }
  for (int o : touched)
    if (map_->IsSelected(o) && o != e) curves_->StoreEq(o, rec(o), false);
  storeEqTakingEditor(e);
  groupSumIfSeveral();
  setupModified_ = true;
  chart_->Freeze(false);
}

void DSPSetting::EqMarks(int band, int state) {
  const int e = EditTarget();
  if (e < 0) return;
  SetupModel& m = setup_.model;
  ChannelRecord& r = rec(e);
  std::scoped_lock l(m.lock(ItemLock::Eq));
  if (band >= 0 && band < kEqBandCount) r.eqMark[band] = state ? 1 : 0;
  else std::fill(std::begin(r.eqMark), std::end(r.eqMark), state ? 1 : 0);
  if (m.trackChanges() == 1) m.changeFlag(-1, e, Flag::EqMarks) = 1;
}

void DSPSetting::EqOffChanged(int state) {
  const int e = EditTarget();
  if (e < 0) return;
  const int off = state ? 1 : 0;
  const auto switchOff = [this, off](int o) { setEqSwitches(o, rec(o).eqLink, off); };
  switchOff(e);
  if (standard())
    for (int k : outputsAt(rec(e).position)) switchOff(k);
  if (rec(e).eqLink) {
    if (const int p = setup_.model.partnerOf(e); p >= 0) {
      switchOff(p);
      if (standard())
        for (int k : outputsAt(rec(p).position)) switchOff(k);
    }
  }
  setupModified_ = true;
}

// Designs every output of the preset whose crossover inputs changed since `before`.
void DSPSetting::recomputeChanged(const std::array<CrossoverBlock, kOutputCount>& before, int p) {
  for (int o = 0; o < kOutputCount; ++o)
    if (setup_.model.record(p, o).isAssigned() && designInputsDiffer(before[static_cast<std::size_t>(o)], setup_.model.record(p, o).crossover))
      setup_.model.recomputeCrossover(p, o);
}

void DSPSetting::CrossoverChanged(bool distanceChanged, bool linkToggled) {
  const int e = EditTarget();
  if (e < 0 || !chart_) return;
  SetupModel& m = setup_.model;
  // The question comes before the model takes anything: an answer given
  // after the unit replaced what is shown leaves the model as it is.
  bool accepted = true;
  if (linkToggled && xo() && xo()->Block().lrLink) {
    const int partner = m.partnerOf(e);
    const std::string name = partner >= 0 ? map_->GetRowName(partner) : std::string();
    const Scene asked = scene();
    accepted = ask(platform::AskValue::XoLink, ui::Message::EraseCrossover, name.substr(0, 127),
                   partner >= 0 && !name.empty());
    // The window went during the question: its children (the chart and
    // editors) are freed, so nothing more is drawn or ticked.
    if (gone() || dropped(asked)) return;
  }
  const int cur = preset();
  std::array<CrossoverBlock, kOutputCount> before{};
  for (int o = 0; o < kOutputCount; ++o) before[static_cast<std::size_t>(o)] = m.record(cur, o).crossover;
  const CrossoverBlock edited = xo()->Block();
  InterlockResult ir;
  {
    auto all = m.lockAll();
    if (standard()) ir = applyInterlock(m, cur, e, edited, true);
    else rec(e).crossover = edited;
  }
  chart_->Freeze(true);
  if (linkToggled) {
    const int partner = m.partnerOf(e);
    if (!accepted) {
      xo()->SetLinkChecked(false);
      auto all = m.lockAll();
      rec(e).crossover = xo()->Block();
    } else if (standard()) {
      std::vector<int> group = outputsAt(rec(e).position);
      if (partner >= 0)
        for (int k : outputsAt(rec(partner).position)) group.push_back(k);
      {
        auto all = m.lockAll();
        for (int k : group) rec(k).crossover.lrLink = edited.lrLink;
        if (edited.lrLink)
          for (int k : outputsAt(rec(e).position)) {
            const int q = m.partnerOf(k);
            if (q >= 0) copyWithoutDelays(rec(q).crossover, rec(k).crossover);
          }
      }
      // Every output whose link bit or filter changed is sent again, so the
      // unit's links agree with the program's.
      recomputeChanged(before, cur);
      if (edited.lrLink)
        for (int k : outputsAt(rec(e).position))
          if (const int q = m.partnerOf(k); q >= 0) curves_->StoreCrossover(q, rec(q), false);
    } else {
      if (partner >= 0) {
        auto all = m.lockAll();
        copyWithoutDelays(rec(partner).crossover, edited);
      }
      recomputeChanged(before, cur);
      if (partner >= 0) curves_->StoreCrossover(partner, rec(partner), false);
      groupSumIfSeveral();
    }
  } else if (distanceChanged) {
    if (m.deriveDelays(cur, e)) xo()->Load(rec(e).crossover);
    refreshMarkers();
  } else {
    recomputeChanged(before, cur);
    eq()->SetPassBand(rec(e).crossover);
    int partnerNeighbour = -1;
    if (rec(e).crossover.lrLink) {
      const int p = m.partnerOf(e);
      if (p >= 0) {
        std::array<CrossoverBlock, kOutputCount> partnerBefore{};
        for (int o = 0; o < kOutputCount; ++o) partnerBefore[static_cast<std::size_t>(o)] = m.record(cur, o).crossover;
        {
          auto all = m.lockAll();
          if (standard()) partnerNeighbour = applyInterlock(m, cur, p, edited, false).neighbour;
          else copyWithoutDelays(rec(p).crossover, edited);
        }
        // The link itself always goes to the partner, so it is sent even when no value moved.
        m.recomputeCrossover(cur, p);
        recomputeChanged(partnerBefore, cur);
        if (map_->IsSelected(p)) curves_->StoreCrossover(p, rec(p), false);
      }
    }
    for (int n : {ir.neighbour, partnerNeighbour})
      if (n >= 0 && n != e && map_->IsSelected(n)) curves_->StoreCrossover(n, rec(n), false);
    curves_->StoreCrossover(e, rec(e), false);
    curves_->Highlight({rec(e).position, rec(e).speakerType}, false);
    groupSumIfSeveral();
    if (ir.editedChanged) xo()->Load(rec(e).crossover);
  }
  setupModified_ = true;
  chart_->Freeze(false);
}

void DSPSetting::FineDelayChanged() {
  const int e = EditTarget();
  if (e < 0) return;
  SetupModel& m = setup_.model;
  const CrossoverBlock before = rec(e).crossover;
  {
    auto all = m.lockAll();
    rec(e).crossover = xo()->Block();
  }
  const CrossoverBlock& now = rec(e).crossover;
  const bool clamped = m.deriveDelays(-1, e, &before);
  // Held against the total's limit the step buttons repeat, and each repeat
  // is put back where it was: the setup does not change.
  const bool moved = now.distance != before.distance || now.delay != before.delay || now.fineDelay != before.fineDelay;
  if (moved) setupModified_ = true;
  if (clamped) {
    xo()->Load(rec(e).crossover);
    notice(platform::AskValue::MinFDS,
           rec(e).crossover.delay == 0 ? ui::Message::FarthestSpeaker : ui::Message::MaximumAdvance);
    // The notice's loop may have seen the main window go, and this panel's children with it.
    if (gone()) return;
  }
  refreshMarkers();
}

void DSPSetting::ListeningPointChosen(int point) {
  SetupModel& m = setup_.model;
  if (point < 0 || point > 3) point = 0;
  if (point == m.listeningPoint(-1)) return;
  m.setListeningPoint(-1, point);
  car()->SetListeningPoint(point);
  setupModified_ = true;
  const Scene asked = scene();
  if (!ask(platform::AskValue::DelayRif, ui::Message::ListeningPointChanged, {}, true) || dropped(asked)) return;
  {
    std::scoped_lock l(m.lock(ItemLock::Delay));
    const bool track = m.trackChanges() == 1;
    for (int o = 0; o < kOutputCount; ++o) {
      if (!assigned(o)) continue;
      CrossoverBlock& x = rec(o).crossover;
      x.distance = x.delay = x.fineDelay = 0;
      if (track) m.changeFlag(-1, o, Flag::Delay) = 1;
    }
  }
  const int e = EditTarget();
  if (e >= 0) xo()->Load(rec(e).crossover);
  if (chart_ && map_->CountSelected() > 1) {
    chart_->Freeze(true);
    groupSumIfSeveral();
    chart_->Freeze(false);
  }
  refreshMarkers();
}

}  // namespace t5::panels
