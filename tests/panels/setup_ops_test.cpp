// Whole-setup operations of the main panel: preset switch, Reset Settings,
// construction, the wizard's layout, the unit's channel map and setup,
// preset copies, file loads; and how the mute switches follow the model.

#include <set>

#include "model/setup_file.h"
#include "model/vocabulary.h"
#include "panel_fixture.h"
#include "t5/version.h"

namespace t5::panels::test {
namespace {

namespace Cmd = device::Cmd;
namespace P = SpeakerPosition;
namespace T = SpeakerType;

class SetupOps : public PanelTest {
 protected:
  HeldCrossoverEditor& xo() { return dynamic_cast<HeldCrossoverEditor&>(panel->Crossover()); }
  static device::ReadBackResult factoryReadBack() {
    constexpr std::uint8_t positions[8] = {P::FrontLeft, P::FrontRight, P::FrontLeft, P::FrontRight,
                                           P::RearLeft,  P::RearRight,  P::Center,    P::Subwoofer};
    constexpr std::uint8_t types[8] = {T::Tweeter, T::Tweeter, T::Woofer, T::Woofer, T::Full, T::Full, T::Full, T::Subwoofer};
    device::ReadBackResult r;
    for (std::size_t o = 0; o < 8; ++o) {
      r.channelMap.positions[o] = positions[o];
      r.channelMap.types[o] = types[o];
    }
    r.levels.fill(-3.0f);
    return r;
  }
};

TEST_F(SetupOps, APresetSwitchShowsThePresetEverywhereAndSendsItsLevels) {
  {
    auto all = setup.model.lockAll();
    setup.model.record(1, 0).crossover.hiPassFreq = 12000.0f;
    setup.model.record(1, 0).crossover.hiPassFreqCmd = FreqTable::commandOfValue(12000.0f);
  }
  setup.model.setListeningPoint(1, 3);
  setup.levels.setLevel(1, 0, -12.0f);
  pass();
  clickRow(0);
  const long draws = panel->Chart()->DrawCount();
  // What the dispatcher does with the preset selector's message.
  setup.unit.setCurrentPreset(1);
  panel->SelectPreset(1);
  EXPECT_EQ(setup.model.currentPreset(), 1);
  EXPECT_EQ(panel->Chart()->DrawCount(), draws + 1);
  EXPECT_EQ(xo().Block().hiPassFreq, 12000.0f);
  EXPECT_EQ(panel->EditTarget(), 0);
  EXPECT_EQ(panel->Car().ListeningPoint(), 3);
  EXPECT_EQ(panel->Levels()->Fader(0)->GetValue(), -12.0f);
  // The crossover curve shown is preset B's.
  const auto curve = panel->Chart()->Curve(curveId(CurveKind::Crossover, T::Tweeter, P::FrontLeft));
  ASSERT_TRUE(curve && curve->shown);
  const auto sent = pass();
  ASSERT_EQ(only(sent, Cmd::ActivePreset).size(), 1u);
  EXPECT_EQ(only(sent, Cmd::ActivePreset)[0][2], 1);
  const auto levels = only(sent, Cmd::OutputLevel);
  ASSERT_EQ(levels.size(), 8u);
  for (const Packet& p : levels) EXPECT_EQ(p[2], 1);
  EXPECT_EQ(levels.size(), sent.size() - 1);  // nothing else: the switch raised no flags
  // The preset already shown: nothing happens.
  panel->SelectPreset(1);
  EXPECT_TRUE(pass().empty());
}

TEST_F(SetupOps, MuteSwitchesFollowTheMaskAcrossAPresetSwitchAndLoads) {
  clickMute(2);
  click(panel->Levels()->SoloLamp(4), 10, 8);
  pass();
  panel->SelectPreset(1);
  EXPECT_EQ(panel->Map()->GetMutes()[2], 1);
  EXPECT_EQ(panel->Levels()->MuteButton(2)->GetState(), 1);
  EXPECT_EQ(panel->Levels()->SoloLamp(4)->GetState(), 1);
  EXPECT_TRUE(only(pass(), Cmd::MuteMask).empty());  // the unit holds them already
  // A setup file zeroes the masks: switches and unit follow.
  const auto file = writeSetupFile(setup, SoftwareVersion{{1, 1, 0, 23}});
  const FileOutcome out = loadSetupFile(setup, file, SoftwareVersion{{1, 1, 0, 23}});
  ASSERT_TRUE(out.applied);
  panel->SetupLoaded();
  EXPECT_EQ(panel->Map()->GetMutes()[2], 0);
  EXPECT_EQ(panel->Levels()->MuteButton(2)->GetState(), 0);
  EXPECT_EQ(panel->Levels()->SoloLamp(4)->GetState(), 0);
  const auto sent = only(pass(), Cmd::MuteMask);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0][2], 0);
}

TEST_F(SetupOps, ResetSettingsLeavesFlatUnlinkedEqualisersConstructionKeepsFrontAndRearLinked) {
  for (int p = 0; p < 2; ++p)
    for (int o : {0, 1, 2, 3, 4, 5}) EXPECT_EQ(rec(p, o).eqLink, 1) << o;
  EXPECT_EQ(rec(0, 6).eqLink, 0);  // Center
  EXPECT_EQ(rec(0, 7).eqLink, 0);  // mono Subwoofer
  setup.model.record(1, 2).eqGain[5] = 6.0f;
  setup.model.record(0, 3).eqOff = 1;
  panel->SetWorkingMode(0);
  panel->SelectPreset(1);
  panel->ResetSettings();
  for (int p = 0; p < 2; ++p)
    for (int o = 0; o < 8; ++o) {
      EXPECT_EQ(rec(p, o).eqLink, 0);
      EXPECT_EQ(rec(p, o).eqOff, 0);
      for (float g : rec(p, o).eqGain) EXPECT_EQ(g, 0.0f);
    }
  EXPECT_EQ(setup.model.workingMode(), 1);
  EXPECT_EQ(xo().WorkingMode(), 1) << "the editor keeps the mode the panel copies by";
  EXPECT_EQ(setup.model.currentPreset(), 0);
  EXPECT_EQ(panel->EditTarget(), 0);
  EXPECT_EQ(panel->Map()->RowText(7), "8: Subwoofer");
  EXPECT_EQ(panel->Equaliser().Values().link, 0);
  EXPECT_TRUE(panel->Equaliser().Enabled());
}

TEST_F(SetupOps, TheWizardsLayoutReplacesTheMapAndAsksForAFullTransferOnline) {
  DSPSetting::WizardLayout l;
  l.rows = {{0, P::FrontLeft, T::Full, 5, 0},
            {1, P::FrontRight, T::Full, 6, 0},
            {3, P::Subwoofer, T::SubwooferL, 7, 0},
            {4, P::Subwoofer, T::SubwooferR, 8, 0},
            {5, 9, 2, 0, 0}};  // a role no name fits: no speaker
  l.sourceEnables = {1, 0, 0};
  clickMute(1);
  pass();
  panel->ApplyWizardLayout(l);
  EXPECT_EQ(panel->Map()->RowText(0), "1: Front Left Full");
  EXPECT_EQ(panel->Map()->RowText(2), "3: Not Connected");
  EXPECT_EQ(panel->Map()->RowText(3), "4: Subwoofer L");
  EXPECT_EQ(panel->Map()->RowText(5), "6: Not Connected");
  EXPECT_EQ(rec(1, 3).wizardCode, 7);
  EXPECT_EQ(rec(1, 0).crossover.filterType, FilterType::HighPass);
  EXPECT_EQ(setup.sources.enabled(InputSources::kOptical), 0);
  EXPECT_FALSE(panel->Levels()->ChannelEnabled(2));
  EXPECT_TRUE(panel->Levels()->ChannelEnabled(3));
  EXPECT_GT(owner.layoutChanges, 0);
  EXPECT_EQ(panel->EditTarget(), 0);
  // Offline: no transfer asked for; the mask went with the old layout.
  EXPECT_EQ(mainWindow.count(UM_SYNC_WRITE), 0);
  EXPECT_EQ(panel->Map()->GetMutes()[1], 0);
  const auto mutes = only(pass(), Cmd::MuteMask);
  ASSERT_EQ(mutes.size(), 1u);
  EXPECT_EQ(mutes[0][2], 0);
  panel->SetOnline(true);
  panel->ApplyWizardLayout(l);
  run();
  ASSERT_EQ(mainWindow.count(UM_SYNC_WRITE), 1);
  EXPECT_EQ(mainWindow.got.back().w, 1);
  EXPECT_EQ(mainWindow.got.back().l, kFullTransfer);
}

TEST_F(SetupOps, TheUnitsChannelMapTreatsUnknownCodesAsNoSpeaker) {
  std::array<SetupModel::UnitMapEntry, kOutputCount> map{};
  for (int o = 0; o < 8; ++o) {
    const LayoutRow& row = setup.model.layoutRow(o);
    map[static_cast<std::size_t>(o)] = {row.position, row.type, row.speakerVariant, 0};
  }
  map[1] = {7, T::Tweeter, 0, 0};   // a position without a name
  map[5] = {P::RearRight, 11, 0, 0};  // a type without a name
  panel->ApplyUnitChannelMap(map);
  EXPECT_EQ(panel->Map()->RowText(1), "2: Not Connected");
  EXPECT_EQ(panel->Map()->RowText(5), "6: Not Connected");
  EXPECT_FALSE(rec(0, 1).isAssigned());
  EXPECT_FALSE(rec(1, 5).isAssigned());
  EXPECT_EQ(panel->Map()->RowText(0), "1: Front Left Tweeter");
  EXPECT_EQ(setup.model.partnerOf(0), -1);
  EXPECT_TRUE(pass().empty());
  // The same through a read back, where the codes arrive as bytes.
  // Codes the model could hold but no name fits (position 9, type 9) are no
  // speaker in the model either: nothing of theirs is kept, sent or paired.
  device::ReadBackResult r = factoryReadBack();
  r.channelMap.positions[2] = 200;
  r.channelMap.types[6] = 9;
  r.channelMap.positions[3] = 9;
  panel->ApplyReadBack(r);
  EXPECT_EQ(panel->Map()->RowText(2), "3: Not Connected");
  EXPECT_EQ(panel->Map()->RowText(6), "7: Not Connected");
  EXPECT_EQ(panel->Map()->RowText(1), "2: Front Right Tweeter");
  EXPECT_FALSE(panel->Levels()->ChannelEnabled(2));
  for (int o : {2, 3, 6})
    for (int p = 0; p < 2; ++p) EXPECT_FALSE(rec(p, o).isAssigned()) << o;
}

TEST_F(SetupOps, AReadBackShowsTheUnitsPresetModeAndLevels) {
  device::ReadBackResult r = factoryReadBack();
  r.activePreset = 1;
  r.workingMode = 0;
  r.levels[8 + 4] = -20.0f;  // preset B, output 5
  r.dump.channels[1][4].eqGain[2] = 7.0f;
  r.dump.listeningPoint[1] = 2;
  panel->ApplyReadBack(r);
  EXPECT_EQ(setup.model.currentPreset(), 1);
  EXPECT_EQ(xo().WorkingMode(), 0);
  EXPECT_EQ(panel->Levels()->Fader(4)->GetValue(), -20.0f);
  EXPECT_EQ(panel->Car().ListeningPoint(), 2);
  clickRow(4);
  EXPECT_EQ(panel->Equaliser().Values().gains[2], 7.0f);
  EXPECT_TRUE(pass().empty());  // what was read is what the unit holds
}

TEST_F(SetupOps, CopyingPresetsAndDefaultsReachTheLevelsToo) {
  setup.levels.setLevel(0, 3, -9.0f);
  setup.model.record(0, 3).eqGain[1] = 2.0f;
  setup.model.setCurrentPreset(0);
  panel->SelectPreset(1);
  panel->CopyPreset(1);  // from itself: nothing
  EXPECT_EQ(rec(1, 3).eqGain[1], 0.0f);
  panel->CopyPreset(0);
  EXPECT_EQ(rec(1, 3).eqGain[1], 2.0f);
  EXPECT_EQ(panel->Levels()->Fader(3)->GetValue(), -9.0f);
  panel->CopyPreset(-1);  // the preset's defaults
  EXPECT_EQ(rec(1, 3).eqGain[1], 0.0f);
  EXPECT_EQ(panel->Levels()->Fader(3)->GetValue(), 0.0f);
}

class OnlineSetupOps : public PanelTest {
  bool online() const override { return true; }
};

TEST_F(OnlineSetupOps, ConstructionForAUnitInUseRaisesNoFlags) {
  // SetUp's pass drained what construction raised; online it raised nothing but
  // the levels and sources the setup starts with marked.
  PanelTest::TearDown();
  unit.clearPacketLog();
  t5::Setup fresh;
  fresh.levels.clearChangeFlags();
  {
    std::scoped_lock l(fresh.sources.lock());
    fresh.sources.changed() = 0;
  }
  plat::WindowSpec s;
  s.child = false;
  s.rect = plat::Rect::xywh(0, 0, 1023, 600);
  top = sys.create(s, &mainWindow);
  DSPSetting* p = ui::make<DSPSetting>(top, 0, 28, fresh, owner, true);
  ASSERT_NE(p, nullptr);
  device::TransferContext c{device, fresh, nullptr, nullptr};
  device::liveUpdate(c);
  EXPECT_TRUE(unit.packetLog().empty());
  EXPECT_EQ(fresh.model.trackChanges(), 1);
  EXPECT_EQ(p->EditTarget(), 0);
  // Loads mark the setup modified while a unit is in use.
  EXPECT_FALSE(p->SetupModified());
  p->SetupLoaded();
  EXPECT_TRUE(p->SetupModified());
  sys.destroy(top);
}

}  // namespace
}  // namespace t5::panels::test
