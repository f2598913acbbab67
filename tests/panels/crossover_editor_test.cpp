// The crossover editor in the main panel, used as a user uses it: clicks on
// its drop-down buttons and menu items, the wheel and the arrow keys over
// its boxes, held step buttons, the value editor and the check boxes. What
// reaches the unit is read from the simulated unit's packet log.

#include <cstddef>
#include <functional>
#include <set>

#include "model/vocabulary.h"
#include "panel_fixture.h"
#include "panels/filter_settings.h"
#include "ui/menu.h"

namespace t5::panels::test {
namespace {

namespace Cmd = device::Cmd;
namespace FT = FilterType;
using Field = FilterSettings::Field;
using Box = FilterSettings::Box;
namespace Key = plat::Key;
using plat::Rect;

std::set<int> channelsOf(const std::vector<Packet>& packets) {
  std::set<int> out;
  for (const Packet& p : packets) out.insert(p[3]);
  return out;
}

std::int32_t word(const Packet& p, std::size_t at) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(p[at]) << 24 | static_cast<std::uint32_t>(p[at + 1]) << 16 |
                                   static_cast<std::uint32_t>(p[at + 2]) << 8 | p[at + 3]);
}

// The factory layout: 0 FL Tweeter (High Pass 3500 Hz), 1 FR Tweeter, 2 FL
// Woofer (Band Pass 80 to 3500 Hz), 3 FR Woofer, 4 Rear Left (High Pass
// from 80 Hz), 5 Rear Right, 6 Center, 7 Subwoofer; Linkwitz 12 dB, left and
// right linked.
class XoEditor : public PanelTest {
 protected:
  FilterSettings* xo = nullptr;

  void SetUp() override {
    PanelTest::SetUp();
    xo = AttachCrossoverEditor(*panel, owner);
    ASSERT_NE(xo, nullptr);
    run();
  }

  // Opens a field's drop-down with a click on its button and, inside the
  // menu's loop, first lets `look` see the menu, then clicks the item at
  // `path` (a group and then its item in the frequency menu); an empty
  // path dismisses the menu.
  void pick(Field f, std::vector<int> path, std::function<void(const ui::Menu&)> look = {}) {
    hb->onIdle = [this, path, look, step = std::size_t{0}, done = false]() mutable {
      const ui::Menu* m = xo->OpenMenu();
      if (!m || done) return false;
      if (step == 0 && look) look(*m);
      if (path.empty()) {
        hb->key(Key::Escape, true);
        done = true;
        return true;
      }
      const ui::Menu* level = m;
      for (std::size_t i = 0; i < step; ++i) level = level->items()[static_cast<std::size_t>(path[i])].popup.get();
      const Rect r = ui::menuItemScreenRect(*level, path[step]);
      const plat::Point centre{r.l + 10, r.t + r.height() / 2};
      if (step + 1 == path.size()) {
        hb->click(centre);
        done = true;
      } else {
        hb->mouseMove(centre);  // opens the cascade
      }
      ++step;
      return true;
    };
    click(xo->DropDown(f), 5, 5);
    hb->onIdle = nullptr;
  }
  // The group and item of a frequency in the cut-off menu.
  static std::vector<int> frequencyItem(float hz) {
    ui::Menu m = ui::Menu::load(126);
    const int command = FreqTable::commandOfValue(hz);
    for (int g = 0; g < m.count(); ++g)
      for (int k = 0; k < m.popup(g)->count(); ++k)
        if (m.popup(g)->idAt(k) == command) return {g, k};
    return {};
  }
  void clickBox(const Rect& box) { click(xo, box.l + 3, box.t + 3); }
  // A click that cannot pair with the one before into a double click.
  void clickAlone(const ui::Wnd* w) {
    hb->advance(plat::WindowSystem::kDoubleClickMs + 1);
    click(w, 10, 10);
  }
  void doubleClickBox(const Rect& box) {
    const plat::Point p = at(xo->GetHwnd(), box.l + 3, box.t + 3);
    hb->click(p);
    hb->click(p);
    run();
  }
  void wheelAt(const Rect& box, int notches) {
    hb->mouseMove(at(xo->GetHwnd(), box.l + 3, box.t + 3));
    hb->wheel(120 * notches);
    run();
  }
  void key(int k) {
    hb->key(k, true);
    hb->key(k, false);
    run();
  }
  void typeText(std::string_view s) {
    hb->type(s);
    run();
  }
  // Presses a step button and holds it for `repeats` periods of its auto-repeat.
  void hold(ui::BtnWnd* b, int repeats) {
    hb->mouseMove(at(b->GetHwnd(), 5, 4));
    hb->button(1, true);
    run();
    for (int i = 0; i < repeats; ++i) {
      hb->advance(ui::BtnWnd::kRepeatMs);
      run();
    }
    hb->button(1, false);
    run();
  }
  CrossoverBlock loaded(int output) const { return rec(0, output).crossover; }
};

TEST_F(XoEditor, TheTypeMenuOpensUnderItsBoxWithTheRulesOfTheModeAndItsChoiceReachesTheUnit) {
  struct Case {
    int row, mode;
    std::set<int> grayed;  // filter types
  };
  const Case cases[] = {
      {0, 1, {FT::FullRange, FT::LowPass}},  // a tweeter with a woofer beside it
      {2, 1, {FT::FullRange, FT::HighPass}}, // that woofer
      {7, 1, {FT::FullRange, FT::HighPass}}, // the subwoofer
      {4, 1, {}},                            // a full-range speaker
      {0, 0, {}},                            // Expert offers everything
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " mode " << c.mode);
    panel->SetWorkingMode(c.mode);
    clickRow(c.row);
    ASSERT_TRUE(xo->Loaded());
    Rect shown;
    std::set<int> grayed;
    int checked = -1;
    pick(Field::Type, {}, [&](const ui::Menu& m) {
      shown = sys.screenRect(ui::openMenuWindows().at(0));
      for (int t = 0; t < 4; ++t) {
        const ui::MenuItem& item = m.items()[static_cast<std::size_t>(t)];
        if (item.grayed) grayed.insert(t);
        if (item.checked) checked = t;
      }
    });
    EXPECT_EQ(shown.topLeft(), at(xo->GetHwnd(), 22, 61 + 3));
    EXPECT_EQ(grayed, c.grayed);
    EXPECT_EQ(checked, loaded(c.row).filterType);
  }
  // Rear Left, a high pass, becomes a low pass; its linked partner follows.
  panel->SetWorkingMode(1);
  clickRow(4);
  pass();
  pick(Field::Type, {1});
  EXPECT_EQ(xo->Block().filterType, FT::LowPass);
  EXPECT_EQ(xo->FieldText(Field::Type), "Low Pass");
  EXPECT_EQ(loaded(4).filterType, FT::LowPass);
  EXPECT_EQ(loaded(4).typeCmd, 40014);
  const auto sent = only(pass(), Cmd::Crossover);
  EXPECT_EQ(channelsOf(sent), (std::set<int>{4, 5}));
  for (const Packet& p : sent) EXPECT_EQ(p[60] & 3, 0);  // the unit's code of Low Pass
  EXPECT_TRUE(panel->SetupModified());
}

TEST_F(XoEditor, BandPassSwapsTheFrequencyColumnsAndLeavingItKeepsTheRightCorner) {
  panel->SetWorkingMode(0);
  struct Case {
    const char* what;
    int type;
    float lo, hi;  // the block afterwards
  };
  // Rear Left enters Band Pass from High Pass at 80 Hz (loPassFreq 5000, unused).
  const Case cases[] = {{"to Low Pass keeps the upper corner", FT::LowPass, 5000, 80},
                        {"to High Pass keeps the lower corner", FT::HighPass, 5000, 80},
                        {"to Full Range exchanges nothing", FT::FullRange, 80, 5000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    panel->ResetSettings();
    panel->SetWorkingMode(0);
    clickRow(4);
    ASSERT_EQ(loaded(4).filterType, FT::HighPass);
    ASSERT_EQ(xo->FieldText(Field::HiFreq), "80");
    pick(Field::Type, {FT::BandPass});
    // The corners were crossed, so they were exchanged: 80 to 5000 Hz, the
    // upper one (a low-pass corner) shown in the left column under Lo-P.
    EXPECT_EQ(xo->Block().loPassFreq, 80.0f);
    EXPECT_EQ(xo->Block().hiPassFreq, 5000.0f);
    EXPECT_TRUE(xo->ColumnsSwapped());
    EXPECT_EQ(xo->FieldBox(Field::HiFreq).l, 22);
    EXPECT_EQ(xo->FieldBox(Field::LoFreq).l, 132);
    EXPECT_EQ(sys.rect(xo->DropDown(Field::HiFreq)->GetHwnd()).l, 101);
    EXPECT_EQ(sys.rect(xo->DropDown(Field::LoFreq)->GetHwnd()).l, 211);
    EXPECT_EQ(xo->FieldText(Field::HiFreq), "5000");
    EXPECT_EQ(loaded(4).filterType, FT::BandPass);
    pick(Field::Type, {c.type});
    EXPECT_FALSE(xo->ColumnsSwapped());
    EXPECT_EQ(sys.rect(xo->DropDown(Field::LoFreq)->GetHwnd()).l, 101);
    EXPECT_EQ(xo->Block().loPassFreq, c.lo);
    EXPECT_EQ(xo->Block().hiPassFreq, c.hi);
    EXPECT_EQ(xo->Block().loPassFreqCmd, FreqTable::commandOfValue(c.lo));
    EXPECT_EQ(loaded(4).loPassFreq, c.lo);
  }
  // Equal corners make a band of 300 to 500 Hz.
  CrossoverBlock b = xo->Block();
  b.filterType = FT::LowPass;
  b.typeCmd = 40014;
  b.loPassFreq = b.hiPassFreq = 1000.0f;
  b.loPassFreqCmd = b.hiPassFreqCmd = FreqTable::commandOfValue(1000.0f);
  xo->LoadBlock(b);
  pick(Field::Type, {FT::BandPass});
  EXPECT_EQ(xo->Block().loPassFreq, 300.0f);
  EXPECT_EQ(xo->Block().loPassFreqCmd, 40048);
  EXPECT_EQ(xo->Block().hiPassFreq, 500.0f);
  EXPECT_EQ(xo->Block().hiPassFreqCmd, 40052);
}

TEST_F(XoEditor, AFrequencyThatWouldCrossTheBandIsRefusedAndAChoiceIsTakenByItsCommand) {
  panel->SetWorkingMode(0);
  clickRow(2);  // FL Woofer: Band Pass 80 to 3500 Hz
  pass();
  // The lower corner may not reach the upper one, nor the upper the lower.
  pick(Field::LoFreq, frequencyItem(3500));
  pick(Field::HiFreq, frequencyItem(80));
  EXPECT_EQ(xo->Block().loPassFreq, 80.0f);
  EXPECT_EQ(xo->Block().hiPassFreq, 3500.0f);
  EXPECT_EQ(xo->FieldText(Field::LoFreq), "80");
  EXPECT_EQ(xo->FieldText(Field::HiFreq), "3500");
  EXPECT_TRUE(only(pass(), Cmd::Crossover).empty());
  EXPECT_FALSE(panel->SetupModified());
  // A translated item text does not change what the item stands for.
  pick(Field::HiFreq, frequencyItem(2750), [](const ui::Menu& m) {
    const std::vector<int> at = frequencyItem(2750);
    const_cast<ui::Menu&>(m).popup(at[0])->at(at[1])->text = "2.750 Hz";
  });
  EXPECT_EQ(xo->Block().hiPassFreq, 2750.0f);
  EXPECT_EQ(xo->Block().hiPassFreqCmd, 40272);
  EXPECT_EQ(loaded(2).hiPassFreq, 2750.0f);
  EXPECT_EQ(channelsOf(only(pass(), Cmd::Crossover)), (std::set<int>{2, 3}));
}

TEST_F(XoEditor, LinkwitzAllowsOnlyTwelveAndTwentyFourDecibelsByMenuAndByWheel) {
  panel->SetWorkingMode(0);
  clickRow(2);  // Band Pass, Linkwitz, 12 dB both sides
  std::set<int> grayed;
  pick(Field::LoSlope, {}, [&](const ui::Menu& m) {
    for (const ui::MenuItem& i : m.items())
      if (i.grayed) grayed.insert(i.id);
  });
  EXPECT_EQ(grayed, (std::set<int>{40017, 40019}));
  // Butterworth takes 18 dB; back to Linkwitz it becomes 12.
  pick(Field::Model, {0});
  pick(Field::LoSlope, {2});
  EXPECT_EQ(xo->Block().loPassSlope, 18.0f);
  EXPECT_EQ(loaded(2).loPassSlope, 18.0f);
  pick(Field::Model, {1});
  EXPECT_EQ(xo->Block().butterworth, 0);
  EXPECT_EQ(xo->Block().loPassSlope, 12.0f);
  EXPECT_EQ(xo->Block().loPassSlopeCmd, 40018);
  EXPECT_EQ(xo->FieldText(Field::LoSlope), "12 dB");

  // The wheel acts on the selected field only with the pointer in its box.
  const Rect box = xo->FieldBox(Field::HiSlope);
  clickBox(box);
  EXPECT_EQ(xo->Selected(), Field::HiSlope);
  EXPECT_TRUE(xo->TextIsRed(Field::HiSlope));
  struct Step {
    int notches;
    bool inside;
    float slope;
  };
  const Step steps[] = {{-1, true, 24}, {-1, true, 24}, {1, false, 24}, {1, true, 12}, {1, true, 12}};
  for (const Step& s : steps) {
    wheelAt(s.inside ? box : xo->FieldBox(Field::Type), s.notches);
    EXPECT_EQ(xo->Block().hiPassSlope, s.slope);
  }
  EXPECT_EQ(loaded(2).hiPassSlope, 12.0f);
  // The keys act wherever the pointer is; Butterworth steps one row.
  key(Key::Down);
  EXPECT_EQ(xo->Block().hiPassSlope, 24.0f);
  pick(Field::Model, {0});
  clickBox(box);
  key(Key::Up);
  EXPECT_EQ(xo->Block().hiPassSlope, 18.0f);
  EXPECT_EQ(loaded(2).hiPassSlope, 18.0f);
}

TEST_F(XoEditor, TheTypeStepsAlongThePairsOfTheMode) {
  struct Case {
    int row, mode;
    std::vector<std::pair<int, int>> keysAndTypes;  // key, type afterwards
  };
  const Case cases[] = {
      {2, 1, {{Key::Down, FT::BandPass}, {Key::Up, FT::LowPass}, {Key::Up, FT::LowPass}, {Key::Down, FT::BandPass}}},
      {0, 1, {{Key::Up, FT::HighPass}, {Key::Down, FT::BandPass}, {Key::Down, FT::BandPass}, {Key::Up, FT::HighPass}}},
      {0, 0, {{Key::Up, FT::LowPass}, {Key::Up, FT::FullRange}, {Key::Up, FT::FullRange}, {Key::Down, FT::LowPass}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " mode " << c.mode);
    panel->ResetSettings();
    panel->SetWorkingMode(c.mode);
    clickRow(c.row);
    clickBox(xo->FieldBox(Field::Type));
    for (const auto& [k, type] : c.keysAndTypes) {
      key(k);
      EXPECT_EQ(xo->Block().filterType, type);
      EXPECT_EQ(loaded(c.row).filterType, type);
    }
  }
  // Focus elsewhere ends the selection: the keys do nothing more.
  clickRow(0);
  EXPECT_EQ(xo->Selected(), Field::None);
  const int type = xo->Block().filterType;
  key(Key::Down);
  EXPECT_EQ(xo->Block().filterType, type);
}

TEST_F(XoEditor, StepButtonsRepeatWhileHeldAndTheFineDelayStopsAtItsLimitsWithANotice) {
  clickRow(1);
  pass();
  ui::BtnWnd* up = xo->StepButton(Field::Distance, true);
  ui::BtnWnd* down = xo->StepButton(Field::Distance, false);
  hold(up, 2);  // two repeats and the release
  EXPECT_EQ(xo->Block().distance, 12);
  EXPECT_EQ(loaded(1).distance, 12);
  EXPECT_EQ(xo->BoxText(Box::Centimetres), "8.5");
  EXPECT_EQ(only(pass(), Cmd::Delay).size(), 8u);  // every delay follows the farthest speaker
  hold(down, 4);
  EXPECT_EQ(loaded(1).distance, 0);
  pass();
  hold(down, 1);  // at the limit: nothing changes, nothing is sent
  EXPECT_TRUE(only(pass(), Cmd::Delay).empty());

  // Output 1 is now the farthest; it is given 40 samples through the value editor.
  doubleClickBox(FilterSettings::BoxRect(Box::Centimetres));
  typeText("28.4");
  key(Key::Enter);
  ASSERT_EQ(loaded(1).distance, 40);
  ASSERT_EQ(loaded(0).delay, 40);
  struct Case {
    int row;
    bool stored;
    int fine;
    const char* text;
  };
  const Case cases[] = {{1, false, 0, "This is the farthest speaker. Set the new distance to reduce delay."},
                        {0, false, -40, "This is the maximum allowable advance from default set."},
                        {0, true, -40, nullptr}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.row);
    if (c.stored) prefs.WriteAsk(platform::AskValue::MinFDS, 1);
    clickRow(c.row);
    if (c.row == 0) {
      doubleClickBox(FilterSettings::BoxRect(Box::FineDelay));
      typeText("0.8");  // the sign goes in front of a number: -38 samples
      key(Key::Home);
      typeText("-");
      key(Key::Enter);
      ASSERT_EQ(loaded(0).fineDelay, -38);
    }
    boxes = 0;
    answerBoxes(0);
    hold(xo->StepButton(Field::FineDelay, false), 6);
    hb->onIdle = nullptr;
    EXPECT_EQ(boxes, c.text ? 1 : 0);  // the repeat ended with the notice
    if (c.text) EXPECT_EQ(lastBoxText, c.text);
    EXPECT_EQ(loaded(c.row).fineDelay, c.fine);
    EXPECT_EQ(xo->Block().fineDelay, c.fine);
  }
}

// A held step button stops with the values it was stepping: a preset
// switch or a read back under it leaves the new values alone.
TEST_F(XoEditor, AHeldStepButtonEndsWhenTheValuesAreReplaced) {
  for (bool readBack : {false, true}) {
    SCOPED_TRACE(readBack);
    panel->SelectPreset(0);
    clickRow(1);
    const CrossoverBlock otherBefore = rec(1, 1).crossover;
    ui::BtnWnd* up = xo->StepButton(Field::FineDelay, true);
    hb->mouseMove(at(up->GetHwnd(), 5, 4));
    hb->button(1, true);
    run();
    hb->advance(ui::BtnWnd::kRepeatMs);
    run();
    const int reached = loaded(1).fineDelay;
    ASSERT_GT(reached, 0);
    if (readBack) {
      device::TransferContext c{device, setup, nullptr, nullptr};
      device::ReadBackResult r;
      ASSERT_TRUE(device::readBack(c, r));
      panel->ApplyReadBack(r);
    } else {
      panel->SelectPreset(1);
    }
    const int shownPreset = setup.model.currentPreset();
    const int before = rec(shownPreset, 1).crossover.fineDelay;
    for (int i = 0; i < 4; ++i) {
      hb->advance(ui::BtnWnd::kRepeatMs);
      run();
    }
    hb->button(1, false);
    run();
    EXPECT_EQ(rec(shownPreset, 1).crossover.fineDelay, before);
    EXPECT_EQ(xo->Block().fineDelay, before);
    if (!readBack) {
      EXPECT_EQ(rec(0, 1).crossover.fineDelay, reached);
      EXPECT_EQ(rec(1, 1).crossover.fineDelay, otherBefore.fineDelay);
    }
    hb->advance(1000);
  }
}

// The link box's notice runs the erase question, whose loop serves every
// window: a main window destroyed under it (a close from a signal) takes the
// editor's controls with it, and the editor touches none of them after the
// notice (the sanitizer build reports a freed button otherwise).
TEST_F(XoEditor, AMainWindowDestroyedUnderTheLinkQuestionIsNotReachedAfterIt) {
  clickRow(0);
  ui::ChkWnd* link = xo->LinkBox();
  ASSERT_NE(link, nullptr);
  if (link->GetState() == 1) {
    click(link, 5, 5);  // unlinked without a question
    ASSERT_EQ(link->GetState(), 0);
  }
  prefs.WriteAsk(platform::AskValue::XoLink, -1);
  bool destroyed = false;
  hb->onIdle = [&] {
    if (destroyed || !dynamic_cast<ui::MsgBox*>(sys.handler(sys.activeTopLevel()))) return false;
    destroyed = true;
    sys.destroy(top);
    return true;
  };
  hb->advance(1000);
  click(link, 5, 5);
  hb->onIdle = nullptr;
  EXPECT_TRUE(destroyed);
  EXPECT_FALSE(sys.isWindow(top));
}

TEST_F(XoEditor, TheValueEditorCommitsOnEnterAndFocusLossCancelsOnEscapeAndRefusesWhatIsNoNumber) {
  clickRow(1);
  pass();
  const Rect cm = FilterSettings::BoxRect(Box::Centimetres), in = FilterSettings::BoxRect(Box::Inches),
             fine = FilterSettings::BoxRect(Box::FineDelay);
  doubleClickBox(cm);
  ASSERT_EQ(xo->EditorMode(), FilterSettings::ValueMode::Centimetres);
  ui::EditBox* edit = xo->ValueEditor();
  EXPECT_EQ(sys.rect(edit->GetHwnd()), cm);
  EXPECT_EQ(edit->text(), "0.0");
  typeText("6-a00");  // the sign and the letter are swallowed
  EXPECT_EQ(edit->text(), "600");
  key(Key::Enter);
  EXPECT_EQ(xo->EditorMode(), FilterSettings::ValueMode::Closed);
  EXPECT_FALSE(sys.isVisible(edit->GetHwnd()));
  EXPECT_EQ(loaded(1).distance, 720);
  EXPECT_EQ(xo->BoxText(Box::Centimetres), "510.0");
  EXPECT_EQ(xo->BoxText(Box::Inches), "200.8");
  EXPECT_EQ(only(pass(), Cmd::Delay).size(), 8u);

  // Escape changes nothing; losing the focus commits.
  doubleClickBox(in);
  typeText("1");
  key(Key::Escape);
  EXPECT_EQ(loaded(1).distance, 720);
  EXPECT_TRUE(only(pass(), Cmd::Delay).empty());
  doubleClickBox(in);
  EXPECT_EQ(edit->text(), "200.8");
  typeText("1");
  clickRow(1);
  EXPECT_EQ(loaded(1).distance, 4);  // round(2.54 / 34000 * 48000)

  // A second point is undone as it is typed; so is a sign alone.
  doubleClickBox(cm);
  typeText("1..5");
  EXPECT_EQ(edit->text(), "1.5");
  key(Key::Escape);
  doubleClickBox(fine);
  EXPECT_EQ(edit->text(), "+0.00");
  typeText("-");
  EXPECT_EQ(edit->text(), "+0.00");
  typeText("0.5");
  key(Key::Home);
  typeText("+");
  EXPECT_EQ(edit->text(), "+0.5");
  key(Key::Enter);
  EXPECT_EQ(loaded(1).fineDelay, 24);
  EXPECT_EQ(xo->BoxText(Box::FineDelay), "+0.50");
  // An emptied field commits nothing.
  doubleClickBox(fine);
  key(Key::Backspace);
  EXPECT_EQ(edit->text(), "");
  key(Key::Enter);
  EXPECT_EQ(loaded(1).fineDelay, 24);
  // A double click beside the three boxes opens nothing.
  doubleClickBox(FilterSettings::BoxRect(Box::DefaultDelay));
  EXPECT_EQ(xo->EditorMode(), FilterSettings::ValueMode::Closed);
}

TEST_F(XoEditor, TheValueEditorClampsLongNumbersBeforeConvertingThem) {
  const std::string forty(40, '9');
  struct Case {
    std::string text;
    bool inches, fine;
    int expected;
  };
  const Case cases[] = {{forty, false, false, 720},        {forty, true, false, 720},
                        {forty, false, true, 32767},       {"-" + forty.substr(1), false, true, -32768},
                        {"0.0000000000000000000000000000000000001", false, true, 0},
                        {"682.6", false, true, 32765},     {"1", true, false, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int v = -1;
    EXPECT_TRUE(c.fine ? FilterSettings::FineDelayFromText(c.text, v) : FilterSettings::DistanceFromText(c.text, c.inches, v));
    EXPECT_EQ(v, c.expected);
  }
  int v = 0;
  EXPECT_FALSE(FilterSettings::FineDelayFromText("-", v));
  EXPECT_FALSE(FilterSettings::FineDelayFromText("+-1", v));
  EXPECT_FALSE(FilterSettings::DistanceFromText(".", false, v));
  // Through the panel: the unit hears a fine delay that fits its 16 bits,
  // and the main panel keeps the total delay within range.
  clickRow(1);
  pass();
  answerBoxes(0);
  doubleClickBox(FilterSettings::BoxRect(Box::FineDelay));
  typeText(forty);
  key(Key::Enter);
  hb->onIdle = nullptr;
  EXPECT_EQ(loaded(1).fineDelay, 720);
  const auto sent = only(pass(), Cmd::Delay);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(static_cast<std::int16_t>(sent[0][10] << 8 | sent[0][11]), 720);
}

TEST_F(XoEditor, InvertPhaseSetsItsBitAndNegatesTheGainOfTheSectionInUse) {
  panel->SetWorkingMode(0);
  clickRow(2);  // Band Pass: the high-pass half carries the polarity
  pass();
  setup.model.setAllChangeFlags();
  Packet plain;
  for (const Packet& p : only(pass(), Cmd::Crossover))
    if (p[2] == 0 && p[3] == 2) plain = p;
  ASSERT_FALSE(plain.empty());
  for (const int state : {1, 0}) {
    SCOPED_TRACE(state);
    clickAlone(xo->InvertBox());
    EXPECT_EQ(xo->Block().invertPhase, state);
    EXPECT_EQ(loaded(2).invertPhase, state);
    const auto sent = only(pass(), Cmd::Crossover);
    ASSERT_EQ(channelsOf(sent), (std::set<int>{2, 3}));  // and the linked partner
    for (const Packet& p : sent) {
      EXPECT_EQ((p[60] >> 3) & 1, state);
      EXPECT_EQ(word(p, 4), state ? -word(plain, 4) : word(plain, 4));  // high-pass gain
      EXPECT_EQ(word(p, 32), word(plain, 32));                          // low-pass gain
      EXPECT_TRUE(std::equal(p.begin() + 8, p.begin() + 32, plain.begin() + 8));
    }
  }
}

TEST_F(XoEditor, UntickingTheLinkInStandardModeTellsTheUnitOfEveryOutputWhoseLinkChanged) {
  clickRow(0);
  pass();
  clickAlone(xo->LinkBox());
  EXPECT_FALSE(xo->IsLinkChecked());
  for (int o : {0, 1, 2, 3}) EXPECT_EQ(loaded(o).lrLink, 0) << o;
  auto sent = only(pass(), Cmd::Crossover);
  EXPECT_EQ(channelsOf(sent), (std::set<int>{0, 1, 2, 3}));
  for (int o : {0, 1, 2, 3}) EXPECT_EQ((unit.running().presets[0][static_cast<std::size_t>(o)].crossover[60] >> 4) & 1, 0) << o;
  // Ticked again, it asks first; Ok links the four again.
  answerBoxes(0);
  clickAlone(xo->LinkBox());
  hb->onIdle = nullptr;
  EXPECT_EQ(boxes, 1);
  EXPECT_TRUE(xo->IsLinkChecked());
  sent = only(pass(), Cmd::Crossover);
  EXPECT_EQ(channelsOf(sent), (std::set<int>{0, 1, 2, 3}));
  for (int o : {0, 1, 2, 3}) EXPECT_EQ((unit.running().presets[0][static_cast<std::size_t>(o)].crossover[60] >> 4) & 1, 1) << o;
  // The Center speaker has no partner: its box is disabled.
  clickRow(6);
  EXPECT_FALSE(xo->LinkEnabled());
}

// Choosing what a box already shows, or stepping the fine delay against
// the limit of the delays' total, changes nothing: nothing goes to the
// unit and the setup is not marked modified.
TEST_F(XoEditor, ChoicesAndStepsThatChangeNothingSendNothing) {
  panel->SetWorkingMode(0);
  clickRow(2);  // Band Pass, Linkwitz 12 dB, linked
  pass();
  const CrossoverBlock x = loaded(2);
  struct Case {
    Field field;
    std::vector<int> item;
  };
  const Case cases[] = {{Field::Type, {FT::BandPass}}, {Field::Model, {1}},  // Linkwitz
                        {Field::LoSlope, {1}},         {Field::HiSlope, {1}},  // 12 dB
                        {Field::LoFreq, frequencyItem(x.loPassFreq)}, {Field::HiFreq, frequencyItem(x.hiPassFreq)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.field));
    ASSERT_FALSE(c.item.empty());
    panel->ClearSetupModified();
    pick(c.field, c.item);
    const CrossoverBlock now = loaded(2);
    EXPECT_EQ(std::memcmp(&now, &x, offsetof(CrossoverBlock, sections)), 0);
    EXPECT_TRUE(pass().empty());
    EXPECT_FALSE(panel->SetupModified());
  }
  // With no delay, the fine delay cannot go below zero; with the notice's
  // answer stored, the held button repeats without a box.
  prefs.WriteAsk(platform::AskValue::MinFDS, 1);
  panel->ClearSetupModified();
  hold(xo->StepButton(Field::FineDelay, false), 4);
  EXPECT_EQ(loaded(2).fineDelay, 0);
  EXPECT_EQ(xo->Block().fineDelay, 0);
  EXPECT_TRUE(only(pass(), Cmd::Delay).empty());
  EXPECT_FALSE(panel->SetupModified());
}

// A preset switch (from the menu or the unit's remote control) while a
// distance is being typed: the value goes to the output and preset it was
// typed for, as a click elsewhere would commit it; the other preset is untouched.
TEST_F(XoEditor, APresetSwitchWhileTypingCommitsToTheOutputTheValueWasTypedFor) {
  clickRow(1);
  pass();
  doubleClickBox(FilterSettings::BoxRect(Box::Centimetres));
  typeText("28.4");
  panel->SelectPreset(1);
  EXPECT_EQ(xo->EditorMode(), FilterSettings::ValueMode::Closed);
  key(Key::Enter);  // the editor is gone: Enter types nothing anywhere
  EXPECT_EQ(rec(0, 1).crossover.distance, 40);
  EXPECT_EQ(rec(1, 1).crossover.distance, 0);
  EXPECT_EQ(xo->Block().distance, 0);  // the editor shows preset 2
  EXPECT_EQ(xo->BoxText(Box::Centimetres), "0.0");
  const auto delays = only(pass(), Cmd::Delay);
  ASSERT_FALSE(delays.empty());
  for (const Packet& p : delays) EXPECT_EQ(p[2], 0);  // preset 1's outputs only
  EXPECT_TRUE(panel->SetupModified());
}

TEST_F(XoEditor, TheSelectedFieldIsRedOnlyWhileThePanelHasTheFocusInTheActiveWindow) {
  clickRow(2);
  clickBox(xo->FieldBox(Field::LoFreq));
  EXPECT_TRUE(xo->TextIsRed(Field::LoFreq));
  hb->focusTo(0);  // the user works in another program
  run();
  EXPECT_FALSE(xo->TextIsRed(Field::LoFreq));
  // No output to edit: every box empty, the drop-downs off.
  xo->Clear();
  EXPECT_FALSE(xo->Loaded());
  EXPECT_EQ(xo->FieldText(Field::Type), "");
  EXPECT_EQ(xo->BoxText(Box::Centimetres), "");
  EXPECT_FALSE(sys.isEnabled(xo->DropDown(Field::Type)->GetHwnd()));
  EXPECT_FALSE(sys.isEnabled(xo->InvertBox()->GetHwnd()));
  EXPECT_TRUE(sys.isEnabled(xo->StepButton(Field::FineDelay, true)->GetHwnd()));
}

}  // namespace
}  // namespace t5::panels::test
