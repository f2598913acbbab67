#pragma once

// What the panel benchmarks put around the main panel: a black top-level
// window to host it, as the main window does, and an owner with no stored
// answers (every question is asked, none is shown on the headless backend).

#include <cstdint>

#include "panels/dsp_owner.h"
#include "platform/win/window_system.h"

namespace t5::bench_support {

struct Black : plat::Handler {
  std::intptr_t onMessage(plat::Win self, const plat::Event& e) override {
    if (e.id == plat::Msg::Paint) {
      const auto* ctx = reinterpret_cast<const plat::PaintContext*>(e.l);
      const plat::Point size = plat::ws().clientSize(self);
      ctx->painter->fill(plat::Rect{0, 0, size.x, size.y}, plat::rgb(0, 0, 0));
      return 0;
    }
    return e.id >= plat::Msg::App ? 0 : plat::kDefault;
  }
};

struct Owner : panels::DspOwner {
  platform::Preferences* Preferences() override { return nullptr; }
};

}  // namespace t5::bench_support
