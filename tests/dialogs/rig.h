#pragma once

// A stand-in for the application around the job dialogs: a main window that
// hands the dialogs' messages to JobDialogs as the dispatcher does and
// records every application message; the real worker over the simulated
// unit, whose events become the messages the application posts; a file
// chooser that answers from a list; and a script that answers every
// message box that opens and keeps its text.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "device/worker.h"
#include "dialogs/job_dialogs.h"
#include "platform/win/headless_backend.h"
#include "sim/simulated_unit.h"
#include "support/temp_dir.h"
#include "t5/version.h"
#include "ui/messages.h"

namespace t5::dialogs::test {

using namespace std::chrono_literals;

enum class Mode { Connected, Offline, Rescue };

struct Got {
  std::uint32_t id;
  std::intptr_t w, l;
};

class Rig : public plat::Handler, public JobHost, public device::DeviceEvents, public ui::OpenBoxCounter {
 public:
  plat::HeadlessBackend* hb = new plat::HeadlessBackend();
  plat::WindowSystem sys{std::unique_ptr<plat::Backend>(hb)};
  ::t5::test::TempDir dir;
  platform::Preferences prefs{(dir.path / "preferences").string()};
  std::unique_ptr<Setup> setup = std::make_unique<Setup>();
  std::unique_ptr<sim::SimulatedUnit> unit;
  Mode mode;
  plat::Win main = 0;

  // The file dialog: answers in order, then cancels; every request kept.
  std::deque<platform::FileChoice> answers;
  std::vector<platform::FileRequest> requests;
  platform::InjectedChooser chooser{[this](const platform::FileRequest& r) {
    requests.push_back(r);
    if (answers.empty()) return platform::FileChoice{};
    platform::FileChoice c = answers.front();
    answers.pop_front();
    return c;
  }};
  // Message boxes: each one's text, answered with the next button bit (the first button without one).
  std::vector<std::string> boxTexts;
  std::deque<unsigned> boxAnswers;

  std::unique_ptr<JobDialogs> jobs;
  std::unique_ptr<device::Worker> worker;

  // What the application was asked to do.
  bool deviceMode;
  bool changes = false;
  int cleared = 0, applied = 0, loadedWhole = 0, loadedPresets = 0, offline = 0, checks = 0, ended = 0, openBoxes = 0;
  std::vector<Got> got;

  explicit Rig(Mode m, sim::UnitConfig cfg = {}, device::Timing timing = device::Timing::fast()) : mode(m) {
    deviceMode = m != Mode::Offline;
    setup->resetToFactory();
    plat::WindowSpec s;
    s.child = false;
    s.rect = plat::Rect::xywh(400, 200, 1023, 600);
    s.visible = true;
    main = sys.create(s, this);
    if (m == Mode::Rescue) cfg.loaderMode = true;
    unit = std::make_unique<sim::SimulatedUnit>(cfg);
    JobDialogsSetup js;
    js.mainWindow = main;
    js.setup = setup.get();
    js.program = kProgramVersion;
    js.chooser = &chooser;
    js.prefs = &prefs;
    js.app = this;
    js.host = this;
    js.rescueMode = m == Mode::Rescue;
    jobs = std::make_unique<JobDialogs>(js);
    if (m != Mode::Offline) {
      worker = std::make_unique<device::Worker>(*unit, *setup, *this,
                                                device::WorkerOptions{m == Mode::Rescue, timing, kProgramVersion});
      jobs->SetWorker(worker.get());
    }
    hb->onIdle = [this] { return answerBox(); };
  }
  ~Rig() override {
    hb->onIdle = nullptr;
    if (worker) worker->stop(5000);
    jobs.reset();
    worker.reset();
  }

  void start() { worker->start(); }

  // --- the application ---
  std::intptr_t onMessage(plat::Win, const plat::Event& e) override {
    if (e.id >= plat::Msg::App) {
      got.push_back({e.id, e.w, e.l});
      if (jobs) jobs->Handle(e.id, e.w, e.l);
      return 0;
    }
    if (e.id == plat::Msg::Close) {
      if (jobs && jobs->CloseRequested()) ++ended;
      return 0;
    }
    return plat::kDefault;
  }
  bool DeviceMode() const override { return deviceMode; }
  bool HasChanges() const override { return changes; }
  void ClearChanges() override {
    changes = false;
    ++cleared;
  }
  void ApplyReadBack() override {
    device::applyReadBack(*setup, worker->readBackResult());
    ++applied;
  }
  void SetupLoaded(bool whole) override {
    if (!whole) {
      ++loadedPresets;
      return;
    }
    ++loadedWhole;
    if (worker) {
      device::WizardLink& w = worker->wizard();
      std::scoped_lock l(w.lock);
      w.inputType = setup->input.inputType;
      w.sourceEnables = setup->input.sourceEnables;
    }
  }
  void GoOffline() override {
    deviceMode = false;
    ++offline;
    if (worker) worker->jobs().deviceMode = 0;
  }
  void StartupUpdateCheck() override { ++checks; }
  void EndProgram() override { ++ended; }
  void BoxOpened() override { ++openBoxes; }
  void BoxClosed() override { --openBoxes; }

  // --- the worker's events, on its thread: what the application posts ---
  void syncReadRequested(bool) override { sys.post(main, ui::UM_SYNC_READ, 1, 0); }
  void syncReadDone(bool ok, int serial) override { jobs->SyncReadDone(ok, serial); }
  void finalizeDone(bool failed, std::uint8_t s1, std::uint8_t s2) override { jobs->FinalizeDone(failed, s1, s2); }
  void firmwareDone(bool ok) override { jobs->FirmwareDone(ok); }

  // --- driving it ---
  void run() { sys.processPending(); }
  // Serves the windows while the worker works (virtual time steps as given).
  bool waitUntil(const std::function<bool()>& done, int stepMs = 10, std::chrono::milliseconds limit = 10s) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      run();
      if (done()) return true;
      hb->advance(static_cast<std::uint64_t>(stepMs));
      std::this_thread::sleep_for(1ms);
    }
    return false;
  }
  // n timer periods at once, without waiting for the worker.
  void spin(int n, int stepMs) {
    for (int i = 0; i < n; ++i) {
      hb->advance(static_cast<std::uint64_t>(stepMs));
      run();
    }
  }
  void click(const ui::Wnd* w) {
    ASSERT_NE(w, nullptr);
    ASSERT_TRUE(sys.isVisible(w->GetHwnd()));
    hb->click(sys.toScreen(w->GetHwnd(), {10, 10}));
    run();
  }
  void post(std::uint32_t msg, std::intptr_t w, std::intptr_t l) {
    sys.post(main, msg, w, l);
    run();
  }
  bool visible(const ui::Wnd* w) const { return w && sys.isVisible(w->GetHwnd()); }
  int count(std::uint32_t id, std::intptr_t w, std::intptr_t l) const {
    int n = 0;
    for (const Got& g : got) n += g.id == id && g.w == w && g.l == l ? 1 : 0;
    return n;
  }
  // Writes of a command to the unit; with requests, its requests too.
  int packets(std::uint8_t command, bool withRequests = false) const {
    int n = 0;
    for (const auto& e : unit->packetLog())
      n += e.fromHost && e.bytes[0] == command && (withRequests || e.bytes[1] == 0) ? 1 : 0;
    return n;
  }

  // Connected start: the read every connection begins with, closed with Ok.
  void connect() {
    start();
    ASSERT_TRUE(waitUntil([&] { return jobs->Sync()->Succeeded() && !jobs->Sync()->Running() && visible(jobs->Sync()) &&
                                       applied == 1; }));
    EXPECT_FALSE(sys.isEnabled(main));
    click(jobs->Sync()->OkButton());
    ASSERT_FALSE(visible(jobs->Sync()));
    ASSERT_TRUE(sys.isEnabled(main));
  }

  ui::MsgBox* openBox() {
    const plat::Rect desk = sys.desktopRect();
    const plat::Win w = sys.windowAt({desk.l + desk.width() / 2, desk.t + desk.height() / 2});
    return w ? dynamic_cast<ui::MsgBox*>(sys.handler(sys.topLevelOf(w))) : nullptr;
  }

 private:
  plat::Win answered = 0;
  bool answerBox() {
    ui::MsgBox* box = openBox();
    if (!box) return false;
    if (box->GetHwnd() == answered) return true;  // its click is on the way
    answered = box->GetHwnd();
    boxTexts.push_back(box->Params().text);
    const unsigned want = boxAnswers.empty() ? 0 : boxAnswers.front();
    if (!boxAnswers.empty()) boxAnswers.pop_front();
    std::size_t index = 0, present = 0;
    for (unsigned bit = 1; bit <= ui::MB_BACK; bit <<= 1) {
      if (!(box->Params().buttons & bit)) continue;
      if (bit == want) index = present;
      ++present;
    }
    hb->click(sys.toScreen(box->Buttons().at(index)->GetHwnd(), {10, 10}));
    return true;
  }
};

}  // namespace t5::dialogs::test
