#pragma once

// Pop-up menus: a tree of items (commands, separators, cascading pop-ups)
// with check marks, grayed items and items disabled without graying, owner
// drawing with measure and draw callbacks sent to the owner, the
// menu-select notification, and a modal tracking loop that ends with a
// command posted to the owner or with a click outside.

#include <memory>
#include <string>
#include <vector>

#include "platform/gfx/painter.h"
#include "platform/win/window_system.h"

namespace t5::ui {

using plat::Win;

class Menu;

struct MenuItem {
  int id = 0;
  std::string text;
  bool separator = false;
  bool checked = false;
  bool grayed = false;     // drawn gray and not selectable
  bool disabled = false;   // not selectable, drawn normally
  bool ownerDraw = false;
  const void* data = nullptr;
  std::shared_ptr<Menu> popup;
  bool selectable() const { return !separator && !grayed && !disabled; }
};

class Menu {
 public:
  // One of the program's menu resources (123 to 126, 160 to 162, 167, 168,
  // 196), or an empty menu for an unknown id.
  static Menu load(int resourceId);

  std::vector<MenuItem>& items() { return items_; }
  const std::vector<MenuItem>& items() const { return items_; }
  int count() const { return static_cast<int>(items_.size()); }
  MenuItem* at(int pos);
  Menu* popup(int pos);
  MenuItem* byId(int id);  // searches the pop-ups too
  int idAt(int pos) const;
  std::string textOf(int id) const;  // "" when absent
  bool check(int id, bool on);
  void append(MenuItem item) { items_.push_back(std::move(item)); }
  void insert(int pos, MenuItem item);
  void appendSeparator();
  // Every item of this menu and its pop-ups, separators excepted.
  void setOwnerDrawAll(bool on);

 private:
  std::vector<MenuItem> items_;
};

// Sent to the owner with a pointer in lParam while the menu is open.
struct MeasureItemInfo {
  const MenuItem* item;
  int width = 0;
  int height = 0;
};
struct DrawItemInfo {
  const MenuItem* item;
  plat::Painter* painter;
  plat::Rect rect;  // in the painter's coordinates
  bool selected;
};

// The menu-select notification: wParam holds the item id (or its position
// for a pop-up item) in the low word and the flags in the high word;
// lParam the menu. Closing sends flags 0xFFFF and no menu.
namespace MenuFlag {
inline constexpr int Popup = 0x10;
inline constexpr int Separator = 0x800;
inline constexpr int Closing = 0xFFFF;
}  // namespace MenuFlag

// Shows the menu at a screen point and runs until a command is chosen (it is
// posted to the owner as Msg::Command and returned) or the menu is
// dismissed (0): by Escape, by a click outside it (anywhere on the desktop),
// or by anything that takes its capture away (a dialog opening, the user
// switching to another program). The loop serves posts, timers and
// cross-thread sends meanwhile. The owner hears MeasureItem, DrawItem and
// MenuSelect (sent) while it runs, and MenuSelect with the closing flags
// once the menu windows are gone: when the loop ends, or at once when a
// dialog's loop takes over (the loop itself can only return after that
// dialog). The keyboard focus then goes back where it was, or else to the
// owner. The menu windows belong to the loop and are gone when it returns.
int trackPopupMenu(Menu& menu, Win owner, plat::Point screen);
// While the menu is open: the screen rectangle of an item of it or of one of
// its open pop-ups; empty otherwise.
plat::Rect menuItemScreenRect(const Menu& menu, int pos);
// The menu windows that are open now (for tests and the gallery).
std::vector<Win> openMenuWindows();

}  // namespace t5::ui
