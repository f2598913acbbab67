// The car picture and the equaliser windows in the main panel, driven as a
// user drives them (clicks, drags, strokes, keys and the wheel at their
// coordinates), with what the unit is sent on the next worker pass.

#include <algorithm>
#include <functional>
#include <map>
#include <set>

#include "device/encoding.h"
#include "panel_fixture.h"
#include "panels/car_channel.h"
#include "panels/eq_settings.h"
#include "ui/help_areas.h"
#include "ui/resources.h"

namespace t5::panels::test {
namespace {

namespace Cmd = device::Cmd;
namespace P = SpeakerPosition;
namespace T = SpeakerType;
namespace Key = plat::Key;
namespace Mod = plat::Mod;
using plat::Rect;

constexpr int kFlTweeter = 0, kFrTweeter = 1, kFlWoofer = 2, kFrWoofer = 3, kRearLeft = 4;

// (channel, band) -> gain of every 115 in a pass; a second 115 for the same
// band of the same output would be a repeat and fails the test.
std::map<std::pair<int, int>, double> bandsOf(const std::vector<Packet>& packets) {
  std::map<std::pair<int, int>, double> out;
  for (const Packet& p : packets) {
    const std::int32_t raw = static_cast<std::int32_t>(static_cast<std::uint32_t>(p[5]) << 24 | static_cast<std::uint32_t>(p[6]) << 16 |
                                                       static_cast<std::uint32_t>(p[7]) << 8 | p[8]);
    const bool fresh = out.emplace(std::pair{p[3], p[4]}, device::fromQ26(raw)).second;
    EXPECT_TRUE(fresh) << "band " << int{p[4]} << " of output " << int{p[3]} << " sent twice";
  }
  return out;
}

std::set<int> channelsOf(const std::vector<Packet>& packets) {
  std::set<int> out;
  for (const Packet& p : packets) out.insert(p[3]);
  return out;
}

class EditorWindows : public PanelTest {
 protected:
  void SetUp() override {
    PanelTest::SetUp();
    panel->AttachCarAndEqualiser();
    ASSERT_NE(dynamic_cast<EqSettings*>(&panel->Equaliser()), nullptr);
    ASSERT_NE(dynamic_cast<CarChannel*>(&panel->Car()), nullptr);
    run();
    pass();
  }
  EqSettings& eq() { return dynamic_cast<EqSettings&>(panel->Equaliser()); }
  CarChannel& car() { return dynamic_cast<CarChannel&>(panel->Car()); }
  // A point over band b's slider at the height of a gain, in the equaliser.
  static Point band(int b, float db) { return {EqSettings::BandRect(b).l + 11, EqSettings::GainY(db)}; }
  float gain(int b) { return eq().Band(b)->GetValue(); }
  void setGains(std::initializer_list<std::pair<int, float>> gains) {
    EqValues v = eq().Values();
    for (const auto& [b, db] : gains) v.gains[static_cast<std::size_t>(b)] = db;
    eq().SetValues(v);
  }
  void clickSpeaker(int position, int type, std::uint32_t mods = 0) {
    const Rect r = car().IconRect(position, type);
    ASSERT_FALSE(r.empty()) << position << "/" << type;
    click(&car(), r.l + r.width() / 2, r.t + r.height() / 2, mods);
  }
  void key(int k, bool shift = false) {
    if (shift) hb->key(Key::Shift, true);
    hb->key(k, true);
    hb->key(k, false);
    if (shift) hb->key(Key::Shift, false);
    run();
  }
  std::vector<SpeakerRef> mapRoles() {
    std::vector<SpeakerRef> out;
    for (const ChannelMap::SelectedRow& r : panel->Map()->GetSelectedRows()) out.push_back({r.position, r.type});
    return out;
  }
};

TEST_F(EditorWindows, AKnobDragSendsTheFinalValueOncePerOutputItReaches) {
  struct Case {
    int mode;
    std::set<int> outputs;  // the target, its position (Standard) and the linked partners
  };
  for (const Case& c : {Case{1, {kFlTweeter, kFrTweeter, kFlWoofer, kFrWoofer}}, Case{0, {kFlWoofer, kFrWoofer}}}) {
    SCOPED_TRACE(c.mode);
    panel->SetWorkingMode(c.mode);
    clickRow(kFlWoofer);
    pass();
    const float before = gain(10);
    drag(&eq(), band(10, before), band(10, before + 3.0f));
    EXPECT_FLOAT_EQ(gain(10), before + 3.0f);
    EXPECT_EQ(eq().GainText(10), c.mode == 1 ? "3.0" : "6.0");
    const auto sent = bandsOf(only(pass(), Cmd::EqBand));
    std::set<int> outputs;
    for (const auto& [key, db] : sent) {
      outputs.insert(key.first);
      EXPECT_EQ(key.second, 10);
      EXPECT_NEAR(db, before + 3.0, 1e-6);
    }
    EXPECT_EQ(outputs, c.outputs);
    EXPECT_FLOAT_EQ(rec(0, kFlWoofer).eqGain[10], before + 3.0f);
  }
}

TEST_F(EditorWindows, AStrokeSetsExactlyTheBandsItCrossesAtTheHeightOverEach) {
  panel->SetWorkingMode(0);
  clickRow(kFlWoofer);
  pass();
  const long draws = panel->Chart()->DrawCount();
  // Two fast motions: 5 -> 8 -> 10 along a straight line from 2 dB to 8 dB.
  hb->mouseMove(at(eq().GetHwnd(), band(5, 2.0f).x, band(5, 2.0f).y));
  hb->button(2, true);
  run();
  EXPECT_TRUE(eq().Stroking());
  hb->mouseMove(at(eq().GetHwnd(), band(8, 5.0f).x, band(8, 5.0f).y));
  run();
  hb->mouseMove(at(eq().GetHwnd(), band(10, 8.0f).x, band(10, 8.0f).y));
  run();
  hb->button(2, false);
  run();
  EXPECT_FALSE(eq().Stroking());
  EXPECT_LE(panel->Chart()->DrawCount() - draws, 3);  // press and two motions
  const std::map<int, double> expected{{5, 2.0}, {6, 3.0}, {7, 4.0}, {8, 5.0}, {9, 6.5}, {10, 8.0}};
  const auto sent = bandsOf(only(pass(), Cmd::EqBand));
  EXPECT_EQ(sent.size(), 2 * expected.size());
  for (const int output : {kFlWoofer, kFrWoofer})
    for (const auto& [b, db] : expected) {
      ASSERT_EQ(sent.count({output, b}), 1u) << output << " band " << b;
      EXPECT_NEAR(sent.at({output, b}), db, 1e-6);
    }
  // After the release, and after the pointer left the panel, motion paints nothing.
  hb->mouseMove(at(eq().GetHwnd(), band(20, 6.0f).x, band(20, 6.0f).y));
  run();
  hb->button(2, true);
  run();
  hb->mouseMove(at(eq().GetHwnd(), band(20, 6.0f).x, -5));
  run();
  EXPECT_FALSE(eq().Stroking());
  hb->button(2, false);
  run();
  hb->mouseMove(at(eq().GetHwnd(), band(22, 6.0f).x, band(22, 6.0f).y));
  run();
  EXPECT_FLOAT_EQ(gain(22), 0.0f);
  EXPECT_EQ(bandsOf(only(pass(), Cmd::EqBand)).size(), 2u);  // band 20, set by the press
}

// In Standard mode the other Front Left output follows a stroke; its curve,
// which is not shown meanwhile, is stored once when the stroke ends.
TEST_F(EditorWindows, AStrokeLeavesTheFollowingOutputsCurveAsItsValuesGiveIt) {
  clickRow(kFlWoofer);
  pass();
  hb->mouseMove(at(eq().GetHwnd(), band(12, -4.0f).x, band(12, -4.0f).y));
  hb->button(2, true);
  run();
  hb->mouseMove(at(eq().GetHwnd(), band(18, 6.0f).x, band(18, 6.0f).y));
  run();
  hb->button(2, false);
  run();
  EXPECT_FLOAT_EQ(rec(0, kFlTweeter).eqGain[15], 1.0f);
  const int tweeterEq = curveId(CurveKind::Eq, T::Tweeter, P::FrontLeft);
  const auto after = panel->Chart()->Curve(tweeterEq);
  ASSERT_TRUE(after.has_value());
  EXPECT_FALSE(after->shown);  // the target's curves are the ones shown
  EXPECT_TRUE(panel->Chart()->IsShown(curveId(CurveKind::Eq, T::Woofer, P::FrontLeft)));
  clickRow(kFlTweeter);  // stores the tweeter's curve from the model
  const auto fresh = panel->Chart()->Curve(tweeterEq);
  ASSERT_TRUE(fresh.has_value());
  ASSERT_EQ(after->points.size(), fresh->points.size());
  for (std::size_t i = 0; i < fresh->points.size(); ++i) ASSERT_EQ(after->points[i].y, fresh->points[i].y) << i;
}

TEST_F(EditorWindows, PaintedLampsSendNothingAndLitBandsMoveAsAGroupThenFlatClearsAll) {
  clickRow(kFlWoofer);
  pass();
  const auto lamp = [](int b) { return Point{EqSettings::LampRect(b).l + 8, EqSettings::LampRect(b).t + 8}; };
  drag(&eq(), lamp(3), lamp(5));
  for (int b = 0; b < kEqBandCount; ++b) EXPECT_EQ(rec(0, kFlWoofer).eqMark[b], b >= 3 && b <= 5 ? 1 : 0) << b;
  EXPECT_TRUE(pass().empty());

  struct Case {
    float by;
    std::array<float, 3> after;
  };
  // -10, 0 and +11 together: up 3 dB stops at +12, down 5 dB at -12.
  for (const Case& c : {Case{3.0f, {-9.0f, 1.0f, 12.0f}}, Case{-5.0f, {-12.0f, -2.0f, 9.0f}}}) {
    SCOPED_TRACE(c.by);
    setGains({{3, -10.0f}, {4, 0.0f}, {5, 11.0f}, {6, 4.0f}});
    hb->advance(1000);  // a second press there is no double click
    drag(&eq(), band(4, 0.0f), band(4, c.by));
    EXPECT_FLOAT_EQ(gain(3), c.after[0]);
    EXPECT_FLOAT_EQ(gain(4), c.after[1]);
    EXPECT_FLOAT_EQ(gain(5), c.after[2]);
    EXPECT_FLOAT_EQ(gain(6), 4.0f);  // not lit
    // A group move re-sends every band of every output it reaches.
    const auto sent = bandsOf(only(pass(), Cmd::EqBand));
    EXPECT_EQ(sent.size(), 4u * kEqBandCount);
    EXPECT_NEAR(sent.at({kFrTweeter, 5}), c.after[2], 1e-6);
  }
  // Moving a band that is not lit moves it alone.
  drag(&eq(), band(6, 4.0f), band(6, 6.0f));
  EXPECT_FLOAT_EQ(gain(5), 9.0f);
  EXPECT_EQ(bandsOf(only(pass(), Cmd::EqBand)).size(), 4u);

  click(eq().FlatButton(), 10, 10);
  for (int b = 0; b < kEqBandCount; ++b) {
    EXPECT_EQ(gain(b), 0.0f);
    EXPECT_EQ(rec(0, kFlTweeter).eqGain[b], 0.0f);
  }
  EXPECT_EQ(bandsOf(only(pass(), Cmd::EqBand)).size(), 4u * kEqBandCount);
  EXPECT_EQ(rec(0, kFlWoofer).eqMark[4], 1);  // Flat leaves the lamps alone

  // Select All lights every lamp; unlighting one unchecks it again.
  click(eq().SelectAllBox(), 5, 5);
  EXPECT_EQ(eq().SelectAllBox()->GetState(), 1);
  for (int b = 0; b < kEqBandCount; ++b) EXPECT_EQ(rec(0, kFlWoofer).eqMark[b], 1);
  click(eq().Lamp(17), 8, 8);
  EXPECT_EQ(eq().SelectAllBox()->GetState(), 0);
  EXPECT_EQ(rec(0, kFlWoofer).eqMark[17], 0);
  EXPECT_TRUE(pass().empty());
}

TEST_F(EditorWindows, KeysTheWheelAndADoubleClickMoveTheFocusedBand) {
  panel->SetWorkingMode(0);
  clickRow(kFlWoofer);
  click(&eq(), band(10, 0.0f).x, band(10, 0.0f).y);  // the knob: focus, no move
  pass();
  struct Step {
    const char* what;
    std::function<void()> act;
    float gain;
  };
  const std::vector<Step> steps{
      {"Up", [&] { key(Key::Up); }, 0.25f},
      {"Shift+Up", [&] { key(Key::Up, true); }, 1.0f},
      {"Page Up", [&] { key(Key::PageUp); }, 2.25f},
      {"Down", [&] { key(Key::Down); }, 2.0f},
      {"Page Down", [&] { key(Key::PageDown); }, 0.75f},
      {"Home", [&] { key(Key::Home); }, 12.0f},
      {"End", [&] { key(Key::End); }, -12.0f},
      {"wheel", [&] { hb->wheel(120), run(); }, -11.75f},
      {"Ctrl+wheel", [&] { hb->setModifiers(Mod::Ctrl), hb->wheel(120), hb->setModifiers(0), run(); }, -10.75f},
      {"Shift+wheel", [&] { hb->setModifiers(Mod::Shift), hb->wheel(240), hb->setModifiers(0), run(); }, -6.75f},
      {"double click", [&] {
         const Point knob = band(10, gain(10));
         click(&eq(), knob.x, knob.y);
         click(&eq(), knob.x, knob.y);
       }, 0.0f},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    s.act();
    EXPECT_FLOAT_EQ(gain(10), s.gain);
    EXPECT_FLOAT_EQ(rec(0, kFlWoofer).eqGain[10], s.gain);
    const auto sent = bandsOf(only(pass(), Cmd::EqBand));
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_NEAR(sent.at({kFlWoofer, 10}), s.gain, 1e-6);
  }
  // Left and Right move the focus along the bands, wrapping at both ends.
  key(Key::Right);
  EXPECT_EQ(plat::ws().focus(), eq().Band(11)->GetHwnd());
  click(&eq(), band(0, 0.0f).x, band(0, 0.0f).y);
  key(Key::Left);
  EXPECT_EQ(plat::ws().focus(), eq().Band(30)->GetHwnd());
  key(Key::Right);
  EXPECT_EQ(plat::ws().focus(), eq().Band(0)->GetHwnd());
}

// A step against an end, onto the value already there, or a group move
// whose group already touches the end changes nothing: no band is sent and
// the setup is not marked modified.
TEST_F(EditorWindows, StepsThatLeaveTheGainsWhereTheyAreSendNothing) {
  panel->SetWorkingMode(0);
  clickRow(kFlWoofer);
  click(&eq(), band(10, 0.0f).x, band(10, 0.0f).y);  // focus band 10
  struct Case {
    const char* what;
    float at;  // band 10's gain before the step
    std::function<void()> act;
  };
  const auto wheel = [&](int delta) { hb->wheel(delta), run(); };
  const std::vector<Case> cases{
      {"Up at +12", 12.0f, [&] { key(Key::Up); }},
      {"Page Up at +12", 12.0f, [&] { key(Key::PageUp); }},
      {"Home at +12", 12.0f, [&] { key(Key::Home); }},
      {"wheel up at +12", 12.0f, [&] { wheel(120); }},
      {"Shift+Down at -12", -12.0f, [&] { key(Key::Down, true); }},
      {"End at -12", -12.0f, [&] { key(Key::End); }},
      {"wheel down at -12", -12.0f, [&] { wheel(-120); }},
      {"double click at 0", 0.0f, [&] {
         hb->advance(1000);
         const Point knob = band(10, 0.0f);
         click(&eq(), knob.x, knob.y);
         click(&eq(), knob.x, knob.y);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    setGains({{10, c.at}});
    panel->ClearSetupModified();
    c.act();
    EXPECT_FLOAT_EQ(gain(10), c.at);
    EXPECT_TRUE(only(pass(), Cmd::EqBand).empty());
    EXPECT_FALSE(panel->SetupModified());
  }
  // Lit bands with one at +12 cannot move up: the drag moves nothing and sends nothing.
  const auto lamp = [](int b) { return Point{EqSettings::LampRect(b).l + 8, EqSettings::LampRect(b).t + 8}; };
  drag(&eq(), lamp(3), lamp(4));
  setGains({{3, 12.0f}, {4, 2.0f}});
  pass();
  panel->ClearSetupModified();
  hb->advance(1000);
  drag(&eq(), band(4, 2.0f), band(4, 5.0f));
  EXPECT_FLOAT_EQ(gain(3), 12.0f);
  EXPECT_FLOAT_EQ(gain(4), 2.0f);
  EXPECT_TRUE(only(pass(), Cmd::EqBand).empty());
  EXPECT_FALSE(panel->SetupModified());
}

// A linked partner takes all the editor's gains with one band's edit: every
// band that changed there reaches the unit, not only the band edited.
TEST_F(EditorWindows, ALinkedPartnerIsSentEveryBandTheCopyChanged) {
  panel->SetWorkingMode(0);
  clickRow(kFlWoofer);
  {
    // The partner holds other gains at two bands (a preset loaded from an older file).
    std::scoped_lock l(setup.model.lock(ItemLock::Eq));
    setup.model.record(0, kFrWoofer).eqGain[4] = 5.0f;
    setup.model.record(0, kFrWoofer).eqGain[20] = -3.0f;
  }
  pass();
  drag(&eq(), band(10, 0.0f), band(10, 2.0f));
  std::map<std::pair<int, int>, double> expected{{{kFlWoofer, 10}, 2.0}, {{kFrWoofer, 10}, 2.0},
                                                 {{kFrWoofer, 4}, 0.0},  {{kFrWoofer, 20}, 0.0}};
  const auto sent = bandsOf(only(pass(), Cmd::EqBand));
  ASSERT_EQ(sent.size(), expected.size());
  for (const auto& [k, db] : expected) {
    ASSERT_EQ(sent.count(k), 1u) << k.first << " band " << k.second;
    EXPECT_NEAR(sent.at(k), db, 1e-6);
  }
  // What was sent is what the model designed from.
  EXPECT_EQ(rec(0, kFrWoofer).eqGain[4], 0.0f);
  const ChannelRecord& flat = rec(0, kFlWoofer);
  EXPECT_EQ(std::memcmp(&rec(0, kFrWoofer).eqSections[4], &flat.eqSections[4], sizeof flat.eqSections[4]), 0);
}

TEST_F(EditorWindows, OffAndLinkBoxesSendTheSwitchesAndSurviveDisabling) {
  clickRow(kFlWoofer);
  pass();
  click(eq().OffBox(), 5, 5);
  auto sent = only(pass(), Cmd::EqSwitches);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][3], 0xF0);  // on: every output but the four fronts (Standard, linked)
  click(eq().LinkBox(), 5, 5);  // unticking asks nothing
  const auto unlinked = pass();
  EXPECT_TRUE(only(unlinked, Cmd::EqBand).empty());  // the gains stay as they are
  sent = only(unlinked, Cmd::EqSwitches);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][4], 0x30);  // only the rears stay linked
  eq().Enable(false);
  EXPECT_EQ(eq().GainText(3), "---");
  eq().Enable(true);
  EXPECT_EQ(eq().OffBox()->GetState(), 1);
  EXPECT_EQ(eq().LinkBox()->GetState(), 0);
  EXPECT_EQ(eq().GainText(3), "0.0");
  // Center and the mono subwoofer have no partner to link with.
  clickRow(6);
  EXPECT_FALSE(plat::ws().isEnabled(eq().LinkBox()->GetHwnd()));
}

// Presses soon after one another at one place are presses of their own,
// not a double click: a second stroke paints, a second Ctrl-click toggles back.
TEST_F(EditorWindows, ASecondStrokeOrCtrlClickSoonAfterTheFirstActsAgain) {
  panel->SetWorkingMode(0);
  clickRow(kFlWoofer);
  const auto stroke = [&](Point from, Point to) {
    hb->mouseMove(at(eq().GetHwnd(), from.x, from.y));
    hb->button(2, true);
    run();
    hb->mouseMove(at(eq().GetHwnd(), to.x, to.y));
    run();
    hb->button(2, false);
    run();
  };
  stroke(band(5, 4.0f), band(5, 4.0f));
  ASSERT_FLOAT_EQ(gain(5), 4.0f);
  pass();
  stroke(band(5, 4.5f), band(7, 4.5f));  // 2 pixels beside the first press
  for (int b = 5; b <= 7; ++b) EXPECT_FLOAT_EQ(gain(b), 4.5f) << b;
  EXPECT_EQ(bandsOf(only(pass(), Cmd::EqBand)).size(), 2u * 3u);

  clickSpeaker(P::FrontLeft, T::Woofer);
  clickSpeaker(P::FrontLeft, T::Tweeter, Mod::Ctrl);
  EXPECT_EQ(car().GetSelected().size(), 2u);
  clickSpeaker(P::FrontLeft, T::Tweeter, Mod::Ctrl);
  EXPECT_EQ(car().GetSelected(), (std::vector<SpeakerRef>{{P::FrontLeft, T::Woofer}}));
  EXPECT_EQ(mapRoles(), car().GetSelected());
}

// The selection moves on while a stroke runs: the stroke ends there, the
// outputs it painted out of sight are drawn as the model holds them, and
// neither the rest of the motion nor the release paints the new target.
TEST_F(EditorWindows, AStrokeWhoseTargetGoesEndsAndLeavesTheChartAsTheModelHoldsIt) {
  clickRow(kFlWoofer);  // Standard: the Front Left tweeter follows, unseen
  pass();
  hb->mouseMove(at(eq().GetHwnd(), band(12, -4.0f).x, band(12, -4.0f).y));
  hb->button(2, true);
  run();
  hb->mouseMove(at(eq().GetHwnd(), band(18, 6.0f).x, band(18, 6.0f).y));
  run();
  ASSERT_TRUE(eq().Stroking());
  // The rear left speaker becomes the selection (as the channel map reports it).
  panel->Map()->SelectRow(4);
  plat::ws().send(panel->GetHwnd(), WM_MAP_SELECT, 0, 0);
  EXPECT_FALSE(eq().Stroking());
  EXPECT_EQ(panel->EditTarget(), 4);
  const int tweeterEq = curveId(CurveKind::Eq, T::Tweeter, P::FrontLeft);
  const auto stored = panel->Chart()->Curve(tweeterEq);
  ASSERT_TRUE(stored.has_value());
  EXPECT_TRUE(panel->Chart()->IsShown(curveId(CurveKind::Eq, T::Full, P::RearLeft)));
  // More motion and the release over the bands change nothing of the rear speaker.
  hb->mouseMove(at(eq().GetHwnd(), band(22, 9.0f).x, band(22, 9.0f).y));
  run();
  hb->button(2, false);
  run();
  for (int b = 0; b < kEqBandCount; ++b) EXPECT_EQ(rec(0, 4).eqGain[b], 0.0f) << b;
  EXPECT_EQ(channelsOf(only(pass(), Cmd::EqBand)), (std::set<int>{kFlTweeter, kFrTweeter, kFlWoofer, kFrWoofer}));
  // The tweeter's curve was stored from the model as the stroke left it.
  clickRow(kFlTweeter);
  const auto fresh = panel->Chart()->Curve(tweeterEq);
  ASSERT_TRUE(fresh.has_value());
  ASSERT_EQ(stored->points.size(), fresh->points.size());
  for (std::size_t i = 0; i < fresh->points.size(); ++i) ASSERT_EQ(stored->points[i].y, fresh->points[i].y) << i;
  // The panel takes new presses again.
  hb->advance(1000);
  drag(&eq(), band(3, 0.0f), band(3, 1.0f));
  EXPECT_FLOAT_EQ(rec(0, kFlTweeter).eqGain[3], 1.0f);
}

// A left-button band drag and a lamp drag stop at a preset switch: the rest
// of the motion and the release leave the other preset's values and lamps
// as they were.
TEST_F(EditorWindows, ABandOrLampDragEndsWhenThePresetSwitches) {
  clickRow(kRearLeft);
  pass();
  const Win w = eq().GetHwnd();
  hb->mouseMove(at(w, band(10, 0.0f).x, band(10, 0.0f).y));
  hb->button(1, true);
  run();
  hb->mouseMove(at(w, band(10, 3.0f).x, band(10, 3.0f).y));
  run();
  ASSERT_FLOAT_EQ(rec(0, kRearLeft).eqGain[10], 3.0f);
  panel->SelectPreset(1);
  hb->mouseMove(at(w, band(10, 8.0f).x, band(10, 8.0f).y));
  run();
  hb->button(1, false);
  run();
  EXPECT_FLOAT_EQ(rec(1, kRearLeft).eqGain[10], 0.0f);
  EXPECT_FLOAT_EQ(gain(10), 0.0f);
  EXPECT_FLOAT_EQ(rec(0, kRearLeft).eqGain[10], 3.0f);

  // A drag across the lamps, switched back to preset A half way.
  hb->advance(1000);
  const Rect lamp3 = sys.rect(eq().Lamp(3)->GetHwnd()), lamp6 = sys.rect(eq().Lamp(6)->GetHwnd());
  hb->mouseMove(at(w, lamp3.l + 5, lamp3.t + 5));
  hb->button(1, true);
  run();
  ASSERT_EQ(rec(1, kRearLeft).eqMark[3], 1);
  panel->SelectPreset(0);
  for (int x = lamp3.l + 5; x <= lamp6.l + 5; x += 11) hb->mouseMove(at(w, x, lamp3.t + 5));
  run();
  hb->button(1, false);
  run();
  for (int b = 3; b <= 6; ++b) EXPECT_EQ(rec(0, kRearLeft).eqMark[b], 0) << b;
  EXPECT_EQ(rec(1, kRearLeft).eqMark[4], 0);
}

// An editor window its owner destroyed before the main panel is let go: the
// panel's edits, selections and presets go on without it (the sanitizer
// build would report a freed editor being reached).
TEST_F(EditorWindows, EditorWindowsDestroyedBeforeThePanelAreNeverReached) {
  clickRow(kFlWoofer);
  eq().Destroy();
  car().Destroy();
  run();
  clickRow(kRearLeft);
  panel->SelectPreset(1);
  panel->SelectPreset(0);
  panel->Refresh(true);
  EXPECT_EQ(panel->EditTarget(), kRearLeft);
  EXPECT_EQ(dynamic_cast<EqSettings*>(&panel->Equaliser()), nullptr);
  EXPECT_EQ(dynamic_cast<CarChannel*>(&panel->Car()), nullptr);
  EXPECT_EQ(panel->HelpTargets(ui::help::EqBands).size(), 0u);
  // They can be made again.
  panel->AttachCarAndEqualiser();
  ASSERT_NE(dynamic_cast<EqSettings*>(&panel->Equaliser()), nullptr);
  EXPECT_EQ(car().Count(P::FrontLeft, T::Woofer), 1);
}

TEST(EqPassBand, BandsWithinAnOctaveOfThePassBandAreMarked) {
  struct Case {
    int type;
    float lo, hi;
    int first, last;
  };
  for (const Case& c : {Case{FilterType::LowPass, 80.0f, 0.0f, 0, 9}, Case{FilterType::HighPass, 0.0f, 4000.0f, 20, 30},
                        Case{FilterType::FullRange, 0.0f, 0.0f, 0, 30}, Case{FilterType::BandPass, 500.0f, 2000.0f, 11, 23}}) {
    CrossoverBlock x{};
    x.filterType = c.type;
    x.loPassFreq = c.lo;
    x.hiPassFreq = c.hi;
    for (int b = 0; b < kEqBandCount; ++b) EXPECT_EQ(EqSettings::InPassBand(b, x), b >= c.first && b <= c.last) << c.type << " band " << b;
  }
}

TEST_F(EditorWindows, CarClicksSelectAndCtrlClicksKeepOneSideWithItsSubwoofer) {
  clickSpeaker(P::FrontLeft, T::Woofer);
  EXPECT_EQ(panel->EditTarget(), kFlWoofer);
  EXPECT_EQ(mapRoles(), (std::vector<SpeakerRef>{{P::FrontLeft, T::Woofer}}));
  struct Step {
    int position, type;
    bool changes;
    std::vector<SpeakerRef> after;
  };
  const std::vector<Step> steps{
      {P::FrontLeft, T::Tweeter, true, {{P::FrontLeft, T::Woofer}, {P::FrontLeft, T::Tweeter}}},
      {P::FrontRight, T::Woofer, false, {{P::FrontLeft, T::Woofer}, {P::FrontLeft, T::Tweeter}}},
      {P::Subwoofer, T::Subwoofer, true, {{P::FrontLeft, T::Woofer}, {P::FrontLeft, T::Tweeter}, {P::Subwoofer, T::Subwoofer}}},
      {P::FrontLeft, T::Tweeter, true, {{P::FrontLeft, T::Woofer}, {P::Subwoofer, T::Subwoofer}}},
      {P::FrontLeft, T::Woofer, true, {{P::Subwoofer, T::Subwoofer}}},
      {P::Subwoofer, T::Subwoofer, false, {{P::Subwoofer, T::Subwoofer}}},  // the last one stays
      {P::RearRight, T::Full, true, {{P::RearRight, T::Full}, {P::Subwoofer, T::Subwoofer}}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(::testing::Message() << s.position << "/" << s.type);
    const long draws = panel->Chart()->DrawCount();
    clickSpeaker(s.position, s.type, Mod::Ctrl);
    EXPECT_EQ(car().GetSelected(), s.after);
    auto mapped = mapRoles();
    std::sort(mapped.begin(), mapped.end(),
              [](SpeakerRef a, SpeakerRef b) { return std::pair{a.position, a.type} < std::pair{b.position, b.type}; });
    EXPECT_EQ(mapped, s.after);
    EXPECT_EQ(panel->Chart()->DrawCount() > draws, s.changes);
  }
  EXPECT_TRUE(pass().empty());
  // A plain click makes one speaker the selection again; the map follows.
  clickSpeaker(P::Center, T::Full);
  EXPECT_EQ(car().GetSelected(), (std::vector<SpeakerRef>{{P::Center, T::Full}}));
  EXPECT_EQ(mapRoles(), car().GetSelected());
  // The map's selection shows on the car.
  clickRow(kFrTweeter);
  EXPECT_EQ(car().GetSelected(), (std::vector<SpeakerRef>{{P::FrontRight, T::Tweeter}}));
}

TEST_F(EditorWindows, IconsStackTweeterOverMidrangeOverWooferAndShareOneIconPerType) {
  DSPSetting::WizardLayout l;
  l.rows = {{0, P::FrontLeft, T::Woofer, 0, 0}, {1, P::FrontLeft, T::Woofer, 0, 0}, {2, P::FrontLeft, T::Tweeter, 0, 0},
            {3, P::FrontLeft, T::Midrange, 0, 0}, {4, P::Subwoofer, T::SubwooferL, 0, 0}, {5, P::Subwoofer, T::SubwooferR, 0, 0},
            {6, P::RearLeft, T::Full, 0, 2}};
  panel->ApplyWizardLayout(l);
  run();
  EXPECT_EQ(car().Count(P::FrontLeft, T::Woofer), 2);
  const Rect w = car().IconRect(P::FrontLeft, T::Woofer), m = car().IconRect(P::FrontLeft, T::Midrange),
             t = car().IconRect(P::FrontLeft, T::Tweeter);
  EXPECT_EQ(t.b, m.t);
  EXPECT_EQ(m.b, w.t);
  EXPECT_EQ((t.t + w.b) / 2, CarChannel::Anchor(P::FrontLeft).y);
  EXPECT_EQ(t.l + t.width() / 2, CarChannel::Anchor(P::FrontLeft).x + 8);
  // The subwoofer position lays its icons out in a row, left to right from type 6.
  const Rect sl = car().IconRect(P::Subwoofer, T::SubwooferL), sr = car().IconRect(P::Subwoofer, T::SubwooferR);
  EXPECT_EQ(sl.r, sr.l);
  // A passive group is drawn as its group picture and takes its size.
  const plat::Surface* group = ui::picture(CarChannel::IconPicture(T::Full, 2));
  ASSERT_NE(group, nullptr);
  EXPECT_EQ(car().IconRect(P::RearLeft, T::Full).height(), group->height());
  EXPECT_EQ(CarChannel::IconFrame(true, 2), 1);
  EXPECT_EQ(CarChannel::IconFrame(true, 0), 0);
  EXPECT_FALSE(car().HasSpeaker(P::Center, T::Full));
}

TEST_F(EditorWindows, ALampAsksAboutTheDistancesAndOnlyYesResetsThem) {
  const auto lamp = [&](int i) { click(car().Lamp(i), 6, 6); };
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    for (int o = 0; o < 8; ++o) setup.model.setDelayInputs(0, o, 100 + o, 10, 2);
    pass();
    const int point = yes ? 3 : 1;
    answerBoxes(yes ? 0 : 1);
    lamp(point);
    hb->onIdle = nullptr;
    for (int i = 0; i < CarChannel::kLamps; ++i) EXPECT_EQ(car().Lamp(i)->GetState(), i == point ? 1 : 0);
    EXPECT_EQ(setup.model.listeningPoint(0), point);
    EXPECT_EQ(rec(0, 3).crossover.distance, yes ? 0 : 103);
    const auto sent = pass();
    const auto points = only(sent, Cmd::ListeningPoints);
    ASSERT_EQ(points.size(), 1u);
    EXPECT_EQ(channelsOf(only(sent, Cmd::Delay)).size(), yes ? 8u : 0u);
  }
  // The lit lamp stays lit and asks nothing.
  boxes = 0;
  answerBoxes(0);
  lamp(3);
  hb->onIdle = nullptr;
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(car().Lamp(3)->GetState(), 1);
  EXPECT_TRUE(pass().empty());
  // Each preset shows its own point.
  panel->SelectPreset(1);
  EXPECT_EQ(car().ListeningPoint(), 0);
  EXPECT_EQ(car().Lamp(0)->GetState(), 1);
  panel->SelectPreset(0);
  EXPECT_EQ(car().Lamp(3)->GetState(), 1);
}

}  // namespace
}  // namespace t5::panels::test
