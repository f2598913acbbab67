#include "edit_box.h"

#include <cairo.h>

#include <algorithm>

namespace t5::ui {

using namespace t5::plat;

namespace {

constexpr std::uint32_t kCaretTimer = 1;
constexpr unsigned kCaretBlinkMs = 530;

std::string toUtf8(const std::u32string& s) {
  std::string out;
  for (char32_t c : s) {
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u32string fromUtf8(std::string_view s) {
  std::u32string out;
  for (std::size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    char32_t cp = c;
    std::size_t n = 1;
    if (c >= 0xF0) cp = c & 7, n = 4;
    else if (c >= 0xE0) cp = c & 15, n = 3;
    else if (c >= 0xC0) cp = c & 31, n = 2;
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = cp << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out += cp;
    i += n;
  }
  return out;
}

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

EditBox::EditBox(Win parent, Rect rect, EditStyle style, bool visible) : style_(std::move(style)) {
  WindowSpec desc;
  desc.parent = parent;
  desc.rect = rect;
  desc.className = "EDIT";
  desc.dblClicks = true;
  hwnd = ws().create(desc, this);
  if (hwnd) ws().show(hwnd, visible);
}

EditBox::~EditBox() {
  if (hwnd && ws().isWindow(hwnd)) ws().destroy(hwnd);
}

std::string EditBox::text() const { return toUtf8(text_); }

void EditBox::setText(std::string_view utf8) {
  text_ = fromUtf8(utf8);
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
  if (onUpdate) onUpdate();
}

int EditBox::textX(int index) {
  const std::string all = toUtf8(text_);
  const double total = textAdvance(style_.font, all);
  const Rect r = ws().rect(hwnd);
  const int width = r.width() - 2 * style_.padding;
  double start = style_.padding;
  if (style_.align & TextFlag::HCenter) start = style_.padding + (width - total) / 2;
  else if (style_.align & TextFlag::Right) start = style_.padding + width - total;
  return static_cast<int>(start + textAdvance(style_.font, toUtf8(text_.substr(0, static_cast<std::size_t>(index)))));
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
  if (!hwnd || !back_.valid()) return;
  Painter p(back_);
  p.fill(back_.rect(), style_.background);
  const auto [from, to] = selection();
  const bool focused = ws().focus() == hwnd;
  if (focused && from != to) {
    p.fill(Rect{textX(from), 1, textX(to), back_.height() - 1}, style_.selection);
  }
  const Rect box = back_.rect().inset(style_.padding, 0);
  p.text(text(), box, style_.font, style_.text, style_.align | TextFlag::VCenter);
  if (focused && from != to) {
    // Selected characters read in white on the selection colour.
    p.save();
    p.clip(Rect{textX(from), 0, textX(to), back_.height()});
    p.text(text(), box, style_.font, rgb(255, 255, 255), style_.align | TextFlag::VCenter);
    p.restore();
  }
  if (focused && caretOn_) {
    const int x = textX(caret_);
    p.fill(Rect{x, 2, x + 1, back_.height() - 2}, style_.text);
  }
  ws().invalidate(hwnd);
}

std::intptr_t EditBox::onMessage(Win self, const Event& e) {
  switch (e.id) {
    case Msg::Create: {
      hwnd = self;
      const Rect r = ws().rect(self);
      back_ = Surface(std::max(1, r.width()), std::max(1, r.height()));
      redraw();
      return 0;
    }
    case Msg::Size:
      back_ = Surface(std::max(1, static_cast<int>(e.w)), std::max(1, static_cast<int>(e.l)));
      redraw();
      return 0;
    case Msg::Paint: {
      const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
      if (back_.valid()) ctx->painter->copy(back_, ctx->invalid, ctx->invalid.topLeft());
      return 0;
    }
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
      if (onKillFocus) onKillFocus();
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
        ws().releaseCapture();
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
          if (onChar && !onChar(8)) return 0;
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
          if (onEnter) onEnter();
          return 0;
        case Key::Escape:
          if (onEscape) onEscape();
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
      if (style_.digitsOnly && (cp < '0' || cp > '9')) return 0;
      if (onChar && !onChar(cp)) return 0;
      insert(std::u32string(1, static_cast<char32_t>(cp)));
      return 0;
    }
    default:
      return kDefault;
  }
}

}  // namespace t5::ui
