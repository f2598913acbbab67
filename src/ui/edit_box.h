#pragma once

// A single-line text field drawn by the program: caret, selection with the
// mouse and the keys, a character filter, an update hook that may put back
// the previous text and selection, a digits-only mode, a length limit,
// alignment, its own font and colours. It takes nothing from the clipboard.
// Enter, Escape and the loss of the focus are reported to its owner.

#include <functional>
#include <string>

#include "platform/gfx/painter.h"
#include "platform/win/window_system.h"

namespace t5::ui {

using plat::Win;

struct EditStyle {
  unsigned align = plat::TextFlag::Left;  // Left, HCenter or Right
  int maxLength = 0;                      // 0: no limit
  bool digitsOnly = false;
  plat::Font font{"Liberation Sans", 14.0f * 0.87f};
  plat::Argb text = plat::rgb(60, 60, 200);
  plat::Argb background = plat::rgb(212, 208, 200);
  plat::Argb selection = plat::rgb(51, 153, 255);
  int padding = 2;
};

class EditBox : public plat::Handler {
 public:
  EditBox(Win parent, plat::Rect rect, EditStyle style, bool visible = false);
  ~EditBox() override;
  EditBox(const EditBox&) = delete;
  EditBox& operator=(const EditBox&) = delete;

  Win GetHwnd() const { return hwnd; }
  std::string text() const;
  void setText(std::string_view utf8);  // no update hook; the selection goes to the end
  std::pair<int, int> selection() const { return {std::min(anchor_, caret_), std::max(anchor_, caret_)}; }
  void setSelection(int from, int to);
  void selectAll() { setSelection(0, static_cast<int>(text_.size())); }
  // From the update hook: put back the text and selection before the last edit.
  void revert();
  void setStyle(const EditStyle& s);

  // Return false to swallow a typed character.
  std::function<bool(std::uint32_t codepoint)> onChar;
  std::function<void()> onUpdate;
  std::function<void()> onEnter;
  std::function<void()> onEscape;
  std::function<void()> onKillFocus;

  std::intptr_t onMessage(Win self, const plat::Event& e) override;

 private:
  void insert(std::u32string s);
  void erase(int from, int to);
  void edited();
  int indexAt(int x);
  int textX(int index);
  void redraw();

  Win hwnd = 0;
  EditStyle style_;
  std::u32string text_;
  int caret_ = 0;
  int anchor_ = 0;
  std::u32string previousText_;
  int previousCaret_ = 0, previousAnchor_ = 0;
  bool selecting_ = false;
  bool caretOn_ = true;
  plat::Surface back_;
};

}  // namespace t5::ui
