/*
 * Gives control tests a visible top-level window on a headless backend, handled by
 * RecordingParent, which keeps each application message and the command, menu, non-client click
 * and owner-draw messages it receives so a test can count and inspect them.
 */
#pragma once

// A parent window that records what the controls post and send to it.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "platform/win/headless_backend.h"
#include "platform/win/window_system.h"

namespace t5::ui::test {

struct Received {
  std::uint32_t id;
  std::intptr_t w, l;
  float difference = 0;  // WM_SLIDER_CHANGED
};

struct RecordingParent : plat::Handler {
  std::vector<Received> got;
  std::function<std::intptr_t(const plat::Event&)> react;
  std::intptr_t onMessage(plat::Win, const plat::Event& e) override {
    if (e.id >= plat::Msg::App || e.id == plat::Msg::Command || e.id == plat::Msg::MenuSelect ||
        e.id == plat::Msg::NcLButtonDown || e.id == plat::Msg::MeasureItem || e.id == plat::Msg::DrawItem) {
      Received r{e.id, e.w, e.l};
      // For id 0x8040 the l parameter is read as a pointer to a float, and the number itself is
      // copied so the record keeps it after the call returns.
      if (e.id == 0x8040) r.difference = *reinterpret_cast<const float*>(e.l);
      got.push_back(r);
    }
    // A test's react callback decides the reply when set; otherwise a non-client left press is
    // answered 0 and everything else gets kDefault.
    if (react) return react(e);
    return e.id == plat::Msg::NcLButtonDown ? 0 : plat::kDefault;
  }
  int count(std::uint32_t id) const {
    int n = 0;
    for (const Received& r : got) n += r.id == id ? 1 : 0;
    return n;
  }
};

class ControlTest : public testing::Test {
 protected:
  // hb is declared before sys, so it exists when sys takes ownership of it through the unique_ptr;
  // the test keeps this raw pointer to feed mouse, key and clock input.
  plat::HeadlessBackend* hb = new plat::HeadlessBackend();
  plat::WindowSystem sys{std::unique_ptr<plat::Backend>(hb)};
  RecordingParent parent;
  plat::Win top = 0;

  void SetUp() override {
    plat::WindowSpec s;
    s.child = false;
    s.rect = plat::Rect::xywh(100, 100, 1100, 400);
    s.visible = true;
    top = sys.create(s, &parent);
  }
  // Screen point of a client point of a window.
  plat::Point at(plat::Win w, int x, int y) { return sys.toScreen(w, {x, y}); }
  // Tests call this after feeding input so the resulting messages are handled before they check
  // states and records.
  void run() { sys.processPending(); }
};

}  // namespace t5::ui::test
