// Messages: posts from any thread, sends on the user-interface thread and
// carried over from other threads, the default treatment, timers and hooks.

#include <algorithm>

#include "window_state.h"

namespace t5::plat {

void WindowSystem::post(Win w, std::uint32_t id, std::intptr_t wp, std::intptr_t lp) {
  State::Posted p;
  p.w = w;
  p.id = id;
  p.wp = wp;
  p.lp = lp;
  s_->enqueue(std::move(p));
}

void WindowSystem::postOwned(Win w, std::uint32_t id, std::intptr_t wp, void* data, void (*free)(void*)) {
  State::Posted p;
  p.w = w;
  p.id = id;
  p.wp = wp;
  p.lp = reinterpret_cast<std::intptr_t>(data);
  p.data = std::unique_ptr<void, void (*)(void*)>(data, free);
  s_->enqueue(std::move(p));
}

// The wake-up runs without the lock (a backend may take its own locks in
// it); the count of callers keeps the backend alive until it has returned.
void WindowSystem::State::enqueue(Posted p) {
  const bool other = !sys.isUiThread();
  if (other) callers.fetch_add(1);
  bool wake = false;
  {
    std::scoped_lock l(queueLock);
    if (!gone) {
      posted.push_back(std::move(p));
      wake = other;
    }
  }
  if (wake) backend->wake();
  if (other) leaveCall();
  // A post dropped during destruction frees its payload here.
}

void WindowSystem::State::leaveCall() {
  std::scoped_lock l(queueLock);
  if (callers.fetch_sub(1) == 1) callersLeft.notify_all();
}

void WindowSystem::State::notifyHooks(Win w, const Event& e) {
  if (hooks.empty()) return;
  const auto copy = hooks;
  for (const auto& [id, hook] : copy) hook(w, e);
}

// Calls a window's handler on the user-interface thread. The record stays
// allocated while the call runs, whatever the handler destroys.
std::intptr_t WindowSystem::State::deliver(Win w, const Event& e) {
  Record* x = find(w);
  if (!x || (x->destroying && e.id != Msg::Destroy)) return 0;
  notifyHooks(w, e);
  if (!(x = find(w))) return 0;
  // Held across the default treatment too, which may destroy the window.
  ++x->calls;
  std::intptr_t r = x->handler ? x->handler->onMessage(w, e) : kDefault;
  if (r == kDefault) r = live(w) || e.id == Msg::Destroy ? sys.defaultProc(w, e) : 0;
  const bool idle = --x->calls == 0;  // x may be freed from here on
  if (idle && destroyDepth == 0 && !dead.empty()) reap();
  return r;
}

std::intptr_t WindowSystem::send(Win w, std::uint32_t id, std::intptr_t wp, std::intptr_t lp) {
  if (isUiThread()) {
    Event e;
    e.id = id;
    e.w = wp;
    e.l = lp;
    return s_->deliver(w, e);
  }
  return sendFrom(std::stop_token{}, w, id, wp, lp).value_or(0);
}

std::optional<std::intptr_t> WindowSystem::sendFrom(std::stop_token stop, Win w, std::uint32_t id, std::intptr_t wp,
                                                    std::intptr_t lp) {
  if (isUiThread()) return send(w, id, wp, lp);
  auto request = std::make_shared<State::CrossSend>();
  request->w = w;
  request->id = id;
  request->wp = wp;
  request->lp = lp;
  s_->callers.fetch_add(1);
  bool queued = false;
  {
    std::scoped_lock l(s_->queueLock);
    if (!s_->closing) {
      s_->crossSends.push_back(request);
      queued = true;
    }
  }
  if (queued) s_->backend->wake();
  s_->leaveCall();
  if (!queued) return std::nullopt;
  // From here on only the request is touched: the window system may go.
  using Stage = State::CrossSend::Stage;
  std::unique_lock l(request->lock);
  const auto over = [&] { return request->stage == Stage::Done || request->stage == Stage::Failed; };
  if (!request->answered.wait(l, stop, over)) {
    // Not taken up yet: the user-interface thread will skip it.
    if (request->stage == Stage::Waiting) {
      request->stage = Stage::Abandoned;
      return std::nullopt;
    }
    // Its handler runs already and may read what lp points to until it
    // returns, so the sender stays until then whatever stop says.
    request->answered.wait(l, over);
  }
  if (request->stage == Stage::Failed) return std::nullopt;
  return request->result;
}

void WindowSystem::State::serveCrossSend(CrossSend& c) {
  using Stage = CrossSend::Stage;
  {
    std::scoped_lock l(c.lock);
    if (c.stage != Stage::Waiting) return;  // abandoned by its sender
    c.stage = live(c.w) ? Stage::Running : Stage::Failed;
    if (c.stage == Stage::Failed) {
      c.answered.notify_all();
      return;
    }
  }
  const std::intptr_t r = sys.send(c.w, c.id, c.wp, c.lp);
  std::scoped_lock l(c.lock);
  c.result = r;
  c.stage = Stage::Done;
  c.answered.notify_all();
}

// From here on no cross-thread send is answered: those waiting are told
// that theirs was not delivered, and new ones fail at once.
void WindowSystem::State::failCrossSends() {
  std::deque<std::shared_ptr<CrossSend>> pending;
  {
    std::scoped_lock l(queueLock);
    closing = true;
    pending.swap(crossSends);
  }
  for (auto& c : pending) {
    std::scoped_lock l(c->lock);
    if (c->stage == CrossSend::Stage::Waiting) c->stage = CrossSend::Stage::Failed;
    c->answered.notify_all();
  }
}

std::intptr_t WindowSystem::defaultProc(Win w, const Event& e) {
  switch (e.id) {
    case Msg::Close:
      destroy(w);
      return 0;
    case Msg::NcLButtonDown:
      if (e.w == HitCaption) beginMove(topLevelOf(w));
      return 0;
    case Msg::SysCommand:
      if (e.w == SysMinimize) minimize(w);
      return 0;
    case Msg::SetCursor:
      setCursor(Cursor::Arrow);
      return 1;
    case Msg::MouseWheel: {
      // Unhandled wheel turns go to the parent.
      if (!isChild(w)) return 0;
      Event up = e;
      up.pt = e.pt + rect(w).topLeft();
      return s_->deliver(parentOf(w), up);
    }
    default:
      return 0;
  }
}

void WindowSystem::setTimer(Win w, std::uint32_t id, unsigned periodMs) {
  if (!isWindow(w)) return;
  killTimer(w, id);
  const unsigned period = std::max(1u, periodMs);
  s_->timers.push_back({w, id, period, s_->backend->nowMs() + period});
}

void WindowSystem::killTimer(Win w, std::uint32_t id) {
  std::erase_if(s_->timers, [&](const State::Timer& t) { return t.w == w && t.id == id; });
}

std::uint64_t WindowSystem::now() { return s_->backend->nowMs(); }

// The next moment a loop has something to do without input: a timer or the
// hover of the window under the pointer.
std::uint64_t WindowSystem::State::nextDue() const {
  std::uint64_t due = UINT64_MAX;
  for (const Timer& t : timers) due = std::min(due, t.due);
  if (const Record* h = live(hoverWin); h && h->trackHover)
    due = std::min(due, h->hoverSince + static_cast<std::uint64_t>(h->hoverMs));
  return due;
}

bool WindowSystem::State::fireTimers() {
  const std::uint64_t now = backend->nowMs();
  bool fired = false;
  // Each due timer fires once per round, however long it was late.
  std::vector<std::pair<Win, std::uint32_t>> due;
  for (Timer& t : timers)
    if (t.due <= now) {
      due.emplace_back(t.w, t.id);
      t.due = now + t.period;
    }
  for (auto [w, id] : due) {
    if (std::none_of(timers.begin(), timers.end(), [&](const Timer& t) { return t.w == w && t.id == id; }))
      continue;  // killed by an earlier timer's handler
    sys.send(w, Msg::Timer, id);
    fired = true;
  }
  checkHover();
  return fired;
}

int WindowSystem::addHook(std::function<void(Win, const Event&)> hook) {
  s_->hooks[s_->nextHook] = std::move(hook);
  return s_->nextHook++;
}

void WindowSystem::removeHook(int id) { s_->hooks.erase(id); }

}  // namespace t5::plat
