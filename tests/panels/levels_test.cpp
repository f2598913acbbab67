// Output levels, mute and solo, and the input source selector, through the
// pointer and the worker's next pass.

#include <bit>
#include <cmath>

#include "device/encoding.h"
#include "panel_fixture.h"

namespace t5::panels::test {
namespace {

namespace Cmd = device::Cmd;

class Levels : public PanelTest {
 protected:
  OutputLevel& lv() { return *panel->Levels(); }
  void key(int k) {
    hb->key(k, true);
    hb->key(k, false);
    run();
  }
  // The centre of a fader's knob, in the fader's window.
  Point knob(int fader) { return {14, lv().Fader(fader)->GetPos()}; }
  static float gainOf(const Packet& p) {
    const std::uint32_t bits = std::uint32_t{p[4]} << 24 | std::uint32_t{p[5]} << 16 | std::uint32_t{p[6]} << 8 | p[7];
    return std::bit_cast<float>(bits);
  }
};

TEST_F(Levels, AFaderDragSendsOneLevelOnTheNextPass) {
  ui::Slider* f = lv().Fader(2);
  drag(f, knob(2), knob(2) + Point{0, -9});
  const float db = f->GetValue();
  EXPECT_GT(db, -3.0f);
  EXPECT_FLOAT_EQ(setup.levels.level(0, 2), db);
  EXPECT_TRUE(lv().Modified());
  EXPECT_EQ(lv().ValueText(2), OutputLevel::FormatLevel(db));
  const auto sent = pass();
  ASSERT_EQ(sent.size(), 1u);
  const Packet& p = sent[0];
  EXPECT_EQ(p[0], Cmd::OutputLevel);
  EXPECT_EQ(p[2], 0);  // preset A
  EXPECT_EQ(p[3], 2);  // channel 3
  EXPECT_EQ(std::bit_cast<std::uint32_t>(gainOf(p)), device::gainPattern(db));
  EXPECT_LE(gainOf(p), 1.0f);
  // Dragged past the top, the level stops at 0 dB: the unit never hears a gain above 1.
  setup.levels.setLevel(0, 2, -20.0f);
  lv().ShowLevels();
  pass();
  drag(f, knob(2), knob(2) + Point{0, -100});
  EXPECT_EQ(f->GetValue(), 0.0f);
  const auto atTop = pass();
  ASSERT_EQ(atTop.size(), 1u);
  EXPECT_EQ(gainOf(atTop[0]), 1.0f);
  // Dragged up again from the top, nothing moves and nothing is sent.
  hb->advance(1000);
  drag(f, knob(2), knob(2) + Point{0, -20});
  EXPECT_TRUE(pass().empty());
}

TEST_F(Levels, LinkedFadersMoveTogetherUntilOneReachesAnEnd) {
  lv().EnableChannels({1, 1, 1, 0, 0, 0, 0, 0});
  setup.levels.setLevel(0, 0, -5.0f);
  setup.levels.setLevel(0, 1, -20.0f);
  setup.levels.setLevel(0, 2, -38.0f);
  lv().ShowLevels();
  pass();
  click(lv().LinkSwitch(), 10, 10);
  ASSERT_TRUE(lv().LinkOn());
  struct Case {
    int dy;
    float a, b, c;
  };
  const Case cases[] = {{-60, 0.0f, -15.0f, -33.0f}, {+90, -7.0f, -22.0f, -40.0f}};
  for (const Case& k : cases) {
    drag(lv().Fader(1), knob(1), knob(1) + Point{0, k.dy});
    EXPECT_FLOAT_EQ(setup.levels.level(0, 0), k.a);
    EXPECT_FLOAT_EQ(setup.levels.level(0, 1), k.b);
    EXPECT_FLOAT_EQ(setup.levels.level(0, 2), k.c);
    // One pass carries the whole move: one level per moved channel.
    const auto sent = only(pass(), Cmd::OutputLevel);
    ASSERT_EQ(sent.size(), 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(sent[static_cast<std::size_t>(i)][3], i);
  }
}

// Up, Home and the wheel on a fader already at 0 dB move nothing: the unit
// hears nothing and there is nothing to save.
TEST_F(Levels, KeysAndTheWheelAtTheTopOfAFaderSendNothing) {
  setup.levels.setLevel(0, 2, 0.0f);
  setup.levels.setVolume(0.0f);
  lv().ShowLevels();
  pass();
  lv().ClearModified();
  plat::ws().setFocus(lv().Fader(2)->GetHwnd());
  key(plat::Key::Up);
  key(plat::Key::Home);
  hb->mouseMove(at(lv().Fader(2)->GetHwnd(), 14, 40));
  hb->wheel(120);
  run();
  EXPECT_EQ(lv().Fader(2)->GetValue(), 0.0f);
  plat::ws().setFocus(lv().Fader(OutputLevels::kVolumeFader)->GetHwnd());
  key(plat::Key::Home);
  const auto sent = pass();
  EXPECT_TRUE(only(sent, Cmd::OutputLevel).empty());
  EXPECT_TRUE(only(sent, Cmd::Volume).empty());
  EXPECT_FALSE(lv().Modified());
}

// With Link on and the loudest channel at 0 dB, a step up is clipped to
// nothing: no channel moves, none is sent again.
TEST_F(Levels, ALinkedStepClippedToNothingSendsNothing) {
  lv().EnableChannels({1, 1, 1, 0, 0, 0, 0, 0});
  setup.levels.setLevel(0, 0, 0.0f);
  setup.levels.setLevel(0, 1, -10.0f);
  setup.levels.setLevel(0, 2, -20.0f);
  lv().ShowLevels();
  click(lv().LinkSwitch(), 10, 10);
  ASSERT_TRUE(lv().LinkOn());
  pass();
  lv().ClearModified();
  plat::ws().setFocus(lv().Fader(1)->GetHwnd());
  key(plat::Key::Up);
  EXPECT_FLOAT_EQ(lv().Fader(1)->GetValue(), -10.0f);
  EXPECT_FLOAT_EQ(setup.levels.level(0, 1), -10.0f);
  EXPECT_TRUE(only(pass(), Cmd::OutputLevel).empty());
  EXPECT_FALSE(lv().Modified());
}

TEST_F(Levels, DoubleClicksSetTheDefaultsAndValueBoxesRoundDown) {
  hb->mouseMove(at(lv().Fader(OutputLevels::kVolumeFader)->GetHwnd(), 14, 40));
  hb->button(1, true);
  hb->button(1, false);
  hb->button(1, true);
  hb->button(1, false);
  run();
  EXPECT_FLOAT_EQ(setup.levels.volume(), -45.0f);
  EXPECT_EQ(lv().ValueText(OutputLevels::kVolumeFader), "-45.0");
  const std::pair<float, const char*> texts[] = {{-3.2f, "-3.5"}, {-0.1f, "-0.5"}, {0.0f, "0.0"}, {-40.0f, "-40.0"}};
  for (const auto& [db, text] : texts) EXPECT_EQ(OutputLevel::FormatLevel(db), text) << db;
  lv().EnableChannels({1, 1, 1, 1, 1, 1, 0, 1});
  EXPECT_EQ(lv().ValueText(6), "");
  EXPECT_FALSE(plat::ws().isEnabled(lv().Fader(6)->GetHwnd()));
}

TEST_F(Levels, SoloAndMuteGoToTheUnitAsOneMask) {
  click(lv().SoloLamp(0), 10, 8);
  click(lv().SoloLamp(1), 10, 8);
  click(lv().MuteButton(1), 10, 8);
  EXPECT_EQ(setup.model.soloMask()[0], 1);
  EXPECT_EQ(setup.model.muteMask()[1], 1);
  const auto sent = only(pass(), Cmd::MuteMask);
  ASSERT_EQ(sent.size(), 1u);
  // Only output 1 plays: the others are not soloed, output 2 is muted.
  EXPECT_EQ(sent[0][2], 0xFE);
  EXPECT_TRUE(pass().empty());
}

TEST_F(Levels, MuteSwitchesOfTheMapAndTheLevelPanelFollowEachOtherOnce) {
  clickMute(3);
  EXPECT_EQ(panel->Map()->GetMutes()[3], 1);
  EXPECT_EQ(lv().MuteButton(3)->GetState(), 1);
  ASSERT_EQ(mainWindow.count(UM_OUTPUT_SWITCHES), 1);
  EXPECT_EQ(mainWindow.got[0].w, 0);  // to the level panel
  click(lv().MuteButton(5), 10, 8);
  EXPECT_EQ(panel->Map()->GetMutes()[5], 1);
  EXPECT_EQ(setup.model.muteMask()[5], 1);
  // The level panel's report, then the map's one notification: no ping-pong.
  for (int i = 0; i < 5; ++i) run();
  EXPECT_EQ(mainWindow.count(UM_OUTPUT_SWITCHES), 3);
  EXPECT_EQ(mainWindow.got.back().w, 0);
  const auto sent = only(pass(), Cmd::MuteMask);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][2], (1 << 3) | (1 << 5));
  // A "Not Connected" row's switch does nothing.
  DSPSetting::WizardLayout six;
  for (int o = 0; o < 6; ++o) six.rows.push_back({o, o % 2 ? SpeakerPosition::FrontRight : SpeakerPosition::FrontLeft,
                                                  o < 2 ? SpeakerType::Tweeter : o < 4 ? SpeakerType::Woofer : SpeakerType::Midrange});
  panel->ApplyWizardLayout(six);
  mainWindow.got.clear();
  clickMute(7);
  EXPECT_EQ(panel->Map()->RowText(7), "8: Not Connected");
  EXPECT_EQ(panel->Map()->GetMutes()[7], 0);
  EXPECT_TRUE(mainWindow.got.empty());
}

TEST_F(Levels, LevelsReadBackOutsideTheFaderRangeAreClamped) {
  device::ReadBackResult r;
  for (int o = 0; o < 8; ++o) {
    const LayoutRow& row = setup.model.layoutRow(o);
    r.channelMap.positions[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(row.position);
    r.channelMap.types[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(row.type);
  }
  r.levels.fill(-6.0f);
  r.levels[0] = -INFINITY;
  r.levels[1] = NAN;
  r.levels[16] = -INFINITY;  // Sub Vol
  r.levels[17] = NAN;        // Volume
  panel->ApplyReadBack(r);
  EXPECT_EQ(lv().Fader(0)->GetValue(), OutputLevels::kChannelMin);
  const float nan = lv().Fader(1)->GetValue();
  EXPECT_TRUE(nan >= OutputLevels::kChannelMin && nan <= 0.0f);
  EXPECT_EQ(lv().Fader(OutputLevels::kSubVolFader)->GetValue(), OutputLevels::kSubVolMin);
  // A Volume the answer does not give is not the loudest setting, which the next full send would play.
  EXPECT_EQ(lv().Fader(OutputLevels::kVolumeFader)->GetValue(), OutputLevels::kVolumeMin);
  EXPECT_EQ(lv().ValueText(0), "-40.0");
  EXPECT_EQ(lv().Fader(2)->GetValue(), -6.0f);
}

TEST_F(Levels, ArrowKeysMoveTheKeyboardFocusAlongTheFaders) {
  plat::ws().setFocus(lv().Fader(0)->GetHwnd());
  hb->key(plat::Key::Left, true);
  run();
  EXPECT_EQ(plat::ws().focus(), lv().Fader(9)->GetHwnd());
  hb->key(plat::Key::Right, true);
  hb->key(plat::Key::Right, true);
  run();
  EXPECT_EQ(plat::ws().focus(), lv().Fader(1)->GetHwnd());
  // The wheel moves the focused fader, as every slider does.
  hb->mouseMove(at(lv().Fader(1)->GetHwnd(), 14, 40));
  hb->wheel(120);
  run();
  EXPECT_GT(setup.levels.level(0, 1), -3.0f);
  EXPECT_EQ(only(pass(), Cmd::OutputLevel).size(), 1u);
}

// A fader of an unassigned output takes no keys: the focus steps over it,
// either way, and still wraps between the first fader and Sub Vol.
TEST_F(Levels, ArrowKeysStepOverTheFadersOfUnassignedOutputs) {
  lv().EnableChannels({0, 1, 0, 0, 1, 1, 1, 0});
  struct Case {
    int from, key, to;
  };
  const Case cases[] = {{1, plat::Key::Right, 4},
                        {4, plat::Key::Left, 1},
                        {1, plat::Key::Left, OutputLevels::kSubVolFader},
                        {6, plat::Key::Right, OutputLevels::kVolumeFader},
                        {OutputLevels::kSubVolFader, plat::Key::Right, 1}};
  for (const Case& c : cases) {
    plat::ws().setFocus(lv().Fader(c.from)->GetHwnd());
    key(c.key);
    EXPECT_EQ(plat::ws().focus(), lv().Fader(c.to)->GetHwnd()) << c.from << " -> " << c.to;
  }
}

// --- input source ---

using Sources = Levels;

TEST_F(Sources, AClickOnAnotherSourceSendsTheSelectionThenTheEnables) {
  const plat::Rect aux = InSrcSel::Field(InputSources::kAux);
  click(panel->Sources(), aux.l + 20, aux.t + 10);
  EXPECT_EQ(setup.sources.currentSource(), InputSources::kAux);
  const auto sent = pass();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(sent[0][0], Cmd::InputSource);
  EXPECT_EQ(sent[1][0], Cmd::ExternalSources);
  click(panel->Sources(), aux.l + 20, aux.t + 10);  // already current
  EXPECT_TRUE(pass().empty());
  // The source no control offers has no field to click.
  click(panel->Sources(), 50, 80);
  EXPECT_EQ(setup.sources.currentSource(), InputSources::kAux);
}

TEST_F(Sources, LosingTheExpansionWhileOpticalPlaysFallsBackToMaster) {
  const plat::Rect optical = InSrcSel::Field(InputSources::kOptical);
  click(panel->Sources(), optical.l + 20, optical.t + 10);
  ASSERT_EQ(setup.sources.currentSource(), InputSources::kOptical);
  pass();
  panel->SetExpansion(0);
  EXPECT_EQ(setup.sources.currentSource(), InputSources::kMaster);
  EXPECT_EQ(setup.sources.enabled(InputSources::kOptical), 0);
  const auto sent = only(pass(), Cmd::InputSource);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][2], device::sourceCode(InputSources::kMaster));
  click(panel->Sources(), optical.l + 20, optical.t + 10);  // not offered now
  EXPECT_EQ(setup.sources.currentSource(), InputSources::kMaster);
  // A unit that reports Optical without its expansion is shown on Master.
  device::ReadBackResult r;
  for (int o = 0; o < 8; ++o) {
    r.channelMap.positions[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(setup.model.layoutRow(o).position);
    r.channelMap.types[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(setup.model.layoutRow(o).type);
  }
  r.source = InputSources::kOptical;
  setup.unit.setExpansionPresent(0);
  panel->ApplyReadBack(r);
  EXPECT_EQ(setup.sources.currentSource(), InputSources::kMaster);
}

// A source the unit reports but does not offer is shown as Master; the unit,
// which still plays the other one, is told on the next pass. A source it
// offers is what it holds: nothing goes back.
TEST_F(Sources, AReadBackSourceShownAsMasterIsSentAsMaster) {
  struct Case {
    const char* what;
    int source;
    std::array<int, 3> enables;
    int expansion;
    int shown;
  };
  const Case cases[] = {{"Aux not offered", InputSources::kAux, {0, 0, 1}, 1, InputSources::kMaster},
                        {"Optical without the expansion", InputSources::kOptical, {1, 1, 1}, 0, InputSources::kMaster},
                        {"Aux offered", InputSources::kAux, {1, 0, 0}, 1, InputSources::kAux}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    device::ReadBackResult r;
    for (int o = 0; o < 8; ++o) {
      r.channelMap.positions[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(setup.model.layoutRow(o).position);
      r.channelMap.types[static_cast<std::size_t>(o)] = static_cast<std::uint8_t>(setup.model.layoutRow(o).type);
    }
    r.source = c.source;
    r.inputConfig.enables = c.enables;
    setup.unit.setExpansionPresent(c.expansion);
    panel->ApplyReadBack(r);
    EXPECT_EQ(setup.sources.currentSource(), c.shown);
    const auto sent = only(pass(), Cmd::InputSource);
    if (c.shown == c.source) {
      EXPECT_TRUE(sent.empty());
    } else {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0][2], device::sourceCode(InputSources::kMaster));
    }
  }
}

}  // namespace
}  // namespace t5::panels::test
