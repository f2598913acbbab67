// The I/O configuration wizard page by page, clicked through on the
// headless backend over a device seam that the gallery moves by hand (a
// measurement in progress, one that timed out).

#include "gallery.h"
#include "model/setup.h"
#include "panels/dsp_setting.h"
#include "panels/wizard_dlg.h"
#include "platform/win/headless_backend.h"
#include "ui/wnd.h"

namespace t5::gallery {
namespace {

using namespace t5::plat;
using panels::WizardDlg;
using B = WizardDlg::ButtonId;

// The top window's handler paints its whole client area black. It returns 0 for any message id
// from Msg::App up and kDefault for everything below, leaving those to default handling.
struct Host : Handler {
  std::intptr_t onMessage(Win self, const Event& e) override {
    if (e.id == Msg::Paint) {
      // The paint event carries its PaintContext pointer in the l field.
      const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
      const Point size = ws().clientSize(self);
      ctx->painter->fill(Rect{0, 0, size.x, size.y}, rgb(0, 0, 0));
      return 0;
    }
    return e.id >= Msg::App ? 0 : kDefault;
  }
};

// Owner for the panel that offers no preferences: Preferences() always gives null.
struct Owner : panels::DspOwner {
  platform::Preferences* Preferences() override { return nullptr; }
};

// Device whose WizardLink the gallery writes directly. It always reports the unit as in use and
// online, and ignores wizard-job requests.
struct HandDevice : panels::WizardDevice {
  device::WizardLink link;
  device::WizardLink* Link() override { return &link; }
  bool UnitInUse() const override { return true; }
  void SetWizardJob(bool) override {}
  bool Offline() const override { return false; }
};

// One wizard on its own top-level window: the constructor builds the window, a DSPSetting panel
// and the WizardDlg on it, and the destructor tears them down in the reverse order.
class Run {
 public:
  Run(WindowSystem& sys, HeadlessBackend& hb) : sys_(sys), hb_(hb) {
    WindowSpec s;
    s.child = false;
    s.rect = Rect::xywh(0, 0, 1023, 600);
    s.visible = true;
    top_ = sys.create(s, &host_);
    // If make gives no panel, no wizard is built and ok() stays false, so callers must check ok()
    // before calling wizard() or press().
    panel_ = ui::make<panels::DSPSetting>(top_, 0, 28, setup_, owner_, true);
    if (panel_) wizard_ = ui::makeOwned<WizardDlg>(top_, *panel_, device_);
  }
  // The wizard goes before its top window is destroyed, and pending messages are handled before
  // the next Run reuses the same window system.
  ~Run() {
    wizard_.reset();
    sys_.destroy(top_);
    sys_.processPending();
  }
  bool ok() const { return static_cast<bool>(wizard_); }
  WizardDlg& wizard() { return *wizard_; }
  HandDevice& device() { return device_; }
  void click(Win w, Point p) {
    hb_.advance(1000);  // never a double click
    hb_.click(sys_.toScreen(w, p));
    sys_.processPending();
  }
  // Buttons are hit 10,6 inside their own window, so the press does not depend on where the wizard
  // placed them.
  void press(B b) { click(wizard_->Button(b)->GetHwnd(), {10, 6}); }
  // Moves headless time on by exactly one wizard timer period, then handles whatever that
  // produced.
  void tick() {
    hb_.advance(WizardDlg::kTickMs);
    sys_.processPending();
  }
  // Forces a full repaint of the wizard window before copying its frame; with no frame the page
  // carries a default Surface.
  Page shot(std::string name, std::string caption) {
    sys_.processPending();
    const Win w = wizard_->GetHwnd();
    sys_.invalidate(w);
    sys_.updateNow(w);
    const Surface* frame = sys_.frameOf(w);
    return Page{std::move(name), std::move(caption), frame ? frame->clone() : Surface()};
  }

 private:
  WindowSystem& sys_;
  HeadlessBackend& hb_;
  Host host_;
  Owner owner_;
  Setup setup_;
  HandDevice device_;
  Win top_ = 0;
  panels::DSPSetting* panel_ = nullptr;
  ui::Owned<WizardDlg> wizard_;
};

}  // namespace

namespace {

// Straight to the last page: Next through the setup's own layout, Skip twice.
Page lastPage(WindowSystem& sys, HeadlessBackend& hb) {
  Run run(sys, hb);
  // When the wizard cannot be built, the page is a default Page.
  if (!run.ok()) return {};
  run.wizard().Open();
  for (int i = 0; i < 8; ++i) run.press(B::kNext);
  run.press(B::kSkip);
  run.press(B::kSkip);
  return run.shot("wizard-16-completed", "WizardDlg page 16: Ok only");
}

}  // namespace

std::vector<Page> renderWizard(WindowSystem& sys, HeadlessBackend& hb) {
  std::vector<Page> pages;
  // The last page is taken first in its own Run, so it starts from a fresh setup; that Run is gone
  // before the walk below builds another.
  pages.push_back(lastPage(sys, hb));
  Run run(sys, hb);
  // Without a wizard only the last-page shot is returned, and that shot is itself empty then.
  if (!run.ok()) return pages;
  WizardDlg& w = run.wizard();
  w.Open();
  pages.push_back(run.shot("wizard-00-welcome", "WizardDlg page 0: welcome, Back disabled"));
  run.press(B::kNext);
  pages.push_back(run.shot("wizard-01-source-type", "WizardDlg page 1: Aux and Optical"));
  run.press(B::kNext);
  // Choice 2 is clicked 10,10 inside its window before the shot, so the page shows it selected.
  run.click(w.Choice(2)->GetHwnd(), {10, 10});
  pages.push_back(run.shot("wizard-02-master-input", "WizardDlg page 2: \"FLTw+FRTw+FLWf+FRWf\" chosen"));
  run.press(B::kNext);
  pages.push_back(run.shot("wizard-04-input-level", "WizardDlg page 4: input level instructions"));
  run.press(B::kNext);
  pages.push_back(run.shot("wizard-05-input-level", "WizardDlg page 5: input sensitivity"));
  run.press(B::kNext);
  pages.push_back(run.shot("wizard-12-available", "WizardDlg page 12: the factory layout's speakers lit"));
  // Front left midrange (and its mirror) added: the front has three drivers a side.
  panels::WizardCar* car = w.Car();
  const Rect fm = car->SpeakerRect(0, 2);
  // Clicked 5 pixels in from the speaker's top-left corner, which lands inside its rectangle.
  run.click(car->GetHwnd(), {fm.l + 5, fm.t + 5});
  run.press(B::kNext);
  // The rear boxes came checked from the setup; unchecked, ten outputs are needed.
  run.click(car->BoxWindow(6)->GetHwnd(), {10, 10});
  pages.push_back(run.shot("wizard-13-too-many", "WizardDlg page 13: rear groups cleared: 12 outputs needed, the warning shown"));
  run.click(car->BoxWindow(1)->GetHwnd(), {10, 10});
  run.click(car->BoxWindow(6)->GetHwnd(), {10, 10});
  pages.push_back(run.shot("wizard-13-grouped", "WizardDlg page 13: three-way fronts, two-way rears and centre"));
  run.press(B::kNext);
  pages.push_back(run.shot("wizard-14-assigned", "WizardDlg page 14: first outputs, pairs from the bottom"));
  // StepButton may give null, so each click is guarded; the later false step is clicked before
  // Next, after the shot of the true step.
  if (car->StepButton(0, true)) run.click(car->StepButton(0, true)->GetHwnd(), {5, 4});
  pages.push_back(run.shot("wizard-14-conflict", "WizardDlg page 14: the front pair stepped onto the rear pair"));
  if (car->StepButton(0, false)) run.click(car->StepButton(0, false)->GetHwnd(), {5, 4});
  run.press(B::kNext);
  pages.push_back(run.shot("wizard-06-de-eq", "WizardDlg page 6: Skip instead of Cancel"));
  run.press(B::kNext);
  pages.push_back(run.shot("wizard-07-track-2", "WizardDlg page 7: switch to track 2"));
  run.press(B::kNext);
  // The link's progress fields are set by hand and changeCounter is bumped with them; one wizard
  // tick then passes before the shot.
  device::WizardLink& link = run.device().link;
  link.outputsFinished = 3;
  link.outputInProgress = 2;
  link.changeCounter = link.changeCounter + 1;
  run.tick();
  pages.push_back(run.shot("wizard-08-measuring", "WizardDlg page 8: measuring, three of six outputs done"));
  // The clock moves 1 ms before the posted WM_WIZARD_TEST_DONE is handled at once, without waiting
  // for a tick.
  hb.advance(1);
  sys.post(w.GetHwnd(), panels::WM_WIZARD_TEST_DONE, 1, 0x40);
  sys.processPending();
  pages.push_back(run.shot("wizard-08-equalised", "WizardDlg page 8: the head unit is equalised"));
  run.press(B::kNext);
  pages.push_back(run.shot("wizard-09-calibration", "WizardDlg page 9: Skip instead of Cancel"));
  run.press(B::kNext);
  run.press(B::kNext);
  // A test-done message with both arguments 0, handled before the time-out shot.
  sys.post(w.GetHwnd(), panels::WM_WIZARD_TEST_DONE, 0, 0);
  sys.processPending();
  pages.push_back(run.shot("wizard-11-time-out", "WizardDlg page 11: time-out, only Cancel left"));
  return pages;
}

}  // namespace t5::gallery
