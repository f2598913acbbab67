#include "edit_box.h"

#include <cairo.h>

#include <algorithm>

#include "platform/utf8.h"

namespace t5::ui {

using namespace t5::plat;

namespace {

constexpr std::uint32_t kCaretTimer = 1;
constexpr unsigned kCaretBlinkMs = 530;

double textAdvance(const Font& f, const std::string& s) {
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(probe);
  cairo_set_font_face(cr, fontFace(f));
  cairo_set_font_size(cr, f.px);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  cairo_destroy(cr);
  cairo_surface_destroy(probe);
  return e.x_advance;
}

}  // namespace

EditBox::EditBox(Win parentWin, Rect rect, EditStyle style, bool visible) : Wnd(parentWin), style_(std::move(style)) {
  WindowSpec desc;
  desc.rect = rect;
  desc.className = "EDIT";
  desc.dblClicks = true;
  desc.visible = visible;
  CreateWnd(desc);
}

std::string EditBox::text() const { return utf8::encode(text_); }

void EditBox::tell(EditEvent event) { Notify(WM_EDIT_NOTIFY, event, static_cast<std::intptr_t>(hwnd), true); }

bool EditBox::accepts(char32_t c) const {
  if (style_.digitsOnly && (c < '0' || c > '9')) return false;
  return style_.allowed.empty() || style_.allowed.find(c) != std::u32string::npos;
}

void EditBox::setText(std::string_view s) {
  text_ = utf8::decode(s);
  if (style_.maxLength > 0 && static_cast<int>(text_.size()) > style_.maxLength)
    text_.resize(static_cast<std::size_t>(style_.maxLength));
  caret_ = anchor_ = static_cast<int>(text_.size());
  redraw();
}

void EditBox::setSelection(int from, int to) {
  const int n = static_cast<int>(text_.size());
  anchor_ = std::clamp(from, 0, n);
  caret_ = std::clamp(to, 0, n);
  redraw();
}

void EditBox::setStyle(const EditStyle& s) {
  style_ = s;
  redraw();
}

void EditBox::revert() {
  text_ = previousText_;
  caret_ = previousCaret_;
  anchor_ = previousAnchor_;
  redraw();
}

void EditBox::insert(std::u32string s) {
  const auto [from, to] = selection();
  if (style_.maxLength > 0) {
    const int room = style_.maxLength - (static_cast<int>(text_.size()) - (to - from));
    if (room <= 0) return;
    if (static_cast<int>(s.size()) > room) s.resize(static_cast<std::size_t>(room));
  }
  previousText_ = text_;
  previousCaret_ = caret_;
  previousAnchor_ = anchor_;
  text_.replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), s);
  caret_ = anchor_ = from + static_cast<int>(s.size());
  edited();
}

void EditBox::erase(int from, int to) {
  if (from >= to) return;
  previousText_ = text_;
  previousCaret_ = caret_;
  previousAnchor_ = anchor_;
  text_.erase(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
  caret_ = anchor_ = from;
  edited();
}

void EditBox::edited() {
  redraw();
  tell(EditChanged);
}

int EditBox::textX(int index) {
  const std::string all = utf8::encode(text_);
  const double total = textAdvance(style_.font, all);
  const Rect r = ws().rect(hwnd);
  const int width = r.width() - 2 * style_.padding;
  double start = style_.padding;
  if (style_.align & TextFlag::HCenter) start = style_.padding + (width - total) / 2;
  else if (style_.align & TextFlag::Right) start = style_.padding + width - total;
  return static_cast<int>(start + textAdvance(style_.font, utf8::encode(text_.substr(0, static_cast<std::size_t>(index)))));
}

int EditBox::indexAt(int x) {
  int best = 0;
  int bestDistance = 1 << 30;
  for (int i = 0; i <= static_cast<int>(text_.size()); ++i) {
    const int d = std::abs(textX(i) - x);
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void EditBox::redraw() {
  if (!hwnd || !back.valid()) return;
  Painter p(back);
  p.fill(back.rect(), style_.background);
  const auto [from, to] = selection();
  const bool focused = ws().focus() == hwnd;
  if (focused && from != to) {
    p.fill(Rect{textX(from), 1, textX(to), back.height() - 1}, style_.selection);
  }
  const Rect box = back.rect().inset(style_.padding, 0);
  p.text(text(), box, style_.font, style_.text, style_.align | TextFlag::VCenter);
  if (focused && from != to) {
    // Selected characters read in white on the selection colour.
    p.save();
    p.clip(Rect{textX(from), 0, textX(to), back.height()});
    p.text(text(), box, style_.font, rgb(255, 255, 255), style_.align | TextFlag::VCenter);
    p.restore();
  }
  if (focused && caretOn_) {
    const int x = textX(caret_);
    p.fill(Rect{x, 2, x + 1, back.height() - 2}, style_.text);
  }
  ws().invalidate(hwnd);
}

std::intptr_t EditBox::OnMessage(const Event& e) {
  const Win self = hwnd;
  switch (e.id) {
    case Msg::Create:
    case Msg::Size:
      redraw();
      return 0;
    case Msg::SetCursor:
      ws().setCursor(Cursor::Ibeam);
      return 1;
    case Msg::SetFocus:
      caretOn_ = true;
      ws().setTimer(self, kCaretTimer, kCaretBlinkMs);
      redraw();
      return 0;
    case Msg::KillFocus:
      ws().killTimer(self, kCaretTimer);
      selecting_ = false;
      redraw();
      tell(EditKillFocus);
      return 0;
    case Msg::CaptureLost:
      selecting_ = false;
      return 0;
    case Msg::Timer:
      caretOn_ = !caretOn_;
      redraw();
      return 0;
    case Msg::LButtonDown:
      if (ws().focus() != self) ws().setFocus(self);
      caret_ = indexAt(e.pt.x);
      if (!(e.mods & Mod::Shift)) anchor_ = caret_;
      selecting_ = true;
      ws().setCapture(self);
      redraw();
      return 0;
    case Msg::MouseMove:
      if (selecting_ && (e.mods & Mod::LButton)) {
        caret_ = indexAt(e.pt.x);
        redraw();
      }
      return 0;
    case Msg::LButtonUp:
      if (selecting_) {
        selecting_ = false;
        if (ws().capture() == self) ws().releaseCapture();
      }
      return 0;
    case Msg::LButtonDblClk:
      selectAll();
      return 0;
    case Msg::KeyDown: {
      const bool shift = e.mods & Mod::Shift;
      const bool ctrl = e.mods & Mod::Ctrl;
      const int n = static_cast<int>(text_.size());
      const auto moveTo = [&](int to) {
        caret_ = std::clamp(to, 0, n);
        if (!shift) anchor_ = caret_;
        caretOn_ = true;
        redraw();
      };
      switch (e.w) {
        case Key::Left: moveTo(caret_ - 1); return 0;
        case Key::Right: moveTo(caret_ + 1); return 0;
        case Key::Home: moveTo(0); return 0;
        case Key::End: moveTo(n); return 0;
        case Key::Backspace: {
          const auto [from, to] = selection();
          if (from != to) erase(from, to);
          else if (caret_ > 0) erase(caret_ - 1, caret_);
          return 0;
        }
        case Key::Delete: {
          const auto [from, to] = selection();
          if (from != to) erase(from, to);
          else if (caret_ < n) erase(caret_, caret_ + 1);
          return 0;
        }
        case Key::Enter:
          tell(EditEnter);
          return 0;
        case Key::Escape:
          tell(EditEscape);
          return 0;
        default:
          if (ctrl && e.w == 'A') selectAll();
          // Ctrl+V and every other way of pasting insert nothing.
          return 0;
      }
    }
    case Msg::Char: {
      const auto cp = static_cast<std::uint32_t>(e.w);
      if (cp < 0x20 || cp == 0x7F) return 0;  // control characters arrive as keys
      if (!accepts(static_cast<char32_t>(cp))) return 0;
      insert(std::u32string(1, static_cast<char32_t>(cp)));
      return 0;
    }
    default:
      return Wnd::OnMessage(e);
  }
}

}  // namespace t5::ui
