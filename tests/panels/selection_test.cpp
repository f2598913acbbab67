// Selecting outputs in the channel map and the car picture: the edit
// target, the chart's curves and the group sum, the link boxes, the
// combination rule, the cursors, and that a selection sends the unit nothing.

#include "panel_fixture.h"

namespace t5::panels::test {
namespace {

using plat::Cursor;
namespace Mod = plat::Mod;

// The factory layout: 0 FL Tweeter, 1 FR Tweeter, 2 FL Woofer, 3 FR Woofer,
// 4 Rear Left, 5 Rear Right, 6 Center, 7 Subwoofer.
constexpr int kFlTweeter = 0, kFrTweeter = 1, kFlWoofer = 2, kRearLeft = 4, kCenter = 6, kSub = 7;

std::vector<int> rowsOf(const ChannelMap& map) {
  std::vector<int> rows;
  for (const auto& r : map.GetSelectedRows()) rows.push_back(r.row);
  return rows;
}

class Selection : public PanelTest {};

TEST_F(Selection, AClickMakesTheOutputTheEditTargetWithItsCurvesAndSendsNothing) {
  // The panel opens on the first output with its own curves showing.
  const int tweeterEq = curveId(CurveKind::Eq, SpeakerType::Tweeter, SpeakerPosition::FrontLeft);
  const int tweeterXo = curveId(CurveKind::Crossover, SpeakerType::Tweeter, SpeakerPosition::FrontLeft);
  std::vector<int> opened = panel->Chart()->ShownCurves();
  std::sort(opened.begin(), opened.end());
  EXPECT_EQ(opened, (std::vector<int>{std::min(tweeterEq, tweeterXo), std::max(tweeterEq, tweeterXo)}));
  EXPECT_EQ(panel->Chart()->Highlight()[1], tweeterXo);
  EXPECT_EQ(panel->Map()->RowText(kFlWoofer), "3: Front Left Woofer");
  EXPECT_EQ(panel->Map()->RowText(kRearLeft), "5: Rear Left");
  EXPECT_EQ(panel->Map()->RowText(kSub), "8: Subwoofer");
  clickRow(kFlWoofer);
  EXPECT_EQ(panel->EditTarget(), kFlWoofer);
  EXPECT_EQ(rowsOf(*panel->Map()), std::vector<int>{kFlWoofer});
  const auto& block = rec(0, kFlWoofer).crossover;
  EXPECT_EQ(std::memcmp(&panel->Crossover().Block(), &block, sizeof block), 0);
  EXPECT_EQ(panel->Equaliser().Values().link, 1);
  const std::vector<SpeakerRef> car = panel->Car().GetSelected();
  ASSERT_EQ(car.size(), 1u);
  EXPECT_EQ(car[0], (SpeakerRef{SpeakerPosition::FrontLeft, SpeakerType::Woofer}));
  // Only its equaliser and crossover curves are shown, highlighted; no sum.
  const int eq = curveId(CurveKind::Eq, SpeakerType::Woofer, SpeakerPosition::FrontLeft);
  const int xo = curveId(CurveKind::Crossover, SpeakerType::Woofer, SpeakerPosition::FrontLeft);
  std::vector<int> shown = panel->Chart()->ShownCurves();
  std::sort(shown.begin(), shown.end());
  EXPECT_EQ(shown, (std::vector<int>{eq, xo}));
  EXPECT_EQ(panel->Chart()->Highlight()[0], eq);
  EXPECT_EQ(panel->Chart()->Highlight()[1], xo);
  EXPECT_EQ(panel->Chart()->Curve(xo)->line, kCrossoverLine);
  EXPECT_TRUE(pass().empty());
}

TEST_F(Selection, CtrlClickFollowsTheCombinationRule) {
  struct Case {
    const char* what;
    int add;
    std::vector<int> expected;
    int editTarget;
  };
  const Case cases[] = {
      {"a speaker at the same position joins", kFlWoofer, {kFlTweeter, kFlWoofer}, kFlWoofer},
      {"the mono subwoofer joins the left side", kSub, {kFlTweeter, kSub}, kSub},
      {"the other side is refused", kFrTweeter, {kFlTweeter}, kFlTweeter},
      {"Center is refused beside a side", kCenter, {kFlTweeter}, kFlTweeter},
      {"the only selected row stays", kFlTweeter, {kFlTweeter}, kFlTweeter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clickRow(kFlTweeter);
    const long draws = panel->Chart()->DrawCount();
    clickRow(c.add, Mod::Ctrl);
    EXPECT_EQ(rowsOf(*panel->Map()), c.expected);
    EXPECT_EQ(panel->EditTarget(), c.editTarget);
    const bool several = c.expected.size() > 1;
    const auto sum = panel->Chart()->Curve(kGroupSumCurveId);
    EXPECT_EQ(sum.has_value() && sum->shown, several);
    if (several) {
      EXPECT_EQ(sum->count, kShownPoints + 3);
      EXPECT_EQ(sum->line, kSumLine);
      // Both outputs' curves are on the chart, the edit target's highlighted, drawn once.
      EXPECT_EQ(panel->Chart()->ShownCurves().size(), 5u);
      EXPECT_EQ(panel->Chart()->DrawCount(), draws + 1);
      EXPECT_EQ(panel->Car().CountSelected(), 2);
    } else {
      EXPECT_EQ(panel->Chart()->DrawCount(), draws);
    }
    EXPECT_TRUE(pass().empty());
  }
  // Removing the edit row with Ctrl hands the edit to the first selected row.
  clickRow(kFlTweeter);
  clickRow(kFlWoofer, Mod::Ctrl);
  clickRow(kFlWoofer, Mod::Ctrl);
  EXPECT_EQ(rowsOf(*panel->Map()), std::vector<int>{kFlTweeter});
  EXPECT_EQ(panel->EditTarget(), kFlTweeter);
}

TEST_F(Selection, TheEditColumnMovesTheEditRowWithoutChangingTheSelection) {
  clickRow(kFlTweeter);
  clickRow(kFlWoofer, Mod::Ctrl);
  clickRow(kSub, Mod::Ctrl);
  ASSERT_EQ(panel->EditTarget(), kSub);
  const plat::Rect r = ChannelMap::RowRect(kFlTweeter);
  click(panel->Map(), r.r - 10, r.t + 8);
  EXPECT_EQ(rowsOf(*panel->Map()), (std::vector<int>{kFlTweeter, kFlWoofer, kSub}));
  EXPECT_EQ(panel->EditTarget(), kFlTweeter);
  EXPECT_EQ(panel->Map()->FocusedRow(), kFlTweeter);
  EXPECT_EQ(panel->Crossover().Block().hiPassFreq, rec(0, kFlTweeter).crossover.hiPassFreq);
  EXPECT_EQ(panel->Car().CountSelected(), 3);
}

TEST_F(Selection, LinkBoxesAreOffForCenterAndTheMonoSubwoofer) {
  const std::pair<int, bool> cases[] = {{kCenter, false}, {kFlTweeter, true}, {kSub, false}, {kRearLeft, true}};
  for (const auto& [row, enabled] : cases) {
    clickRow(row);
    EXPECT_EQ(panel->Crossover().LinkEnabled(), enabled) << row;
    EXPECT_EQ(panel->Equaliser().LinkEnabled(), enabled) << row;
  }
}

TEST_F(Selection, TheCarPictureSelectsInTheChannelMap) {
  panel->Car().SetSelected(SpeakerPosition::FrontRight, SpeakerType::Tweeter, true, true, true);
  plat::ws().send(panel->GetHwnd(), WM_CAR_SELECT, SpeakerPosition::FrontRight, SpeakerType::Tweeter);
  EXPECT_EQ(rowsOf(*panel->Map()), std::vector<int>{kFrTweeter});
  EXPECT_EQ(panel->EditTarget(), kFrTweeter);
  // A Ctrl-click there reports (0, 0); the map takes the picture's selection.
  panel->Car().SetSelected(SpeakerPosition::Subwoofer, SpeakerType::Subwoofer, true, false, true);
  plat::ws().send(panel->GetHwnd(), WM_CAR_SELECT, 0, 0);
  EXPECT_EQ(rowsOf(*panel->Map()), (std::vector<int>{kFrTweeter, kSub}));
  EXPECT_EQ(panel->Map()->FocusedRow(), kFrTweeter);
  EXPECT_TRUE(panel->Chart()->IsShown(kGroupSumCurveId));
}

TEST_F(Selection, CursorsTellWhatAClickWouldDo) {
  clickRow(kFlTweeter);
  clickRow(kFlWoofer, Mod::Ctrl);
  const auto cursorAt = [&](int row, int x, std::uint32_t mods) {
    hb->setModifiers(mods);
    hb->mouseMove(at(panel->Map()->GetHwnd(), x, ChannelMap::RowRect(row).t + 8));
    run();
    hb->setModifiers(0);
    return hb->cursor;
  };
  EXPECT_EQ(cursorAt(kFrTweeter, 100, Mod::Ctrl), Cursor::Add);
  EXPECT_EQ(cursorAt(kFlTweeter, 100, Mod::Ctrl), Cursor::Remove);
  EXPECT_EQ(cursorAt(kFlTweeter, 230, 0), Cursor::Hand);  // edit column of a selected row that is not the edit row
  EXPECT_EQ(cursorAt(kFlWoofer, 230, 0), Cursor::Arrow);
  EXPECT_EQ(cursorAt(kFrTweeter, 20, 0), Cursor::Hand);  // mute column
  EXPECT_EQ(cursorAt(kFrTweeter, 100, 0), Cursor::Arrow);
  EXPECT_GT(owner.dismissals, 0);
  // Pressing Ctrl changes the cursor where the pointer rests.
  cursorAt(kFrTweeter, 100, 0);
  plat::ws().setFocus(panel->Map()->GetHwnd());
  hb->key(plat::Key::Control, true);
  run();
  EXPECT_EQ(hb->cursor, Cursor::Add);
  hb->key(plat::Key::Control, false);
  run();
  EXPECT_EQ(hb->cursor, Cursor::Arrow);
}

TEST_F(Selection, ADisabledPanelTakesNoClicks) {
  plat::ws().enable(panel->GetHwnd(), false);  // rescue mode
  clickRow(kFlWoofer);
  clickMute(kFlWoofer);
  EXPECT_EQ(panel->EditTarget(), kFlTweeter);
  EXPECT_EQ(panel->Map()->GetMutes()[kFlWoofer], 0);
  EXPECT_TRUE(mainWindow.got.empty());
}

}  // namespace
}  // namespace t5::panels::test
