#include "service.h"

#include <algorithm>

namespace t5::online {

std::chrono::milliseconds OnlineSettings::probeTimeout() const {
  return std::min<std::chrono::milliseconds>(timeout, kMaxProbeTimeout);
}

OnlineSettings readOnlineSettings(platform::Preferences& prefs) {
  OnlineSettings s;
  s.serviceUrl = prefs.ReadServiceUrl();
  s.probeUrl = prefs.ReadProbeUrl();
  const std::chrono::seconds t{prefs.ReadOnlineTimeout()};
  if (t >= kMinTimeout && t <= kMaxTimeout) s.timeout = t;
  return s;
}

namespace {

bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

}  // namespace

ServiceBase serviceBase(std::string_view url) {
  ServiceBase r;
  std::size_t rest = 0;
  if (startsWithNoCase(url, "http://")) rest = 7;
  else if (startsWithNoCase(url, "https://")) rest = 8;
  else {
    r.error = "the service address must begin with http:// or https://";
    return r;
  }
  for (const char c : url) {
    const auto b = static_cast<unsigned char>(c);
    if (b <= 0x20 || b >= 0x7F) {
      r.error = "the service address may hold only printable characters without spaces";
      return r;
    }
    if (c == '?' || c == '#') {
      r.error = "the service address may not carry a query or fragment";
      return r;
    }
  }
  const std::size_t hostEnd = url.find('/', rest);
  if (url.substr(rest, hostEnd == std::string_view::npos ? std::string_view::npos : hostEnd - rest).empty()) {
    r.error = "the service address names no host";
    return r;
  }
  r.ok = true;
  r.base = std::string(url);
  if (r.base.back() != '/') r.base.push_back('/');
  return r;
}

std::string percentEncode(std::string_view bytes) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size() * 3);
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' ||
                            b == '.' || b == '_' || b == '~';
    if (unreserved) {
      out.push_back(c);
    } else {
      out.push_back('%');
      out.push_back(kHex[b >> 4]);
      out.push_back(kHex[b & 0x0F]);
    }
  }
  return out;
}

}  // namespace t5::online
