#include "gallery.h"

#include "ui/frame_wnd.h"

namespace t5::gallery {
namespace {

using namespace t5::plat;

Page snapshot(WindowSystem& sys, Win w, std::string name, std::string caption) {
  sys.invalidate(w);
  sys.updateNow(w);
  const Surface* frame = sys.frameOf(w);
  return Page{std::move(name), std::move(caption), frame ? frame->clone() : Surface()};
}

// A dialog-like frame window with a caption drawn into its back buffer.
struct Sample : ui::FrameWnd {
  using FrameWnd::FrameWnd;
  void caption(const std::string& text) {
    Redraw(false);
    Painter p(back);
    p.text(text, Rect{20, 60, back.width() - 20, back.height() - 20}, Font{"TitilliumText25L", pt(12.5f), true},
           rgb(47, 50, 51), TextFlag::Wrap | TextFlag::HCenter);
    Refresh();
  }
};

}  // namespace

std::vector<Page> renderWindows(WindowSystem& sys) {
  std::vector<Page> pages;
  {
    Sample s(nullptr, 0, Rect::xywh(0, 0, 50, 50), 152, 0, {ui::WindowKind::Popup, true});
    s.caption("FrameWnd: background 152");
    pages.push_back(snapshot(sys, s.GetHwnd(), "framewnd-background", "FrameWnd with background 152"));
    s.SetBackgroundBitmap(152, 271);
    s.caption("FrameWnd: background 152 with overlay 271 at (80, 0)");
    pages.push_back(snapshot(sys, s.GetHwnd(), "framewnd-overlay", "FrameWnd with overlay 271"));
    sys.enable(s.GetHwnd(), false);
    pages.push_back(snapshot(sys, s.GetHwnd(), "framewnd-disabled", "FrameWnd disabled (redrawn by WM_ENABLE)"));
  }
  return pages;
}

}  // namespace t5::gallery
