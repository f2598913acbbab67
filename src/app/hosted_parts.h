#pragma once

// The windows the application hosts by default, each behind the owner
// interface the dispatcher talks to (owners.h):
//
// - PanelHost: the main DSP panel (panels::DSPSetting) at kMainPanelAt. It
//   is the panel's DspOwner too: the stored answers, the count of open
//   boxes, the remote control as the connection last reported it.
// - MenuBarHost: the menu bar (ui::TabBarCtrl) at kMenuBarAt. What its
//   Config menu shows of the input configuration comes from the setup
//   model, which a wizard would otherwise keep.
//
// - WizardHost: the wizard, a hidden pop-up of the main window working
//   through the real main panel and the worker's wizard link. It opens,
//   closes and applies its layout itself; its closing comes back to the
//   dispatcher as UM_WIZARD (0, kWizardClosedItself | applied).
//
// The panel's and the bar's windows are children of the main window and owned by their windows
// (ui/wnd.h); a host keeps an Owned handle, so the window goes with the host
// or with the main window, whichever comes first. User-interface thread only.

#include <memory>

#include "model/unit_settings.h"
#include "online/url_opener.h"
#include "owners.h"

namespace t5::app {

std::unique_ptr<MainPanelOwner> makePanelHost(const OwnerContext& ctx);
std::unique_ptr<MenuBarOwner> makeMenuBarHost(const OwnerContext& ctx);
// The I/O configuration wizard (panels::WizardDlg) over the context's worker;
// null when the context's main panel is not the real one.
std::unique_ptr<WizardOwner> makeWizardHost(const OwnerContext& ctx);

// The online service: the update check (waited for in a modal loop of the
// main window while it runs on its own thread) and the service's pages,
// opened through `opener` (empty: the desktop's). `version` is the
// program's own, sent with every check.
std::unique_ptr<OnlineOwner> makeOnlineHost(const OwnerContext& ctx, online::UrlOpener opener,
                                            SoftwareVersion version);

}  // namespace t5::app
