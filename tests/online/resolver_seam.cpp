#include "resolver_seam.h"

#include <dlfcn.h>
#include <netdb.h>

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string_view>
#include <thread>

namespace t5::test {
namespace {

using namespace std::chrono_literals;

constexpr std::string_view kHanging = ".hang.test";
constexpr std::string_view kLate = ".late.test";
// Long enough that no test passes by waiting it out.
constexpr auto kLongestHang = 30s;

// Never destroyed: a lookup may still be blocked while the program exits.
struct Blocked {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  unsigned releases = 0;
};
Blocked& blocked() {
  static Blocked* const b = new Blocked;
  return *b;
}

int hang() {
  Blocked& b = blocked();
  std::unique_lock lock(b.mutex);
  const unsigned release = b.releases;
  ++b.count;
  b.changed.notify_all();
  b.changed.wait_for(lock, kLongestHang, [&] { return b.releases != release; });
  --b.count;
  b.changed.notify_all();
  return EAI_AGAIN;
}

}  // namespace

bool waitForHungLookups(int n, std::chrono::milliseconds limit) {
  Blocked& b = blocked();
  std::unique_lock lock(b.mutex);
  return b.changed.wait_for(lock, limit, [&] { return b.count >= n; });
}

void releaseHungLookups() {
  Blocked& b = blocked();
  std::unique_lock lock(b.mutex);
  ++b.releases;
  b.changed.notify_all();
  b.changed.wait_for(lock, 10s, [&] { return b.count == 0; });
}

}  // namespace t5::test

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res) {
  using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
  static const Lookup next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
  const std::string_view name = node ? node : "";
  if (name.ends_with(t5::test::kHanging)) return t5::test::hang();
  if (name.ends_with(t5::test::kLate)) {
    int ms = 0;
    std::from_chars(name.data(), name.data() + name.size(), ms);
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    return next("127.0.0.1", service, hints, res);
  }
  return next(node, service, hints, res);
}
