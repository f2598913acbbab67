#pragma once

// The base of every window object of the program: FrameWnd and the
// controls. It binds the object to its window, keeps the back buffer the
// object draws into (sized to the client area on creation and on every
// resize) and copies it to the screen when painted, and it sends the
// object's notifications to its parent in the one style all controls use.
//
// Ownership. A window object is created with make<T>(...) and belongs to its
// window from then on: it is deleted by the window system once the window is
// destroyed (by Destroy(), by the destruction of its parent or owner, or by
// a close), after its own Destroy handling has run in full. Parents keep the
// plain pointer make returns; it is valid while the window lives, which for
// a child is at least as long as its parent. A holder that is not a window
// (the application, a test) keeps an Owned<T>, which destroys the window
// when it goes. The destructor of every window class is protected so that
// no object is deleted in any other way.
//
// Notifications. A control tells its parent about the user's actions with a
// message numbered 0x8000 or above whose wParam carries the value in its
// low word and the control's id (SetId, 0 by default) in its high word, and
// whose lParam is the control's window unless the message says otherwise.
// NotifyValue() and NotifyId() take wParam apart.

#include <memory>
#include <type_traits>
#include <utility>

#include "platform/gfx/surface.h"
#include "platform/win/window_system.h"

namespace t5::ui {

using plat::Win;

constexpr std::intptr_t NotifyParam(int id, int value) {
  return static_cast<std::intptr_t>(static_cast<std::uint32_t>(id & 0xFFFF) << 16 | static_cast<std::uint32_t>(value & 0xFFFF));
}
constexpr int NotifyValue(std::intptr_t wparam) { return static_cast<std::int16_t>(wparam & 0xFFFF); }
constexpr int NotifyId(std::intptr_t wparam) { return static_cast<int>((wparam >> 16) & 0xFFFF); }

class Wnd : public plat::Handler {
 public:
  Wnd(const Wnd&) = delete;
  Wnd& operator=(const Wnd&) = delete;

  Win GetHwnd() const { return hwnd; }
  Win GetParent() const { return parent; }
  int GetId() const { return id; }
  void SetId(int controlId) { id = controlId; }
  // Destroys the window with its children; this object is deleted after it.
  void Destroy();
  const plat::Surface& BackBuffer() const { return back; }
  // Shows what was drawn into the back buffer now.
  void Refresh();

  std::intptr_t onMessage(Win self, const plat::Event& e) final;

 protected:
  explicit Wnd(Win parentWin) : parent(parentWin) {}
  ~Wnd() override;

  // Creates the window with this object as its handler; hwnd is set when
  // Create arrives. False when no window could be made.
  bool CreateWnd(plat::WindowSpec spec);
  // Every message after the base's bookkeeping; kDefault asks for the
  // default treatment. The base copies the back buffer on Paint.
  virtual std::intptr_t OnMessage(const plat::Event& e);
  // Posts (or sends) a notification to the parent in the common style.
  void Notify(std::uint32_t msg, int value, std::intptr_t lparam, bool send = false);
  void Notify(std::uint32_t msg, int value) { Notify(msg, value, static_cast<std::intptr_t>(hwnd)); }

  Win hwnd = 0;
  Win parent = 0;
  int id = 0;
  plat::Surface back;  // the back buffer
};

// Makes a window object and gives it to its window. Null when the window
// could not be made (a child whose parent is not a window).
template <class T, class... Args>
T* make(Args&&... args) {
  static_assert(std::is_base_of_v<Wnd, T>, "make<T> builds window objects");
  static_assert(!std::is_destructible_v<T>, "a window class keeps its destructor protected: only its window deletes it");
  T* object = new T(std::forward<Args>(args)...);
  const Win w = object->GetHwnd();
  if (!w || !plat::ws().isWindow(w)) {
    std::unique_ptr<plat::Handler> drop(object);
    return nullptr;
  }
  plat::ws().adopt(w, std::unique_ptr<plat::Handler>(object));
  return object;
}

// A window object held by something that is not a window: its window is
// destroyed (and the object with it) when the holder lets go. get() is null
// once the window is gone.
template <class T>
class Owned {
 public:
  Owned() = default;
  explicit Owned(T* object) : object_(object), w_(object ? object->GetHwnd() : 0) {}
  Owned(Owned&& o) noexcept : object_(std::exchange(o.object_, nullptr)), w_(std::exchange(o.w_, 0)) {}
  Owned& operator=(Owned&& o) noexcept {
    if (this != &o) {
      reset();
      object_ = std::exchange(o.object_, nullptr);
      w_ = std::exchange(o.w_, 0);
    }
    return *this;
  }
  ~Owned() { reset(); }

  T* get() const {
    plat::WindowSystem* sys = plat::WindowSystem::current();
    return object_ && sys && sys->handler(w_) == object_ ? object_ : nullptr;
  }
  T* operator->() const { return get(); }
  T& operator*() const { return *get(); }
  explicit operator bool() const { return get() != nullptr; }
  void reset() {
    if (plat::WindowSystem* sys = plat::WindowSystem::current(); sys && w_) sys->destroy(w_);
    object_ = nullptr;
    w_ = 0;
  }

 private:
  T* object_ = nullptr;
  Win w_ = 0;
};

template <class T, class... Args>
Owned<T> makeOwned(Args&&... args) {
  return Owned<T>(make<T>(std::forward<Args>(args)...));
}

}  // namespace t5::ui
