// The main panel: construction, the hosted panels, selection, messages,
// the device lines and the helpers the edits share.

#include "dsp_setting.h"

#include <algorithm>
#include <cstdio>

#include "panel_messages.h"
#include "ui/help_areas.h"
#include "ui/messages.h"

namespace t5::panels {

using namespace t5::plat;

namespace {

// Top-left corners of the hosted panels inside the main panel's picture, in pixels.
constexpr Point kCrossoverAt{251, 0};
constexpr Point kMapAt{0, 379};
constexpr Point kInfoAt{698, 0};
constexpr Point kChartAt{267, 254};
constexpr Point kEqAt{251, 379};
constexpr Point kCarAt{0, 22};
constexpr Point kSourcesAt{498, 5};
constexpr Point kLevelsAt{494, 110};
constexpr int kCrossoverPicture = 102, kEqPicture = 107, kCarPicture = 108;
// The menu bar sits over the panel's top-left corner.
constexpr Rect kMenuCorner{0, 0, 251, 24};

// A plain picture window that holds an editor's place until AttachEditors destroys it.
ui::FrameWnd* place(Win parent, Point at, int picture) {
  return ui::make<ui::FrameWnd>(nullptr, parent, Rect::xywh(at.x, at.y, 50, 50), picture, 0xFF000000u,
                                ui::FrameStyle{});
}

}  // namespace

// Builds the hosted panels, loads the factory layout and computes each assigned output's crossover
// and equaliser design and curves, then loads the edit target. For an online unit, change tracking
// is off during the factory load, so none of it is marked for sending, and back on at the end.
DSPSetting::DSPSetting(Win parentWin, int x, int y, Setup& setup, DspOwner& owner, bool online)
    : FrameWnd(nullptr, parentWin, Rect::xywh(x, y, 50, 50), kBitmap, 0xFF000000u, ui::FrameStyle{}),
      setup_(setup),
      owner_(owner),
      online_(online) {
  // With no window there is nothing to host: every panel pointer stays null, and the methods below
  // check them.
  if (!hwnd) return;
  SetupModel& m = setup_.model;
  m.setTrackChanges(1);
  m.setWorkingMode(1);
  m.setListener(this);
  Quiet quiet(*this);

  // The hosted panels, in the order they are layered.
  xoPlace_ = place(hwnd, kCrossoverAt, kCrossoverPicture);
  map_ = ui::make<ChannelMap>(hwnd, kMapAt.x, kMapAt.y);
  info_ = ui::make<DeviceInfo>(hwnd, kInfoAt.x, kInfoAt.y);
  chart_ = ui::make<DisplayChart>(hwnd, kChartAt.x, kChartAt.y);
  eqPlace_ = place(hwnd, kEqAt, kEqPicture);
  carPlace_ = place(hwnd, kCarAt, kCarPicture);
  sources_ = ui::make<InSrcSel>(hwnd, kSourcesAt.x, kSourcesAt.y, setup_.sources);
  levels_ = ui::make<OutputLevel>(hwnd, kLevelsAt.x, kLevelsAt.y, setup_.levels);
  // If a panel could not be made, curves_ stays null, and OnAppMessage then hands every message to
  // FrameWnd.
  if (!map_ || !info_ || !chart_ || !sources_ || !levels_) return;
  curves_ = std::make_unique<OutputCurves>(*chart_);
  // Pointer movement over any hosted panel dismisses a help tip that is showing.
  const auto dismiss = [this] { owner_.DismissHelpTip(); };
  map_->SetPointerHook(dismiss);
  info_->SetPointerHook(dismiss);
  chart_->SetPointerHook(dismiss);
  sources_->SetPointerHook(dismiss);
  levels_->SetPointerHook(dismiss);

  // The factory layout, designs and curves; a unit in use hears none of it.
  m.clear();
  m.buildFactoryLayout();
  owner_.LayoutChanged();
  if (online_) m.setTrackChanges(0);
  map_->SelectRow(0);
  mirrorCar();
  // Frozen so that the per-output stores below draw nothing; the Freeze(false) further down draws
  // the chart once.
  chart_->Freeze(true);
  for (int o = 0; o < kOutputCount; ++o) {
    if (!assigned(o)) continue;
    m.recomputeCrossover(-1, o);
    m.recomputeEqBand(-1, o, -1);
    storeEqTakingEditor(o);
    curves_->StoreCrossover(o, rec(o), false);
  }
  map_->SelectRow(0);
  // Each store shows only its own output's curves, so the last output's
  // would stay in grey and the edit target's none: the target's are shown.
  // (The stores keep output order: each takes the equaliser's link box as
  // the one before left it.)
  if (const int e = EditTarget(); e >= 0) curves_->ShowOnly({rec(e).position, rec(e).speakerType}, false);
  curves_->HideGroupSum();
  // Loads the edit target into the editors before the link boxes are set for it.
  loadTarget();
  linkBoxRule();
  chart_->Freeze(false);
  syncPanels();
  if (online_) m.setTrackChanges(1);
  ws().setExcluded(hwnd, {kMenuCorner});
}

// Detaches only while the model still reports to this panel, so a listener set elsewhere is kept.
// The remote timer stops with the window.
void DSPSetting::OnDestroy() {
  if (setup_.model.listener() == this) setup_.model.setListener(nullptr);
  ws().killTimer(hwnd, kRemoteTimer);
}

void DSPSetting::AttachEditors(CarPicture* picture, CrossoverEditor* crossover, EqualiserEditor* equaliser) {
  // An editor window replaces the picture at its place, and takes over what the holder kept.
  if (picture) {
    if (carPlace_) carPlace_->Destroy(), carPlace_ = nullptr;
    carSlot_.attach(picture);
    rebuildCar();
    car()->SetListeningPoint(setup_.model.listeningPoint(-1));
  }
  if (crossover) {
    if (xoPlace_) xoPlace_->Destroy(), xoPlace_ = nullptr;
    crossover->SetWorkingMode(setup_.model.workingMode());
    xoSlot_.attach(crossover);
  }
  if (equaliser) {
    if (eqPlace_) eqPlace_->Destroy(), eqPlace_ = nullptr;
    equaliser->SetValues(eq()->Values());
    eqSlot_.attach(equaliser);
  }
  // With the new editors in place, the target is loaded into them again and their link boxes are
  // set.
  loadTarget();
  linkBoxRule();
}

// --- small helpers ---

bool DSPSetting::assigned(int output) const {
  // Bounds are checked first, so -1 from the map or a row past the outputs answers false without
  // reading a record.
  return output >= 0 && output < kOutputCount && rec(output).isAssigned();
}

// Outputs that share a speaker position, in output order; unassigned ones are left out.
std::vector<int> DSPSetting::outputsAt(int position) const {
  std::vector<int> out;
  for (int o = 0; o < kOutputCount; ++o)
    if (assigned(o) && rec(o).position == position) out.push_back(o);
  return out;
}

// Keeps only selected rows that are assigned outputs, whereas selectedRoles below keeps every
// selected row.
std::vector<int> DSPSetting::selectedOutputs() const {
  std::vector<int> out;
  if (!map_) return out;
  for (const ChannelMap::SelectedRow& r : map_->GetSelectedRows())
    if (assigned(r.row)) out.push_back(r.row);
  return out;
}

std::vector<SpeakerRef> DSPSetting::selectedRoles() const {
  std::vector<SpeakerRef> out;
  if (!map_) return out;
  for (const ChannelMap::SelectedRow& r : map_->GetSelectedRows()) out.push_back({r.position, r.type});
  return out;
}

// The map's edit row, or -1 when there is no map or the row is not an assigned output.
int DSPSetting::EditTarget() const {
  if (!map_) return -1;
  const int row = map_->EditRow();
  return assigned(row) ? row : -1;
}

void DSPSetting::loadTarget() {
  // The load count is part of the scene, so dropped() can tell that a reload happened while a
  // question was open.
  ++loads_;
  xo()->EndInput();
  eq()->EndInput();
  const int e = EditTarget();
  // With no target, the crossover editor is cleared and the equaliser disabled.
  if (e < 0) {
    xo()->Clear();
    eq()->Disable();
    return;
  }
  const ChannelRecord& r = rec(e);
  xo()->Load(r.crossover);
  EqValues v;
  // The record's plain arrays are copied into the editor's fixed-size arrays; the equaliser is
  // also given the crossover block.
  std::copy(std::begin(r.eqGain), std::end(r.eqGain), v.gains.begin());
  v.link = r.eqLink;
  v.off = r.eqOff;
  std::array<int, kEqBandCount> marks{};
  std::copy(std::begin(r.eqMark), std::end(r.eqMark), marks.begin());
  eq()->Load(v, marks, r.crossover);
  if (curves_) curves_->Highlight({r.position, r.speakerType}, false);
}

// The link boxes act on the edit target: a Center speaker and the mono
// subwoofer have no partner to link with.
void DSPSetting::linkBoxRule() {
  const int e = EditTarget();
  // With no target, both link boxes stay enabled.
  const bool enable = e < 0 || (rec(e).position != SpeakerPosition::Center && rec(e).speakerType != SpeakerType::Subwoofer);
  xo()->EnableLink(enable);
  eq()->EnableLink(enable);
}

// Adds a speaker back for every assigned layout row, then marks the map's selection on the picture
// again.
void DSPSetting::rebuildCar() {
  car()->ClearSpeakers(false);
  for (int o = 0; o < kOutputCount; ++o) {
    const LayoutRow& row = setup_.model.layoutRow(o);
    if (row.assigned()) car()->AddSpeaker(row.position, row.type, false, row.speakerVariant);
  }
  mirrorCar();
}

void DSPSetting::mirrorCar() {
  if (!map_) return;
  // Clears the picture's selection, then selects each role. Only the call for the last role passes
  // true as its final argument.
  car()->SetSelected(-1, -1, false, true, false);
  const auto roles = selectedRoles();
  for (std::size_t i = 0; i < roles.size(); ++i)
    car()->SetSelected(roles[i].position, roles[i].type, true, false, i + 1 == roles.size());
}

void DSPSetting::refreshMarkers() {
  if (!map_) return;
  for (int o = 0; o < kOutputCount; ++o)
    map_->SetFineDelayMarker(o, assigned(o) && rec(o).crossover.fineDelay != 0, false);
  map_->Redraw(true);
}

// The switches shown follow the model's masks, which are the unit's. Where
// a load or an apply zeroed the masks, the unit is told as well.
void DSPSetting::followMasks() {
  if (!map_ || !levels_) return;
  const auto& mute = setup_.model.muteMask();
  const auto& solo = setup_.model.soloMask();
  // Compares what the map and the level panel show with the model's masks.
  const std::array<int, 8> mapMutes = map_->GetMutes(), levelMutes = levels_->Mutes(), levelSolos = levels_->Solos();
  bool differed = false;
  for (std::size_t o = 0; o < kOutputCount; ++o) {
    if (!map_->IsAssigned(static_cast<int>(o))) continue;
    // Only assigned outputs count: a difference on an unassigned row does not raise the mute flag.
    differed = differed || mapMutes[o] != (mute[o] ? 1 : 0) || levelMutes[o] != (mute[o] ? 1 : 0) ||
               levelSolos[o] != (solo[o] ? 1 : 0);
  }
  // The shown switches are set to the model's masks whether or not anything differed.
  std::array<int, 8> m{}, s{};
  for (std::size_t o = 0; o < kOutputCount; ++o) {
    m[o] = mute[o] ? 1 : 0;
    s[o] = solo[o] ? 1 : 0;
  }
  map_->SetMutes(m);
  levels_->SetMute(m);
  levels_->SetSolo(s);
  if (differed) {
    // The mute flag is raised under the model's mute lock.
    std::scoped_lock l(setup_.model.lock(ItemLock::Mute));
    setup_.model.muteChanged() = 1;
  }
}

// Everything beside the model that shows the setup.
void DSPSetting::syncPanels() {
  if (!levels_ || !sources_ || !map_) return;
  std::array<int, 8> enabled{};
  // Level channels are enabled only for rows the map holds as assigned.
  for (int o = 0; o < kOutputCount; ++o) enabled[static_cast<std::size_t>(o)] = map_->IsAssigned(o) ? 1 : 0;
  levels_->EnableChannels(enabled);
  levels_->ShowLevels();
  sources_->Show();
  followMasks();
  refreshMarkers();
  car()->SetListeningPoint(setup_.model.listeningPoint(-1));
}

// With takeEditorValues, the equaliser curve is stored through storeEqTakingEditor; otherwise it
// is stored from the record alone. The crossover curve always comes from the record.
void DSPSetting::storeCurves(int output, bool takeEditorValues) {
  if (!assigned(output) || !curves_) return;
  if (takeEditorValues) storeEqTakingEditor(output);
  else curves_->StoreEq(output, rec(output), false);
  curves_->StoreCrossover(output, rec(output), false);
}

void DSPSetting::groupSumIfSeveral() {
  // Does nothing unless more than one row is selected.
  if (!map_ || map_->CountSelected() <= 1) return;
  const auto roles = selectedRoles();
  const auto outputs = selectedOutputs();
  curves_->ShowListed(roles, false);
  curves_->GroupSum(true, setup_.model, preset(), outputs, false);
}

// --- selection ---

void DSPSetting::mapSelectionChanged() {
  // With exactly one row selected, the car picture follows it and the target is reloaded. If that
  // row is assigned, its curves are stored and highlighted with the group sum hidden, all in one
  // draw. With none selected, only the link boxes are updated.
  const int n = map_->CountSelected();
  if (n <= 1) {
    if (n == 1) {
      const int o = map_->FirstSelected();
      const SpeakerRef role = map_->RowSpeaker(o);
      car()->SetSelected(role.position, role.type, true, true, true);
      loadTarget();
      if (assigned(o)) {
        chart_->Freeze(true);
        curves_->HideGroupSum();
        curves_->Highlight(role, false);
        storeCurves(o, false);
        chart_->Freeze(false);
      }
    }
  } else {
    multiSelection();
  }
  linkBoxRule();
}

// Shows the curves of every selected role and the group sum of the selected outputs, then reloads
// the target, all in one draw.
void DSPSetting::multiSelection() {
  mirrorCar();
  chart_->Freeze(true);
  curves_->ShowListed(selectedRoles(), false);
  curves_->GroupSum(true, setup_.model, preset(), selectedOutputs(), false);
  loadTarget();
  chart_->Freeze(false);
}

std::intptr_t DSPSetting::OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  // Until the panels and curves exist, every message goes to FrameWnd.
  if (!map_ || !curves_) return FrameWnd::OnAppMessage(from, msg, wparam, lparam);
  const int value = ui::NotifyValue(wparam);
  switch (msg) {
    case WM_MAP_SELECT:
      mapSelectionChanged();
      return 0;
    case WM_MAP_FOCUS:
      // A focus change matters only when several rows are selected: the editors then reload the
      // edit target.
      if (map_->CountSelected() > 1) {
        mirrorCar();
        chart_->Freeze(true);
        loadTarget();
        chart_->Freeze(false);
        linkBoxRule();
      }
      return 0;
    case WM_MAP_MUTE: {
      // The map's switch states become the model's mute mask and are also sent to the main window.
      const std::array<int, 8> mutes = map_->GetMutes();
      int mask[kOutputCount];
      std::copy(mutes.begin(), mutes.end(), mask);
      setup_.model.setMuteMask(mask);
      // 0: to the level panel only; the channel map holds these states already.
      ws().send(mainWindow(), UM_OUTPUT_SWITCHES, 0, reinterpret_cast<std::intptr_t>(mask));
      return 0;
    }
    case WM_SOLO_CHANGED: {
      // lparam points to kOutputCount ints; a null pointer is ignored.
      if (!lparam) return 0;
      const int* states = reinterpret_cast<const int*>(lparam);
      int mask[kOutputCount];
      std::copy(states, states + kOutputCount, mask);
      setup_.model.setSoloMask(mask);
      return 0;
    }
    case WM_CAR_SELECT: {
      const std::vector<SpeakerRef> picked = car()->GetSelected();
      // One picked speaker is selected in the map and handled as a map selection; none picked is
      // handled the same way.
      if (picked.size() <= 1) {
        if (picked.size() == 1) map_->SelectSpeaker(picked[0].position, picked[0].type, true, true, true);
        mapSelectionChanged();
      } else {
        // Several picked: the map's selection is cleared and rebuilt from the picture. If no row
        // has focus, the first selected row gets it. The map is redrawn once before the group
        // view.
        map_->SelectSpeaker(-1, -1, false, true, false);
        for (const SpeakerRef& s : picked) map_->SelectSpeaker(s.position, s.type, true, false, false);
        if (map_->FocusedRow() < 0) map_->SetFocusedRow(map_->FirstSelected());
        map_->Redraw(true);
        multiSelection();
        linkBoxRule();
      }
      return 0;
    }
    case WM_CAR_LISTENING_POINT:
      ListeningPointChosen(value);
      return 0;
    case WM_EQ_CHANGED:
      EqChanged(value);
      return 0;
    case WM_EQ_LINK:
      EqLinkToggled();
      return 0;
    case WM_EQ_SELECT:
      EqMarks(value, static_cast<int>(lparam));
      return 0;
    case WM_EQ_OFF:
      EqOffChanged(value);
      return 0;
    case WM_EQ_BATCH:
      // The equaliser brackets a batch of changes with 1 and then 0, so the chart draws once for
      // the batch.
      chart_->Freeze(value == 1);
      return 0;
    case WM_EQ_STROKE:
      EqStroke(value == 1);
      return 0;
    case WM_XO_CHANGED:
      CrossoverChanged(value == 1, lparam == 1);
      return 0;
    // These three answer the crossover editor through the return value: the count of outputs at
    // the edit row's position, its speaker type (-1 without an edit row), and whether a woofer
    // shares that position.
    case WM_XO_POSITION_COUNT: {
      const int e = map_->EditRow();
      return e >= 0 ? map_->CountAtPosition(map_->RowSpeaker(e).position) : 0;
    }
    case WM_XO_SPEAKER_TYPE: {
      const int e = map_->EditRow();
      return e >= 0 ? map_->RowSpeaker(e).type : -1;
    }
    case WM_XO_WOOFER_PRESENT: {
      const int e = map_->EditRow();
      return e >= 0 && map_->WooferAtPosition(map_->RowSpeaker(e).position) ? 1 : 0;
    }
    case WM_XO_FINE_DELAY:
      FineDelayChanged();
      return 0;
    case WM_CURVE_REFRESH:
      // One selected output refreshes its own curves; otherwise the group sum is redrawn, which
      // happens only when several rows are selected.
      if (map_->CountSelected() == 1) {
        const int o = map_->FirstSelected();
        chart_->Freeze(true);
        storeCurves(o, false);
        chart_->Freeze(false);
      } else {
        chart_->Freeze(true);
        groupSumIfSeveral();
        chart_->Freeze(false);
      }
      return 0;
    default:
      return FrameWnd::OnAppMessage(from, msg, wparam, lparam);
  }
}

void DSPSetting::OnEnable(bool enabled) {
  if (map_) ws().enable(map_->GetHwnd(), enabled);
  xo()->Enable(enabled);
}

void DSPSetting::OnTimer(std::intptr_t timer, std::intptr_t) {
  if (timer == kRemoteTimer) SetRemoteInfo(owner_.QueryRemote());
}

void DSPSetting::SetChannelMutes(const std::array<int, 8>& flags) {
  if (!map_) return;
  map_->SetMutes(flags);
  // Posted rather than handled here: the WM_MAP_MUTE case copies these states into the model
  // later, from the queue.
  ws().post(hwnd, WM_MAP_MUTE, 0, 0);
}

void DSPSetting::SetLevelMutes(const std::array<int, 8>& flags) {
  if (levels_) levels_->SetMute(flags);
}

void DSPSetting::SetExpansion(int expansion) {
  if (levels_) levels_->SetExpansion(expansion);
  if (sources_) sources_->SetExpansion(expansion);
}

void DSPSetting::SetExternalSources(const std::array<int, 3>& enables) {
  if (sources_) sources_->SetEnables(enables.data(), 3);
}

void DSPSetting::SetMasterLevel(float db) {
  if (levels_) levels_->SetMasterVolume(db);
}

// --- device information ---

void DSPSetting::SetVersion(const std::array<std::uint8_t, 4>* version, int kind, bool connected) {
  if (!info_) return;
  if (version) {
    const auto& v = *version;
    const bool zero = v[0] == 0 && v[1] == 0 && v[2] == 0 && v[3] == 0;
    char text[64];
    // Kind 0 or 1 with a non-zero version writes the four numbers. An all-zero version writes
    // Update Mode for kind 2 and Offline Mode for kind 0. Any other combination clears the line.
    if (!zero && (kind == 0 || kind == 1)) {
      std::snprintf(text, sizeof text, kind == 0 ? "FW: v. %d.%d.%d.%d" : "BL FW: v. %d.%d.%d.%d", v[0], v[1], v[2],
                    v[3]);
      info_->SetLine(0, text);
    } else if (zero && kind == 2) {
      info_->SetLine(0, "Update Mode");
    } else if (zero && kind == 0) {
      info_->SetLine(0, "Offline Mode");
    } else {
      info_->SetLine(0, "");
    }
  }
  info_->SetLine(3, connected ? "T5 DSP connected." : "T5 DSP disconnected.");
  info_->DrawLines(true);
}

void DSPSetting::SetLoaderVersion(const std::array<std::uint8_t, 4>& version) {
  if (!info_) return;
  char text[64];
  std::snprintf(text, sizeof text, "BL FW: v. %d.%d.%d.%d", version[0], version[1], version[2], version[3]);
  info_->SetLine(0, text);
  info_->DrawLines(true);
}

void DSPSetting::SetRemoteInfo(const RemoteInfo& r) {
  if (!info_) return;
  if (r.present) {
    char text[32];
    // %.2d pads the minor number to two digits: major 1 with minor 5 shows as v. 1.05.
    std::snprintf(text, sizeof text, "DRC: v. %d.%.2d", r.major, r.minor);
    info_->SetLine(1, text);
  } else {
    info_->SetLine(1, "");
  }
  info_->DrawLines(true);
}

void DSPSetting::SetSerial(std::span<const std::uint8_t, 14> serial) {
  if (!info_) return;
  // The 14 serial bytes are turned into UTF-8 text by UnitText, with unprintable bytes shown as
  // spaces.
  info_->SetLine(2, "Serial: " + DeviceInfo::UnitText(serial));
  info_->DrawLines(true);
}

void DSPSetting::ClearSerial() {
  if (!info_) return;
  info_->SetLine(2, "");
  info_->DrawLines(true);
}

void DSPSetting::SetDisconnected() {
  if (!info_) return;
  // Clears the version, remote and serial lines.
  for (int i = 0; i < 3; ++i) info_->SetLine(i, "");
  info_->SetLine(3, "T5 DSP disconnected.");
  info_->DrawLines(true);
}

void DSPSetting::RemoteTimer(bool running) {
  // While running, the timer fires every kRemoteMs and OnTimer queries the remote.
  if (running) ws().setTimer(hwnd, kRemoteTimer, kRemoteMs);
  else ws().killTimer(hwnd, kRemoteTimer);
}

// --- help areas ---

std::vector<ui::HelpTarget> DSPSetting::HelpTargets(int area) const {
  namespace H = ui::help;
  // Maps a help area to the windows it covers. A hosted panel is covered whole; areas inside the
  // level panel or the editors are asked of those panels.
  std::vector<ui::HelpTarget> out;
  const auto whole = [&out](const Wnd* w) {
    if (w) out.push_back({w->GetHwnd(), {}});
  };
  switch (area) {
    case H::InputSource: whole(sources_); break;
    case H::ChannelMap: whole(map_); break;
    case H::DeviceInfo: whole(info_); break;
    case H::ResponseChart:
      whole(chart_);
      if (chart_) whole(chart_->Zoom());
      break;
    case H::ChannelFaders:
    case H::FaderLink:
    case H::SoloLamps:
    case H::MuteButtons:
    case H::MasterVolume:
    case H::SubVolume:
      if (levels_) out = levels_->HelpTargets(area);
      break;
    case H::ListeningPoint:
    case H::CarPicture: out = car()->HelpTargets(area); break;
    case H::FilterType:
    case H::FilterModel:
    case H::CutOff:
    case H::Slope:
    case H::Distance:
    case H::DelayBoxes:
    case H::FineDelay:
    case H::InvertPhase:
    case H::XoverLink: out = xo()->HelpTargets(area); break;
    case H::EqBands:
    case H::EqFlat:
    case H::EqLink:
    case H::EqOff:
    case H::EqLamps: out = eq()->HelpTargets(area); break;
    default: break;
  }
  return out;
}

// --- questions ---

bool DSPSetting::ask(platform::AskValue v, ui::Message message, const std::string& arg, bool mayShow) {
  const auto show = [&]() -> platform::BoxAnswer {
    // When the box may not be shown, the question counts as declined.
    if (!mayShow) return {false, false};
    const ui::MessageAnswer a = ui::showMessage(mainWindow(), owner_.BoxCounter(), message, arg);
    return {a.confirmed(), a.checked};
  };
  // With preferences, the answer goes through askFirst, which uses the box as its way to ask. In
  // either case, a yes counts only if the window still exists after the answer.
  if (platform::Preferences* prefs = owner_.Preferences()) return platform::askFirst(*prefs, v, show) && !gone();
  return show().confirmed && !gone();
}

bool DSPSetting::gone() const { return !ws().isWindow(hwnd); }

// Compares the scene from when the question was asked with the scene now. If the preset, target,
// mode or load count changed, the editors are reloaded and the caller is told to drop its edit.
bool DSPSetting::dropped(const Scene& asked) {
  const Scene now = scene();
  if (now.preset == asked.preset && now.target == asked.target && now.mode == asked.mode && now.loads == asked.loads)
    return false;
  loadTarget();
  linkBoxRule();
  return true;
}

void DSPSetting::notice(platform::AskValue v, ui::Message message) {
  const auto show = [&]() -> platform::BoxAnswer {
    // Stops the crossover editor's repeat before the box opens.
    xo()->StopRepeat();
    const ui::MessageAnswer a = ui::showMessage(mainWindow(), owner_.BoxCounter(), message);
    return {a.confirmed(), a.checked};
  };
  // The answer is not used: a notice only informs.
  if (platform::Preferences* prefs = owner_.Preferences()) platform::askFirst(*prefs, v, show);
  else show();
}

// --- the model's reports ---

void DSPSetting::layoutCleared() {
  if (map_) map_->ClearRows(false);
  car()->ClearSpeakers(false);
}

// Every row report rebuilds the whole car picture from the layout.
void DSPSetting::layoutRowSet(int output, const LayoutRow& row) {
  if (map_) map_->SetRow(output, row.position, row.type, false, row.speakerVariant, row.wizardCode);
  rebuildCar();
}

void DSPSetting::editorsCleared() {
  xo()->Clear();
  if (chart_) chart_->Clear();
}

void DSPSetting::presetReplaced(int p) {
  // Ignored while quiet_ is raised, or when the report is for a preset other than the one shown.
  if (quiet_ > 0 || p != preset()) return;
  Refresh(true);
  syncPanels();
}

void DSPSetting::listeningPointShown(int point) { car()->SetListeningPoint(point); }

void DSPSetting::levelsCopied(int from, int to) {
  if (levels_) levels_->CopyLevels(from, to);
}

// Marks every change for sending: the levels ask for a full send and the sources are flagged under
// their lock. allChangesCleared below undoes both.
void DSPSetting::allChangesMarked() {
  setup_.levels.requestFullSend();
  std::scoped_lock l(setup_.sources.lock());
  setup_.sources.changed() = 1;
}

void DSPSetting::allChangesCleared() {
  setup_.levels.clearChangeFlags();
  std::scoped_lock l(setup_.sources.lock());
  setup_.sources.changed() = 0;
}

}  // namespace t5::panels
