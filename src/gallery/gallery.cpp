/*
 * Renders the window classes into gallery pages on the headless backend. Each helper makes a host
 * window or the window under test and puts it into the states a picture should show; snapshot then
 * repaints the window and copies its frame into a Page. renderWindows runs the helpers in a fixed
 * order into one vector, so page order is call order, and ends with appWindows and
 * renderJobWindows. The menu helper presses keys through the backend's onIdle hook, and the
 * help-tip helper advances the backend clock. Each helper that makes a host window destroys it
 * before it returns.
 */
#include "gallery.h"

#include "platform/win/headless_backend.h"
#include "ui/btn_wnd.h"
#include "ui/caption_bar.h"
#include "ui/dialog_shell.h"
#include "ui/edit_box.h"
#include "ui/frame_wnd.h"
#include "ui/menu.h"
#include "ui/resources.h"
#include "ui/slider.h"
#include "ui/tooltip.h"
#include "ui/delays_dlg.h"
#include "ui/help_areas.h"
#include "ui/help_tips.h"
#include "ui/message_table.h"
#include "lang/language_catalogue.h"

namespace t5::gallery {
namespace {

using namespace t5::plat;
using namespace t5::ui;

// Invalidating and then updating at once makes the frame hold a fresh paint of the current state.
// A window without a frame gives a page with an empty Surface instead of failing.
Page snapshot(WindowSystem& sys, Win w, std::string name, std::string caption) {
  sys.invalidate(w);
  sys.updateNow(w);
  const Surface* frame = sys.frameOf(w);
  return Page{std::move(name), std::move(caption), frame ? frame->clone() : Surface()};
}

// A dialog-like frame window with a caption drawn into its back buffer, in
// the light part of the dialog picture where the message boxes write.
struct Sample : FrameWnd {
  using FrameWnd::FrameWnd;
  // Redraw comes before the text and Refresh after it, so each call paints its caption on the
  // redrawn buffer and then shows it. The caption box Rect{83, 62, 290, 160} lies in the light
  // part of the dialog picture.
  void caption(const std::string& text) {
    Redraw(false);
    Painter p(back);
    p.text(text, Rect{83, 62, 290, 160}, Font{"TitilliumText25L", pt(12.5f), true}, rgb(47, 50, 51),
           TextFlag::Wrap | TextFlag::HCenter);
    Refresh();
  }

 protected:
  // The protected destructor keeps Sample off the stack, so instances come from makeOwned.
  ~Sample() override = default;
};

// A plain host for controls.
struct Host : Handler {
  // Fill colour of the whole client area, read on every paint.
  Argb color = rgb(43, 47, 51);
  // Paint fills the client area and returns 0. Application messages (Msg::App and above) are
  // answered with 0 and dropped; every other message gets the default handling.
  std::intptr_t onMessage(Win self, const Event& e) override {
    if (e.id == Msg::Paint) {
      const auto* ctx = reinterpret_cast<const PaintContext*>(e.l);
      const Point size = ws().clientSize(self);
      ctx->painter->fill(Rect{0, 0, size.x, size.y}, color);
      return 0;
    }
    return e.id >= Msg::App ? 0 : kDefault;
  }
};

// The window keeps a pointer to h, so the Host must outlive it. Every caller keeps its Host local
// and destroys the window before the function ends.
Win hostWindow(WindowSystem& sys, Host& h, int w, int hgt) {
  WindowSpec s;
  s.child = false;
  s.rect = Rect::xywh(100, 100, w, hgt);
  s.visible = true;
  return sys.create(s, &h);
}

void frameWindows(WindowSystem& sys, std::vector<Page>& pages) {
  // No parent window, background picture 152 and a pop-up frame; the 50 x 50 rectangle is passed
  // as given.
  Owned<Sample> s = makeOwned<Sample>(nullptr, Win{0}, Rect::xywh(0, 0, 50, 50), 152, Argb{0}, FrameStyle{WindowKind::Popup, true});
  s->caption("FrameWnd: background 152");
  pages.push_back(snapshot(sys, s->GetHwnd(), "framewnd-background", "FrameWnd with background 152"));
  // Adds picture 264 over background 152. The caption is written again after each change, so every
  // page carries its own label.
  s->SetBackgroundBitmap(152, 264);
  s->caption("FrameWnd: background 152 with heading 264 at (80, 0)");
  pages.push_back(snapshot(sys, s->GetHwnd(), "framewnd-overlay", "FrameWnd with heading overlay 264"));
  // Only the enable state changes here, with no caption call: the page shows the redraw that this
  // change triggers.
  sys.enable(s->GetHwnd(), false);
  pages.push_back(snapshot(sys, s->GetHwnd(), "framewnd-disabled", "FrameWnd disabled (redrawn by WM_ENABLE)"));
}

void buttons(WindowSystem& sys, std::vector<Page>& pages) {
  Host h;
  // Each strip with the frame count it is drawn with: Back (146) has three,
  // "Don't show me again" (280) two, so its disabled look is the veil.
  const int checkWidth = picture(280) ? picture(280)->width() / 2 : 292;
  const Win top = hostWindow(sys, h, std::max(3 * 90 + 10, checkWidth + 20), 150);
  // The three Back buttons stand 90 columns apart from x 10, which gives the 3 * 90 + 10 host
  // width.
  BtnWnd* normal = make<BtnWnd>(top, 10, 10, 3, 146, true);
  BtnWnd* pressed = make<BtnWnd>(top, 100, 10, 3, 146, true);
  BtnWnd* disabled = make<BtnWnd>(top, 190, 10, 3, 146, true);
  (void)normal;
  // State 1 gives the pressed look.
  pressed->SetState(1);
  disabled->Enable(false);
  // The three check boxes stack 30 rows apart: unchecked, checked through state 1, and disabled.
  make<ChkWnd>(top, 10, 60, 2, 280, true);
  make<ChkWnd>(top, 10, 90, 2, 280, true)->SetState(1);
  make<ChkWnd>(top, 10, 120, 2, 280, true)->Enable(false);
  pages.push_back(snapshot(sys, top, "buttons",
                           "BtnWnd (Back, 3 frames): normal, pressed, disabled; ChkWnd (2 frames): unchecked, checked, "
                           "disabled without a disabled frame (veiled)"));
  sys.destroy(top);
}

void sliders(WindowSystem& sys, std::vector<Page>& pages) {
  Host h;
  const Win top = hostWindow(sys, h, 200, 140);
  // The slider background is painted here rather than loaded: a 40 x 120 picture, the size of each
  // slider, with a dark groove down its middle.
  Surface background(40, 120);
  {
    // The painter lives in its own block, so it is finished before the sliders use the surface.
    Painter p(background);
    p.fill(background.rect(), rgb(60, 64, 68));
    p.fill(Rect{19, 10, 21, 110}, rgb(20, 20, 20));
  }
  SliderLook look;
  look.background = &background;
  look.thumb = pngPicture(303);
  look.frameCount = 2;
  look.focusLook = true;
  // All three sliders share one look, which points at the local background; they are destroyed
  // with top before background leaves scope. Their range is -12 to 12, so +6 and -4 sit on either
  // side of zero.
  Slider* normal = make<Slider>(top, 1, Rect::xywh(10, 10, 40, 120), look, 6, 10, 34, 110, -12.0f, 12.0f);
  Slider* focused = make<Slider>(top, 2, Rect::xywh(70, 10, 40, 120), look, 6, 10, 34, 110, -12.0f, 12.0f);
  Slider* disabled = make<Slider>(top, 3, Rect::xywh(130, 10, 40, 120), look, 6, 10, 34, 110, -12.0f, 12.0f);
  normal->SetValue(6);
  focused->SetValue(-4);
  // Focus is set after the values, so the snapshot shows the focus frame on the slider at -4.
  sys.setFocus(focused->GetHwnd());
  disabled->Enable(false);
  pages.push_back(snapshot(sys, top, "sliders", "Slider: normal at +6, focused at -4 (focus frame), disabled (no thumb)"));
  sys.destroy(top);
}

void bars(WindowSystem& sys, std::vector<Page>& pages) {
  Host h;
  const Win top = hostWindow(sys, h, 1024, 150);
  // Two caption bars 40 rows apart; the second has its expansion lamp switched off.
  make<CaptionBar>(top, 0, 0);
  make<CaptionBar>(top, 0, 40)->SetExpansion(false);
  // The wizard's bar: picture 199 fills from column 6 over 181 columns.
  const double positions[] = {0, 10, 20};
  for (int i = 0; i < 3; ++i)
    make<ProgressBar>(top, 10 + 260 * i, 80, 199, 0.0, 20.0, 6, 181, true)->SetPos(positions[i]);
  pages.push_back(snapshot(sys, top, "bars",
                           "CaptionBar with the expansion lamp on and off; ProgressBar at 0 (one column), 10 and 20"));
  sys.destroy(top);
}

void editBox(WindowSystem& sys, std::vector<Page>& pages) {
  Host h;
  // Set before hostWindow, so the first paint already uses the light background.
  h.color = rgb(212, 208, 200);
  const Win top = hostWindow(sys, h, 220, 60);
  EditBox* plain = make<EditBox>(top, Rect::xywh(10, 10, 90, 16), EditStyle{}, true);
  EditStyle right;
  // The second box is right aligned and takes digits only; "60000" fits that.
  right.align = TextFlag::Right;
  right.digitsOnly = true;
  EditBox* focused = make<EditBox>(top, Rect::xywh(110, 10, 90, 16), right, true);
  plain->setText("123.5");
  focused->setText("60000");
  sys.setFocus(focused->GetHwnd());
  // The selection is set after the box has the focus, where the page shows it.
  focused->setSelection(1, 4);
  pages.push_back(snapshot(sys, top, "edit-box", "Edit box: left aligned; right aligned, focused, with a selection"));
  sys.destroy(top);
}

void menus(WindowSystem& sys, std::vector<Page>& pages) {
  // This cast holds only on the headless backend; its onIdle hook and key injection drive the menu
  // loop.
  auto& hb = static_cast<HeadlessBackend&>(sys.backend());
  Host h;
  const Win top = hostWindow(sys, h, 400, 300);
  // Item 40014 is checked and item 40016 grayed, so one picture shows the checked, highlighted and
  // grayed looks.
  Menu m = Menu::load(124);
  m.check(40014, true);
  m.byId(40016)->grayed = true;
  int step = 0;
  // The hook counts its calls. The first two press Down to highlight an item; the third snapshots
  // the first open menu window and presses Escape. From the fourth call on it returns false.
  hb.onIdle = [&] {
    ++step;
    if (step == 1) hb.key(Key::Down, true);
    if (step == 2) hb.key(Key::Down, true);
    if (step == 3) {
      const std::vector<Win> open = openMenuWindows();
      if (!open.empty()) pages.push_back(snapshot(sys, open[0], "menu-plain", "Menu 124, plain look: checked, highlighted, grayed"));
      hb.key(Key::Escape, true);
    }
    return step < 4;
  };
  // The menu runs while the hook drives it, so the page is pushed during this call.
  trackPopupMenu(m, top, {150, 150});
  Menu file = Menu::load(167);
  // Both hooks capture step by reference, so it is reset before the second menu.
  step = 0;
  hb.onIdle = [&] {
    ++step;
    // Four Down keys and then Right open the Synchronize cascade. With exactly two menu windows
    // open, both are snapshotted, and two Escapes close the cascade and then the menu.
    if (step <= 4) hb.key(Key::Down, true);
    if (step == 5) hb.key(Key::Right, true);
    if (step == 6) {
      const std::vector<Win> open = openMenuWindows();
      if (open.size() == 2) {
        pages.push_back(snapshot(sys, open[0], "menu-file", "Menu 167 with its Synchronize cascade open"));
        pages.push_back(snapshot(sys, open[1], "menu-file-cascade", "The cascade of menu 167"));
      }
      hb.key(Key::Escape, true);
      hb.key(Key::Escape, true);
    }
    return step < 7;
  };
  trackPopupMenu(file, top, {150, 150});
  // Cleared so that processPending in later helpers does not run a hook that refers to this
  // function's locals.
  hb.onIdle = nullptr;
  sys.destroy(top);
}

void tooltipAndDialog(WindowSystem& sys, std::vector<Page>& pages) {
  Host h;
  const Win top = hostWindow(sys, h, 400, 300);
  // The 300 maximum width makes the long sentence wrap inside the tooltip.
  Tooltip tip(top, true);
  tip.setColors(rgb(212, 208, 200), rgb(47, 50, 51));
  tip.setMaxWidth(300);
  tip.setTrackText("Loads a setup file (.t5p) with both presets, the levels, the inputs and the delays.");
  tip.trackAt({120, 120});
  tip.trackShow(true);
  pages.push_back(snapshot(sys, tip.window(), "tooltip", "Tooltip, 300 px wide at most, wrapping"));
  // Hidden again before the dialog shell is drawn in the same host.
  tip.trackShow(false);

  // A dialog shell on background 152 with one image button, id 1 at (110, 180), using picture 146.
  DialogShell* dialog = make<DialogShell>(top, 152, true);
  dialog->AddImageButton(1, 110, 180, 146);
  pages.push_back(snapshot(sys, dialog->GetHwnd(), "dialog-shell", "Dialog shell with an image button"));
  sys.destroy(top);
}

void messageBoxes(WindowSystem& sys, std::vector<Page>& pages) {
  Host h;
  const Win top = hostWindow(sys, h, 400, 300);
  // One message box page: the message, page name, caption, and the argument formatted into the
  // text, which is empty when the message takes none.
  struct Shown {
    Message id;
    const char* name;
    const char* caption;
    const char* arg;
  };
  const Shown shown[] = {
      {Message::ResetSettings, "msgbox-warning", "Preset warning: Ok and Cancel with the check box", ""},
      {Message::EraseCrossover, "msgbox-warning-argument", "Preset warning with a formatted argument",
       "Front Left Tweeter"},
      {Message::FactoryResetMaximumVolume, "msgbox-warning-yes-no", "Preset warning, text box from y 55, Yes and No",
       ""},
      {Message::FirmwareOutdated, "msgbox-warning-small-text", "Preset warning with 10-point text", ""},
      {Message::StandardModeChanges, "msgbox-operating-mode", "Preset operating mode", ""},
      {Message::UpdatesAvailable, "msgbox-online", "Preset online: Yes and No", ""},
      {Message::FirmwareUpdateWarning, "msgbox-firmware-warning", "Preset firmware warning: a whole page, band 60",
       ""},
      {Message::FileProblem, "msgbox-no-file-dialog", "A long reason (no file dialog at all), drawn smaller to fit",
       "No file dialog is available (no file-chooser portal: The name org.freedesktop.portal.Desktop was not "
       "provided by any .service files; zenity: not found)."},
  };
  for (const Shown& m : shown) {
    // Each box is owned by the loop body and destroyed at the end of its pass, so only one box
    // exists at a time.
    Owned<MsgBox> box = makeOwned<MsgBox>(top, nullptr, messageSpec(m.id, m.arg));
    // Ticks the ResetSettings check box so the picture shows it checked.
    if (m.id == Message::ResetSettings) box->CheckBox()->SetState(1);
    sys.show(box->GetHwnd(), true);
    pages.push_back(snapshot(sys, box->GetHwnd(), m.name, m.caption));
  }
  MsgBoxSpec all = presetSpec(MsgPreset::Warning);
  all.text = "Every button of the mask 0x7F, left to right: Ok, Yes, No, Cancel, Next, Skip, Back.";
  // 0x7F sets the seven low bits, one per button: Ok, Yes, No, Cancel, Next, Skip and Back. In
  // that order index 3 is Cancel and index 6 is Back.
  all.buttons = 0x7F;
  {
    Owned<MsgBox> box = makeOwned<MsgBox>(top, nullptr, all);
    box->Buttons()[3]->SetState(1);
    box->Buttons()[6]->Enable(false);
    sys.show(box->GetHwnd(), true);
    pages.push_back(snapshot(sys, box->GetHwnd(), "msgbox-all-buttons",
                             "All seven buttons (wider than the box); Cancel pressed, Back disabled"));
  }
  // Start-up 2500 ms and shutdown 60000 ms. Made with make, so it goes when top is destroyed.
  DelaysDlg* delays = make<DelaysDlg>(std::uint16_t{2500}, std::uint16_t{60000}, top, nullptr, nullptr);
  sys.show(delays->GetHwnd(), true);
  sys.setFocus(delays->StartupEdit().GetHwnd());
  pages.push_back(snapshot(sys, delays->GetHwnd(), "delays-dialog", "Delays dialog: start-up 2500 ms (focused), shutdown 60000 ms"));
  sys.destroy(top);
}

// The help tip of the delays dialog's first field, in each shipped language.
void helpTips(WindowSystem& sys, std::vector<Page>& pages) {
  auto& hb = static_cast<HeadlessBackend&>(sys.backend());
  lang::LanguageCatalogue catalogue;
  for (const std::string& folder : lang::LanguageCatalogue::standardFolders()) catalogue.loadFolder(folder);
  Host h;
  const Win top = hostWindow(sys, h, 400, 300);
  for (int i = 0; i < catalogue.Count(); ++i) {
    // HelpTips, HelpService and the dialog are rebuilt for each language index i, so the tip text
    // and font come from that language.
    HelpTips tips(top, 300, 30000, 1500, 1000, &catalogue);
    tips.SetFont(languageFont(&catalogue, i, lang::LanguageCatalogue::Which::Help));
    HelpService service(&tips, &catalogue, i);
    Owned<DelaysDlg> delays = makeOwned<DelaysDlg>(std::uint16_t{2500}, std::uint16_t{500}, top, nullptr, &service);
    sys.show(delays->GetHwnd(), true);
    // The pointer moves over the start-up field, then the clock advances 1500 ms, the same figure
    // given to HelpTips, so the tip is due. The page is taken only if the tip actually appeared.
    hb.mouseMove(sys.toScreen(delays->StartupEdit().GetHwnd(), {10, 5}));
    sys.processPending();
    hb.advance(1500);
    sys.processPending();
    if (tips.tooltip().visible())
      pages.push_back(snapshot(sys, tips.tooltip().window(), "help-tip-" + catalogue.GetName(i),
                               "Help area 26 in " + catalogue.GetName(i) + ", shown after 1.5 s"));
    // The pointer is moved away before the next language, while this pass's tips and dialog still
    // exist.
    hb.mouseMove({0, 0});
    sys.processPending();
  }
  sys.destroy(top);
}

}  // namespace

// Page order is the order of these calls; appWindows and renderJobWindows append after the class
// pictures.
std::vector<Page> renderWindows(WindowSystem& sys) {
  std::vector<Page> pages;
  frameWindows(sys, pages);
  buttons(sys, pages);
  sliders(sys, pages);
  bars(sys, pages);
  editBox(sys, pages);
  menus(sys, pages);
  tooltipAndDialog(sys, pages);
  messageBoxes(sys, pages);
  helpTips(sys, pages);
  appWindows(sys, pages);
  renderJobWindows(sys, pages);
  return pages;
}

}  // namespace t5::gallery
