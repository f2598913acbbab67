#pragma once

// Tooltip windows. A tooltip holds tools, each a rectangle of a window with
// a text; resting the mouse on a tool shows the text after the initial
// delay, near the pointer, until the auto-pop delay, a click or the pointer
// leaving; moving to another tool within the re-show delay shows its text
// sooner. The text shows only if the tool is still visible, takes input (no
// modal box disabled it) and is under the pointer when the delay ends (a
// pointer that left the program is under none); a tip shown or waiting
// goes when a modal box disables its window. The tools of a destroyed
// window are dropped.
// A tracking tooltip is instead placed at a screen point by its
// owner and shown or hidden on request (the menu tips).
//
// Owned by whoever holds it (the help manager, a menu bar); its window is a
// pop-up owned by `owner`, so it also goes when the owner's top-level window
// is destroyed, and the object then only forgets it. Sends nothing; it
// never takes the focus or the capture.

#include <string>
#include <vector>

#include "platform/gfx/painter.h"
#include "platform/win/window_system.h"

namespace t5::ui {

using plat::Win;

class Tooltip : public plat::Handler {
 public:
  Tooltip(Win owner, bool tracking);
  ~Tooltip() override;
  Tooltip(const Tooltip&) = delete;
  Tooltip& operator=(const Tooltip&) = delete;

  // An empty rectangle means the whole client area of the window.
  bool addTool(Win w, int id, plat::Rect rect, std::string text);
  void removeTool(Win w, int id);
  void removeToolsOf(Win w);
  bool hasTool(Win w, int id) const;
  void setText(Win w, int id, std::string text);
  int toolCount() const { return static_cast<int>(tools_.size()); }

  void activate(bool on);
  void setDelays(int initialMs, int autoPopMs, int reshowMs);
  void setMaxWidth(int px) { maxWidth_ = px; }
  void setColors(plat::Argb background, plat::Argb text);
  void setFont(const plat::Font& font) { font_ = font; }
  const plat::Font& font() const { return font_; }
  void setTextColor(plat::Argb text) { textColor_ = text; }
  plat::Argb textColor() const { return textColor_; }
  bool active() const { return active_; }
  void setMargin(int px) { margin_ = px; }

  // Tracking tips.
  void trackAt(plat::Point screen);
  void setTrackText(std::string text) { trackText_ = std::move(text); }
  void trackShow(bool show);

  void pop();  // hide now
  bool visible() const;
  Win window() const { return tip_; }
  std::string shownText() const { return shown_; }

  std::intptr_t onMessage(Win self, const plat::Event& e) override;

 private:
  struct Tool {
    Win w;
    int id;
    plat::Rect rect;
    std::string text;
  };
  void observe(Win w, const plat::Event& e);
  const Tool* toolAt(Win w, plat::Point client) const;
  bool stillUnderPointer(const Tool& t) const;
  void showText(const std::string& text, plat::Point screen);

  Win owner_;
  bool tracking_;
  Win tip_ = 0;
  int hook_ = 0;
  std::vector<Tool> tools_;
  bool active_ = true;
  int initialMs_ = 500, autoPopMs_ = 5000, reshowMs_ = 100;
  int maxWidth_ = 300;
  plat::Argb background_ = plat::rgb(255, 255, 225), textColor_ = plat::rgb(0, 0, 0);
  plat::Font font_{"DejaVu Sans", plat::pt(9.0f)};
  int margin_ = 2;
  // The tool waiting for its delay, by key: the list may grow meanwhile.
  Win pendingWin_ = 0;
  int pendingId_ = 0;
  Win shownWin_ = 0;  // the window of the tool whose tip shows
  const Tool* pending() const;
  plat::Point pendingAt_{};
  std::uint64_t lastHidden_ = 0;
  std::string shown_;
  std::string trackText_;
  plat::Point trackAt_{};
};

}  // namespace t5::ui
