// Edits of the equaliser and the crossover as the editors report them (their
// values set where the editors keep them, then their messages): copying in
// Standard and Expert mode, interlocks, links and their questions, delays,
// the listening point, the working mode, and outputs without a partner.

#include <set>

#include "model/vocabulary.h"
#include "panel_fixture.h"
#include "panels/crossover_rules.h"

namespace t5::panels::test {
namespace {

namespace Cmd = device::Cmd;
namespace P = SpeakerPosition;
namespace T = SpeakerType;
using plat::ws;

std::set<int> channelsOf(const std::vector<Packet>& packets) {
  std::set<int> out;
  for (const Packet& p : packets) out.insert(p[3]);
  return out;
}

class Edits : public PanelTest {
 protected:
  HeldCrossoverEditor& xo() { return dynamic_cast<HeldCrossoverEditor&>(panel->Crossover()); }
  HeldEqualiser& eq() { return dynamic_cast<HeldEqualiser&>(panel->Equaliser()); }
  void editEq(int band, float db) {
    EqValues v = eq().Values();
    v.gains[static_cast<std::size_t>(band)] = db;
    eq().SetValues(v);
    ws().send(panel->GetHwnd(), WM_EQ_CHANGED, band, 0);
  }
  void editCrossover(const std::function<void(CrossoverBlock&)>& change, int distance = 0, int link = 0) {
    change(xo().Edit());
    ws().send(panel->GetHwnd(), WM_XO_CHANGED, distance, link);
  }
  void layout(std::initializer_list<DSPSetting::WizardRow> rows) {
    DSPSetting::WizardLayout l;
    l.rows = rows;
    panel->ApplyWizardLayout(l);
    pass();
  }
  static void lowPassAt(CrossoverBlock& b, float hz) {
    b.filterType = FilterType::LowPass;
    b.typeCmd = filterTypeCommand(FilterType::LowPass);
    setLoPass(b, hz);
  }
};

TEST_F(Edits, StandardModeCopiesAnEqualiserEditToThePositionAndExpertOnlyToThePartner) {
  struct Case {
    int mode;
    std::set<int> outputs;
  };
  // FL Tweeter edited; FR Tweeter is its partner; FL Woofer shares its position, FR Woofer is that one's partner.
  const Case cases[] = {{1, {0, 1, 2, 3}}, {0, {0, 1}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    panel->SetWorkingMode(c.mode);
    clickRow(0);
    pass();
    editEq(10, 6.0f);
    for (int o = 0; o < 8; ++o) EXPECT_EQ(rec(0, o).eqGain[10] == 6.0f, c.outputs.count(o) == 1) << o;
    const auto sent = only(pass(), Cmd::EqBand);
    EXPECT_EQ(channelsOf(sent), c.outputs);
    for (const Packet& p : sent) EXPECT_EQ(p[4], 10);
    EXPECT_TRUE(panel->SetupModified());
    editEq(10, 0.0f);
    pass();
  }
}

TEST_F(Edits, AnEqualiserEditWithSeveralSelectedRedrawsOnceWithTheSum) {
  clickRow(0);
  clickRow(2, plat::Mod::Ctrl);  // FL Woofer is now the edit target
  const auto before = panel->Chart()->Curve(kGroupSumCurveId)->points;
  const long draws = panel->Chart()->DrawCount();
  editEq(20, 9.0f);
  EXPECT_EQ(panel->Chart()->DrawCount(), draws + 1);
  EXPECT_TRUE(panel->Chart()->IsShown(kGroupSumCurveId));
  EXPECT_NE(panel->Chart()->Curve(kGroupSumCurveId)->points[3000].y, before[3000].y);
  EXPECT_EQ(rec(0, 0).eqGain[20], 9.0f);  // Standard: the tweeter at the same position too
}

TEST_F(Edits, TwoWayInterlockMovesTheTweeterOnlyInStandardMode) {
  struct Case {
    int mode;
    float tweeterCorner;
    std::set<int> sent;
  };
  // FL Woofer becomes a 3000 Hz low pass; linked, so FR Woofer follows, and in
  // Standard mode each tweeter's high pass joins its woofer.
  const Case cases[] = {{1, 3000.0f, {0, 1, 2, 3}}, {0, 3500.0f, {2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    panel->ResetSettings();
    panel->SetWorkingMode(c.mode);
    clickRow(2);
    pass();
    ASSERT_EQ(rec(0, 0).crossover.hiPassFreq, 3500.0f);
    editCrossover([](CrossoverBlock& b) { lowPassAt(b, 3000.0f); });
    EXPECT_EQ(rec(0, 2).crossover.filterType, FilterType::LowPass);
    EXPECT_EQ(rec(0, 0).crossover.hiPassFreq, c.tweeterCorner);
    EXPECT_EQ(rec(0, 1).crossover.hiPassFreq, c.tweeterCorner);
    EXPECT_EQ(rec(0, 0).crossover.hiPassFreqCmd, FreqTable::commandOfValue(c.tweeterCorner));
    EXPECT_EQ(channelsOf(only(pass(), Cmd::Crossover)), c.sent);
    EXPECT_EQ(panel->Equaliser().Enabled(), true);
  }
}

TEST_F(Edits, ThreeWayInterlockKeepsTheCornersJoined) {
  layout({{0, P::FrontLeft, T::Woofer}, {1, P::FrontLeft, T::Midrange}, {2, P::FrontLeft, T::Tweeter}});
  // Defaults: woofer 80..500, midrange 500..5000, tweeter high pass at 5000.
  ASSERT_EQ(rec(0, 1).crossover.loPassFreq, 500.0f);
  ASSERT_EQ(rec(0, 2).crossover.hiPassFreq, 5000.0f);
  struct Case {
    const char* what;
    int row;
    std::function<void(CrossoverBlock&)> change;
    int output;
    float lo, hi;  // of `output` afterwards
    float editedLo, editedHi;
  };
  const Case cases[] = {
      {"woofer above the midrange's top stops one row below it", 0, [](CrossoverBlock& b) { setHiPass(b, 6000); }, 1,
       4750, 5000, 80, 4750},
      {"midrange's lower corner takes the woofer's upper one along", 1, [](CrossoverBlock& b) { setLoPass(b, 300); }, 0,
       80, 300, 300, 5000},
      {"tweeter below the midrange's bottom stops one row above it", 2, [](CrossoverBlock& b) { setHiPass(b, 200); }, 1,
       300, 350, 16000, 350},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clickRow(c.row);
    editCrossover(c.change);
    EXPECT_EQ(rec(0, c.output).crossover.loPassFreq, c.lo);
    EXPECT_EQ(rec(0, c.output).crossover.hiPassFreq, c.hi);
    EXPECT_EQ(rec(0, c.row).crossover.loPassFreq, c.editedLo);
    EXPECT_EQ(rec(0, c.row).crossover.hiPassFreq, c.editedHi);
    // The editor shows what the rule left.
    EXPECT_EQ(xo().Block().hiPassFreq, c.editedHi);
    EXPECT_EQ(channelsOf(only(pass(), Cmd::Crossover)), (std::set<int>{c.row, c.output}));
  }
}

TEST_F(Edits, LinkQuestionsFollowTheirStoredAnswers) {
  struct Case {
    const char* what;
    int stored;       // -1: asked
    int button;       // 0 Ok, 1 Cancel
    bool linked;
  };
  const Case cases[] = {{"stored yes", 1, -1, true},
                        {"stored no", 0, -1, false},
                        {"asked, Ok", -1, 0, true},
                        {"asked, Cancel", -1, 1, false}};
  for (const Case& c : cases) {
    for (const bool crossover : {true, false}) {
      SCOPED_TRACE(testing::Message() << c.what << (crossover ? " crossover" : " equaliser"));
      boxes = 0;
      panel->ResetSettings();
      clickRow(0);
      // Unlink (nothing is asked), then give the partner settings of its own.
      if (crossover) {
        editCrossover([](CrossoverBlock& b) { b.lrLink = 0; }, 0, 1);
        {
          auto all = setup.model.lockAll();
          setHiPass(setup.model.record(0, 1).crossover, 4000);
        }
        setup.model.recomputeCrossover(0, 1);
      } else {
        EqValues v = eq().Values();
        v.link = 0;
        eq().SetValues(v);
        ws().send(panel->GetHwnd(), WM_EQ_LINK, 0, 0);
        setup.model.record(0, 1).eqGain[4] = -5.0f;
        editEq(7, 3.0f);
      }
      ASSERT_EQ(boxes, 0);
      pass();
      prefs.WriteAsk(crossover ? platform::AskValue::XoLink : platform::AskValue::EqLink, c.stored);
      if (c.stored == -1) answerBoxes(static_cast<std::size_t>(c.button));
      if (crossover) {
        editCrossover([](CrossoverBlock& b) { b.lrLink = 1; }, 0, 1);
      } else {
        EqValues v = eq().Values();
        v.link = 1;
        eq().SetValues(v);
        ws().send(panel->GetHwnd(), WM_EQ_LINK, 0, 0);
      }
      hb->onIdle = nullptr;
      EXPECT_EQ(boxes, c.stored == -1 ? 1 : 0);
      if (c.stored == -1)
        EXPECT_EQ(lastBoxText, crossover ? "This action will erase previous 'Front Right Tweeter' Crossover Settings. "
                                           "Press 'Ok' to Continue."
                                         : "This action will erase previous 'Front Right Tweeter' Equalization Settings. "
                                           "Press 'Ok' to Continue.");
      const auto sent = pass();
      if (crossover) {
        EXPECT_EQ(rec(0, 0).crossover.lrLink, c.linked ? 1 : 0);
        EXPECT_EQ(xo().Block().lrLink, c.linked ? 1 : 0);
        EXPECT_EQ(rec(0, 1).crossover.hiPassFreq, c.linked ? 3500.0f : 4000.0f);
        // The unit hears the new link bits of every output whose link changed.
        EXPECT_EQ(channelsOf(only(sent, Cmd::Crossover)), c.linked ? (std::set<int>{0, 1, 2, 3}) : std::set<int>{});
      } else {
        EXPECT_EQ(rec(0, 0).eqLink, c.linked ? 1 : 0);
        EXPECT_EQ(eq().Values().link, c.linked ? 1 : 0);
        EXPECT_EQ(rec(0, 1).eqGain[4], c.linked ? 0.0f : -5.0f);
        EXPECT_EQ(rec(0, 1).eqGain[7], c.linked ? 3.0f : 0.0f);
      }
    }
  }
}

TEST_F(Edits, AMidHiPartnerIsNamedAsSuch) {
  layout({{0, P::FrontLeft, T::Midrange, 0, 3}, {1, P::FrontRight, T::Midrange, 0, 7}});
  EXPECT_EQ(panel->Map()->RowText(1), "2: Front Right Mid-Hi");
  clickRow(0);
  editCrossover([](CrossoverBlock& b) { b.lrLink = 0; }, 0, 1);
  answerBoxes(1);
  editCrossover([](CrossoverBlock& b) { b.lrLink = 1; }, 0, 1);
  EXPECT_EQ(lastBoxText, "This action will erase previous 'Front Right Mid-Hi' Crossover Settings. Press 'Ok' to Continue.");
}

TEST_F(Edits, AnOutputWithoutAPartnerNeverReachesAnotherOutput) {
  // The front left woofer keeps its links set but has no right-hand woofer;
  // Expert mode, so that nothing else at its position is touched either.
  layout({{0, P::FrontLeft, T::Tweeter}, {1, P::FrontRight, T::Tweeter}, {2, P::FrontLeft, T::Woofer}});
  panel->SetWorkingMode(0);
  clickRow(2);
  ASSERT_EQ(rec(0, 2).eqLink, 1);
  ASSERT_EQ(rec(0, 2).crossover.lrLink, 1);
  ASSERT_EQ(setup.model.partnerOf(2), -1);
  pass();
  const ChannelRecord before = rec(0, 0);
  editEq(3, 5.0f);
  ws().send(panel->GetHwnd(), WM_EQ_OFF, 1, 0);
  editCrossover([](CrossoverBlock& b) { lowPassAt(b, 2000.0f); });
  // Linking again with no partner to name is refused without a question.
  editCrossover([](CrossoverBlock& b) { b.lrLink = 0; }, 0, 1);
  editCrossover([](CrossoverBlock& b) { b.lrLink = 1; }, 0, 1);
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(xo().Block().lrLink, 0);
  EXPECT_EQ(std::memcmp(&before, &rec(0, 0), sizeof before), 0);
  EXPECT_EQ(rec(0, 2).eqGain[3], 5.0f);
  EXPECT_EQ(rec(0, 2).eqOff, 1);
  const auto sent = pass();
  EXPECT_EQ(channelsOf(only(sent, Cmd::EqBand)), std::set<int>{2});
  EXPECT_EQ(channelsOf(only(sent, Cmd::Crossover)), std::set<int>{2});
}

// The box's loop serves every window: the main window may be destroyed
// under a link question (a close from a signal does that). The box and the
// panel's children go with it; the edit stops there and stores no answer.
TEST_F(Edits, AMainWindowDestroyedDuringALinkQuestionEndsTheEdit) {
  for (const bool crossover : {true, false}) {
    SCOPED_TRACE(crossover ? "crossover" : "equaliser");
    if (!sys.isWindow(top)) {  // the window the first round destroyed
      plat::WindowSpec w;
      w.child = false;
      w.rect = plat::Rect::xywh(0, 0, 1023, 600);
      w.visible = true;
      top = sys.create(w, &mainWindow);
      panel = mainWindow.panel = ui::make<DSPSetting>(top, 0, 28, setup, owner, online());
      ASSERT_NE(panel, nullptr);
    }
    panel->ResetSettings();
    clickRow(0);
    if (crossover) {
      editCrossover([](CrossoverBlock& b) { b.lrLink = 0; }, 0, 1);
    } else {
      EqValues v = eq().Values();
      v.link = 0;
      eq().SetValues(v);
      ws().send(panel->GetHwnd(), WM_EQ_LINK, 0, 0);
    }
    const auto v = crossover ? platform::AskValue::XoLink : platform::AskValue::EqLink;
    prefs.WriteAsk(v, -1);
    bool destroyed = false;
    hb->onIdle = [&] {
      if (destroyed || !dynamic_cast<ui::MsgBox*>(sys.handler(sys.activeTopLevel()))) return false;
      destroyed = true;
      sys.destroy(top);
      return true;
    };
    if (crossover) {
      editCrossover([](CrossoverBlock& b) { b.lrLink = 1; }, 0, 1);
    } else {
      EqValues e = eq().Values();
      e.link = 1;
      eq().SetValues(e);
      ws().send(panel->GetHwnd(), WM_EQ_LINK, 0, 0);
    }
    hb->onIdle = nullptr;
    EXPECT_TRUE(destroyed);
    EXPECT_FALSE(sys.isWindow(top));
    EXPECT_EQ(prefs.ReadAsk(v), -1);
  }
}

// A question's box serves the unit too: a preset switch (or a read back)
// that arrives while it is open replaces what the edit belonged to. The
// answer then changes neither preset, and the editors show the model.
TEST_F(Edits, AnAnswerGivenAfterAPresetSwitchChangesNeitherPreset) {
  struct Case {
    const char* what;
    std::function<void()> edit;
  };
  const Case cases[] = {
      {"crossover link", [&] { editCrossover([](CrossoverBlock& b) { b.lrLink = 1; }, 0, 1); }},
      {"equaliser link",
       [&] {
         EqValues v = eq().Values();
         v.link = 1;
         eq().SetValues(v);
         ws().send(panel->GetHwnd(), WM_EQ_LINK, 0, 0);
       }},
      {"listening point", [&] { ws().send(panel->GetHwnd(), WM_CAR_LISTENING_POINT, 2, 0); }},
      {"Standard mode", [&] { EXPECT_FALSE(panel->SwitchWorkingMode(1)); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panel->ResetSettings();
    panel->SetWorkingMode(0);  // Expert: a link gives the partner the edited block
    {
      auto all = setup.model.lockAll();
      for (int p = 0; p < 2; ++p)
        for (int o = 0; o < 8; ++o) setup.model.record(p, o).crossover.lrLink = setup.model.record(p, o).eqLink = 0;
      setHiPass(setup.model.record(0, 0).crossover, 2500);
      setHiPass(setup.model.record(1, 1).crossover, 4000);
      setup.model.record(1, 1).eqGain[4] = -5.0f;
    }
    for (int o = 0; o < 8; ++o) setup.model.setDelayInputs(1, o, 100 + o, 10, 2);
    panel->Refresh(true);
    pass();
    std::array<ChannelRecord, kOutputCount> presetB;
    for (int o = 0; o < 8; ++o) presetB[static_cast<std::size_t>(o)] = rec(1, o);
    boxes = 0;
    answerBoxes(0, false, [&] { panel->SelectPreset(1); });
    c.edit();
    hb->onIdle = nullptr;
    ASSERT_EQ(boxes, 1);
    ASSERT_EQ(setup.model.currentPreset(), 1);
    EXPECT_EQ(setup.model.workingMode(), 0);
    for (int o = 0; o < 8; ++o) {
      const ChannelRecord& was = presetB[static_cast<std::size_t>(o)];
      EXPECT_EQ(rec(1, o).crossover.hiPassFreq, was.crossover.hiPassFreq) << o;
      EXPECT_EQ(rec(1, o).crossover.lrLink, was.crossover.lrLink) << o;
      EXPECT_EQ(rec(1, o).crossover.distance, was.crossover.distance) << o;
      EXPECT_EQ(rec(1, o).eqLink, was.eqLink) << o;
      EXPECT_TRUE(std::equal(std::begin(was.eqGain), std::end(was.eqGain), rec(1, o).eqGain)) << o;
    }
    // Preset A is not left half linked either.
    EXPECT_EQ(rec(0, 0).crossover.lrLink, 0);
    EXPECT_EQ(rec(0, 0).eqLink, 0);
    EXPECT_EQ(xo().Block().lrLink, rec(1, 0).crossover.lrLink);
    EXPECT_EQ(xo().Block().hiPassFreq, rec(1, 0).crossover.hiPassFreq);
    EXPECT_EQ(eq().Values().link, rec(1, 0).eqLink);
    const auto sent = pass();
    EXPECT_TRUE(only(sent, Cmd::Crossover).empty());
    EXPECT_TRUE(only(sent, Cmd::EqBand).empty());
    EXPECT_TRUE(only(sent, Cmd::Delay).empty());
  }
}

// The fine-delay notice runs the same loop: when the main window goes while
// it is open, the panel touches none of its freed children afterwards
// (shown by the sanitizer build).
TEST_F(Edits, AMainWindowDestroyedDuringTheFineDelayNoticeEndsTheEdit) {
  clickRow(0);
  pass();
  xo().Edit().fineDelay = -200;  // beyond what the farthest speaker allows
  int shown = 0;
  hb->onIdle = [&] {
    if (!dynamic_cast<ui::MsgBox*>(sys.handler(sys.activeTopLevel()))) return false;
    ++shown;
    sys.destroy(top);
    return true;
  };
  ws().send(panel->GetHwnd(), WM_XO_FINE_DELAY, 0, 0);
  hb->onIdle = nullptr;
  EXPECT_EQ(shown, 1);
  EXPECT_FALSE(sys.isWindow(top));
}

TEST_F(Edits, TheListeningPointQuestionResetsDistancesOnlyOnYes) {
  for (const bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    for (int o = 0; o < 8; ++o) setup.model.setDelayInputs(0, o, 100 + o, 10, 2);
    pass();
    answerBoxes(yes ? 0 : 1);
    ws().send(panel->GetHwnd(), WM_CAR_LISTENING_POINT, yes ? 2 : 1, 0);
    hb->onIdle = nullptr;
    EXPECT_EQ(setup.model.listeningPoint(0), yes ? 2 : 1);
    EXPECT_EQ(panel->Car().ListeningPoint(), yes ? 2 : 1);
    EXPECT_EQ(rec(0, 3).crossover.distance, yes ? 0 : 103);
    if (yes) EXPECT_EQ(xo().Block().fineDelay, 0);  // reloaded
    const auto sent = pass();
    EXPECT_EQ(only(sent, Cmd::ListeningPoints).size(), 1u);
    EXPECT_EQ(only(sent, Cmd::Delay).size(), yes ? 8u : 0u);
  }
  // The point already set asks nothing.
  boxes = 0;
  answerBoxes(0);
  ws().send(panel->GetHwnd(), WM_CAR_LISTENING_POINT, 2, 0);
  EXPECT_EQ(boxes, 0);
}

TEST_F(Edits, DistancesAndFineDelaysKeepEveryTotalInRange) {
  clickRow(1);
  editCrossover([](CrossoverBlock& b) { b.distance = 40; }, 1, 0);
  EXPECT_EQ(rec(0, 0).crossover.delay, 40);  // everyone else is nearer
  EXPECT_EQ(rec(0, 1).crossover.delay, 0);
  EXPECT_EQ(channelsOf(only(pass(), Cmd::Delay)), (std::set<int>{0, 1, 2, 3, 4, 5, 6, 7}));
  struct Case {
    int row, fine, kept;
    const char* text;
  };
  const Case cases[] = {{1, -10, 0, "This is the farthest speaker. Set the new distance to reduce delay."},
                        {0, -50, -40, "This is the maximum allowable advance from default set."}};
  for (const Case& c : cases) {
    clickRow(c.row);
    boxes = 0;
    answerBoxes(0);
    xo().Edit().fineDelay = c.fine;
    ws().send(panel->GetHwnd(), WM_XO_FINE_DELAY, 0, 0);
    hb->onIdle = nullptr;
    EXPECT_EQ(rec(0, c.row).crossover.fineDelay, c.kept);
    EXPECT_EQ(xo().Block().fineDelay, c.kept);
    EXPECT_EQ(boxes, 1);
    EXPECT_EQ(lastBoxText, c.text);
  }
  EXPECT_TRUE(panel->Map()->FineDelayMarker(0));
  EXPECT_FALSE(panel->Map()->FineDelayMarker(1));
  // "Do not show again" ticked: the notice is not shown any more.
  answerBoxes(0, true);
  xo().Edit().fineDelay = -60;
  ws().send(panel->GetHwnd(), WM_XO_FINE_DELAY, 0, 0);
  boxes = 0;
  xo().Edit().fineDelay = -70;
  ws().send(panel->GetHwnd(), WM_XO_FINE_DELAY, 0, 0);
  hb->onIdle = nullptr;
  EXPECT_EQ(boxes, 0);
  EXPECT_EQ(prefs.ReadAsk(platform::AskValue::MinFDS), 1);
}

TEST_F(Edits, SwitchingToStandardAsksAndThenAppliesTheRoleRules) {
  panel->SetWorkingMode(0);
  {
    auto all = setup.model.lockAll();
    CrossoverBlock& w = setup.model.record(0, 2).crossover;  // FL Woofer as a high pass
    w.filterType = FilterType::HighPass;
    w.typeCmd = filterTypeCommand(FilterType::HighPass);
    setup.model.record(1, 0).eqGain[3] = 4.0f;  // preset B, the linked tweeters
    setup.model.record(1, 1).eqGain[3] = 4.0f;
  }
  answerBoxes(1);  // Cancel
  EXPECT_FALSE(panel->SwitchWorkingMode(1));
  EXPECT_EQ(setup.model.workingMode(), 0);
  EXPECT_EQ(rec(0, 2).crossover.filterType, FilterType::HighPass);
  answerBoxes(0);
  EXPECT_TRUE(panel->SwitchWorkingMode(1));
  hb->onIdle = nullptr;
  EXPECT_EQ(setup.model.workingMode(), 1);
  EXPECT_EQ(xo().WorkingMode(), 1);
  EXPECT_EQ(rec(0, 2).crossover.filterType, FilterType::LowPass);
  EXPECT_EQ(rec(0, 2).crossover.typeCmd, filterTypeCommand(FilterType::LowPass));
  // The woofer takes the equaliser of the first speaker at its position, and its partner follows.
  EXPECT_EQ(rec(1, 2).eqGain[3], 4.0f);
  EXPECT_EQ(rec(1, 3).eqGain[3], 4.0f);
  // Expert never asks.
  boxes = 0;
  EXPECT_TRUE(panel->SwitchWorkingMode(0));
  EXPECT_EQ(boxes, 0);
}

}  // namespace
}  // namespace t5::panels::test
