// The online service behind OnlineOwner: the update check with its
// "Online Update" messages, and the service's pages opened in the browser.
//
// The check's exchange runs on its own thread (online::UpdateCheckTask)
// while the user-interface thread waits here in a modal loop of the main
// window: the wait cursor shows, the window keeps painting, and input to it
// is held off as if a box were open. The wait ends early, stopping the
// exchange, when the program quits, the main window goes, or a close of the
// program is waiting for this loop to end; the check's thread is joined
// before the wait returns, so nothing it uses is let go under it.

#include <chrono>
#include <optional>
#include <thread>

#include "device/worker.h"
#include "hosted_parts.h"
#include "lang/language_catalogue.h"
#include "online/update_check.h"
#include "online/web_links.h"
#include "platform/preferences.h"
#include "ui/message_table.h"

namespace t5::app {

namespace {

using plat::Cursor;
using plat::WindowSystem;

class OnlineHost final : public OnlineOwner {
 public:
  OnlineHost(const OwnerContext& ctx, online::UrlOpener opener, SoftwareVersion version)
      : main_(ctx.mainWindow),
        prefs_(ctx.prefs),
        languages_(ctx.languages),
        app_(ctx.app),
        worker_(ctx.worker),
        opener_(opener ? std::move(opener) : online::desktopOpener()),
        version_(version) {}

  void updateCheck(bool startupForm) override {
    // One check at a time: a read that ends while one waits does not start another.
    if (checking_ || stopped_ || !prefs_) return;
    checking_ = true;
    const std::optional<online::CheckReport> report = runCheck();
    checking_ = false;
    if (!report) return;
    const online::CheckForm form = startupForm ? online::CheckForm::Startup : online::CheckForm::Interactive;
    switch (online::outcomeFor(form, *report)) {
      case online::CheckOutcome::Nothing:
        return;
      case online::CheckOutcome::ServerAccessError:
        show(ui::Message::ServerAccessError);
        return;
      case online::CheckOutcome::NoUpdateAvailable:
        show(ui::Message::NoUpdateAvailable);
        return;
      case online::CheckOutcome::ServerNotReady:
        show(ui::Message::ServerNotReady);
        return;
      case online::CheckOutcome::AskToDownload:
        if (show(ui::Message::UpdatesAvailable).confirmed()) open(online::WebLink::Login, {});
        return;
      case online::CheckOutcome::OpenLogin:
        open(online::WebLink::Login, {});
        return;
      case online::CheckOutcome::UnusableAddress:
        // The value itself is not repeated: it may hold bytes unfit to show.
        show(ui::Message::OnlineProblem,
             "The preference " + report->unusableSetting + " cannot be used: " + report->detail);
        return;
    }
  }

  void registerProduct(const std::array<std::uint8_t, 14>& serial) override {
    online::LinkParams params;
    params.serial = online::registrationSerial(serial);
    open(online::WebLink::Register, params);
  }

  void openPage(int command) override {
    online::LinkParams params;
    if (command == MenuCmd::Tutorial) {
      open(online::WebLink::Tutorial, params);
      return;
    }
    if (command != MenuCmd::UsersManual && command != MenuCmd::LanguagePack) return;
    static const lang::LanguageCatalogue kNoLanguages;
    params.languageCode =
        online::linkLanguageCode(prefs_ ? prefs_->ReadHelpLanguage() : std::string(),
                                 languages_ ? *languages_ : kNoLanguages);
    open(command == MenuCmd::UsersManual ? online::WebLink::Manual : online::WebLink::LanguagePack, params);
  }

  void stop() override {
    stopped_ = true;
    if (task_) task_->stop();
  }

 private:
  // The unit's firmware version while one is connected; none otherwise (sent as zeros).
  std::optional<FirmwareVersion> unitVersion() const {
    if (!worker_ || !worker_->device().isOpen()) return std::nullopt;
    FirmwareVersion v;
    if (!worker_->device().firmwareVersion(v.parts)) return std::nullopt;
    return v;
  }

  // The exchange off this thread, waited for here; nothing when the wait was cut short.
  std::optional<online::CheckReport> runCheck() {
    WindowSystem& sys = plat::ws();
    plat::Backend& backend = sys.backend();
    online::UpdateCheckTask task(online::readOnlineSettings(*prefs_), online::CheckInputs{version_, unitVersion()});
    task_ = &task;

    bool mainWasEnabled = main_ && sys.isEnabled(main_);
    if (mainWasEnabled) sys.enable(main_, false);
    sys.releaseCapture();
    // Counted as a modal loop of the main window: a close posted meanwhile
    // waits for it, and this loop sees that and ends.
    sys.enterModal(main_);
    const int depth = sys.modalDepth();
    const Cursor before = sys.cursor();
    sys.setCursor(Cursor::Wait);
    task.start([&backend] { backend.wake(); });
    while (!task.finished()) {
      if (stopped_ || sys.quitting() || (main_ && !sys.isWindow(main_)) || sys.closeHeld(main_)) break;
      // A box opened meanwhile (a lost unit) sets its own cursor; the wait's comes back after it.
      if (sys.modalDepth() == depth && sys.cursor() != Cursor::Wait) sys.setCursor(Cursor::Wait);
      // What ended meanwhile (a job's dialog, going offline after a lost
      // unit) enables the main window as if nothing else waited: the wait
      // holds it off again and gives it back when it ends.
      if (sys.modalDepth() == depth && main_ && sys.isWindow(main_) && sys.isEnabled(main_)) {
        sys.enable(main_, false);
        mainWasEnabled = true;
      }
      // A headless loop does not wait by itself.
      if (!sys.processOnce(50) && backend.headless()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    task.stop();
    task.wait();
    task_ = nullptr;
    sys.setCursor(before == Cursor::Wait ? Cursor::Arrow : before);
    sys.leaveModal(main_);
    // Another loop of the main window still running keeps it disabled: that loop enables it when it ends.
    if (mainWasEnabled && sys.isWindow(main_) && !sys.inModalLoop(main_)) {
      sys.enable(main_, true);
      sys.activate(main_);
    }
    if (!task.finished() || task.report().stopped) return std::nullopt;
    return task.report();
  }

  ui::MessageAnswer show(ui::Message id, std::string_view arg = {}) {
    if (stopped_ || !plat::ws().isWindow(main_)) return {};
    return ui::showMessage(main_, app_, id, arg);
  }

  void open(online::WebLink link, const online::LinkParams& params) {
    const std::string service = prefs_ ? prefs_->ReadServiceUrl() : std::string(platform::kDefaultServiceUrl);
    const online::OpenResult r = online::openWebLink(opener_, service, link, params);
    if (!r.ok) show(ui::Message::OnlineProblem, r.error.empty() ? "The web page could not be opened." : r.error);
  }

  Win main_;
  platform::Preferences* prefs_;
  const lang::LanguageCatalogue* languages_;
  AppServices* app_;
  device::Worker* worker_;
  online::UrlOpener opener_;
  SoftwareVersion version_;
  online::UpdateCheckTask* task_ = nullptr;  // while a check waits
  bool checking_ = false;
  bool stopped_ = false;
};

}  // namespace

std::unique_ptr<OnlineOwner> makeOnlineHost(const OwnerContext& ctx, online::UrlOpener opener,
                                            SoftwareVersion version) {
  return std::make_unique<OnlineHost>(ctx, std::move(opener), version);
}

}  // namespace t5::app
