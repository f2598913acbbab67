#pragma once

// The I/O configuration wizard: a pop-up that walks the installer through
// the auxiliary inputs, the head unit's input type, the input level, the
// installed speakers, their passive crossovers and outputs, and the unit's
// equalisation test and de-equalisation. It drives the worker's wizard
// steps by raising the request flags of the worker's WizardLink as the user
// leaves each page, and on Ok gives its layout to the main panel.
//
// Ownership: made once by the application with
//   makeOwned<WizardDlg>(mainWindow, panel, device)
// (a hidden pop-up owned by the main window); panel and device must
// outlive it. Open() shows it at its first page with the earlier choices
// kept, centred on the main window's monitor; from then on it stays where
// the user puts it (a page of another size keeps its top-left corner, only
// kept on that monitor's usable area). The main window is disabled and hidden meanwhile and comes back when
// it closes. It closes only through Ok or Cancel (the window manager's
// close is refused), through Close() (the application: a read starts), or
// when the expansion changes (SetExpansion).
//
// Receives, posted to its own window: WM_WIZARD_TEST_DONE (1 success,
// 0 failure, -1 ended without a result; lParam the unit's final status) as
// the worker's wizardTestDone reports it; its own button and car picture
// notifications. Sends to the main window: UM_SELECT_PRESET (0, 0) posted
// on Ok (preset A shown, not sent: the unit leaves its wizard mode on A);
// the main panel itself posts UM_SYNC_WRITE (1, 0x10000) after the layout
// while a unit is in use. Its 50 ms timer goes with its window.

#include <array>
#include <functional>
#include <string>

#include "device/transfer.h"
#include "ui/btn_wnd.h"
#include "ui/caption_bar.h"
#include "ui/frame_wnd.h"
#include "wizard_car.h"
#include "wizard_speakers.h"

namespace t5::device {
class Worker;
}

namespace t5::panels {

using plat::Win;

class DSPSetting;

inline constexpr std::uint32_t WM_WIZARD_TEST_DONE = 0x80B5;

// What the wizard needs of the device side. User-interface thread only.
class WizardDevice {
 public:
  virtual ~WizardDevice() = default;
  // The worker's request flags and counters; null without a worker.
  virtual device::WizardLink* Link() = 0;
  // A unit is in use now: connected mode with an open connection.
  virtual bool UnitInUse() const = 0;
  // While the wizard shows, the worker runs only the wizard's steps.
  virtual void SetWizardJob(bool on) = 0;
  // The program works without a unit (no worker, or fallen back to offline
  // work), as against a unit in use that went away.
  virtual bool Offline() const = 0;
};

// The seam over the real worker; null: no unit at all (offline start).
class WorkerWizardDevice : public WizardDevice {
 public:
  explicit WorkerWizardDevice(device::Worker* worker);
  device::WizardLink* Link() override;
  bool UnitInUse() const override;
  void SetWizardJob(bool on) override;
  bool Offline() const override;

 private:
  device::Worker* worker_;
};

class WizardDlg : public ui::FrameWnd {
 public:
  static constexpr int kPages = 17;
  static constexpr std::uint32_t kTimer = 4800;
  static constexpr unsigned kTickMs = 50;
  // How long Ok waits for the worker to take the finish (in ticks) before
  // it applies anyway; the unit is gone or hangs by then.
  static constexpr int kFinishTicks = 200;
  static constexpr float kVolumeAfterOk = -45.0f;

  enum Status { None = 0, Done = 1, Failed = 2, Running = 3, NoResult = 4 };
  enum ButtonId { kBack = 1, kNext = 2, kCancel = 3, kSkip = 4, kOk = 5, kAux = 6, kOptical = 7, kChoice = 8 };

  WizardDlg(Win mainWindow, DSPSetting& panel, WizardDevice& device);

  // The menu's "I/O Configuration Wizard": page 0, earlier choices kept.
  void Open();
  // Closes without applying (a read starts, the unit changed); the unit is
  // returned to its normal state when it was in use.
  void Close();
  bool IsOpen() const { return open_; }
  // The unit's expansion came or went: stored, Optical follows, and an open
  // wizard closes without applying.
  void SetExpansion(int flag);
  // Called with the closing: true when the layout was applied.
  void SetClosedHandler(std::function<void(bool applied)> handler) { closed_ = std::move(handler); }
  // The unit's input configuration and channel map, as a read back brought them.
  void LoadUnitConfiguration(const device::InputConfigReply& input, const device::ChannelMapReply& map);
  // A loaded setup file's input type and source enables become the wizard's choices.
  void TakeInputConfiguration(const InputConfiguration& input);

  // --- state, for the application and tests ---
  int Page() const { return page_; }
  int InputType() const { return inputType_; }
  const std::array<int, 3>& SourceEnables() const { return sourceEnables_; }
  std::array<int, 3> ToggleSource(int source);
  const std::array<std::array<int, 2>, 8>& InputRoles() const { return inputRoles_; }
  const wizard::SpeakerList& Speakers() const { return speakers_; }
  WizardCar* Car() const { return car_; }
  int MeasurementStatus() const { return status_; }
  std::string StatusText() const;
  ui::BtnWnd* Button(ButtonId id) const;
  ui::ChkWnd* Choice(int index) const;  // page 2's four choices
  ui::ProgressBar* Progress() const { return progress_; }
  // Where the wizard's next/back tables lead (Skip on pages 6 and 9).
  static int NextPage(int page, bool skip);
  static int BackPage(int page);

  void Redraw(bool refresh) override;
  int OnClose() override { return 0; }
  void OnDestroy() override;
  void OnTimer(std::intptr_t id, std::intptr_t lparam) override;
  std::intptr_t OnAppMessage(Win from, std::uint32_t msg, std::intptr_t wparam, std::intptr_t lparam) override;

 protected:
  ~WizardDlg() override = default;

 private:
  void goTo(int page);
  void forward(bool skip);
  void leavePage(int page);
  void cancel();
  void ok();
  void finish(bool apply);
  void applyResult();
  void startMeasurement();
  void testDone(int result, int status);
  void setInputType(int choice);
  void placeButtons();
  void centre();
  void keepOnMonitor();
  void carSelect(std::intptr_t wparam, std::intptr_t lparam);
  void raise(std::atomic<int>& flag);
  static int background(int page);

  Win main_;
  DSPSetting& panel_;
  WizardDevice& device_;
  std::function<void(bool)> closed_;
  bool open_ = false;
  int page_ = 0;
  int inputType_ = 0;
  std::array<int, 3> sourceEnables_{1, 1, 1};
  int expansion_ = 1;
  int inputLevel_ = 1;  // high level: the only choice the pages offer
  std::array<std::array<int, 2>, 8> inputRoles_{};
  wizard::SpeakerList speakers_ = wizard::knownSpeakers();
  bool marksArmed_ = true;

  ui::BtnWnd* back_ = nullptr;
  ui::BtnWnd* next_ = nullptr;
  ui::BtnWnd* cancel_ = nullptr;
  ui::BtnWnd* skip_ = nullptr;
  ui::BtnWnd* ok_ = nullptr;
  ui::ChkWnd* aux_ = nullptr;
  ui::ChkWnd* optical_ = nullptr;
  std::array<ui::ChkWnd*, 4> choices_{};
  ui::ProgressBar* progress_ = nullptr;
  WizardCar* car_ = nullptr;

  // Measurement.
  int status_ = None;
  int result_ = 0;
  int outputInProgress_ = -1;
  int expected_ = 0;
  int lastChange_ = 0;
  bool timerOn_ = false;
  bool noResultPosted_ = false;
  // Ok waits for the worker to take the finish.
  bool finishing_ = false;
  int finishTicks_ = 0;
};

}  // namespace t5::panels
