// Input: events from the backend queued and routed to windows, double
// clicks, hover and leave tracking, the focus, activation and the capture.

#include <algorithm>
#include <cstdlib>

#include "window_state.h"

namespace t5::plat {

// --- focus and activation ---

void WindowSystem::setFocus(Win w) {
  if (w && !isWindow(w)) return;
  if (w == s_->focus) return;
  const Win old = s_->focus;
  // A top-level window that the focus leaves remembers where it was.
  if (old) {
    const Win from = topLevelOf(old);
    if (State::Record* t = s_->find(from); t && from != topLevelOf(w)) t->savedFocus = old;
  }
  s_->focus = w;
  if (old && isWindow(old)) send(old, Msg::KillFocus, static_cast<std::intptr_t>(w));
  if (w && isWindow(w) && s_->focus == w) send(w, Msg::SetFocus, static_cast<std::intptr_t>(old));
}

Win WindowSystem::focus() const { return s_->focus; }

void WindowSystem::activate(Win w) {
  const Win t = topLevelOf(w);
  State::Record* r = s_->live(t);
  if (!r) return;
  if (r->popup) {
    raise(t);
    return;
  }
  // A window its dialog disabled is not where the keyboard goes: the dialog
  // is (a dialog that opened while its owner was hidden, the owner shown
  // and activated after it).
  if (const Win dialog = s_->enabledDialogOf(t)) {
    activate(dialog);
    return;
  }
  const bool changed = s_->active != t;
  s_->active = t;
  s_->restack(t, true);
  if (!changed) return;
  const Win saved = r->savedFocus;
  if (saved && topLevelOf(saved) == t && isVisible(saved) && acceptsInput(saved)) setFocus(saved);
  else if (!s_->focus || topLevelOf(s_->focus) != t) setFocus(t);
}

Win WindowSystem::activeTopLevel() const { return s_->active; }

// The active window went away (hidden or destroyed) while the user worked
// in the program: the keyboard goes to its owner, or else to the top-most
// window that can take it, never nowhere.
void WindowSystem::State::activateInstead(Win owner) {
  if (active) return;
  Win next = 0;
  if (const Record* o = live(owner); o && o->shown && !o->popup && sys.acceptsInput(owner)) {
    next = owner;
  } else {
    for (auto it = topLevels.rbegin(); it != topLevels.rend() && !next; ++it)
      if (const Record* t = live(*it); t && t->shown && !t->popup && t->enabled) next = *it;
  }
  if (next) sys.activate(next);
}

void WindowSystem::minimize(Win topLevel) { s_->backend->minimizeNative(topLevelOf(topLevel)); }

// The desktop moved the keyboard focus: to another program (0) or to one of
// our windows, which then becomes the active one. A disabled window sends
// the user to the window that disabled it (its modal dialog).
void WindowSystem::State::focusChanged(Win t) {
  if (!t) {
    if (active) {
      if (focus && sys.topLevelOf(focus) == active)
        if (Record* a = find(active)) a->savedFocus = focus;
      active = 0;
    }
    sys.releaseCapture();
    return;
  }
  Record* r = live(t);
  if (!r || r->popup) return;
  // The desktop gave the keyboard to a window its dialog disabled (a window
  // manager focuses a window it has just mapped): it goes to the dialog,
  // even where the disabled window counts as the active one.
  if (!sys.acceptsInput(t)) {
    if (const Win dialog = enabledDialogOf(t)) sys.activate(dialog);
    return;
  }
  if (t == active) return;
  sys.activate(t);
}

Win WindowSystem::State::enabledDialogOf(Win t) const {
  if (sys.acceptsInput(t)) return 0;
  for (auto it = topLevels.rbegin(); it != topLevels.rend(); ++it)
    if (const Record* o = live(*it); o && o->parent == t && o->shown && o->enabled && !o->popup) return *it;
  return 0;
}

// --- capture ---

void WindowSystem::State::changeCapture(Win to) {
  const Win old = capture;
  // A window taking the mouse (a menu opened mid-drag) ends a window move.
  if (to) moving = 0;
  if (old == to) return;
  capture = to;
  backend->grabPointer(to);
  if (old && live(old)) sys.send(old, Msg::CaptureLost, static_cast<std::intptr_t>(to));
}

void WindowSystem::setCapture(Win w) {
  if (isWindow(w)) s_->changeCapture(w);
}

void WindowSystem::releaseCapture() { s_->changeCapture(0); }

Win WindowSystem::capture() const { return s_->capture; }

// --- hover, cursor ---

void WindowSystem::trackMouse(Win w, bool leave, bool hover, int hoverMs) {
  State::Record* x = s_->live(w);
  if (!x) return;
  x->trackLeave = leave;
  x->trackHover = hover;
  x->hoverMs = hoverMs;
  x->hoverSince = s_->backend->nowMs();
  x->hoverPoint = s_->lastMouse;
}

void WindowSystem::setCursor(Cursor c) {
  if (c == s_->cursor) return;
  s_->cursor = c;
  s_->backend->setCursor(c);
}

Cursor WindowSystem::cursor() const { return s_->cursor; }

Point WindowSystem::cursorPos() const { return s_->lastMouse; }

bool WindowSystem::pointerInside() const { return s_->pointerInside; }

std::uint32_t WindowSystem::modifiers() const { return s_->lastMods; }

Rect WindowSystem::desktopRect() { return s_->backend->desktopRect(); }

Rect WindowSystem::monitorRect(Win w) { return s_->backend->monitorRect(screenRect(w).topLeft()); }

Rect WindowSystem::workAreaAt(Point screen) { return s_->backend->workArea(screen); }

Rect WindowSystem::workArea(Win w) {
  if (!isWindow(w)) return s_->backend->workArea({INT32_MIN / 2, INT32_MIN / 2});
  const Rect r = screenRect(topLevelOf(w));
  return s_->backend->workArea({r.l + r.width() / 2, r.t + r.height() / 2});
}

void WindowSystem::State::checkHover() {
  Record* x = live(hoverWin);
  if (!x || !x->trackHover) return;
  if (backend->nowMs() < x->hoverSince + static_cast<std::uint64_t>(x->hoverMs)) return;
  x->trackHover = false;
  deliverMouse(x->id, Msg::MouseHover, lastMouse, lastMods);
}

void WindowSystem::State::updateHover(Win target, Point screen) {
  if (hoverWin != target) {
    const Win old = hoverWin;
    hoverWin = target;
    if (Record* o = live(old); o && o->trackLeave) {
      o->trackLeave = false;
      o->trackHover = false;
      sys.send(old, Msg::MouseLeave);
    }
  }
  if (Record* t = live(target); t && t->trackHover) {
    const Point d = screen - t->hoverPoint;
    if (std::abs(d.x) > 4 || std::abs(d.y) > 4) {
      t->hoverPoint = screen;
      t->hoverSince = backend->nowMs();
    }
  }
}

// --- from the backend ---

void WindowSystem::State::queueInput(InputEvent e) {
  std::scoped_lock l(queueLock);
  input.push_back(e);
}

void WindowSystem::State::inputMouseMove(Win window, Point screen, std::uint32_t mods) {
  InputEvent e{InputEvent::Move, screen, 0, false, mods};
  e.w = window;
  queueInput(e);
}
void WindowSystem::State::inputButton(Win window, int button, bool down, Point screen, std::uint32_t mods) {
  InputEvent e{InputEvent::Button, screen, button, down, mods};
  e.w = window;
  e.time = backend->nowMs();
  queueInput(e);
}
void WindowSystem::State::inputWheel(int delta, Point screen, std::uint32_t mods) {
  queueInput({InputEvent::Wheel, screen, delta, false, mods});
}
void WindowSystem::State::inputKey(int key, bool down, std::uint32_t mods) {
  queueInput({InputEvent::Key, {}, key, down, mods});
}
void WindowSystem::State::inputText(std::uint32_t codepoint) {
  InputEvent e{InputEvent::Text, {}, 0, false, 0};
  e.codepoint = codepoint;
  queueInput(e);
}
void WindowSystem::State::inputCloseRequest(Win topLevel) {
  InputEvent e{InputEvent::Close, {}, 0, false, 0};
  e.w = topLevel;
  queueInput(e);
}
void WindowSystem::State::inputExposed(Win topLevel) {
  InputEvent e{InputEvent::Expose, {}, 0, false, 0};
  e.w = topLevel;
  queueInput(e);
}
void WindowSystem::State::inputFocus(Win topLevel) {
  InputEvent e{InputEvent::Focus, {}, 0, false, 0};
  e.w = topLevel;
  queueInput(e);
}
void WindowSystem::State::inputLeave(Win topLevel) {
  InputEvent e{InputEvent::Leave, {}, 0, false, 0};
  e.w = topLevel;
  queueInput(e);
}

void WindowSystem::State::deliverMouse(Win target, std::uint32_t id, Point screen, std::uint32_t mods, int wheel) {
  Event e;
  e.id = id;
  e.pt = sys.toClient(target, screen);
  e.mods = mods;
  e.wheel = wheel;
  e.w = mods;
  e.l = static_cast<std::intptr_t>((e.pt.y & 0xFFFF) << 16 | (e.pt.x & 0xFFFF));
  deliver(target, e);
}

void WindowSystem::State::dispatchInput(const InputEvent& in) {
  const bool mouse = in.kind == InputEvent::Move || in.kind == InputEvent::Button || in.kind == InputEvent::Wheel;
  if (mouse) {
    lastMouse = in.screen;
    lastMods = in.mods;
    pointerInside = true;
    if (moving) return;  // a window move owns the mouse
  }
  // The window under the pointer, in the native window the event came for:
  // what the user sees there, whatever the stacking order says.
  const auto under = [&] {
    if (const Record* t = live(in.w); t && !t->child)
      if (t->rect.contains(in.screen)) return hitIn(t, in.screen);
    return sys.windowAt(in.screen);
  };
  switch (in.kind) {
    case InputEvent::Move: {
      const Win hit = under();
      const Win target = capture ? capture : hit;
      updateHover(hit, in.screen);
      if (!target || !sys.acceptsInput(target)) return;
      if (sys.send(target, Msg::SetCursor) == 0) sys.setCursor(Cursor::Arrow);
      if (sys.isWindow(target)) deliverMouse(target, Msg::MouseMove, in.screen, in.mods);
      return;
    }
    case InputEvent::Button: {
      const Win target = capture ? capture : under();
      if (!target) return;
      if (!sys.acceptsInput(target)) {
        // A click on a window disabled by its modal dialog brings the dialog up.
        if (in.down) focusChanged(sys.topLevelOf(target));
        return;
      }
      const bool left = in.a == 1;
      const bool right = in.a == 2;
      if (!left && !right) return;
      std::uint32_t id = left ? (in.down ? Msg::LButtonDown : Msg::LButtonUp) : (in.down ? Msg::RButtonDown : Msg::RButtonUp);
      if (in.down) {
        const Record* t = find(target);
        const Point d = in.screen - lastClick.pt;
        const bool dbl = t && t->dblClicks && lastClick.w == target && lastClick.button == in.a &&
                         in.time - lastClick.time <= static_cast<std::uint64_t>(kDoubleClickMs) &&
                         std::abs(d.x) <= kDoubleClickDistance && std::abs(d.y) <= kDoubleClickDistance;
        if (dbl) {
          id = left ? Msg::LButtonDblClk : Msg::RButtonDblClk;
          lastClick = {};
        } else {
          lastClick = {target, in.a, in.time, in.screen};
        }
        // Every press restacks: the desktop may have put the window above its own dialogs.
        const Win top = sys.topLevelOf(target);
        if (const Record* tr = live(top); tr && !tr->popup) sys.activate(top);
        if (!sys.isWindow(target)) return;
      }
      deliverMouse(target, id, in.screen, in.mods);
      return;
    }
    case InputEvent::Wheel: {
      const Win target = focus ? focus : sys.windowAt(in.screen);
      if (!target || !sys.acceptsInput(target)) return;
      deliverMouse(target, Msg::MouseWheel, in.screen, in.mods, in.a);
      return;
    }
    case InputEvent::Key: {
      lastMods = (lastMods & (Mod::LButton | Mod::RButton | Mod::MButton)) | (in.mods & ~(Mod::LButton | Mod::RButton | Mod::MButton));
      if (!focus || !sys.acceptsInput(focus)) return;
      Event e;
      e.id = in.down ? Msg::KeyDown : Msg::KeyUp;
      e.w = in.a;
      e.l = in.mods;
      e.mods = in.mods;
      deliver(focus, e);
      return;
    }
    case InputEvent::Text: {
      if (!focus || !sys.acceptsInput(focus)) return;
      Event e;
      e.id = Msg::Char;
      e.w = static_cast<std::intptr_t>(in.codepoint);
      e.mods = lastMods;
      deliver(focus, e);
      return;
    }
    case InputEvent::Close:
      if (sys.isWindow(in.w) && sys.acceptsInput(in.w)) sys.send(in.w, Msg::Close);
      return;
    case InputEvent::Expose:
      sys.invalidate(in.w);
      return;
    case InputEvent::Focus:
      focusChanged(in.w);
      return;
    case InputEvent::Leave:
      // Nothing is under the pointer any more: what tracks its leaving
      // hears it now, and no hover or tip is due for the last place seen.
      pointerInside = false;
      updateHover(0, lastMouse);
      return;
  }
}

}  // namespace t5::plat
