#pragma once

// The window classes as the gallery shows them: each class in its states,
// rendered on the headless backend. Add a class here when it is written.

#include <string>
#include <vector>

#include "platform/gfx/surface.h"
#include "platform/win/window_system.h"

namespace t5::plat {
class HeadlessBackend;
}

namespace t5::gallery {

struct Page {
  std::string name;     // file name without extension
  std::string caption;
  plat::Surface picture;
};

std::vector<Page> renderWindows(plat::WindowSystem& sys);
// The application's own windows (app/).
void appWindows(plat::WindowSystem& sys, std::vector<Page>& pages);
// The menu bar's menus in each mode and the job dialogs in each state.
void renderJobWindows(plat::WindowSystem& sys, std::vector<Page>& pages);
// The main panel in its states, clicked through the headless backend.
std::vector<Page> renderPanels(plat::WindowSystem& sys, plat::HeadlessBackend& backend);
// The I/O configuration wizard page by page.
std::vector<Page> renderWizard(plat::WindowSystem& sys, plat::HeadlessBackend& backend);
// The pictures composed where the windows place them.
std::vector<Page> renderScreens();

}  // namespace t5::gallery
