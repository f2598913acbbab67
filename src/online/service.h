#pragma once

// The maker's web service as this program sees it: where it is (a base
// address taken from the preferences), how long an exchange with it may
// take, and how the addresses of its pages are formed. Everything here is
// plain text work; nothing touches the network.

#include <chrono>
#include <string>
#include <string_view>

#include "platform/preferences.h"

namespace t5::online {

// The product's model number, sent with every check and every page address.
inline constexpr int kModelId = 78260000;

inline constexpr std::chrono::seconds kMinTimeout{1};
inline constexpr std::chrono::seconds kMaxTimeout{120};
// The connectivity probe is only a connection, so it gets less time.
inline constexpr std::chrono::seconds kMaxProbeTimeout{5};

struct OnlineSettings {
  std::string serviceUrl = platform::kDefaultServiceUrl;
  std::string probeUrl;  // empty: the service's own address
  // The whole check's: probe, name lookups, connection and reply together.
  std::chrono::milliseconds timeout{std::chrono::seconds(platform::kDefaultOnlineTimeoutSeconds)};

  const std::string& probeTarget() const { return probeUrl.empty() ? serviceUrl : probeUrl; }
  // The most of it the probe may use.
  std::chrono::milliseconds probeTimeout() const;
};

// The settings as stored: the addresses exactly as written (serviceBase
// judges them), a time-out outside 1 to 120 s counts as the default.
OnlineSettings readOnlineSettings(platform::Preferences& prefs);

// A service address checked and made ready for joining: http or https, a
// host name or bracketed IPv6 address, an optional port and path, at most
// 500 characters, no query or fragment, no user name or password (they
// would travel in clear and be printed), and only the characters an address
// may hold as they are (no space, control, backslash or byte beyond ASCII,
// and every '%' starting an encoded byte). The base always ends in '/'. A
// stored preference is outside input, the request goes through libcurl and
// the page addresses go to the browser, so anything these could read
// differently, or a "file:" address or a scheme a desktop handler would
// run, is refused with one line saying why; nothing is altered to fit.
struct ServiceBase {
  bool ok = false;
  std::string base;   // when ok
  std::string error;  // when not: one line for the user
};
ServiceBase serviceBase(std::string_view url);

// Every byte except the unreserved ones (letters, digits, "-._~") as %XX,
// so that a value can never end or change the query it is placed in.
std::string percentEncode(std::string_view bytes);

}  // namespace t5::online
