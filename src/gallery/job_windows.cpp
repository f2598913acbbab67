// The menu bar with each of its menus open in the three ways the program
// runs, and the job dialogs in each state they show. The dialogs are driven
// through the words and messages the worker would use, without a worker.

#include <functional>

#include "dialogs/exit_dlg.h"
#include "dialogs/software_update_dlg.h"
#include "dialogs/sync_dsp_dlg.h"
#include "dialogs/update_dsp_dlg.h"
#include "gallery.h"
#include "lang/language_catalogue.h"
#include "platform/win/headless_backend.h"
#include "ui/messages.h"
#include "ui/tab_bar_ctrl.h"

namespace t5::gallery {
namespace {

using namespace t5::plat;
using namespace t5::ui;
using namespace t5::dialogs;

// A fresh paint of the window, then its frame cloned, or an empty Surface when it has none.
Page snap(WindowSystem& sys, Win w, std::string name, std::string caption) {
  sys.invalidate(w);
  sys.updateNow(w);
  const Surface* frame = sys.frameOf(w);
  return Page{std::move(name), std::move(caption), frame ? frame->clone() : Surface()};
}

// A child window as its top-level window shows it.
Page snapChild(WindowSystem& sys, Win child, std::string name, std::string caption) {
  // The top-level window is repainted and its frame is cut at the child's rectangle into a surface
  // of the child's size. When the top level has no frame, the page is a blank surface of that
  // size.
  const Win top = sys.topLevelOf(child);
  sys.invalidate(top);
  sys.updateNow(top);
  const Surface* frame = sys.frameOf(top);
  const Rect r = sys.rect(child);
  Surface out(r.width(), r.height());
  if (frame) Painter(out).copy(*frame, r, {0, 0});
  return Page{std::move(name), std::move(caption), std::move(out)};
}

// A main window that takes every message and does nothing with it.
struct Quiet : Handler {
  // Paint fills the client area with dark grey. Application messages, such as a dialog's posts to
  // its owner, are taken and dropped with 0.
  std::intptr_t onMessage(Win self, const Event& e) override {
    if (e.id == Msg::Paint) {
      const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
      const Point size = ws().clientSize(self);
      ctx->painter->fill(Rect{0, 0, size.x, size.y}, rgb(43, 47, 51));
      return 0;
    }
    return e.id >= Msg::App ? 0 : kDefault;
  }
};

// A 1023 x 600 main window at (100, 100), the owner of every menu bar and dialog below.
Win mainWindow(WindowSystem& sys, Quiet& q) {
  WindowSpec s;
  s.child = false;
  s.rect = Rect::xywh(100, 100, 1023, 600);
  s.visible = true;
  return sys.create(s, &q);
}

// Each step advances the backend clock and then handles what became due, so timers fire once per
// step. For example, spin(sys, 9, 50) moves the clock 450 ms in nine ticks.
void spin(WindowSystem& sys, int n, unsigned stepMs) {
  auto& hb = static_cast<HeadlessBackend&>(sys.backend());
  for (int i = 0; i < n; ++i) {
    hb.advance(stepMs);
    sys.processPending();
  }
}

void menuBar(WindowSystem& sys, std::vector<Page>& pages) {
  auto& hb = static_cast<HeadlessBackend&>(sys.backend());
  // The catalogue fills the Languages menu that is reached through Config and Help.
  lang::LanguageCatalogue catalogue;
  for (const std::string& folder : lang::LanguageCatalogue::standardFolders()) catalogue.loadFolder(folder);
  Quiet q;
  const Win top = mainWindow(sys, q);
  struct Mode {
    const char* name;
    bool device, rescue;
  };
  // Rescue mode also has device access; only the offline mode runs without it.
  const Mode modes[] = {{"connected", true, false}, {"offline", false, false}, {"rescue", true, true}};
  const std::pair<int, const char*> menus[] = {
      {TabBarCtrl::kFileMenu, "file"}, {TabBarCtrl::kConfigMenu, "config"}, {TabBarCtrl::kMemoryMenu, "memory"}};
  for (const Mode& m : modes) {
    MenuBarContext c;
    c.languages = &catalogue;
    // The wizard state the Config menu reads when it grays or checks its items.
    c.wizard = [] { return WizardMenuState{3, {1, 0, 1}, true}; };
    Owned<TabBarCtrl> bar = makeOwned<TabBarCtrl>(top, 0, 28, m.device, m.rescue, c);
    // Bank 1 lights B on the A/B indicator.
    bar->SetBank(1);
    pages.push_back(snapChild(sys, bar->GetHwnd(), std::string("menubar-") + m.name,
                         std::string("Menu bar, ") + m.name + ": File, Config, Memory and the A/B indicator, B lit"));
    for (const auto& [id, menuName] : menus) {
      if (id == TabBarCtrl::kMemoryMenu && m.rescue) continue;  // it does not open
      int step = 0;
      // id and menuName are copied in by init-capture, because a lambda cannot capture structured
      // bindings directly before C++20.
      hb.onIdle = [&, id = id, menuName = menuName] {
        ++step;
        // The first item highlighted, so that the selection colours show too.
        if (step == 1) hb.key(Key::Down, true);
        if (step == 2) {
          const std::vector<Win> open = openMenuWindows();
          if (!open.empty())
            pages.push_back(snap(sys, open[0], std::string("menu-") + menuName + "-" + m.name,
                                 std::string("Menu ") + std::to_string(id) + " (" + menuName + "), " + m.name +
                                     ": grayed and checked items of the mode"));
          // Escape closes the menu, and from the third call on the hook returns false.
          hb.key(Key::Escape, true);
        }
        return step < 3;
      };
      // The menu runs while the hook drives it, so the page is pushed during this call.
      bar->OpenMenu(id);
    }
  }
  // The rebuilt Languages menu: Config, Help, then Languages.
  {
    MenuBarContext c;
    c.languages = &catalogue;
    c.wizard = [] { return WizardMenuState{0, {1, 0, 0}, false}; };
    Owned<TabBarCtrl> bar = makeOwned<TabBarCtrl>(top, 0, 28, true, false, c);
    // Help is the last item; in its pop-up, step down until Languages opens.
    int step = 0;
    // Makes sure the Languages snapshot is taken once, even if three menus stay open on later
    // calls.
    bool taken = false;
    hb.onIdle = [&] {
      ++step;
      const std::vector<Win> open = openMenuWindows();
      // The three open windows are the Config pop-up, the Help cascade and the Languages cascade;
      // the last is the page.
      if (open.size() == 3 && !taken) {
        taken = true;
        pages.push_back(snap(sys, open[2], "menu-config-languages",
                             "Config, Help, Languages: the language pack link, then the languages in reverse order, "
                             "the current one checked"));
      }
      // After the snapshot, or after twelve calls without it, the hook presses Escape once per
      // call until no menu is open, then returns false.
      if (taken || step > 12) {
        if (open.empty()) return false;
        hb.key(Key::Escape, true);
        return true;
      }
      // Up from no selection reaches Help, the last item. After that Right and Down alternate:
      // Right opens the item under the cursor and Down moves to the next.
      if (step == 1) hb.key(Key::Up, true);
      else if (step % 2 == 0) hb.key(Key::Right, true);
      else hb.key(Key::Down, true);
      return true;
    };
    bar->OpenMenu(TabBarCtrl::kConfigMenu);
  }
  hb.onIdle = nullptr;
  sys.destroy(top);
}

void jobDialogs(WindowSystem& sys, std::vector<Page>& pages) {
  Quiet q;
  const Win top = mainWindow(sys, q);
  const auto show = [&](Wnd* w) { sys.show(w->GetHwnd(), true); };

  {
    // Seven ticks at the dialog's own tick length run the bar before the running picture.
    Owned<SyncDspDlg> s = makeOwned<SyncDspDlg>(top, 300, 100);
    s->Open();
    show(s.get());
    spin(sys, 7, SyncDspDlg::kTickMs);
    pages.push_back(snap(sys, s->GetHwnd(), "sync-running", "Synchronisation dialog while reading: the bar empties, Ok disabled"));
    // Finish is called directly instead of through a worker: once with success and, after
    // reopening, once with failure.
    s->Finish(true);
    pages.push_back(snap(sys, s->GetHwnd(), "sync-success", "Synchronisation dialog after a success: the sentence, Ok and the close button"));
    s->Open();
    s->Finish(false);
    pages.push_back(snap(sys, s->GetHwnd(), "sync-failure", "Synchronisation dialog after three failed attempts: the 300 x 380 page"));
  }
  {
    // Shown before Open. Hide hides the window, so the dialog is shown again after each Hide.
    Owned<UpdateDspDlg> u = makeOwned<UpdateDspDlg>(top, 300, 100);
    show(u.get());
    // Without immediate the dialog asks first: a write shows the overwrite question, a finalize
    // the question picture.
    u->Open(false, false, false);
    pages.push_back(snap(sys, u->GetHwnd(), "update-asking-write", "Device update dialog, Pc -> korVal: the overwrite question"));
    u->Open(true, false, false);
    pages.push_back(snap(sys, u->GetHwnd(), "update-asking-finalize", "Device update dialog, FINALIZE: the question picture"));
    // Hide withdraws the start request the question left in the state word before the next run.
    u->Hide();
    show(u.get());
    // immediate skips the question and starts a plain write; nine 50 ms ticks move the bar.
    u->Open(false, true, false);
    spin(sys, 9, UpdateDspDlg::kTickMs);
    pages.push_back(snap(sys, u->GetHwnd(), "update-running", "Device update dialog while writing: the bar fills, Ok disabled"));
    // 3 is the done value a worker would store; one tick lets the dialog read it and show the
    // success page.
    u->StateWord().store(3);
    spin(sys, 1, UpdateDspDlg::kTickMs);
    pages.push_back(snap(sys, u->GetHwnd(), "update-success", "Device update dialog after a write: success"));
    u->Hide();
    show(u.get());
    u->Open(false, true, false);
    // 4 is the failure value, read on the next tick.
    u->StateWord().store(4);
    spin(sys, 1, UpdateDspDlg::kTickMs);
    pages.push_back(snap(sys, u->GetHwnd(), "update-failure", "Device update dialog after a failed write"));
    u->Hide();
    show(u.get());
    // exitAfter means a finalize without asking. Its outcome arrives as UM_FINALIZE_DONE, whose
    // lparam packs status1 | status2 << 16, both 0 here.
    u->Open(false, false, true);
    sys.send(u->GetHwnd(), UM_FINALIZE_DONE, 0, 0);  // status 0: the unit did not store it
    pages.push_back(snap(sys, u->GetHwnd(), "update-failure-exit",
                         "Device update dialog, finalize before leaving failed: the program stays"));
  }
  {
    // Open(true) gives the connected question, Open(false) the offline one.
    Owned<ExitDlg> e = makeOwned<ExitDlg>(top, 300, 100);
    e->Open(true);
    pages.push_back(snap(sys, e->GetHwnd(), "exit-connected", "Exit dialog, connected: finalize before closing?"));
    e->Open(false);
    pages.push_back(snap(sys, e->GetHwnd(), "exit-offline", "Exit dialog, offline: save the setup before closing?"));
  }
  // Only the normal mode shows the waiting and transfer pages; the rescue dialog goes straight to
  // its result.
  for (bool rescue : {false, true}) {
    Owned<SoftwareUpdateDlg> f = makeOwned<SoftwareUpdateDlg>(top, 300, 100, rescue);
    f->Open();
    if (!rescue) {
      pages.push_back(snap(sys, f->GetHwnd(), "firmware-waiting", "Firmware update dialog before the transfer: the bar stands still"));
      // Stage 3, as a worker would set it, and then twelve ticks move the bar.
      f->StageWord().store(3);
      spin(sys, 12, SoftwareUpdateDlg::kTickMs);
      pages.push_back(snap(sys, f->GetHwnd(), "firmware-running", "Firmware update dialog during the transfer"));
    }
    // lparam 1 brings the completed page and, after reopening, lparam 2 the not-completed one.
    sys.send(f->GetHwnd(), UM_FIRMWARE_DONE, 0, 1);
    pages.push_back(snap(sys, f->GetHwnd(), rescue ? "firmware-success-rescue" : "firmware-success",
                         rescue ? "Firmware update completed in rescue mode: the program stays"
                                : "Firmware update completed: the program closes after Ok"));
    if (!rescue) {
      f->Open();
      sys.send(f->GetHwnd(), UM_FIRMWARE_DONE, 0, 2);
      pages.push_back(snap(sys, f->GetHwnd(), "firmware-failure", "Firmware update not completed"));
    }
  }
  sys.destroy(top);
}

}  // namespace

// The menu bar pages come first, then the job dialogs, each group in its own main window.
void renderJobWindows(WindowSystem& sys, std::vector<Page>& pages) {
  menuBar(sys, pages);
  jobDialogs(sys, pages);
}

}  // namespace t5::gallery
