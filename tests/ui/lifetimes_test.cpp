// The layer under load from the panels that follow: windows destroyed at run
// time, loops that must keep serving the queue, presses and drags whose
// capture is taken away, the focus after a modal box, and where pop-ups go.

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "control_fixture.h"
#include "platform/utf8.h"
#include "ui/btn_wnd.h"
#include "ui/frame_wnd.h"
#include "ui/menu.h"
#include "ui/message_table.h"
#include "ui/msg_box.h"
#include "ui/popup_place.h"
#include "ui/resources.h"
#include "ui/slider.h"

namespace t5::ui {
namespace {

using namespace t5::plat;
using test::ControlTest;

// A panel that keeps a button and releases things of its own on destroy.
struct Panel : FrameWnd {
  Panel(Win parentWin, std::vector<std::string>* record)
      : FrameWnd(nullptr, parentWin, Rect::xywh(0, 0, 200, 100), 0, rgb(20, 20, 20), {WindowKind::Child, true}),
        log(record) {
    button = make<BtnWnd>(hwnd, 10, 10, 3, 146, true);
  }
  void OnDestroy() override {
    // The derived class runs first, with its children still there.
    log->push_back(std::string("panel destroy, button ") + (ws().isWindow(button->GetHwnd()) ? "alive" : "gone"));
    FrameWnd::OnDestroy();
  }
  BtnWnd* button = nullptr;
  std::vector<std::string>* log;

 protected:
  ~Panel() override { log->push_back("panel deleted"); }
};

TEST_F(ControlTest, DerivedDestroyHandlingRunsWhenTheObjectGoes) {
  std::vector<std::string> log;
  {
    Owned<Panel> panel = makeOwned<Panel>(top, &log);
    ASSERT_TRUE(panel);
  }  // the holder lets go
  EXPECT_EQ(log, (std::vector<std::string>{"panel destroy, button alive", "panel deleted"}));

  // Destroyed with its parent: the same order, and the holder sees it gone.
  log.clear();
  Owned<Panel> panel = makeOwned<Panel>(top, &log);
  const Win button = panel->button->GetHwnd();
  sys.destroy(top);
  EXPECT_EQ(log, (std::vector<std::string>{"panel destroy, button alive", "panel deleted"}));
  EXPECT_FALSE(panel);
  EXPECT_FALSE(sys.isWindow(button));
}

// A message box whose owner is destroyed under it still gives back its
// count of open boxes.
TEST_F(ControlTest, MessageBoxDestroyedWithItsOwnerClosesItsCount) {
  struct Counter : OpenBoxCounter {
    int open = 0;
    void BoxOpened() override { ++open; }
    void BoxClosed() override { --open; }
  } counter;
  makeOwned<MsgBox>(top, &counter, messageSpec(Message::InvalidFile)).reset();
  EXPECT_EQ(counter.open, 0);
  Owned<MsgBox> box = makeOwned<MsgBox>(top, &counter, messageSpec(Message::InvalidFile));
  EXPECT_EQ(counter.open, 1);
  sys.destroy(top);
  EXPECT_EQ(counter.open, 0);
  EXPECT_FALSE(box);
}

TEST_F(ControlTest, DestroyingAVisibleControlRestoresTheParentsPixels) {
  FrameWnd& panel = *make<FrameWnd>(nullptr, top, Rect::xywh(0, 0, 400, 200), 0, rgb(0, 0, 200),
                                    FrameStyle{WindowKind::Child, true});
  BtnWnd* b = make<BtnWnd>(panel.GetHwnd(), 10, 10, 3, 146, true);
  run();
  const Point inside = at(b->GetHwnd(), 20, 10) - sys.toScreen(top, {0, 0});
  ASSERT_NE(sys.frameOf(top)->pixel(inside.x, inside.y), rgb(0, 0, 200));
  b->Destroy();
  run();
  EXPECT_EQ(sys.frameOf(top)->pixel(inside.x, inside.y), rgb(0, 0, 200));
}

// Whatever takes the capture away from a held auto-repeat button or a
// dragged slider ends the press or drag: nothing is notified afterwards,
// not on release and not on a later plain move.
TEST_F(ControlTest, TakingTheCaptureAwayEndsPressesAndDrags) {
  struct Way {
    const char* name;
    std::function<void(Win control)> takeAway;
  };
  const Way ways[] = {
      {"disabled", [this](Win c) { sys.enable(c, false); }},
      {"hidden", [this](Win c) { sys.show(c, false); }},
      {"modal box opens", [this](Win) {
         Owned<MsgBox> box = makeOwned<MsgBox>(top, nullptr, messageSpec(Message::InvalidFile));
         hb->onIdle = [&] {
           box->EndModal(1);
           return true;
         };
         box->RunModal();
         hb->onIdle = nullptr;
       }},
  };
  Surface background(40, 120);
  SliderLook look;
  look.background = &background;
  look.thumb = pngPicture(303);
  look.frameCount = 2;
  for (const Way& way : ways) {
    for (bool slider : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (slider ? ", slider" : ", button"));
      parent.got.clear();
      hb->advance(1000);
      Win w = 0;
      if (slider) {
        w = make<Slider>(top, 1, Rect::xywh(300, 50, 40, 120), look, 6, 10, 34, 110, -12.0f, 12.0f)->GetHwnd();
        hb->mouseMove(at(w, 20, 60));
      } else {
        BtnWnd* b = make<BtnWnd>(top, 10, 10, 3, 146, true);
        b->SetAutoRepeat(true);
        w = b->GetHwnd();
        hb->mouseMove(at(w, 5, 5));
      }
      hb->button(1, true);
      run();
      ASSERT_EQ(sys.capture(), w);
      way.takeAway(w);
      run();
      const std::size_t before = parent.got.size();
      // Time passes, the pointer moves over and off the control, the button comes up.
      for (int i = 0; i < 20; ++i) {
        hb->advance(250);
        hb->mouseMove(at(w, 20, 40 + i));
        run();
      }
      hb->button(1, false);
      sys.enable(w, true);
      sys.show(w, true);
      hb->mouseMove(at(w, 20, 100));
      run();
      EXPECT_EQ(parent.got.size(), before);
      sys.destroy(w);
    }
  }
}

// Counts what reaches a plain window.
struct Counter : Handler {
  int downs = 0, keys = 0;
  std::function<std::intptr_t(Win, const Event&)> react;
  std::intptr_t onMessage(Win self, const Event& e) override {
    if (e.id == Msg::LButtonDown) ++downs;
    if (e.id == Msg::KeyDown) ++keys;
    return react ? react(self, e) : kDefault;
  }
};

// A shown window: a child of `parent`, or a top-level window it owns.
Win plainWindow(Win parent, bool child, Rect r, Handler* h) {
  WindowSpec s;
  s.parent = parent;
  s.child = child;
  s.rect = r;
  s.visible = true;
  return ws().create(s, h);
}

// A slider that had the focus before a message box has it again after: the
// keyboard keeps working where the user left it.
TEST_F(ControlTest, FocusReturnsAfterAModalBox) {
  Surface background(40, 120);
  SliderLook look;
  look.background = &background;
  look.thumb = pngPicture(390);
  look.frameCount = 4;
  look.focusLook = true;
  Slider& band = *make<Slider>(top, 5, Rect::xywh(50, 50, 40, 120), look, 6, 10, 34, 110, -12.0f, 12.0f);
  sys.activate(top);
  hb->click(at(band.GetHwnd(), 20, 100));
  run();
  ASSERT_EQ(sys.focus(), band.GetHwnd());
  int step = 0;
  hb->onIdle = [&] {
    auto* box = dynamic_cast<MsgBox*>(sys.handler(sys.activeTopLevel()));
    if (box && ++step == 1) hb->click(ws().toScreen(box->Buttons()[0]->GetHwnd(), {5, 5}));
    return step < 20;
  };
  showMessage(top, nullptr, Message::InvalidFile);
  hb->onIdle = nullptr;
  EXPECT_EQ(sys.focus(), band.GetHwnd());
  const int before = band.GetPos();
  hb->key(Key::Up, true);
  run();
  EXPECT_EQ(band.GetPos(), before - 1);
  EXPECT_EQ(parent.count(WM_SLIDER_CHANGED), 1);
}

// Every loop keeps the program alive: a post, a due timer and a send from
// another thread are all served while a modal box is open, a menu is open
// or a window is being dragged.
TEST_F(ControlTest, EveryLoopServesPostsTimersAndCrossThreadSends) {
  enum class Loop { Modal, Menu, Move };
  enum class Work { Post, Timer, CrossSend };
  struct Dragged : FrameWnd {
    Dragged(Win owner) : FrameWnd(nullptr, owner, Rect::xywh(500, 500, 50, 50), 152, 0, {WindowKind::Popup, true}) {
      SetBackgroundBitmap(152, 0);
    }

   protected:
    ~Dragged() override = default;
  };
  for (Loop loop : {Loop::Modal, Loop::Menu, Loop::Move}) {
    for (Work work : {Work::Post, Work::Timer, Work::CrossSend}) {
      SCOPED_TRACE(static_cast<int>(loop) * 10 + static_cast<int>(work));
      std::atomic<int> served{0};
      parent.react = [&](const Event& e) -> std::intptr_t {
        if (e.id == Msg::App + 7 || (e.id == Msg::Timer && e.w == 77)) ++served;
        return e.id == Msg::App + 7 ? 5 : kDefault;
      };
      std::jthread worker;
      std::atomic<std::intptr_t> answer{0};
      bool started = false;
      // Runs once the loop is inside its own wait.
      const auto startWork = [&] {
        if (started) return;
        started = true;
        if (work == Work::Post) sys.post(top, Msg::App + 7);
        if (work == Work::Timer) sys.setTimer(top, 77, 50);
        if (work == Work::CrossSend) worker = std::jthread([&] { answer = sys.send(top, Msg::App + 7); });
      };
      int idle = 0;
      const auto done = [&] {
        ++idle;
        if (served >= 1 && (work != Work::CrossSend || answer == 5)) return true;
        if (work == Work::CrossSend) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return idle > 2000;  // give up: the test fails below
      };
      if (loop == Loop::Modal) {
        Owned<MsgBox> box = makeOwned<MsgBox>(top, nullptr, messageSpec(Message::InvalidFile));
        hb->onIdle = [&] {
          hb->advance(10);
          startWork();
          if (done()) box->EndModal(1);
          return true;
        };
        box->RunModal();
      } else if (loop == Loop::Menu) {
        Menu m = Menu::load(124);
        hb->onIdle = [&] {
          hb->advance(10);
          startWork();
          if (done()) hb->key(Key::Escape, true);
          return true;
        };
        trackPopupMenu(m, top, {200, 200});
      } else {
        Owned<Dragged> d = makeOwned<Dragged>(top);
        hb->advance(1000);
        hb->mouseMove(at(d->GetHwnd(), 100, 10));
        hb->button(1, true);
        hb->onIdle = [&] {
          hb->advance(10);
          startWork();
          hb->mouseMove({600 + idle % 50, 520});
          if (done()) hb->button(1, false);
          return true;
        };
        run();
        EXPECT_NE(sys.rect(d->GetHwnd()).topLeft(), (Point{500, 500}));  // it did move
      }
      hb->onIdle = nullptr;
      if (worker.joinable()) worker.join();
      sys.killTimer(top, 77);
      EXPECT_GE(served, 1);
      if (work == Work::CrossSend) EXPECT_EQ(answer, 5);
      run();
    }
  }
}

// A dialog that opens while a window is dragged or a menu is open (a box for
// a worker's message) gets the mouse: the move ends where it was, and the
// menu leaves the screen at once and chooses nothing.
TEST_F(ControlTest, ADialogOpenedDuringAMoveOrAMenuGetsTheMouse) {
  enum class Under { Move, Menu };
  for (Under under : {Under::Move, Under::Menu}) {
    SCOPED_TRACE(static_cast<int>(under));
    Counter dialogH;
    bool menuSeen = false;  // a menu window visible while the dialog runs
    Point clickAt{200, 200};
    parent.react = [&](const Event& e) -> std::intptr_t {
      if (e.id != Msg::App + 3) return kDefault;
      const Win dialog = plainWindow(top, false, Rect::xywh(150, 150, 300, 300), &dialogH);
      int step = 0;
      hb->onIdle = [&] {
        for (Win w : openMenuWindows()) menuSeen |= sys.isVisible(w);
        ++step;
        if (step == 1 && under == Under::Move) hb->button(1, false);  // the user lets go of the window
        if (step == 2) hb->click(clickAt);  // and clicks what they see
        if (step == 4) sys.endModal(dialog, 1);
        return step < 10;
      };
      sys.runModal(dialog, top);
      hb->onIdle = nullptr;
      sys.destroy(dialog);
      return 0;
    };
    if (under == Under::Move) {
      Counter draggedH;
      draggedH.react = [&](Win self, const Event& e) -> std::intptr_t {
        if (e.id == Msg::LButtonDown) sys.beginMove(self);
        return kDefault;
      };
      const Win dragged = plainWindow(0, false, Rect::xywh(500, 500, 100, 100), &draggedH);
      hb->mouseMove({550, 550});
      hb->button(1, true);
      hb->onIdle = [&] {
        hb->mouseMove({560, 560});
        sys.post(top, Msg::App + 3);  // the box arrives mid-drag
        return false;
      };
      run();
      EXPECT_EQ(sys.rect(dragged).topLeft(), (Point{500, 500})) << "the window followed the click in the dialog";
      sys.destroy(dragged);
    } else {
      Menu m = Menu::load(124);
      hb->onIdle = [&] {
        clickAt = menuItemScreenRect(m, 2).topLeft() + Point{5, 5};
        sys.post(top, Msg::App + 3);
        return false;
      };
      EXPECT_EQ(trackPopupMenu(m, top, {200, 200}), 0);
      EXPECT_FALSE(menuSeen) << "the dismissed menu stayed over the dialog";
    }
    hb->onIdle = nullptr;
    run();
    EXPECT_EQ(dialogH.downs, 1);
    EXPECT_EQ(parent.count(Msg::Command), 0);
  }
}

// A dialog whose owner is a panel is modal for the panel's whole window and
// stays above all of it.
TEST_F(ControlTest, APanelsDialogIsModalForItsWholeWindow) {
  Counter panelH, otherH, dialogH;
  const Win panel = plainWindow(top, true, Rect::xywh(0, 0, 300, 300), &panelH);
  const Win other = plainWindow(top, true, Rect::xywh(600, 0, 300, 300), &otherH);
  const Win dialog = plainWindow(panel, false, Rect::xywh(750, 250, 200, 100), &dialogH);
  EXPECT_EQ(sys.parentOf(dialog), top);
  int step = 0;
  Win underDialog = 0;
  hb->onIdle = [&] {
    ++step;
    if (step == 1) hb->click(at(other, 10, 250));  // beside the dialog, on the panel's window
    if (step == 3) {
      underDialog = sys.windowAt({850, 300});
      sys.endModal(dialog, 1);
    }
    return step < 10;
  };
  sys.runModal(dialog, panel);
  hb->onIdle = nullptr;
  EXPECT_EQ(otherH.downs, 0);
  EXPECT_EQ(underDialog, dialog);
  EXPECT_TRUE(sys.acceptsInput(other));
  sys.destroy(dialog);
}

// The keyboard keeps working when the window the user worked in goes: an
// unowned box ends, an owned pop-up is closed or hidden.
TEST_F(ControlTest, KeysStillArriveAfterTheActiveWindowGoes) {
  enum Gone { UnownedBoxEnds, OwnedPopupClosed, OwnedPopupHidden };
  for (Gone gone : {UnownedBoxEnds, OwnedPopupClosed, OwnedPopupHidden}) {
    SCOPED_TRACE(gone);
    Counter sliderH, popupH;
    const Win slider = plainWindow(top, true, Rect::xywh(10, 10, 30, 100), &sliderH);
    sys.activate(top);
    sys.setFocus(slider);
    const Win popup = plainWindow(gone == UnownedBoxEnds ? 0 : top, false, Rect::xywh(300, 300, 100, 100), &popupH);
    if (gone == UnownedBoxEnds) {
      hb->onIdle = [&] {
        sys.endModal(popup, 1);
        return false;
      };
      sys.runModal(popup, 0);
      hb->onIdle = nullptr;
      sys.destroy(popup);
    } else {
      sys.activate(popup);
      run();
      if (gone == OwnedPopupClosed) sys.send(popup, Msg::Close);
      else sys.show(popup, false);
    }
    run();
    hb->key(Key::Up, true);
    run();
    EXPECT_EQ(sliderH.keys, 1);
    EXPECT_EQ(sys.activeTopLevel(), top);
    sys.destroy(popup);
    sys.destroy(slider);
  }
}

TEST_F(ControlTest, PopupsOpenOnTheirOwnersWorkArea) {
  // Two monitors side by side; the primary one has a panel along its top.
  hb->setMonitors({{Rect{0, 0, 1920, 1080}, Rect{0, 40, 1920, 1080}}, {Rect{1920, 0, 3200, 1024}, Rect{1920, 0, 3200, 1024}}});
  popupCascade().reset();
  sys.setRect(top, Rect::xywh(2000, 100, 1000, 600));  // the owner on the second monitor
  Owned<MsgBox> onSecond = makeOwned<MsgBox>(top, nullptr, messageSpec(Message::RunOffline));
  EXPECT_EQ(sys.rect(onSecond->GetHwnd()), Rect::xywh(1920 + 640 - 150, 512 - 110, 300, 220));
  // Without an owner: the primary monitor's usable part, not the union of both.
  Owned<MsgBox> unowned = makeOwned<MsgBox>(Win{0}, nullptr, messageSpec(Message::RunOffline));
  EXPECT_EQ(sys.rect(unowned->GetHwnd()), Rect::xywh(960 - 150 + 15, 40 + 520 - 110 + 15, 300, 220));
}

// Cuts count characters: an Italian title or message never ends in half a
// character, and keys reach FrameWnd handlers with their modifiers.
TEST_F(ControlTest, TextsAreCutByCharactersAndKeysCarryModifiers) {
  struct Keys : FrameWnd {
    using FrameWnd::FrameWnd;
    std::intptr_t OnKeyDown(std::intptr_t key, std::intptr_t mods) override {
      seen.emplace_back(key, mods);
      return 0;
    }
    std::vector<std::pair<std::intptr_t, std::intptr_t>> seen;

   protected:
    ~Keys() override = default;
  };
  std::string title;
  for (int i = 0; i < 40; ++i) title += "è";  // two bytes each
  Keys& k = *make<Keys>(title.c_str(), top, Rect::xywh(0, 0, 50, 50), 0, rgb(0, 0, 0), FrameStyle{WindowKind::Child, true});
  EXPECT_EQ(k.Title(), title);  // 40 characters fit in 64
  title += std::string(30, 'a');
  k.SetTitle(title.c_str());
  EXPECT_EQ(utf8::length(k.Title()), 64u);
  EXPECT_EQ(k.Title(), title.substr(0, 80 + 24));

  MsgBoxSpec spec = presetSpec(MsgPreset::Warning);
  spec.text = std::string(254, 'a') + "città";
  Owned<MsgBox> box = makeOwned<MsgBox>(top, nullptr, spec);
  EXPECT_EQ(box->Params().text, std::string(254, 'a') + "c");

  sys.setFocus(k.GetHwnd());
  hb->key(Key::Shift, true);
  hb->key(Key::Up, true);
  run();
  ASSERT_FALSE(k.seen.empty());
  EXPECT_EQ(k.seen.back().first, Key::Up);
  EXPECT_TRUE(k.seen.back().second & Mod::Shift);
  EXPECT_TRUE(sys.modifiers() & Mod::Shift);
  hb->key(Key::Shift, false);
  run();
  EXPECT_FALSE(sys.modifiers() & Mod::Shift);
}

TEST(Utf8, DecodesEncodesAndCutsWholeCharacters) {
  struct Case {
    std::string_view in;
    std::u32string decoded;
  };
  const Case cases[] = {
      {"perché", U"perché"},
      {"\xF0\x9F\x8E\xB5!", U"\U0001F3B5!"},
      {"a\xE2\x82", U"a\uFFFD\uFFFD"},     // cut short
      {"\xC0\xAF", U"\uFFFD\uFFFD"},        // overlong
      {"\xED\xA0\x80", U"\uFFFD\uFFFD\uFFFD"},  // a surrogate
      {"\x80x", U"\uFFFDx"},                // a stray continuation byte
  };
  for (const Case& c : cases) {
    EXPECT_EQ(utf8::decode(c.in), c.decoded);
    EXPECT_EQ(utf8::length(c.in), c.decoded.size());
  }
  EXPECT_EQ(utf8::encode(U"città \U0001F3B5"), "città \xF0\x9F\x8E\xB5");
  EXPECT_EQ(utf8::prefix("città", 4), "citt");
  EXPECT_EQ(utf8::prefix("perché", 6), "perché");
  EXPECT_EQ(utf8::prefix("perché", 5), "perch");
}

}  // namespace
}  // namespace t5::ui
