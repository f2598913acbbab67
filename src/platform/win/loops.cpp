// The loops: the main loop, modal loops and the window move all serve the
// same queue (cross-thread sends first, then posts, input and due timers)
// and paint what became dirty.

#include <algorithm>

#include "window_state.h"

namespace t5::plat {

bool WindowSystem::processPending() {
  bool any = false;
  for (int round = 0; round < 10000; ++round) {
    std::shared_ptr<State::CrossSend> cross;
    State::Posted post;
    State::InputEvent in{};
    enum { None, Cross, Post, Input } kind = None;
    {
      std::scoped_lock l(s_->queueLock);
      if (!s_->crossSends.empty()) {
        cross = std::move(s_->crossSends.front());
        s_->crossSends.pop_front();
        kind = Cross;
      } else if (!s_->posted.empty()) {
        post = std::move(s_->posted.front());
        s_->posted.pop_front();
        kind = Post;
      } else if (!s_->input.empty()) {
        in = s_->input.front();
        s_->input.pop_front();
        kind = Input;
      }
    }
    if (kind == None) {
      if (s_->fireTimers()) {
        any = true;
        continue;
      }
      break;
    }
    any = true;
    if (kind == Post && post.id == Msg::Close && inModalLoop(post.w)) {
      postAfterModal(post.w, Msg::Close);
      continue;
    }
    if (kind == Cross) s_->serveCrossSend(*cross);
    else if (kind == Post) send(post.w, post.id, post.wp, post.lp);  // a dead window gets nothing; the payload goes
    else s_->dispatchInput(in);
    if (s_->quit) break;
  }
  s_->paintDirty();
  return any;
}

bool WindowSystem::processOnce(int waitMs) {
  // The backend is asked for input every round, busy or not: a loop full of
  // timers and posts must not starve the user's input.
  const bool busy = processPending();
  const std::uint64_t now = s_->backend->nowMs();
  const std::uint64_t due = s_->nextDue();
  int wait = busy ? 0 : waitMs;
  if (due != UINT64_MAX)
    wait = static_cast<int>(std::min<std::uint64_t>(static_cast<std::uint64_t>(wait), due > now ? due - now : 0));
  const bool alive = s_->backend->pump(wait);
  const bool did = processPending();
  return busy || did || alive;
}

int WindowSystem::run() {
  while (!s_->quit) {
    if (!processOnce(100) && s_->backend->headless()) break;
  }
  return s_->exitCode;
}

void WindowSystem::quit(int code) {
  s_->quit = true;
  s_->exitCode = code;
  s_->failCrossSends();
  s_->backend->wake();
}

bool WindowSystem::quitting() const { return s_->quit; }

std::intptr_t WindowSystem::runModal(Win dialog, Win owner) {
  if (!isWindow(dialog)) return -1;
  owner = topLevelOf(owner);  // a panel's dialog blocks the whole window
  // Whatever was being pressed or dragged ends here, a window move too: the
  // dialog needs the mouse, and the move must not resume once it ends.
  releaseCapture();
  s_->moving = 0;
  const bool ownerWasEnabled = owner && isEnabled(owner);
  if (ownerWasEnabled) enable(owner, false);
  show(dialog, true);
  activate(dialog);
  s_->modalResults.erase(dialog);
  enterModal(owner);
  std::intptr_t result = -1;
  while (!s_->quit && isWindow(dialog)) {
    if (auto it = s_->modalResults.find(dialog); it != s_->modalResults.end()) {
      result = it->second;
      s_->modalResults.erase(it);
      break;
    }
    if (!processOnce(100) && s_->backend->headless()) break;  // nothing can end it: give up
  }
  leaveModal(owner);
  if (ownerWasEnabled && isWindow(owner)) {
    enable(owner, true);
    activate(owner);
  }
  if (isWindow(dialog)) show(dialog, false);
  return result;
}

void WindowSystem::enterModal(Win owner) { s_->modalOwners.push_back({owner, owner ? topLevelOf(owner) : 0}); }

void WindowSystem::leaveModal(Win owner) {
  auto& loops = s_->modalOwners;
  auto it = std::find_if(loops.rbegin(), loops.rend(), [&](const State::ModalLoop& l) { return l.given == owner; });
  if (it != loops.rend()) loops.erase(std::next(it).base());
  // The held closes whose window has no loop left go out again, in order.
  std::vector<State::HeldPost> held;
  held.swap(s_->heldCloses);
  for (const State::HeldPost& h : held) {
    if (inModalLoop(h.w)) s_->heldCloses.push_back(h);
    else if (isWindow(h.w)) post(h.w, h.id, h.wp, h.lp);
  }
}

void WindowSystem::postAfterModal(Win w, std::uint32_t id, std::intptr_t wp, std::intptr_t lp) {
  if (!inModalLoop(w)) return post(w, id, wp, lp);
  for (const State::HeldPost& h : s_->heldCloses)
    if (h.w == w && h.id == id && h.wp == wp && h.lp == lp) return;  // once is enough
  s_->heldCloses.push_back({w, id, wp, lp});
}

bool WindowSystem::closeHeld(Win w) const {
  const Win top = w ? topLevelOf(w) : 0;
  return top && std::any_of(s_->heldCloses.begin(), s_->heldCloses.end(), [&](const State::HeldPost& h) {
           return h.id == Msg::Close && topLevelOf(h.w) == top;
         });
}

int WindowSystem::modalDepth() const { return static_cast<int>(s_->modalOwners.size()); }

bool WindowSystem::inModalLoop(Win window) const {
  if (!window || s_->modalOwners.empty()) return false;
  const Win top = topLevelOf(window);
  return top && std::any_of(s_->modalOwners.begin(), s_->modalOwners.end(),
                            [&](const State::ModalLoop& l) { return l.top == top; });
}

void WindowSystem::endModal(Win dialog, std::intptr_t result) {
  s_->modalResults[dialog] = result;
  s_->backend->wake();
}

void WindowSystem::beginMove(Win topLevel) {
  if (!isWindow(topLevel) || isChild(topLevel) || s_->moving) return;
  s_->moveLoop(topLevel);
}

// Follows the pointer's position on the desktop (window-relative events are
// useless while the window itself moves) and serves the queue meanwhile;
// the mouse events queued during the move belong to it and are dropped.
void WindowSystem::State::moveLoop(Win topLevel) {
  std::uint32_t buttons = 0;
  const Point start = backend->globalMouse(buttons);
  if (!(buttons & Mod::LButton)) return;
  sys.releaseCapture();
  const Rect origin = sys.rect(topLevel);
  moving = topLevel;
  while (moving == topLevel && !quit) {
    const Point now = backend->globalMouse(buttons);
    const Rect target = origin.offset(now - start);
    if (target != sys.rect(topLevel)) sys.setRect(topLevel, target);
    if (!(buttons & Mod::LButton)) break;
    const std::uint64_t due = nextDue();
    const std::uint64_t t = backend->nowMs();
    const int wait = due == UINT64_MAX ? 10 : static_cast<int>(std::min<std::uint64_t>(10, due > t ? due - t : 0));
    const bool alive = backend->pump(wait);
    const bool served = sys.processPending();
    if (!alive && !served && backend->headless()) break;
  }
  if (moving == topLevel) moving = 0;
  lastClick = {};
}

}  // namespace t5::plat
