#pragma once

// A single-line text field drawn by the program: caret, selection with the
// mouse and the keys, a set of allowed characters, a digits-only mode, a
// length limit (in characters), alignment, its own font and colours. It
// takes nothing from the clipboard.
//
// Owned by its window (see Wnd); made with make<EditBox>(parent, ...).
// Sends WM_EDIT_NOTIFY to the parent (the event in wParam's low word, the
// id in its high word, lParam the field's window), synchronously:
// EditChanged after every edit by the user (the parent may call revert()
// during it to put back the text and selection before the edit),
// EditEnter and EditEscape for those keys, EditKillFocus when it loses the
// focus. setText() sends nothing. On capture loss a mouse selection ends.
//
// A text wider than the field scrolls sideways so that the caret stays in
// view. Where each caret position lies is measured once per change of the
// text or font, so a click or a key finds its place without measuring again.

#include <string>
#include <vector>

#include "messages.h"
#include "platform/gfx/painter.h"
#include "wnd.h"

namespace t5::ui {

struct EditStyle {
  unsigned align = plat::TextFlag::Left;  // Left, HCenter or Right
  int maxLength = 0;                      // 0: no limit
  bool digitsOnly = false;
  std::u32string allowed;                 // empty: every printable character
  plat::Font font{"Liberation Sans", 14.0f * 0.87f};
  plat::Argb text = plat::rgb(60, 60, 200);
  plat::Argb background = plat::rgb(212, 208, 200);
  plat::Argb selection = plat::rgb(51, 153, 255);
  int padding = 2;
};

class EditBox : public Wnd {
 public:
  EditBox(Win parent, plat::Rect rect, EditStyle style, bool visible = false);

  std::string text() const;
  void setText(std::string_view utf8);  // no update hook; the selection goes to the end
  std::pair<int, int> selection() const { return {std::min(anchor_, caret_), std::max(anchor_, caret_)}; }
  void setSelection(int from, int to);
  void selectAll() { setSelection(0, static_cast<int>(text_.size())); }
  // During EditChanged: put back the text and selection before the edit.
  void revert();
  void setStyle(const EditStyle& s);

 protected:
  ~EditBox() override = default;
  std::intptr_t OnMessage(const plat::Event& e) override;

 private:
  bool accepts(char32_t c) const;
  void tell(EditEvent event);
  void insert(std::u32string s);
  void erase(int from, int to);
  void edited();
  void textChanged() { measured_ = false; }
  const std::vector<double>& offsets();
  double textStart();
  void keepCaretInView();
  int indexAt(int x);
  int textX(int index);
  void redraw();

  EditStyle style_;
  std::u32string text_;
  int caret_ = 0;
  int anchor_ = 0;
  std::u32string previousText_;
  int previousCaret_ = 0, previousAnchor_ = 0;
  bool selecting_ = false;
  bool caretOn_ = true;
  // Pen position of each caret position from the text's start (size n+1),
  // valid while measured_.
  std::vector<double> offsets_;
  bool measured_ = false;
  double scroll_ = 0;  // pixels of a long text hidden on the left
};

}  // namespace t5::ui
