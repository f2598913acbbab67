#pragma once

// The program's own message box: a background picture, a heading picture
// and text, the message, a row of picture buttons chosen by a bit mask and
// an optional "do not show again" check box. The whole box drags; Enter,
// Escape and Alt+F4 do nothing, only a button ends it. Owned by its window
// (see Wnd): the caller keeps an Owned<MsgBox> and reads Result() and
// IsChecked() after Run(). The application's count of open boxes is raised
// while the box exists and lowered when a button ends it or the box is
// destroyed, whichever comes first. Sends nothing to its owner.

#include <array>
#include <string>
#include <vector>

#include "btn_wnd.h"
#include "dialog_shell.h"

namespace t5::ui {

// The application's count of open boxes: raised while a box exists, so the
// main window stays disabled until the last one closes.
class OpenBoxCounter {
 public:
  virtual ~OpenBoxCounter() = default;
  virtual void BoxOpened() = 0;
  virtual void BoxClosed() = 0;
};

// The buttons, left to right in this order when present.
enum MsgButton : unsigned {
  MB_OK = 0x01,
  MB_YES = 0x02,
  MB_NO = 0x04,
  MB_CANCEL = 0x08,
  MB_NEXT = 0x10,
  MB_SKIP = 0x20,
  MB_BACK = 0x40,
};
// The font of a box's text at a size in points.
plat::Font msgBoxFont(float points, bool bold = false);

inline constexpr std::array<int, 7> kMsgButtonBitmaps = {149, 266, 265, 147, 148, 223, 146};
inline constexpr int kCheckBoxBitmap = 280;
inline constexpr plat::Point kCheckBoxAt{8, 200};
inline constexpr int kDefaultBand = 85;
inline constexpr std::size_t kMaxBoxText = 255;

struct MsgBoxSpec {
  int bgBitmap = 152;
  plat::Rect textRect{83, 62, 290, 160};
  plat::Rect headingRect{77, 0, 288, 32};
  std::string heading;  // bold, at most 255 characters (longer texts are cut)
  int headingBitmap = 0;
  std::string text;  // at most 255 characters; '\n' breaks lines
  int imageBitmap = 0;
  unsigned buttons = MB_OK;
  int checkState = -1;  // -1: no check box, 0 unticked, 1 ticked
  int bandHeight = -1;  // height of the band the buttons are centred in; -1: the default
  float textSize = 12;  // points; a text too long for textRect at this size is drawn smaller
};

class MsgBox : public DialogShell {
 public:
  MsgBox(Win owner, OpenBoxCounter* app, MsgBoxSpec params);

  // Runs modally until a button ends the box; returns Result().
  unsigned Run();
  unsigned Result() const { return result; }
  int IsChecked() const { return checked; }

  // The buttons present, in order, and the check box (null without one).
  const std::vector<BtnWnd*>& Buttons() const { return btns; }
  ChkWnd* CheckBox() const { return check; }
  const MsgBoxSpec& Params() const { return params; }
  // The size the text is drawn at: the given one, or smaller where the
  // wrapped text would not fit its rectangle otherwise.
  float TextPoints() const { return textPoints; }

  void Redraw(bool refresh) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;
  void OnDestroy() override;

 protected:
  ~MsgBox() override = default;
  // What a click on the button of table bit `bit`, the n-th present, returns.
  virtual unsigned ResultFor(int bit, int presentIndex) const {
    (void)presentIndex;
    return 1u << bit;
  }
  virtual int DefaultBand() const { return kDefaultBand; }
  void LayOut();
  void Finish(unsigned value);

  MsgBoxSpec params;
  OpenBoxCounter* app;
  static constexpr int kButtonIdBase = 100;  // + the button's bit
  std::vector<BtnWnd*> btns;
  std::vector<int> btnBits;
  ChkWnd* check = nullptr;
  unsigned result = 0;
  int checked = 0;
  bool counted = false;
  float textPoints = 12;
};

}  // namespace t5::ui
