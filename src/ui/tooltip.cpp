/*
 * Implements the tooltip. The constructor makes a topmost pop-up window handled by this object. A
 * non-tracking tip also installs a window-system hook, so observe() sees the events of every
 * window. observe() finds the tool under the pointer, records it by window and id as pending and
 * starts the show timer; when that timer fires, onMessage checks the tool again, shows it through
 * showText and starts the hide timer. pop() is the one path that kills both timers and clears the
 * pending and shown state. Tracking tips have no hook and are placed and shown only through
 * trackAt and trackShow.
 */
#include "tooltip.h"

#include <algorithm>

namespace t5::ui {

using namespace t5::plat;

namespace {
// Both timers are set on the tip's own window, so their ids only have to differ from each other.
constexpr std::uint32_t kShowTimer = 1;
constexpr std::uint32_t kHideTimer = 2;
}  // namespace

Tooltip::Tooltip(Win owner, bool tracking) : owner_(owner), tracking_(tracking) {
  WindowSpec desc;
  desc.child = false;
  desc.popup = true;
  desc.topmost = true;
  desc.parent = owner;
  desc.rect = Rect::xywh(0, 0, 10, 10);
  desc.className = "tooltips_class32";
  tip_ = ws().create(desc, this);
  // The hook captures this, so the destructor removes it before the object goes.
  if (!tracking_) hook_ = ws().addHook([this](Win w, const Event& e) { observe(w, e); });
}

Tooltip::~Tooltip() {
  if (hook_) ws().removeHook(hook_);
  // The tip window may already have gone with the owner's top-level window, hence the isWindow
  // check.
  if (tip_ && ws().isWindow(tip_)) ws().destroy(tip_);
}

bool Tooltip::addTool(Win w, int id, Rect rect, std::string text) {
  // False for a window that does not exist or for a (window, id) pair already present, so each key
  // names at most one tool.
  if (!ws().isWindow(w) || hasTool(w, id)) return false;
  tools_.push_back({w, id, rect, std::move(text)});
  return true;
}

const Tooltip::Tool* Tooltip::pending() const {
  // The tool is found again by key on each call, so a pending tool that was removed yields null
  // and the timer then shows nothing.
  for (const Tool& t : tools_)
    if (pendingWin_ && t.w == pendingWin_ && t.id == pendingId_) return &t;
  return nullptr;
}

void Tooltip::removeTool(Win w, int id) {
  std::erase_if(tools_, [&](const Tool& t) { return t.w == w && t.id == id; });
}

void Tooltip::removeToolsOf(Win w) {
  std::erase_if(tools_, [&](const Tool& t) { return t.w == w; });
}

bool Tooltip::hasTool(Win w, int id) const {
  return std::any_of(tools_.begin(), tools_.end(), [&](const Tool& t) { return t.w == w && t.id == id; });
}

void Tooltip::setText(Win w, int id, std::string text) {
  for (Tool& t : tools_)
    if (t.w == w && t.id == id) t.text = std::move(text);
}

void Tooltip::activate(bool on) {
  active_ = on;
  // Deactivating also hides a visible tip and cancels a waiting one.
  if (!on) pop();
}

void Tooltip::setDelays(int initialMs, int autoPopMs, int reshowMs) {
  initialMs_ = initialMs;
  autoPopMs_ = autoPopMs;
  reshowMs_ = reshowMs;
}

void Tooltip::setColors(Argb background, Argb text) {
  background_ = background;
  textColor_ = text;
}

bool Tooltip::visible() const { return tip_ && ws().isVisible(tip_); }

void Tooltip::pop() {
  if (!tip_) return;
  ws().killTimer(tip_, kShowTimer);
  ws().killTimer(tip_, kHideTimer);
  pendingWin_ = 0;
  shownWin_ = 0;
  if (ws().isVisible(tip_)) {
    ws().show(tip_, false);
    // lastHidden_ is stamped only when a tip was really visible, so cancelling a tip that was only
    // waiting does not shorten the next delay.
    lastHidden_ = ws().now();
  }
  shown_.clear();
}

const Tooltip::Tool* Tooltip::toolAt(Win w, Point client) const {
  for (const Tool& t : tools_) {
    if (t.w != w) continue;
    const Point size = ws().clientSize(w);
    // A tool with an empty rectangle covers the whole client area, e.g. {0,0,200,30} for a 200×30
    // window; the first listed tool that contains the point wins.
    const Rect r = t.rect.empty() ? Rect{0, 0, size.x, size.y} : t.rect;
    if (r.contains(client)) return &t;
  }
  return nullptr;
}

void Tooltip::observe(Win w, const Event& e) {
  // Events of the tip window itself never pop or restart it.
  if (tracking_ || !active_ || w == tip_) return;
  switch (e.id) {
    case Msg::MouseMove: {
      const Tool* t = toolAt(w, e.pt);
      if (!t || t->text.empty()) {
        if (visible() || pendingWin_) pop();
        return;
      }
      // When the same text already shows, or this tool is already waiting, nothing restarts, so
      // small moves inside a tool keep the running delay.
      if (visible() && shown_ == t->text) return;
      if (pending() == t) return;
      // Close to the last tip the next one comes sooner.
      const bool soon = visible() || ws().now() - lastHidden_ < static_cast<std::uint64_t>(reshowMs_);
      if (visible()) pop();
      pendingWin_ = t->w;
      pendingId_ = t->id;
      pendingAt_ = ws().toScreen(w, e.pt);
      // With the default delays, a tip that is visible or was hidden less than 100 ms ago brings
      // the next one after reshowMs_ (100 ms); otherwise the wait is initialMs_ (500 ms).
      ws().setTimer(tip_, kShowTimer, static_cast<unsigned>(soon ? reshowMs_ : initialMs_));
      return;
    }
    case Msg::LButtonDown:
    case Msg::RButtonDown:
    case Msg::MouseWheel:
    case Msg::KeyDown:
      // Any click, wheel turn or key press cancels both the shown and the waiting tip.
      if (visible() || pendingWin_) pop();
      return;
    case Msg::Enable:
      // A modal box disabled the window of the tip shown or waiting: the
      // tip is not for a control the user cannot use now.
      if (!e.w && ((pendingWin_ && !ws().acceptsInput(pendingWin_)) || (shownWin_ && !ws().acceptsInput(shownWin_))))
        pop();
      return;
    case Msg::Destroy:
      if (pendingWin_ == w || shownWin_ == w) pop();
      // Dropping the tools means no later lookup can match the dead window, even if its handle is
      // reused.
      removeToolsOf(w);
      return;
    default:
      return;
  }
}

// Nothing tells the tip that the pointer left for another program or that
// the tool's window was hidden, so whether the tool is still under the
// pointer is looked at when the delay is over.
bool Tooltip::stillUnderPointer(const Tool& t) const {
  // A disabled control (a modal box runs) has no tip; a pointer that left
  // the program is reported at the edge it left by, over no tool at all.
  if (!ws().isVisible(t.w) || !ws().acceptsInput(t.w) || !ws().pointerInside()) return false;
  const Point pointer = ws().cursorPos();
  // Both the window and the tool must match: a window on top of the tool, or another tool of the
  // same window under the pointer, means no show.
  return ws().windowAt(pointer) == t.w && toolAt(t.w, ws().toClient(t.w, pointer)) == &t;
}

void Tooltip::showText(const std::string& text, Point screen) {
  Surface probe(1, 1);
  Painter p(probe);
  const TextSize s = p.measure(text, font_, maxWidth_ - 2 * margin_);
  // The box adds the margins plus a frame allowance: text of 100×14 with margin 2 gives 108×20.
  const int w = s.width + 2 * margin_ + 4, h = s.height + 2 * margin_ + 2;
  Rect r = Rect::xywh(screen.x, screen.y, w, h);
  // On the pointer's monitor: the union of the monitors has parts no screen shows.
  const Rect area = ws().workAreaAt(screen);
  if (r.r > area.r) r = r.offset(area.r - r.r, 0);
  if (r.b > area.b) r = r.offset(0, area.b - r.b);
  if (r.l < area.l) r = r.offset(area.l - r.l, 0);
  // Left and top are corrected last, so a tip larger than the work area sits against its left or
  // top edge.
  if (r.t < area.t) r = r.offset(0, area.t - r.t);
  shown_ = text;
  ws().setRect(tip_, r);
  ws().show(tip_, true);
  ws().raise(tip_);
  ws().invalidate(tip_);
}

void Tooltip::trackAt(Point screen) { trackAt_ = screen; }

void Tooltip::trackShow(bool show) {
  // A tracking tip with no text hides instead of showing an empty box.
  if (show && !trackText_.empty()) showText(trackText_, trackAt_);
  else pop();
}

std::intptr_t Tooltip::onMessage(Win self, const Event& e) {
  switch (e.id) {
    case Msg::Paint: {
      const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
      const Point size = ws().clientSize(self);
      ctx->painter->fill(Rect{0, 0, size.x, size.y}, background_);
      ctx->painter->frame(Rect{0, 0, size.x, size.y}, rgb(118, 118, 118));
      ctx->painter->text(shown_, Rect{margin_ + 2, margin_ + 1, size.x - margin_, size.y - margin_}, font_,
                         textColor_, TextFlag::Wrap);
      return 0;
    }
    case Msg::Timer:
      if (e.w == kShowTimer) {
        ws().killTimer(self, kShowTimer);
        const Tool* t = pending();
        const bool show = t && active_ && stillUnderPointer(*t);
        const std::string text = show ? t->text : std::string();
        const Win toolWin = show ? t->w : 0;
        // Cleared before showing, so the shown tool no longer counts as waiting; a later move over
        // it matches shown_ and returns early.
        pendingWin_ = 0;
        if (show) {
          showText(text, pendingAt_ + Point{0, 20});
          shownWin_ = toolWin;
          // The tip hides after autoPopMs_ (5000 ms by default) unless pop() comes first.
          ws().setTimer(self, kHideTimer, static_cast<unsigned>(autoPopMs_));
        }
      } else if (e.w == kHideTimer) {
        pop();
      }
      return 0;
    default:
      return kDefault;
  }
}

}  // namespace t5::ui
