// The application's own windows: the start-up dialog in its forms and the
// main window with the panel, the caption
// bar (the simulated-unit marker) and the menu bar.

#include "app/app_caption_bar.h"
#include "app/hosted_parts.h"
#include "model/setup.h"
#include "platform/preferences.h"
#include "app/startup_dlg.h"
#include "gallery.h"

namespace t5::gallery {

using namespace t5::plat;

namespace {

Page snap(WindowSystem& sys, Win w, std::string name, std::string caption) {
  sys.invalidate(w);
  sys.updateNow(w);
  const Surface* frame = sys.frameOf(w);
  return Page{std::move(name), std::move(caption), frame ? frame->clone() : Surface()};
}

struct Blank : Handler {
  std::intptr_t onMessage(Win self, const Event& e) override {
    if (e.id == Msg::Paint) {
      const Point size = ws().clientSize(self);
      reinterpret_cast<const PaintContext*>(e.l)->painter->fill(Rect{0, 0, size.x, size.y}, rgb(0, 0, 0));
      return 0;
    }
    return e.id >= Msg::App ? 0 : kDefault;
  }
};

}  // namespace

void appWindows(WindowSystem& sys, std::vector<Page>& pages) {
  Blank blank;
  WindowSpec s;
  s.child = false;
  s.rect = Rect::xywh(0, 0, app::kMainWidth, app::kMainHeight);
  s.visible = true;
  const Win main = sys.create(s, &blank);
  {
    ui::Owned<app::StartupDlg> d = ui::makeOwned<app::StartupDlg>(main, true, nullptr);
    sys.show(d->GetHwnd(), true);
    pages.push_back(snap(sys, d->GetHwnd(), "app-startup", "Start-up dialog: CONNECT preset, OFFLINE MODE, RESCUE MODE"));
  }
  {
    // Its note ("This application will run offline.") is posted to it and
    // goes with it: the page shows the buttons only.
    ui::Owned<app::StartupDlg> d = ui::makeOwned<app::StartupDlg>(main, false, nullptr);
    sys.show(d->GetHwnd(), true);
    pages.push_back(snap(sys, d->GetHwnd(), "app-startup-no-device",
                         "Start-up dialog without device access: CONNECT and RESCUE MODE disabled"));
  }
  {
    ui::Owned<app::StartupDlg> d = ui::makeOwned<app::StartupDlg>(main);
    sys.show(d->GetHwnd(), true);
    pages.push_back(snap(sys, d->GetHwnd(), "app-credits", "Credits box: the start-up dialog's page 169, any click closes it"));
  }
  {
    // The main window as a connected program shows it: the panel over a
    // factory setup, the caption bar marking a simulated unit, the menu bar.
    Setup setup;
    setup.resetToFactory();
    platform::Preferences prefs("/nonexistent-t5dsp-gallery/preferences");
    app::OwnerContext ctx;
    ctx.mainWindow = main;
    ctx.deviceMode = true;
    ctx.setup = &setup;
    ctx.prefs = &prefs;
    std::unique_ptr<app::MainPanelOwner> panel = app::makePanelHost(ctx);
    ui::Owned<app::AppCaptionBar> caption = ui::makeOwned<app::AppCaptionBar>(main, true);
    std::unique_ptr<app::MenuBarOwner> menu = app::makeMenuBarHost(ctx);
    sys.show(panel->window(), true);
    panel->deviceVersion(0x17000101u, 4);
    pages.push_back(snap(sys, main, "app-main-window",
                         "Main window connected to a simulated unit: the main panel, the caption bar with its "
                         "marker, the menu bar"));
  }
  sys.destroy(main);
  sys.processPending();
}

}  // namespace t5::gallery
