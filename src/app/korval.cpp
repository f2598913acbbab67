// The application object: construction, the build of the user interface in
// its fixed order, and the teardown. The dispatcher is in dispatcher.cpp.

#include "korval.h"

#include "app_caption_bar.h"
#include "hosted_parts.h"

namespace t5::app {

using namespace t5::plat;

class KorVal::MainWindow : public Handler {
 public:
  explicit MainWindow(KorVal& app) : app_(app) {}
  std::intptr_t onMessage(Win, const Event& e) override { return app_.dispatch(e); }

 private:
  KorVal& app_;
};

KorVal::KorVal(AppConfig config)
    : cfg_(std::move(config)),
      prefs_(cfg_.preferencesPath.empty() ? platform::defaultPreferencesPath() : cfg_.preferencesPath),
      setup_(std::make_unique<Setup>()),
      events_(ws()),
      mainHandler_(std::make_unique<MainWindow>(*this)),
      sys_(ws()) {
  setup_->resetToFactory();
  const std::vector<std::string> folders =
      cfg_.languageFolders ? *cfg_.languageFolders : lang::LanguageCatalogue::standardFolders();
  for (const std::string& folder : folders) languages_.loadFolder(folder);
}

KorVal::~KorVal() {
  // Unsaved changes outlive a program ended without asking (a signal).
  keepRecoveryCopy(true);
  tearingDown_ = true;
  mainForOtherThreads_ = 0;
  // The worker first: it is stopped, every wait it is in ends early, and it
  // is joined, whatever it was doing, before anything it uses goes. A send
  // it is waiting in is not delivered (the user-interface thread is here).
  if (online_) online_->stop();
  events_.shutDown();
  if (jobs_) jobs_->SetWorker(nullptr);  // the dialogs let go of its words first
  // The wizard's window reaches into the worker (its link and job flags)
  // until it goes, and an open one ends itself there as it goes.
  wizard_.reset();
  worker_.reset();

  startup_.reset();
  mainPanel_.reset();
  caption_.reset();
  menuBar_.reset();
  helpService_.reset();
  help_.reset();
  wizard_.reset();
  jobs_.reset();
  online_.reset();
  if (main_ && ws().isWindow(main_)) ws().destroy(main_);
}

AppCaptionBar* KorVal::captionBar() const { return caption_.get(); }

bool KorVal::create() {
  WindowSpec shape;
  shape.child = false;
  shape.rect = Rect::xywh(0, 0, 400, 300);
  shape.visible = false;
  shape.taskbar = true;
  shape.title = "T5DSP";
  shape.className = "DIALOGUIMODULE";
  main_ = ws().create(shape, mainHandler_.get());
  if (!main_) return false;
  events_.setMainWindow(main_);
  mainForOtherThreads_ = main_;
  ws().send(main_, UM_CREATE);
  return true;
}

void KorVal::closeFromAnyThread() {
  if (const Win w = mainForOtherThreads_.load()) sys_.post(w, Msg::Close);
}

int KorVal::run() {
  if (!create()) return 1;
  return ws().run();
}

void KorVal::build() {
  uiBuilt_ = true;
  startup_ = ui::makeOwned<StartupDlg>(main_, cfg_.port != nullptr, this);
  const StartChoice choice = startup_ ? startup_->Choose() : StartChoice::None;
  startup_.reset();
  if (ws().quitting() || !ws().isWindow(main_)) return;

  deviceMode_ = choice == StartChoice::Connect || choice == StartChoice::Rescue;
  rescueMode_ = choice == StartChoice::Rescue;
  if (!deviceMode_) setup_->unit.setExpansionPresent(choice == StartChoice::Offline ? 1 : 0);
  if (deviceMode_)
    worker_ = std::make_unique<device::Worker>(*cfg_.port, *setup_, events_,
                                               device::WorkerOptions{rescueMode_, cfg_.timing, cfg_.version});
  makeOwners();
  setUpHelp();

  if (deviceMode_) {
    if (!checkUnitBeforeShowing()) return;
  } else {
    ws().post(main_, UM_DEVICE_VERSION, 0, 0);  // the panels show that there is no unit
  }

  // Borderless, 1023 x 600, in the middle of the primary monitor's usable area.
  const Rect work = ws().workArea(0);
  ws().setRect(main_, Rect::xywh(work.l + (work.width() - kMainWidth) / 2, work.t + (work.height() - kMainHeight) / 2,
                                 kMainWidth, kMainHeight));
  ws().send(main_, UM_SET_EXPANSION, setup_->unit.expansionPresent(), 0);
  if (hideOnStart_) {
    ws().show(main_, false);
  } else {
    ws().show(main_, true);
    ws().activate(main_);
  }
  offerRecovery();
  if (ws().quitting() || !ws().isWindow(main_)) return;
  if (deviceMode_) {
    worker_->start();
  } else if (online_ && prefs_.ReadCheckOnStartup() == 1) {
    ws().updateNow(main_);
    online_->updateCheck(true);
  }
}

void KorVal::makeOwners() {
  OwnerContext ctx;
  ctx.mainWindow = main_;
  ctx.deviceMode = deviceMode_;
  ctx.rescueMode = rescueMode_;
  ctx.setup = setup_.get();
  ctx.prefs = &prefs_;
  ctx.languages = &languages_;
  ctx.app = this;
  ctx.worker = worker_.get();
  if (!cfg_.chooser) {
    desktopChooser_ = platform::makeDesktopChooser();
    cfg_.chooser = desktopChooser_.get();
  }
  ctx.chooser = cfg_.chooser;
  const OwnerFactories& f = cfg_.owners;

  mainPanel_ = f.mainPanel ? f.mainPanel(ctx) : makePanelHost(ctx);
  if (mainPanel_ && mainPanel_->window()) {
    if (rescueMode_) ws().enable(mainPanel_->window(), false);
    ws().show(mainPanel_->window(), true);
  }
  caption_ = ui::makeOwned<AppCaptionBar>(main_, cfg_.simulatedUnit);
  ctx.mainPanel = mainPanel_.get();
  wizard_ = f.wizard ? f.wizard(ctx) : makeWizardHost(ctx);
  if (wizard_ && rescueMode_) ws().enable(wizard_->window(), false);
  menuBar_ = f.menuBar ? f.menuBar(ctx) : makeMenuBarHost(ctx);
  dialogs::JobDialogsSetup jobs;
  jobs.mainWindow = main_;
  jobs.setup = setup_.get();
  jobs.program = kProgramVersion;
  jobs.chooser = cfg_.chooser;
  jobs.prefs = &prefs_;
  jobs.app = this;
  jobs.host = this;
  jobs.rescueMode = rescueMode_;
  jobs_ = std::make_unique<dialogs::JobDialogs>(jobs);
  jobs_->SetWorker(worker_.get());
  online_ = f.online ? f.online(ctx) : makeOnlineHost(ctx, cfg_.urlOpener, cfg_.version);
  if (worker_) worker_->jobs().wizardExists = wizard_ ? 1 : 0;
}

// Context help needs a language, which the menu bar settles on.
void KorVal::setUpHelp() {
  if (!menuBar_ || languages_.Count() == 0) return;
  const int language = menuBar_->language();
  if (language < 0) return;
  help_ = std::make_unique<ui::HelpTips>(main_, 300, 30000, 1500, 1000, &languages_);
  helpService_ = std::make_unique<ui::HelpService>(help_.get(), &languages_, language);
  applyLanguageFonts();
  registerHelpAreas();
  help_->SetActive(menuBar_->helpActive());
}

void KorVal::applyLanguageFonts() {
  if (!menuBar_ || !helpService_) return;
  const int language = helpService_->Language();
  const ui::HelpFont helpFont = ui::languageFont(&languages_, language, lang::LanguageCatalogue::Which::Help);
  help_->SetFont(helpFont);
  menuBar_->setHelpFont(helpFont);
  menuBar_->setMenuFont(ui::languageFont(&languages_, language, lang::LanguageCatalogue::Which::Menu));
}

void KorVal::registerHelpAreas() {
  if (!helpService_) return;
  helpService_->RefreshHelp([this](int area) {
    std::vector<ui::HelpTarget> targets;
    if (area < 0 || area > 55) return targets;
    if (mainPanel_) targets = mainPanel_->helpTargets(area);
    if (menuBar_)
      for (const ui::HelpTarget& t : menuBar_->helpTargets(area)) targets.push_back(t);
    return targets;
  });
}

// Identification before the window shows: a unit whose program does not fit
// this one stops the start here, before any of its setup is exchanged.
bool KorVal::checkUnitBeforeShowing() {
  device::HidDevice& d = worker_->device();
  const bool opened = d.open(false, false);
  if (opened && !rescueMode_) {
    const int version =
        d.compareVersion(static_cast<int>(cfg_.version.parts[0]), static_cast<int>(cfg_.version.parts[1]));
    if (version != 1) {
      d.close(false);
      ws().send(main_, UM_VERSION_MISMATCH, 0, version);
      return false;
    }
  }
  const bool wrongMode = !opened && d.lastOpenFailure() == device::HidDevice::OpenFailure::WrongMode;
  d.close(false);
  if (wrongMode) {
    // The identification has posted its message (restart in the other
    // mode); the window stays hidden and no worker starts.
    hideOnStart_ = true;
    return false;
  }
  return true;
}

bool KorVal::deviceJobRunning() const {
  if (!worker_ || !deviceMode_) return false;
  const device::JobFlags& j = worker_->jobs();
  return j.readJob || j.writeJob || j.finalizeJob || j.firmwareJob || j.wizardJob || j.factoryResetRequested ||
         resetPending_;
}

bool KorVal::dialogVisible() const {
  if (openBoxes_ > 0) return true;
  const auto shown = [](Win w) { return w && ws().isWindow(w) && ws().isVisible(w); };
  return (jobs_ && jobs_->DialogOpen()) || (wizard_ && shown(wizard_->window()));
}

void KorVal::enableMainIfNoDialog() {
  if (!dialogVisible()) ws().enable(main_, true);
}

void KorVal::activateMain() {
  if (!ws().isWindow(main_)) return;
  ws().updateNow(main_);
  ws().activate(main_);
}

void KorVal::BoxClosed() {
  if (openBoxes_ > 0) --openBoxes_;
}

// A close that came while a job ran is carried out once the last one ended.
void KorVal::afterJob() {
  if (closeWhenIdle_ && !deviceJobRunning()) {
    closeWhenIdle_ = false;
    ws().post(main_, Msg::Close);
  }
}

void KorVal::quit() {
  if (!tearingDown_) ws().quit(0);
}

}  // namespace t5::app
