/*
 * Reads the online settings from the preferences, keeping a stored time-out only when it lies in
 * range, and judges a service address before anything uses it. serviceBase runs its checks in
 * order: length, scheme, the character set and '%' escapes, query and fragment, then user name,
 * port and host taken from the text. Last, libcurl must parse the same text and agree that it has
 * a host and no user, password, options, query or fragment. Only then does the address become a
 * base ending in '/'. percentEncode makes any value fit to place in such an address's query.
 */
#include "service.h"

#include <curl/curl.h>

#include <algorithm>
#include <string>

namespace t5::online {

std::chrono::milliseconds OnlineSettings::probeTimeout() const {
  // The smaller of the whole time-out and kMaxProbeTimeout: a 30 s time-out gives the probe 5 s,
  // and a 2 s time-out gives it 2 s.
  return std::min<std::chrono::milliseconds>(timeout, kMaxProbeTimeout);
}

OnlineSettings readOnlineSettings(platform::Preferences& prefs) {
  OnlineSettings s;
  s.serviceUrl = prefs.ReadServiceUrl();
  s.probeUrl = prefs.ReadProbeUrl();
  const std::chrono::seconds t{prefs.ReadOnlineTimeout()};
  // The bounds are inclusive, so 1 s and 120 s are kept, while 0 s or 121 s leave the default that
  // OnlineSettings starts with.
  if (t >= kMinTimeout && t <= kMaxTimeout) s.timeout = t;
  return s;
}

namespace {

// Only s is folded to lower case, so prefix must be written in lower case, as both callers write
// it.
bool startsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = s[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

bool isAlnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }
bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// The characters an address may hold as they are; every other byte (space,
// control, beyond ASCII, and "<>\^`{|}) must arrive percent-encoded.
bool addressChar(char c) {
  if (isAlnum(c)) return true;
  // '%' passes here; whether it starts a valid escape is judged in serviceBase.
  for (const char allowed : std::string_view("-._~:/?#[]@!$&'()*+,;=%"))
    if (c == allowed) return true;
  return false;
}

// A host as every program reads it the same way: a name of letters, digits,
// '-', '_' and dots, or an IPv6 address in brackets.
bool plainHost(std::string_view host) {
  if (host.empty()) return false;
  if (host.front() == '[') {
    // At least one character must lie between the brackets, so "[]" is refused. Inside them only
    // hex digits, ':' and '.' are allowed; anything more about the form is left to libcurl's parse
    // in serviceBase.
    if (host.size() < 3 || host.back() != ']') return false;
    for (const char c : host.substr(1, host.size() - 2))
      if (!isHex(c) && c != ':' && c != '.') return false;
    return true;
  }
  for (const char c : host)
    if (!isAlnum(c) && c != '-' && c != '_' && c != '.') return false;
  return true;
}

// Owns a CURLU for one parse. u may be null, which serviceBase checks before setting the URL.
// has() counts a part as present only when curl_url_get returns CURLUE_OK, and it frees the
// fetched text at once.
struct UrlHandle {
  CURLU* u = curl_url();
  ~UrlHandle() { curl_url_cleanup(u); }
  bool has(CURLUPart part) const {
    char* text = nullptr;
    const bool present = curl_url_get(u, part, &text, 0) == CURLUE_OK;
    curl_free(text);
    return present;
  }
};

}  // namespace

ServiceBase serviceBase(std::string_view url) {
  ServiceBase r;
  // Records the reason and returns a copy of r with ok still false.
  const auto refuse = [&](const char* why) {
    r.error = why;
    return r;
  };
  if (url.size() > static_cast<std::size_t>(platform::kUrlMaxChars))
    return refuse("the service address is longer than 500 characters");
  std::size_t rest = 0;
  // rest is the length of the scheme prefix, so the authority starts right after "//".
  if (startsWithNoCase(url, "http://")) rest = 7;
  else if (startsWithNoCase(url, "https://")) rest = 8;
  else return refuse("the service address must begin with http:// or https://");
  for (std::size_t i = 0; i < url.size(); ++i) {
    if (!addressChar(url[i]))
      return refuse("the service address holds a character a web address may not (a space, a control character, "
                    "a letter beyond ASCII, or one of \"<>\\^`{|})");
    // i + 2 >= size means fewer than two characters follow: "...%4" at the end is refused, while
    // "%41" passes.
    if (url[i] == '%' && (i + 2 >= url.size() || !isHex(url[i + 1]) || !isHex(url[i + 2])))
      return refuse("the service address holds a '%' that does not begin an encoded byte");
  }
  // '?' and '#' pass addressChar, so they are refused here outright.
  if (url.find_first_of("?#") != std::string_view::npos)
    return refuse("the service address may not carry a query or fragment");
  // With no backslash, '?' or '#' left, the host part ends at the first '/'
  // for this program, libcurl and every browser alike.
  const std::string_view authority = url.substr(rest, url.find('/', rest) - rest);
  if (authority.find('@') != std::string_view::npos)
    return refuse("the service address may not hold a user name or password");
  std::string_view host = authority;
  // The last ':' separates a port only when no ']' follows it. In "[::1]:8080" that gives host
  // "[::1]" and port "8080". In "[::1]" a ']' follows the last colon, so the whole authority is
  // the host.
  if (const std::size_t colon = authority.rfind(':');
      colon != std::string_view::npos && authority.find(']', colon) == std::string_view::npos) {
    host = authority.substr(0, colon);
    const std::string_view port = authority.substr(colon + 1);
    // The length limit of 5 keeps stoi within int range. "0" and "70000" are refused, and "08080"
    // is read as 8080.
    if (port.empty() || port.size() > 5 || port.find_first_not_of("0123456789") != std::string_view::npos ||
        std::stoi(std::string(port)) < 1 || std::stoi(std::string(port)) > 65535)
      return refuse("the service address's port must be a number from 1 to 65535");
  }
  if (host.empty()) return refuse("the service address names no host");
  if (!plainHost(host))
    return refuse("the service address's host must be a name of letters, digits, '-', '_' and dots, or an IPv6 "
                  "address in brackets");
  // libcurl, which makes the request, must read the address the same way.
  UrlHandle parsed;
  const std::string text(url);
  // A failed parse, a missing host, or any of user, password, options, query or fragment as
  // libcurl sees them refuses the address.
  if (!parsed.u || curl_url_set(parsed.u, CURLUPART_URL, text.c_str(), 0) != CURLUE_OK ||
      !parsed.has(CURLUPART_HOST) || parsed.has(CURLUPART_USER) || parsed.has(CURLUPART_PASSWORD) ||
      parsed.has(CURLUPART_OPTIONS) || parsed.has(CURLUPART_QUERY) || parsed.has(CURLUPART_FRAGMENT))
    return refuse("the service address is not one the web library reads as written");
  r.ok = true;
  r.base = text;
  if (r.base.back() != '/') r.base.push_back('/');
  return r;
}

// Hex digits are upper case. A space becomes "%20", and each byte of a multi-byte character is
// encoded on its own, e.g. 0xC3 becomes "%C3". The reserve covers the worst case of every byte
// tripled. The cast to unsigned char keeps bytes above 0x7F giving indices 0 to 15.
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
