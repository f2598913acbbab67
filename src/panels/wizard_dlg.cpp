/*
 * Drives the setup wizard, a popup of numbered pages. The Back, Next, Skip, Cancel and Ok buttons
 * move through the pages by NextPage and BackPage, and goTo rebuilds each page's background,
 * controls and button places. The speaker pages 12 to 14 are drawn by a WizardCar child that holds
 * a reference to speakers_ and reports clicks back through app messages. All talk with the device
 * worker goes through the WizardDevice seam and its WizardLink: leaving a page raises that page's
 * pageLeft flag, Cancel raises pageCancelled and Ok raises finished, while a timer polls
 * changeCounter to follow measurements on pages 8 and 11. Button notifications are ignored until
 * Open sets open_, and finish hides the popup, gives the main window back and, after Ok, writes
 * the chosen layout into the DSPSetting panel.
 */
#include "wizard_dlg.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "device/worker.h"
#include "dsp_setting.h"
#include "panel_messages.h"
#include "ui/messages.h"
#include "ui/resources.h"

namespace t5::panels {

using namespace t5::plat;

namespace {

// Status texts of the measuring pages, chosen by StatusText; the first two appear only on page 8,
// whose result carries an equalised field.
constexpr const char* kEqualised = "Headunit is equalized.\n\nProcedure completed, press\n'Next' to continue.";
constexpr const char* kNotEqualised = "Headunit is not equalized.\n\nProcedure completed, press\n'Next' to continue.";
constexpr const char* kCompleted = "Procedure completed, press\n'Next' to continue.";
constexpr const char* kTimeOut = "TimeOut or I/O Error:\n Repeat the Procedure.";
// The rectangle into which Redraw wraps the measuring pages' status text.
const Rect kStatusArea{64, 210, 300, 300};

// Role index and command of the master input menu, per input.
constexpr std::array<int, 2> kFrontLeftFull{0, 40094}, kFrontRightFull{1, 40095}, kRearLeftFull{8, 40102},
    kRearRightFull{9, 40103}, kFrontLeftTweeter{2, 40096}, kFrontRightTweeter{3, 40097}, kFrontLeftWoofer{6, 40100},
    kFrontRightWoofer{7, 40101}, kSubwooferL{25, 40111}, kSubwooferR{24, 40111}, kNotConnected{-1, 40112};

// Pages 12 to 15 use the large layout (a lower, shifted button row and a title bitmap), but goTo
// shows the car only on 12 to 14.
bool speakerPage(int page) { return page >= 12 && page <= 15; }
// On pages 8 and 11 a measurement runs: entering starts the timer, and Back and Next stay disabled
// until testDone reports a non-zero result.
bool measuringPage(int page) { return page == 8 || page == 11; }

}  // namespace

// --- the worker seam ---

WorkerWizardDevice::WorkerWizardDevice(device::Worker* worker) : worker_(worker) {
  // Without a worker every call of this seam does nothing or answers false or offline.
  if (worker_) worker_->jobs().wizardExists = 1;
}

// Null without a worker; every caller checks for it before it touches the shared flags.
device::WizardLink* WorkerWizardDevice::Link() { return worker_ ? &worker_->wizard() : nullptr; }

bool WorkerWizardDevice::UnitInUse() const {
  if (!worker_) return false;
  const device::JobFlags& j = worker_->jobs();
  // Any one of these failing makes the wizard treat the unit as gone.
  return j.deviceMode && !j.stopWorker && worker_->running() && worker_->device().isOpen() && !worker_->device().isLost();
}

void WorkerWizardDevice::SetWizardJob(bool on) {
  if (worker_) worker_->jobs().wizardJob = on ? 1 : 0;
}

// Narrower than !UnitInUse: OnTimer uses the difference to post -1 (nothing measured offline)
// instead of 0 (failed).
bool WorkerWizardDevice::Offline() const { return !worker_ || !worker_->jobs().deviceMode; }

// --- the wizard ---

WizardDlg::WizardDlg(Win mainWindow, DSPSetting& panel, WizardDevice& device)
    : FrameWnd("wizard", mainWindow, Rect::xywh(300, 100, 300, 380), background(0), rgb(212, 208, 200),
               ui::FrameStyle{ui::WindowKind::Popup, false, true}),
      main_(mainWindow),
      panel_(panel),
      device_(device) {
  // Every input starts unconnected except the two front full-range ones.
  inputRoles_.fill(kNotConnected);
  inputRoles_[0] = kFrontLeftFull;
  inputRoles_[1] = kFrontRightFull;
  const Setup& s = panel_.GetSetup();
  // An out-of-range input type in the setup falls back to choice 0, so the radio states in goTo
  // get a valid index.
  inputType_ = s.input.inputType >= 0 && s.input.inputType < InputType::Count ? s.input.inputType : 0;
  sourceEnables_ = s.input.sourceEnables;
  // Skip shares Cancel's place; placeButtons moves each of these five and shows or hides it per
  // page.
  back_ = ui::make<ui::BtnWnd>(hwnd, 22, 330, 3, 146, true);
  next_ = ui::make<ui::BtnWnd>(hwnd, 108, 330, 3, 148, true);
  cancel_ = ui::make<ui::BtnWnd>(hwnd, 194, 330, 3, 147, true);
  skip_ = ui::make<ui::BtnWnd>(hwnd, 194, 330, 3, 223, false);
  ok_ = ui::make<ui::BtnWnd>(hwnd, 110, 330, 3, 149, false);
  aux_ = ui::make<ui::ChkWnd>(hwnd, 65, 115, 3, 116, false);
  optical_ = ui::make<ui::ChkWnd>(hwnd, 65, 139, 3, 117, false);
  // Four radio choices 24 pixels apart, with ids kChoice to kChoice+3 that OnAppMessage turns back
  // into an index.
  for (int i = 0; i < 4; ++i) {
    choices_[static_cast<std::size_t>(i)] = ui::make<ui::RadioChkWnd>(hwnd, 65, 115 + 24 * i, 2, 118, false);
    if (choices_[static_cast<std::size_t>(i)]) choices_[static_cast<std::size_t>(i)]->SetId(kChoice + i);
  }
  // The fillable columns are the track inside the picture's frame.
  progress_ = ui::make<ui::ProgressBar>(hwnd, 81, 150, 199, 0.0, 20.0, 6, 182, false);
  // Each control gets the id its notifications carry; a control that failed to be made is skipped.
  for (auto [b, i] : {std::pair<ui::BtnWnd*, int>{back_, kBack}, {next_, kNext}, {cancel_, kCancel}, {skip_, kSkip},
                      {ok_, kOk}, {aux_, kAux}, {optical_, kOptical}})
    if (b) b->SetId(i);
}

int WizardDlg::background(int page) {
  static constexpr std::array<int, kPages> kBackgrounds{145, 150, 151, 0, 155, 156, 318, 317, 319,
                                                        157, 158, 224, 197, 197, 197, 197, 159};
  // Any page outside 0 to kPages-1 gets the first page's background.
  return page >= 0 && page < kPages ? kBackgrounds[static_cast<std::size_t>(page)] : 145;
}

// The forward order is not numeric: page 5 leads to the speaker pages 12, 13 and 14, then to 6
// through 11, and last to 16. Skip counts only on 6 (goes to 9) and 9 (goes to 16); an unknown
// page maps to itself, which forward treats as no move.
int WizardDlg::NextPage(int page, bool skip) {
  if (skip && page == 6) return 9;
  if (skip && page == 9) return 16;
  switch (page) {
    case 0: return 1;
    case 1: return 2;
    case 2:
    case 3: return 4;
    case 4: return 5;
    case 5: return 12;
    case 12: return 13;
    case 13: return 14;
    case 14: return 6;
    case 6: return 7;
    case 7: return 8;
    case 8: return 9;
    case 9: return 10;
    case 10: return 11;
    case 11: return 16;
    default: return page;
  }
}

// Mostly NextPage reversed, with fixed jumps: 9 goes back to 6 whether or not 7 and 8 were seen,
// 12 goes to 4, 6 goes to 14, 4 goes to 2. Pages 0, 3, 15 and 16 map to themselves, so Back does
// nothing there.
int WizardDlg::BackPage(int page) {
  switch (page) {
    case 1: return 0;
    case 2: return 1;
    case 4: return 2;
    case 5: return 4;
    case 12: return 4;
    case 13: return 12;
    case 14: return 13;
    case 6: return 14;
    case 7: return 6;
    case 9: return 6;
    case 8: return 7;
    case 10: return 9;
    case 11: return 10;
    default: return page;
  }
}

// Null for an id with no control or for a control that failed to be made.
ui::BtnWnd* WizardDlg::Button(ButtonId which) const {
  switch (which) {
    case kBack: return back_;
    case kNext: return next_;
    case kCancel: return cancel_;
    case kSkip: return skip_;
    case kOk: return ok_;
    case kAux: return aux_;
    case kOptical: return optical_;
    default: return nullptr;
  }
}

ui::ChkWnd* WizardDlg::Choice(int index) const {
  return index >= 0 && index < 4 ? choices_[static_cast<std::size_t>(index)] : nullptr;
}

// A flag is raised only while the unit is in use, so a page left offline asks nothing of the
// worker.
void WizardDlg::raise(std::atomic<int>& flag) {
  if (device_.UnitInUse()) flag = 1;
}

void WizardDlg::Open() {
  if (device::WizardLink* link = device_.Link()) {
    // Steps of an earlier opening that the worker never took are stale; its
    // ending is not: the unit still has to leave that wizard mode, before
    // this opening's steps.
    for (auto& f : link->pageLeft) f = 0;
    bool ending = link->finished.load() != 0;
    for (auto& f : link->pageCancelled) ending = ending || f.load() != 0;
    if (ending) link->earlierEnding = 1;
  }
  // marksArmed_ makes the next visit of page 12 load the marks from the setup once; finishing_ is
  // reset so a new Ok can start its wait.
  marksArmed_ = true;
  finishing_ = false;
  open_ = true;
  goTo(0);
  centre();
  // The main window stays disabled and hidden while the wizard is open; only finish enables and
  // shows it again.
  ws().enable(main_, false);
  ws().show(main_, false);
  ws().show(hwnd, true);
  ws().activate(hwnd);
  device_.SetWizardJob(true);
}

// Once per opening, on the usable part of the main window's monitor: the
// desktop as a whole may span monitors with gaps no screen shows.
void WizardDlg::centre() {
  const Rect work = ws().workArea(main_);
  const Point size = ws().clientSize(hwnd);
  // For example, a window 300 wide on a work area from 0 that is 1920 wide lands at x (1920-300)/2
  // = 810.
  ws().setRect(hwnd, Rect::xywh(work.l + (work.width() - size.x) / 2, work.t + (work.height() - size.y) / 2, size.x, size.y));
}

// A page of another size grows or shrinks the window from where the user
// left it; only a part that would leave the monitor's usable area is
// brought back onto it.
void WizardDlg::keepOnMonitor() {
  const Rect r = ws().rect(hwnd);
  const Rect work = ws().workArea(hwnd);
  int x = r.l, y = r.t;
  // Right and bottom are pulled in first and left and top are clamped last, so a window larger
  // than the work area keeps its top-left corner on screen.
  if (x + r.width() > work.r) x = work.r - r.width();
  if (y + r.height() > work.b) y = work.b - r.height();
  x = std::max(x, work.l);
  y = std::max(y, work.t);
  if (x != r.l || y != r.t) ws().setRect(hwnd, Rect::xywh(x, y, r.width(), r.height()));
}

void WizardDlg::placeButtons() {
  const bool big = speakerPage(page_);
  // Speaker pages are taller, so the row moves down to y 470 and right to 107, 193 and 279.
  const int y = big ? 470 : 330;
  const std::array<int, 3> xs = big ? std::array<int, 3>{107, 193, 279} : std::array<int, 3>{22, 108, 194};
  const auto place = [&](ui::BtnWnd* b, int x, int yy, bool shown) {
    if (!b) return;
    const Rect r = ws().rect(b->GetHwnd());
    ws().setRect(b->GetHwnd(), Rect::xywh(x, yy, r.width(), r.height()));
    ws().show(b->GetHwnd(), shown);
  };
  // Page 16 shows only Ok; pages 6 and 9 put Skip where Cancel is.
  const bool last = page_ == 16;
  const bool skipPage = page_ == 6 || page_ == 9;
  place(back_, xs[0], y, !last);
  place(next_, xs[1], y, !last);
  place(cancel_, xs[2], y, !last && !skipPage);
  place(skip_, xs[2], y, !last && skipPage);
  place(ok_, 110, 330, last);
  // Back is off on the first page and while a measurement runs; testDone turns it on again.
  if (back_) back_->Enable(page_ != 0 && !measuringPage(page_));
  bool next = !last && !measuringPage(page_);
  if (page_ == 2) {
    // Every choice gives both a left-front and a right-front role.
    const auto hasRole = [&](int role) {
      // A role r counts when an input holds r (full range), r+2 (tweeter) or r+6 (woofer), so left
      // checks 0, 2 and 6, and right checks 1, 3 and 7.
      return std::any_of(inputRoles_.begin(), inputRoles_.end(), [role](const std::array<int, 2>& r) { return r[0] == role || r[0] == role + 2 || r[0] == role + 6; });
    };
    next = hasRole(0) && hasRole(1);
  }
  // Page 12 needs at least one speaker selected and page 13 no more outputs than the unit has; the
  // car's messages then keep Next in step after further clicks.
  if (page_ == 12 && car_) next = car_->CountSelected() > 0;
  if (page_ == 13 && car_) next = car_->CountOutputsNeeded() <= wizard::kUnitOutputs;
  if (next_) next_->Enable(next);
  if (ok_) ok_->Enable(true);
}

void WizardDlg::goTo(int page) {
  if (page < 0 || page >= kPages) return;
  page_ = page;
  // Any page but 8 and 11 stops the timer; entering 8 or 11 sets it again through
  // startMeasurement.
  if (timerOn_ && !measuringPage(page)) {
    ws().killTimer(hwnd, kTimer);
    timerOn_ = false;
  }
  static constexpr std::array<int, 4> kTitles{259, 260, 258, 261};
  // Speaker pages take one of four titles, indexed by page-12; other pages get 0.
  SetBackgroundBitmap(background(page), speakerPage(page) ? kTitles[static_cast<std::size_t>(page - 12)] : 0);
  if (speakerPage(page) && page != 15) {
    // The car is made once, on the first speaker page reached, then kept and hidden on other
    // pages; it keeps a reference to speakers_.
    if (!car_) car_ = ui::make<WizardCar>(hwnd, WizardCar::kAt.x, WizardCar::kAt.y, page, speakers_);
    if (page == 12 && marksArmed_) {
      // The first visit after an opening starts from what the setup holds.
      marksArmed_ = false;
      // Reads record(0, o) for every output, the same records the page-13 pre-check reads.
      std::array<ChannelRecord, kOutputCount> presetA{};
      for (int o = 0; o < kOutputCount; ++o) presetA[static_cast<std::size_t>(o)] = panel_.GetSetup().model.record(0, o);
      wizard::markFromRecords(speakers_, presetA);
    }
    if (car_) {
      const int before = car_->Page();
      car_->SetWizardPage(page);
      // Only a step forward from 12 pre-checks the boxes that the records imply. Each unchecked
      // one is clicked as the user would click it, so the speaker list takes each group through
      // the car's synchronous group messages while page_ is already 13.
      if (page == 13 && before == 12) {
        std::array<ChannelRecord, kOutputCount> presetA{};
        for (int o = 0; o < kOutputCount; ++o) presetA[static_cast<std::size_t>(o)] = panel_.GetSetup().model.record(0, o);
        for (int b : wizard::boxesFromRecords(car_->Boxes(), speakers_, presetA))
          if (!car_->Boxes().checked[static_cast<std::size_t>(b)]) car_->ClickBox(b);
      }
      // The warning shows while the chosen groups need more outputs than kUnitOutputs.
      if (page == 13) car_->ShowOutputWarning(car_->CountOutputsNeeded() > wizard::kUnitOutputs);
      ws().show(car_->GetHwnd(), true);
    }
  } else if (car_) {
    ws().show(car_->GetHwnd(), false);
  }
  if (aux_) {
    // The aux box mirrors sourceEnables_[0] each time and is shown only on page 1.
    aux_->SetState(sourceEnables_[0] ? 1 : 0);
    ws().show(aux_->GetHwnd(), page == 1);
  }
  if (optical_) {
    // Enabling draws the cleared frame, so the state comes after it.
    optical_->Enable(expansion_ != 0);
    // Without the expansion the optical box stays disabled and its state is left as it was.
    if (expansion_) optical_->SetState(sourceEnables_[2] ? 1 : 0);
    ws().show(optical_->GetHwnd(), page == 1);
  }
  for (int i = 0; i < 4; ++i)
    if (ui::ChkWnd* c = choices_[static_cast<std::size_t>(i)]) {
      // The radios mirror inputType_ and are shown only on page 2.
      c->SetState(i == inputType_ ? 1 : 0);
      ws().show(c->GetHwnd(), page == 2);
    }
  if (progress_) ws().show(progress_->GetHwnd(), measuringPage(page));
  placeButtons();
  keepOnMonitor();
  // Starts after placeButtons, so Back and Next are already disabled for the measurement.
  if (measuringPage(page)) startMeasurement();
  Redraw(true);
}

void WizardDlg::leavePage(int page) {
  device::WizardLink* link = device_.Link();
  // Set even without a link.
  if (page == 1) inputLevel_ = 1;
  if (!link) return;
  // The input choices reach the worker under the link's lock when page 2 or 3 is left.
  if (page == 2 || page == 3) {
    std::scoped_lock l(link->lock);
    link->inputType = inputType_;
    link->sourceEnables = sourceEnables_;
  }
  if (page == 14 && car_) {
    std::scoped_lock l(link->lock);
    link->speakers.clear();
    // An entry without an output has no place in the unit's map.
    for (const wizard::OutputEntry& e : car_->OutputList())
      if (e.output >= 0 && e.output < kOutputCount)
        link->speakers.push_back(device::ChannelMapEntry{e.output, e.position, e.type, e.variant, e.code});
  }
  // Raised last, after the data it announces is in the link.
  raise(link->pageLeft[static_cast<std::size_t>(page)]);
}

// A page without a successor is neither left nor reloaded, so no pageLeft flag is raised for it.
void WizardDlg::forward(bool skip) {
  const int to = NextPage(page_, skip);
  if (to == page_) return;
  leavePage(page_);
  goTo(to);
}

void WizardDlg::startMeasurement() {
  status_ = None;
  result_ = 0;
  outputInProgress_ = -1;
  noResultPosted_ = false;
  std::set<int> outputs;
  if (car_)
    for (const wizard::OutputEntry& e : car_->OutputList())
      if (e.output >= 0 && e.output < kOutputCount) outputs.insert(e.output);
  // Counts distinct outputs: for example, entries on outputs 0, 0 and 3 expect 2.
  expected_ = static_cast<int>(outputs.size());
  // Taken now, so only later changes by the worker move the bar.
  if (device::WizardLink* link = device_.Link()) lastChange_ = link->changeCounter.load();
  if (progress_) progress_->SetPos(0);
  ws().setTimer(hwnd, kTimer, kTickMs);
  timerOn_ = true;
}

void WizardDlg::OnTimer(std::intptr_t timer, std::intptr_t) {
  if (timer != static_cast<std::intptr_t>(kTimer)) return;
  // The same timer serves Ok's wait for the worker to take the finish.
  if (finishing_) {
    device::WizardLink* link = device_.Link();
    // The worker took the finish (its write follows the unit's leaving of
    // the wizard mode), or there is no unit to wait for; a finish not taken
    // stays raised for the worker (see Close).
    if (!link || link->finished.load() == 0 || !device_.UnitInUse() || ++finishTicks_ >= kFinishTicks) finish(true);
    return;
  }
  if (!measuringPage(page_) || !timerOn_) return;
  if (!device_.UnitInUse()) {
    // Offline nothing is measured; a unit or worker gone mid-measurement
    // failed it, and only Cancel remains.
    if (!noResultPosted_) ws().post(hwnd, WM_WIZARD_TEST_DONE, device_.Offline() ? -1 : 0, 0);
    // Posted once per measurement; startMeasurement clears it again.
    noResultPosted_ = true;
    return;
  }
  device::WizardLink* link = device_.Link();
  if (!link) return;
  const int change = link->changeCounter.load();
  // Nothing new since the last tick.
  if (change == lastChange_) return;
  lastChange_ = change;
  const int finished = link->outputsFinished.load();
  outputInProgress_ = link->outputInProgress.load();
  // A unit that reports before any output is expected moves no bar.
  if (progress_ && expected_ > 0) progress_->SetPos(std::min(20, finished * 20 / expected_));
  status_ = Running;
  Redraw(true);
}

// Result 1 means done, 0 failed, and anything else (the -1 posted offline) no result. Back and
// Next come on again for anything but a failure, so after a timeout only Cancel is left.
void WizardDlg::testDone(int result, int status) {
  // A report after the page was left or the timer stopped, such as a second one, is dropped.
  if (!measuringPage(page_) || !timerOn_) return;
  ws().killTimer(hwnd, kTimer);
  timerOn_ = false;
  if (result != 0) {
    if (next_) next_->Enable(true);
    if (back_) back_->Enable(true);
  }
  if (progress_) progress_->SetPos(20);
  status_ = result == 1 ? Done : result == 0 ? Failed : NoResult;
  result_ = status;
  Redraw(true);
}

std::string WizardDlg::StatusText() const {
  const bool eqTest = page_ == 8;
  switch (status_) {
    case Done:
      if (!eqTest) return kCompleted;
      // On page 8, bits 6 and 7 of the status decide: 0x40 gives (0x40>>6)&3 = 1, equalised; 0
      // gives not equalised; 2 and 3 show no text.
      if (((result_ >> 6) & 3) == 1) return kEqualised;
      if (((result_ >> 6) & 3) == 0) return kNotEqualised;
      return {};
    case Failed: return kTimeOut;
    case Running: {
      char text[32];
      // Outputs are shown counting from 1: outputInProgress_ 2 reads "Channel 3 completed.".
      std::snprintf(text, sizeof text, "Channel %d completed.", outputInProgress_ + 1);
      return text;
    }
    // No result reads as not equalised on page 8 and as completed on page 11.
    case NoResult: return eqTest ? kNotEqualised : kCompleted;
    default: return {};
  }
}

void WizardDlg::Redraw(bool refresh) {
  // There is nothing to paint into before the back buffer exists.
  if (!back.valid()) return;
  // The background is repainted without a refresh and the text goes on top, so at most one refresh
  // follows.
  FrameWnd::Redraw(false);
  if (measuringPage(page_)) {
    const std::string text = StatusText();
    if (!text.empty()) {
      Painter p(back);
      p.text(text, kStatusArea, Font{"TitilliumText25L", pt(12.5f), true}, rgb(47, 50, 51), TextFlag::Wrap);
    }
  }
  if (refresh) Refresh();
}

// Only the roles the choice names are written; choice 1 sets inputs 0 and 1 and leaves 2 and 3 as
// they were, which is why the loading callers fill every role with kNotConnected first.
void WizardDlg::setInputType(int choice) {
  if (choice < 0 || choice >= InputType::Count) return;
  inputType_ = choice;
  switch (choice) {
    case 0: inputRoles_[0] = kFrontLeftFull, inputRoles_[1] = kFrontRightFull, inputRoles_[2] = kRearLeftFull, inputRoles_[3] = kRearRightFull; break;
    case 1: inputRoles_[0] = kFrontLeftFull, inputRoles_[1] = kFrontRightFull; break;
    case 2: inputRoles_[0] = kFrontLeftTweeter, inputRoles_[1] = kFrontRightTweeter, inputRoles_[2] = kFrontLeftWoofer, inputRoles_[3] = kFrontRightWoofer; break;
    default: inputRoles_[0] = kFrontLeftFull, inputRoles_[1] = kFrontRightFull, inputRoles_[2] = kSubwooferL, inputRoles_[3] = kSubwooferR; break;
  }
  for (int i = 0; i < 4; ++i)
    if (ui::ChkWnd* c = choices_[static_cast<std::size_t>(i)]) c->SetState(i == choice ? 1 : 0);
}

// Source 2 toggles only with the expansion; on page 1 the page is rebuilt so the boxes show the
// new state. The enables are returned whether or not anything changed.
std::array<int, 3> WizardDlg::ToggleSource(int source) {
  if (source >= 0 && source < 3 && (source != 2 || expansion_)) {
    sourceEnables_[static_cast<std::size_t>(source)] = sourceEnables_[static_cast<std::size_t>(source)] ? 0 : 1;
    if (page_ == 1) goTo(1);
  }
  return sourceEnables_;
}

void WizardDlg::SetExpansion(int flag) {
  expansion_ = flag ? 1 : 0;
  // The expansion flag also becomes source 2's enable; an open wizard is then closed, which
  // cancels it unless Ok's finish is pending.
  sourceEnables_[2] = expansion_;
  if (car_) car_->SetExpansion(expansion_);
  if (open_) Close();
}

void WizardDlg::carSelect(std::intptr_t wparam, std::intptr_t lparam) {
  if (page_ != 12 || !car_) return;
  // lparam -1 carries the car's count of lit speakers, which alone decides Next.
  if (lparam == -1) {
    if (next_) next_->Enable(wparam > 0);
    return;
  }
  const int type = static_cast<int>(wparam), position = static_cast<int>(lparam);
  // Otherwise wparam and lparam are the clicked speaker's type and position; the list takes the
  // lit state the car shows, and the car is lit again from the list.
  wizard::selectSpeaker(speakers_, position, type, car_->Lit(position, type));
  car_->ShowAvailability();
}

void WizardDlg::cancel() {
  // Raised even while the unit is away: the worker returns the unit to
  // normal once it is back, before it reads it.
  if (device::WizardLink* link = device_.Link()) link->pageCancelled[static_cast<std::size_t>(page_)] = 1;
  finish(false);
}

void WizardDlg::Close() {
  if (!open_) return;
  // After Ok the unit has its new configuration; the program takes it too.
  // A finish the worker has not taken yet stays raised: it goes to the unit
  // before a read back or a later opening's steps.
  if (finishing_) return finish(true);
  cancel();
}

void WizardDlg::ok() {
  if (finishing_) return;
  if (ok_) ok_->Enable(false);
  device::WizardLink* link = device_.Link();
  if (!link) return finish(true);
  // Raised even while the unit is away: the worker finishes the unit's
  // wizard mode once it is back, before it reads it.
  link->finished = 1;
  if (!device_.UnitInUse()) return finish(true);
  finishing_ = true;
  finishTicks_ = 0;
  ws().setTimer(hwnd, kTimer, kTickMs);
  timerOn_ = true;
}

void WizardDlg::OnDestroy() {
  // Gone while open (its owner went): ended like a Close without applying,
  // so the worker leaves the wizard's steps. A finish Ok raised stays for
  // the worker.
  if (!open_) return;
  open_ = false;
  ws().killTimer(hwnd, kTimer);
  timerOn_ = false;
  if (!finishing_)
    if (device::WizardLink* link = device_.Link()) link->pageCancelled[static_cast<std::size_t>(page_)] = 1;
  finishing_ = false;
  device_.SetWizardJob(false);
}

// The common end of Ok, Cancel, Close and a timed-out wait: the result is applied only when apply
// is set, and closed_ is told which.
void WizardDlg::finish(bool apply) {
  ws().killTimer(hwnd, kTimer);
  timerOn_ = false;
  finishing_ = false;
  open_ = false;
  if (apply) applyResult();
  device_.SetWizardJob(false);
  ws().show(hwnd, false);
  ws().enable(main_, true);
  ws().show(main_, true);
  ws().activate(main_);
  if (closed_) closed_(apply);
}

void WizardDlg::applyResult() {
  Setup& setup = panel_.GetSetup();
  // The input choice goes into the setup, then a layout row for each entry that has an output.
  setup.input.inputType = inputType_;
  setup.input.sourceEnables = sourceEnables_;
  DSPSetting::WizardLayout layout;
  layout.sourceEnables = sourceEnables_;
  if (car_)
    for (const wizard::OutputEntry& e : car_->OutputList())
      if (e.output >= 0 && e.output < kOutputCount)
        layout.rows.push_back(DSPSetting::WizardRow{e.output, e.position, e.type, e.code, e.variant});
  // Levels are cleared through the levels panel when it exists, otherwise in the setup directly.
  if (OutputLevel* levels = panel_.Levels()) levels->ClearLevels();
  else setup.levels.clearLevels();
  panel_.ApplyWizardLayout(layout);
  // The Volume is set here, after the levels were cleared, and flagged for
  // sending: it does not depend on when the unit's finish is reported.
  setup.levels.setVolume(kVolumeAfterOk);
  if (OutputLevel* levels = panel_.Levels()) levels->ShowLevels();
  if (InSrcSel* sources = panel_.Sources()) sources->SelectMaster();
  // Posted, so the main window selects the preset after this call has returned.
  ws().post(main_, ui::UM_SELECT_PRESET, 0, 0);
}

// Rebuilds the wizard's state from the unit's reply: every speaker is cleared, outputs with a
// speaker mark it available, the car is stepped through pages 12, 13 and 14 in turn, and the
// entries finally take the unit's outputs and codes.
void WizardDlg::LoadUnitConfiguration(const device::InputConfigReply& input, const device::ChannelMapReply& map) {
  inputLevel_ = 1;
  // An input type the unit should not hold keeps the wizard's own choice.
  if (input.inputType >= 0 && input.inputType < InputType::Count) {
    inputType_ = input.inputType;
    // Roles are cleared first, since setInputType writes only some of them.
    inputRoles_.fill(kNotConnected);
    setInputType(inputType_);
  }
  for (std::size_t i = 0; i < 3; ++i) sourceEnables_[i] = input.enables[i] ? 1 : 0;
  // Without the expansion, source 2 stays off whatever the unit reports.
  if (!expansion_) sourceEnables_[2] = 0;
  for (wizard::Speaker& s : speakers_) {
    s.output = -1;
    s.code = 0;
    s.grouped = false;
    s.available = false;
  }
  struct Out {
    int position, type, variant, code;
  };
  std::array<std::optional<Out>, kOutputCount> outs{};
  for (std::size_t o = 0; o < static_cast<std::size_t>(kOutputCount); ++o) {
    const int p = map.positions[o], t = map.types[o];
    if (p > 5 || t > 6) continue;  // 0xFF: no speaker; anything else outside the tables too
    int v = map.variants[o];
    if (wizard::variantMembers(p, v).empty()) v = 0;  // a variant that does not exist there is none
    outs[o] = Out{p, t, v, map.codes[o]};
    const int i = wizard::indexOf(speakers_, p, t);
    if (i >= 0) {
      speakers_[static_cast<std::size_t>(i)].available = true;
      speakers_[static_cast<std::size_t>(i)].output = static_cast<int>(o);
    }
  }
  if (!car_) car_ = ui::make<WizardCar>(hwnd, WizardCar::kAt.x, WizardCar::kAt.y, 12, speakers_);
  if (!car_) return;
  // Pages 12 and 13 are built in this order from the availability just marked, before the groups
  // are read back below.
  car_->SetWizardPage(12);
  car_->SetWizardPage(13);
  for (std::size_t o = 0; o < outs.size(); ++o) {
    if (!outs[o]) continue;
    const Out& u = *outs[o];
    // A plain speaker (variant 0, type not 0) maps to its own entry; a variant marks each of its
    // member types as grouped on the same output.
    if (u.variant == 0 && u.type != 0) {
      if (const int i = wizard::indexOf(speakers_, u.position, u.type); i >= 0) {
        wizard::Speaker& s = speakers_[static_cast<std::size_t>(i)];
        s.available = true;
        s.grouped = false;
        s.output = static_cast<int>(o);
        s.code = u.code;
      }
    } else if (u.variant != 0) {
      for (int t : wizard::variantMembers(u.position, u.variant))
        if (const int i = wizard::indexOf(speakers_, u.position, t); i >= 0) {
          wizard::Speaker& s = speakers_[static_cast<std::size_t>(i)];
          s.available = true;
          s.grouped = true;
          s.output = static_cast<int>(o);
          s.code = u.code;
        }
    }
  }
  car_->SetWizardPage(14);
  // Each entry takes the last output matching its position and type; an entry with no match keeps
  // what SetWizardPage(14) gave it.
  for (wizard::OutputEntry& e : car_->OutputList())
    for (std::size_t o = 0; o < outs.size(); ++o)
      if (outs[o] && outs[o]->position == e.position && outs[o]->type == e.type) {
        e.output = static_cast<int>(o);
        e.code = outs[o]->code;
      }
  // The picture shows the outputs just given; an open wizard's speaker page
  // gets its own picture back, rebuilt from the unit's speakers.
  car_->ShowOutputs();
  if (open_ && speakerPage(page_) && page_ != 14) {
    car_->SetWizardPage(page_);
    placeButtons();
  }
  // The car is shown only while the wizard is open on a speaker page, so a load while closed
  // leaves it hidden.
  ws().show(car_->GetHwnd(), speakerPage(page_) && open_);
}

void WizardDlg::TakeInputConfiguration(const InputConfiguration& input) {
  // An out-of-range type leaves the current roles and choice as they are.
  if (input.inputType >= 0 && input.inputType < InputType::Count) {
    inputRoles_.fill(kNotConnected);
    setInputType(input.inputType);
  }
  sourceEnables_ = input.sourceEnables;
  if (!expansion_) sourceEnables_[2] = 0;
}

std::intptr_t WizardDlg::OnAppMessage(Win, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) {
  switch (msg) {
    case WM_WIZARD_TEST_DONE:
      testDone(static_cast<int>(wparam), static_cast<int>(lparam));
      return 0;
    case WM_CAR_SELECT:
      carSelect(wparam, lparam);
      return 0;
    case WM_CAR_GROUP:
      // Group messages count only on page 13, including the pre-check clicks made from goTo.
      if (page_ != 13) return 0;
      // lparam -2 carries the outputs needed; lparam 0 carries a group record that lives only for
      // this synchronous send.
      if (lparam == -2) {
        if (next_) next_->Enable(wparam <= wizard::kUnitOutputs);
      } else if (lparam == 0 && wparam) {
        wizard::applyGroup(speakers_, *reinterpret_cast<const wizard::PassiveGroup*>(wparam));
      }
      return 0;
    case WM_CAR_OUTPUT_CONFLICT:
      // Next stays off while two entries share an output.
      if (page_ == 14 && next_) next_->Enable(wparam == 0);
      return 0;
    default: break;
  }
  // Button notifications are taken only from the wizard's own children and only while it is open.
  if (msg != ui::WM_BUTTON_NOTIFY || ws().parentOf(static_cast<Win>(lparam)) != hwnd || !open_) return 0;
  const int button = ui::NotifyId(wparam);
  switch (button) {
    case kBack:
      if (BackPage(page_) != page_) goTo(BackPage(page_));
      break;
    case kNext: forward(false); break;
    case kSkip: forward(true); break;
    case kCancel: cancel(); break;
    case kOk:
      // Ok acts only on the last page, the one page where it is shown.
      if (page_ == 16) ok();
      break;
    case kAux:
      sourceEnables_[0] = ui::NotifyValue(wparam) ? 1 : 0;
      break;
    case kOptical:
      // The optical enable stays 0 without the expansion, whatever the box reports.
      sourceEnables_[2] = expansion_ && ui::NotifyValue(wparam) ? 1 : 0;
      break;
    default:
      // Radio choices count only on page 2 and check Next again, since the new roles decide it.
      if (button >= kChoice && button < kChoice + 4 && page_ == 2) {
        setInputType(button - kChoice);
        placeButtons();
      }
      break;
  }
  return 0;
}

}  // namespace t5::panels
