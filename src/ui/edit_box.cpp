/*
 * Implements a single-line text field drawn with cairo. Text is kept as UTF-32 code points, and
 * caret and anchor are indices into it. Caret offsets measured with cairo are cached and feed
 * hit-testing, scrolling and drawing. OnMessage turns mouse and key events into caret and anchor
 * moves, or into insert and erase. Those save one step of undo and send EditChanged. Enter, Escape
 * and losing the focus are only reported. Every change ends in redraw, which first scrolls the
 * caret into view.
 */
#include "edit_box.h"

#include <cairo.h>

#include <algorithm>

#include "platform/utf8.h"

namespace t5::ui {

using namespace t5::plat;

namespace {

// The caret timer flips caretOn_ every 530 ms while the field has the focus.
constexpr std::uint32_t kCaretTimer = 1;
constexpr unsigned kCaretBlinkMs = 530;

// Where the caret can stand in a line of text, from the text's start: the
// pen position before each character and after the last, as cairo places
// the glyphs when it draws the line. One shaping pass for the whole text.
std::vector<double> caretOffsets(const Font& f, const std::u32string& text) {
  // There is one entry per code point plus one for the end, so empty text gives the single offset
  // 0.
  std::vector<double> x(text.size() + 1, 0.0);
  if (text.empty()) return x;
  // The 1 by 1 surface only provides a context to shape with; nothing is drawn on it.
  cairo_surface_t* probe = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(probe);
  cairo_set_font_face(cr, fontFace(f));
  cairo_set_font_size(cr, f.px);
  const std::string all = utf8::encode(text);
  cairo_scaled_font_t* font = cairo_get_scaled_font(cr);
  cairo_glyph_t* glyphs = nullptr;
  int glyphCount = 0;
  cairo_text_cluster_t* clusters = nullptr;
  int clusterCount = 0;
  cairo_text_cluster_flags_t clusterFlags{};
  const cairo_status_t status =
      cairo_scaled_font_text_to_glyphs(font, 0, 0, all.data(), static_cast<int>(all.size()), &glyphs, &glyphCount,
                                       &clusters, &clusterCount, &clusterFlags);
  // Clusters in backward order would break the forward walk below, so that case measures each
  // character instead.
  if (status == CAIRO_STATUS_SUCCESS && !(clusterFlags & CAIRO_TEXT_CLUSTER_FLAG_BACKWARD)) {
    cairo_text_extents_t run;
    // run.x_advance is the width of the whole line and marks the end position.
    cairo_scaled_font_glyph_extents(font, glyphs, glyphCount, &run);
    std::size_t character = 0, byte = 0;
    int glyph = 0;
    for (int c = 0; c < clusterCount && character < text.size(); ++c) {
      // A caret inside a cluster of several characters stands at its start.
      const double at = glyph < glyphCount ? glyphs[glyph].x : run.x_advance;
      // The cluster's byte length is turned into code points by stepping over UTF-8 sequences. For
      // example, a 3-byte cluster of a 2-byte and a 1-byte character gives both characters the
      // same offset.
      const std::size_t end = byte + static_cast<std::size_t>(clusters[c].num_bytes);
      while (byte < end && character < text.size()) {
        x[character++] = at;
        byte += utf8::sequenceAt(all, byte);
      }
      glyph += clusters[c].num_glyphs;
    }
    // Any slots still unset, including the end, get the full width.
    for (; character <= text.size(); ++character) x[character] = run.x_advance;
  } else {
    // Without glyph positions, each character's own advance.
    double pen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      cairo_text_extents_t e;
      cairo_text_extents(cr, utf8::encode(text.substr(i, 1)).c_str(), &e);
      pen += e.x_advance;
      x[i + 1] = pen;
    }
  }
  cairo_glyph_free(glyphs);
  cairo_text_cluster_free(clusters);
  cairo_destroy(cr);
  cairo_surface_destroy(probe);
  return x;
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
  // digitsOnly admits only ASCII 0 to 9; a non-empty allowed list then narrows the input further.
  if (style_.digitsOnly && (c < '0' || c > '9')) return false;
  return style_.allowed.empty() || style_.allowed.find(c) != std::u32string::npos;
}

void EditBox::setText(std::string_view s) {
  text_ = utf8::decode(s);
  // maxLength counts code points, not bytes, and longer text is cut at its end.
  if (style_.maxLength > 0 && static_cast<int>(text_.size()) > style_.maxLength)
    text_.resize(static_cast<std::size_t>(style_.maxLength));
  textChanged();
  // Both caret and anchor go to the end, so nothing is selected.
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
  textChanged();
  redraw();
}

// Restores what the last insert or erase saved: one step only.
void EditBox::revert() {
  text_ = previousText_;
  textChanged();
  caret_ = previousCaret_;
  anchor_ = previousAnchor_;
  redraw();
}

void EditBox::insert(std::u32string s) {
  const auto [from, to] = selection();
  if (style_.maxLength > 0) {
    // The selection counts as freed room. For example, with maxLength 5 and "12345" with "34"
    // selected, room is 5 - (5 - 2) = 2.
    const int room = style_.maxLength - (static_cast<int>(text_.size()) - (to - from));
    // A full field with nothing selected drops the input without saving undo or notifying.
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
  textChanged();
  redraw();
  tell(EditChanged);
}

const std::vector<double>& EditBox::offsets() {
  if (!measured_) {
    offsets_ = caretOffsets(style_.font, text_);
    measured_ = true;
  }
  return offsets_;
}

// Where the text starts in the field before scrolling: aligned as the style
// asks while it fits, from the left edge once it is wider than the field.
double EditBox::textStart() {
  // The last offset is the width of the whole text.
  const double total = offsets().back();
  const int width = ws().rect(hwnd).width() - 2 * style_.padding;
  // Text wider than the field starts at the left padding, so keepCaretInView scrolls it from the
  // left.
  if (total > width) return style_.padding;
  if (style_.align & TextFlag::HCenter) return style_.padding + (width - total) / 2;
  // For example, an inner width of 70 with text 30 wide starts at padding + 40.
  if (style_.align & TextFlag::Right) return style_.padding + width - total;
  return style_.padding;
}

// Scrolls as little as needed to show the caret (one pixel wide), and no
// further than the end of the text.
void EditBox::keepCaretInView() {
  const double total = offsets().back();
  const int width = ws().rect(hwnd).width() - 2 * style_.padding;
  // Text that fits, or a field at most one pixel wide inside, never scrolls.
  if (total <= width || width <= 1) {
    scroll_ = 0;
    return;
  }
  const double caret = offsets()[static_cast<std::size_t>(caret_)];
  if (caret < scroll_) scroll_ = caret;
  else if (caret > scroll_ + width - 1) scroll_ = caret - (width - 1);
  // The clamp keeps the text's end from scrolling left of the field's last column.
  scroll_ = std::clamp(scroll_, 0.0, total - (width - 1));
}

int EditBox::textX(int index) {
  return static_cast<int>(textStart() - scroll_ + offsets()[static_cast<std::size_t>(index)]);
}

int EditBox::indexAt(int x) {
  const std::vector<double>& at = offsets();
  // Turns a window x into a distance along the text, undoing alignment and scrolling.
  const double target = x - (textStart() - scroll_);
  const auto after = std::lower_bound(at.begin(), at.end(), target);
  if (after == at.begin()) return 0;
  if (after == at.end()) return static_cast<int>(at.size()) - 1;
  // The nearer of the two positions around the point; the left one on a tie.
  const auto before = after - 1;
  // For example, with offsets 0, 8 and 16, x at 11 gives index 1, because 8 is 3 away and 16 is 5
  // away.
  return static_cast<int>((target - *before <= *after - target ? before : after) - at.begin());
}

void EditBox::redraw() {
  // Before the window or its backing exists nothing is drawn, and the scroll is not updated.
  if (!hwnd || !back.valid()) return;
  keepCaretInView();
  Painter p(back);
  p.fill(back.rect(), style_.background);
  const auto [from, to] = selection();
  const bool focused = ws().focus() == hwnd;
  const Rect box = back.rect().inset(style_.padding, 0);
  // A text that fits is aligned in the field; a longer one is drawn from its
  // scrolled start. Either is cut at the field's inner edges.
  Rect line = box;
  unsigned flags = style_.align | TextFlag::VCenter | TextFlag::NoClip;
  if (offsets().back() > box.width()) {
    const int start = static_cast<int>(textStart() - scroll_);
    line = Rect{start, 0, start + static_cast<int>(offsets().back()) + 2, back.height()};
    flags = TextFlag::Left | TextFlag::VCenter | TextFlag::NoClip;
  }
  p.save();
  p.clip(box);
  // The selection is only shown while the field has the focus.
  if (focused && from != to) p.fill(Rect{textX(from), 1, textX(to), back.height() - 1}, style_.selection);
  p.text(text(), line, style_.font, style_.text, flags);
  if (focused && from != to) {
    // Selected characters read in white on the selection colour.
    p.clip(Rect{textX(from), 0, textX(to), back.height()});
    // A second pass, clipped to the selection, draws the same text again in white over the first.
    p.text(text(), line, style_.font, rgb(255, 255, 255), flags);
  }
  p.restore();
  // The caret is a one-pixel bar in the text colour, drawn only in the blink's on phase.
  if (focused && caretOn_) {
    const int x = textX(caret_);
    p.fill(Rect{x, 2, x + 1, back.height() - 2}, style_.text);
  }
  // Invalidating the window makes the painted backing appear on screen.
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
      // The caret shows at once on focus, then blinks.
      ws().setTimer(self, kCaretTimer, kCaretBlinkMs);
      redraw();
      return 0;
    case Msg::KillFocus:
      ws().killTimer(self, kCaretTimer);
      selecting_ = false;
      redraw();
      // Losing the focus is reported to the parent, which DelaysDlg treats like Enter.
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
      // Taking the focus first starts the caret blinking.
      if (ws().focus() != self) ws().setFocus(self);
      caret_ = indexAt(e.pt.x);
      // With Shift held, the old anchor stays, so the press extends the selection.
      if (!(e.mods & Mod::Shift)) anchor_ = caret_;
      selecting_ = true;
      // Capture keeps the selection following the pointer outside the field.
      ws().setCapture(self);
      redraw();
      return 0;
    case Msg::MouseMove:
      // Moves change the selection only while the left button is held; a lost capture ends the
      // selection.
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
        // Each move shows the caret at once, so it is never hidden during the blink's off phase.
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
          // With a selection, Backspace and Delete remove it; otherwise they remove one code
          // point.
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
      // Control characters and DEL are ignored here.
      if (cp < 0x20 || cp == 0x7F) return 0;  // control characters arrive as keys
      if (!accepts(static_cast<char32_t>(cp))) return 0;
      // Each typed character goes through insert, so maxLength, undo and EditChanged apply to it.
      insert(std::u32string(1, static_cast<char32_t>(cp)));
      return 0;
    }
    default:
      return Wnd::OnMessage(e);
  }
}

}  // namespace t5::ui
