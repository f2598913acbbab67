#include "menu.h"

#include <algorithm>

#include "messages.h"

namespace t5::ui {

using namespace t5::plat;

MenuItem* Menu::at(int pos) { return pos >= 0 && pos < count() ? &items_[static_cast<std::size_t>(pos)] : nullptr; }

Menu* Menu::popup(int pos) {
  MenuItem* i = at(pos);
  return i ? i->popup.get() : nullptr;
}

MenuItem* Menu::byId(int id) {
  for (MenuItem& i : items_) {
    if (!i.separator && !i.popup && i.id == id) return &i;
    if (i.popup)
      if (MenuItem* found = i.popup->byId(id)) return found;
  }
  return nullptr;
}

int Menu::idAt(int pos) const {
  return pos >= 0 && pos < count() ? items_[static_cast<std::size_t>(pos)].id : -1;
}

std::string Menu::textOf(int id) const {
  return const_cast<Menu*>(this)->byId(id) ? const_cast<Menu*>(this)->byId(id)->text : std::string();
}

bool Menu::check(int id, bool on) {
  MenuItem* i = byId(id);
  if (!i) return false;
  i->checked = on;
  return true;
}

void Menu::insert(int pos, MenuItem item) {
  pos = std::clamp(pos, 0, count());
  items_.insert(items_.begin() + pos, std::move(item));
}

void Menu::appendSeparator() {
  MenuItem m;
  m.separator = true;
  items_.push_back(std::move(m));
}

void Menu::setOwnerDrawAll(bool on) {
  for (MenuItem& i : items_) {
    if (!i.separator) i.ownerDraw = on;
    if (i.popup) i.popup->setOwnerDrawAll(on);
  }
}

namespace {

const Font kMenuFont{"DejaVu Sans", pt(9.0f)};
constexpr int kCheckWidth = 22;
constexpr int kArrowWidth = 18;
constexpr int kSeparatorHeight = 7;
constexpr int kBorder = 2;

class Tracker;
Tracker* g_tracker = nullptr;

class MenuWindow : public Handler {
 public:
  MenuWindow(Tracker& t, int level) : tracker_(t), level_(level) {}
  std::intptr_t onMessage(Win self, const Event& e) override;

 private:
  Tracker& tracker_;
  int level_;
};

class Tracker {
 public:
  struct Level {
    Menu* menu;
    Win win = 0;
    int hot = -1;
    std::vector<Rect> rects;  // client coordinates
    std::unique_ptr<MenuWindow> handler;
  };

  explicit Tracker(Win owner) : owner_(owner) {}

  // flipRight: where the menu's right edge goes when it does not fit to the
  // right of the point (the point itself, or the parent menu's left edge).
  void open(Menu* menu, Point screen, int flipRight) {
    Level level;
    level.menu = menu;
    const int index = static_cast<int>(levels_.size());
    level.handler = std::make_unique<MenuWindow>(*this, index);
    int width = 80, y = kBorder;
    for (const MenuItem& item : menu->items()) {
      int w = 0, h = 0;
      if (item.separator) {
        h = kSeparatorHeight;
      } else if (item.ownerDraw) {
        MeasureItemInfo info{&item};
        ws().send(owner_, Msg::MeasureItem, 0, reinterpret_cast<std::intptr_t>(&info));
        w = info.width + (item.popup ? kArrowWidth : 0);
        h = std::max(info.height, 8);
      } else {
        Surface probe(1, 1);
        Painter p(probe);
        const TextSize s = p.measure(item.text, kMenuFont);
        w = kCheckWidth + s.width + kArrowWidth + 8;
        h = std::max(20, s.height + 6);
      }
      level.rects.push_back(Rect::xywh(kBorder, y, 0, h));
      width = std::max(width, w + 2 * kBorder);
      y += h;
    }
    for (Rect& r : level.rects) r.r = width - kBorder;
    const int height = y + kBorder;
    // Keep the menu on the point's monitor. Where it does not fit it opens on
    // the other side of the point rather than being slid under it: the
    // release of the press that opened it must not land on an item.
    const Rect area = ws().workAreaAt(screen);
    if (screen.x + width > area.r) screen.x = flipRight - width;
    if (screen.y + height > area.b) screen.y -= height;
    screen.x = std::max(area.l, std::min(screen.x, area.r - width));
    screen.y = std::max(area.t, std::min(screen.y, area.b - height));
    WindowSpec desc;
    desc.child = false;
    desc.popup = true;
    desc.topmost = true;
    desc.rect = Rect::xywh(screen.x, screen.y, width, height);
    desc.className = "#32768";
    level.win = ws().create(desc, level.handler.get());
    levels_.push_back(std::move(level));
    ws().show(levels_.back().win, true);
    ws().raise(levels_.back().win);
  }

  // A level's handler may be the one running now (a capture lost under a
  // menu window closes the whole menu): it stays alive until the tracker goes.
  void closeFrom(int index) {
    while (static_cast<int>(levels_.size()) > index) {
      ws().destroy(levels_.back().win);
      retired_.push_back(std::move(levels_.back().handler));
      levels_.pop_back();
    }
  }

  // Once: the menu windows go and the owner hears that the menu closed.
  void close() {
    if (closed_) return;
    closed_ = true;
    if (levelOf(ws().capture()) >= 0) ws().releaseCapture();
    closeFrom(0);
    if (ws().isWindow(owner_)) ws().send(owner_, Msg::MenuSelect, static_cast<std::intptr_t>(MenuFlag::Closing) << 16, 0);
  }

  void select(int level, int pos) {
    if (level >= static_cast<int>(levels_.size())) return;
    Level& l = levels_[static_cast<std::size_t>(level)];
    if (l.hot == pos) return;
    closeFrom(level + 1);
    const int old = l.hot;
    l.hot = pos;
    invalidate(level, old);
    invalidate(level, pos);
    notifySelect(level, pos);
  }

  void notifySelect(int level, int pos) {
    const Level& l = levels_[static_cast<std::size_t>(level)];
    const MenuItem* item = l.menu->at(pos);
    if (!item) return;
    int flags = 0;
    if (item->popup) flags |= MenuFlag::Popup;
    if (item->separator) flags |= MenuFlag::Separator;
    if (item->grayed) flags |= 0x1;
    if (item->disabled) flags |= 0x2;
    if (item->checked) flags |= 0x8;
    if (item->ownerDraw) flags |= 0x100;
    const int idOrPos = item->popup ? pos : item->id;
    ws().send(owner_, Msg::MenuSelect, static_cast<std::intptr_t>((flags & 0xFFFF) << 16 | (idOrPos & 0xFFFF)),
              reinterpret_cast<std::intptr_t>(l.menu));
  }

  void invalidate(int level, int pos) {
    if (pos < 0) return;
    const Level& l = levels_[static_cast<std::size_t>(level)];
    if (pos < static_cast<int>(l.rects.size())) ws().invalidate(l.win, &l.rects[static_cast<std::size_t>(pos)]);
  }

  void openPopupOfHot(int level, bool highlightFirst) {
    Level& l = levels_[static_cast<std::size_t>(level)];
    MenuItem* item = l.menu->at(l.hot);
    if (!item || !item->popup || item->grayed || static_cast<int>(levels_.size()) > level + 1) return;
    const Rect r = l.rects[static_cast<std::size_t>(l.hot)];
    open(item->popup.get(), ws().toScreen(l.win, {r.r - 2, r.t - kBorder}), ws().toScreen(l.win, {2, 0}).x);
    if (highlightFirst) step(level + 1, 1);
  }

  void choose(int level, int pos) {
    Level& l = levels_[static_cast<std::size_t>(level)];
    MenuItem* item = l.menu->at(pos);
    if (!item || !item->selectable()) return;
    if (item->popup) {
      select(level, pos);
      openPopupOfHot(level, true);
      return;
    }
    result_ = item->id;
    done_ = true;
  }

  void step(int level, int direction) {
    Level& l = levels_[static_cast<std::size_t>(level)];
    const int n = l.menu->count();
    if (n == 0) return;
    // The keys land only on items that can be chosen or opened: separators,
    // grayed items and items disabled without graying are stepped over. A
    // menu with none of them keeps no highlight.
    int pos = l.hot;
    for (int i = 0; i < n; ++i) {
      pos = pos < 0 ? (direction > 0 ? 0 : n - 1) : (pos + direction + n) % n;
      if (l.menu->at(pos)->selectable()) {
        select(level, pos);
        return;
      }
    }
  }

  // Mouse at a screen point: the level and item under it.
  std::pair<int, int> hit(Point screen) const {
    for (int i = static_cast<int>(levels_.size()) - 1; i >= 0; --i) {
      const Level& l = levels_[static_cast<std::size_t>(i)];
      const Point local = ws().toClient(l.win, screen);
      const Point size = ws().clientSize(l.win);
      if (local.x < 0 || local.y < 0 || local.x >= size.x || local.y >= size.y) continue;
      for (std::size_t k = 0; k < l.rects.size(); ++k)
        if (l.rects[k].contains(local)) return {i, static_cast<int>(k)};
      return {i, -1};
    }
    return {-1, -1};
  }

  void mouse(const Event& e, Win from) {
    if (done_) return;
    const Point screen = ws().toScreen(from, e.pt);
    const auto [level, pos] = hit(screen);
    if (e.id == Msg::MouseMove) {
      if (level >= 0 && pos >= 0) {
        select(level, pos);
        openPopupOfHot(level, false);
      }
      return;
    }
    const bool down = e.id == Msg::LButtonDown || e.id == Msg::RButtonDown;
    const bool up = e.id == Msg::LButtonUp || e.id == Msg::RButtonUp;
    if (down && level < 0) {
      done_ = true;  // a click outside every menu dismisses it
      return;
    }
    if (up && level >= 0 && pos >= 0) {
      const MenuItem* item = levels_[static_cast<std::size_t>(level)].menu->at(pos);
      if (item && !item->popup) choose(level, pos);
    }
  }

  // The loop may only see done_ after a dialog that took the mouse ends;
  // the menu closes now, so that it neither covers that dialog nor takes
  // its clicks, and its owner's tip for an item goes with it.
  void dismiss() {
    done_ = true;
    close();
  }

  void key(int k) {
    if (done_) return;
    const int level = static_cast<int>(levels_.size()) - 1;
    if (level < 0) return;
    switch (k) {
      case Key::Up: step(level, -1); break;
      case Key::Down: step(level, 1); break;
      case Key::Right: openPopupOfHot(level, true); break;
      case Key::Left:
        if (level > 0) closeFrom(level);
        break;
      case Key::Enter:
        choose(level, levels_[static_cast<std::size_t>(level)].hot);
        break;
      case Key::Escape:
        if (level > 0) closeFrom(level);
        else done_ = true;
        break;
      default: break;
    }
  }

  void paint(int level, const PaintContext& ctx) {
    const Level& l = levels_[static_cast<std::size_t>(level)];
    Painter& p = *ctx.painter;
    const Point size = ws().clientSize(l.win);
    p.fill(Rect{0, 0, size.x, size.y}, rgb(240, 240, 240));
    p.frame(Rect{0, 0, size.x, size.y}, rgb(130, 135, 144));
    for (std::size_t k = 0; k < l.rects.size(); ++k) {
      const MenuItem& item = l.menu->items()[k];
      const Rect r = l.rects[k];
      const bool hot = static_cast<int>(k) == l.hot;
      if (item.separator) {
        p.fill(Rect{r.l + 4, r.t + 3, r.r - 4, r.t + 4}, rgb(200, 200, 200));
        continue;
      }
      if (item.ownerDraw) {
        DrawItemInfo info{&item, &p, r, hot};
        ws().send(owner_, Msg::DrawItem, 0, reinterpret_cast<std::intptr_t>(&info));
      } else {
        const Argb fg = item.grayed ? rgb(150, 150, 150) : hot ? rgb(255, 255, 255) : rgb(20, 20, 20);
        if (hot && !item.grayed) p.fill(r, rgb(0, 120, 215));
        if (item.checked) p.checkMark(Rect::xywh(r.l + 4, r.t + (r.height() - 14) / 2, 14, 14), fg);
        p.text(item.text, Rect{r.l + kCheckWidth, r.t, r.r - kArrowWidth, r.b}, kMenuFont, fg, TextFlag::VCenter);
      }
      if (item.popup) {
        // The arrow of a cascading item is the menu's own, owner-drawn or not.
        const float cx = static_cast<float>(r.r - 10), cy = static_cast<float>(r.t + r.height() / 2);
        const PointF arrow[] = {{cx - 3, cy - 4}, {cx + 2, cy}, {cx - 3, cy + 4}};
        p.fillPolygon(arrow, item.grayed ? rgb(150, 150, 150) : hot ? rgb(255, 255, 255) : rgb(20, 20, 20));
      }
    }
  }

  int run() {
    const Win previousFocus = ws().focus();
    ws().setFocus(levels_[0].win);
    ws().setCapture(levels_[0].win);
    // The owner's window is disabled (a job's dialog opens, a message box
    // starts its loop): the menu goes at once, even when that loop runs
    // nested inside this one, and no choice made later counts.
    const Win top = ws().topLevelOf(owner_);
    const int hook = ws().addHook([this, top](Win w, const Event& e) {
      if (e.id == Msg::Enable && e.w == 0 && w == top) dismiss();
    });
    while (!done_ && !ws().quitting() && !levels_.empty() && ws().isWindow(owner_) && ws().acceptsInput(owner_)) {
      if (!ws().processOnce(50) && ws().backend().headless()) break;
    }
    ws().removeHook(hook);
    if (!ws().isWindow(owner_) || !ws().acceptsInput(owner_)) result_ = 0;
    const bool hadFocus = levelOf(ws().focus()) >= 0 || !ws().focus();
    close();
    // The keys go back where they went before the menu, or else to its
    // owner; never nowhere. A window that took the focus meanwhile keeps it.
    const Win back = previousFocus && ws().isWindow(previousFocus) ? previousFocus : owner_;
    if (hadFocus && ws().isWindow(back) && ws().isVisible(back) && ws().acceptsInput(back)) ws().setFocus(back);
    if (result_ && ws().isWindow(owner_)) ws().post(owner_, Msg::Command, result_, 0);
    return result_;
  }

  Rect itemScreenRect(const Menu& menu, int pos) const {
    for (const Level& l : levels_)
      if (l.menu == &menu && pos >= 0 && pos < static_cast<int>(l.rects.size()))
        return l.rects[static_cast<std::size_t>(pos)].offset(ws().toScreen(l.win, {0, 0}));
    return {};
  }

  std::vector<Win> windows() const {
    std::vector<Win> out;
    for (const Level& l : levels_) out.push_back(l.win);
    return out;
  }

  int levelOf(Win w) const {
    for (std::size_t i = 0; i < levels_.size(); ++i)
      if (levels_[i].win == w) return static_cast<int>(i);
    return -1;
  }

 private:
  Win owner_;
  std::vector<Level> levels_;
  std::vector<std::unique_ptr<MenuWindow>> retired_;
  int result_ = 0;
  bool done_ = false;
  bool closed_ = false;
};

std::intptr_t MenuWindow::onMessage(Win self, const Event& e) {
  switch (e.id) {
    case Msg::Paint: {
      const int level = tracker_.levelOf(self);
      if (level >= 0) tracker_.paint(level, *reinterpret_cast<const PaintContext*>(e.l));
      return 0;
    }
    case Msg::MouseMove:
    case Msg::LButtonDown:
    case Msg::LButtonUp:
    case Msg::RButtonDown:
    case Msg::RButtonUp:
    case Msg::LButtonDblClk:
      tracker_.mouse(e.id == Msg::LButtonDblClk ? Event{Msg::LButtonDown, 0, 0, e.pt, e.mods, 0} : e, self);
      return 0;
    case Msg::KeyDown:
      tracker_.key(static_cast<int>(e.w));
      return 0;
    case Msg::CaptureLost:
      // Something else took the mouse (a dialog, another program): the menu goes.
      tracker_.dismiss();
      return 0;
    default:
      (void)level_;
      return kDefault;
  }
}

}  // namespace

int trackPopupMenu(Menu& menu, Win owner, Point screen) {
  if (g_tracker || menu.count() == 0) return 0;
  Tracker tracker(owner);
  g_tracker = &tracker;
  tracker.open(&menu, screen, screen.x);
  const int result = tracker.run();
  g_tracker = nullptr;
  return result;
}

Rect menuItemScreenRect(const Menu& menu, int pos) { return g_tracker ? g_tracker->itemScreenRect(menu, pos) : Rect{}; }

std::vector<Win> openMenuWindows() { return g_tracker ? g_tracker->windows() : std::vector<Win>{}; }

}  // namespace t5::ui
