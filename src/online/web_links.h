#pragma once

// The service's pages the program opens in the browser: the login page
// where updates are fetched, product registration, the user's manual, the
// tutorial and the language packs. Every value placed in an address is
// percent-encoded, so a serial number or language code can never end the
// query or add to it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lang/language_catalogue.h"
#include "url_opener.h"

namespace t5::online {

enum class WebLink { Login, Register, Manual, Tutorial, LanguagePack };

// "login", "register", "manual", "tutorial", "language-pack".
const char* webLinkName(WebLink link);
std::optional<WebLink> webLinkFromName(std::string_view name);

inline constexpr std::size_t kSerialBytes = 14;
inline constexpr int kLinkCodeChars = 4;

// The unit's serial number as registration sends it: at most its 14 bytes,
// ending at the first 0xFF (erased flash) or zero byte.
std::string registrationSerial(std::span<const std::uint8_t> raw);

// The language of the manual and language-pack pages: "en" when no help
// language is chosen; otherwise the code of the catalogue's language of that
// name (compared without case over 40 characters), or of its first language
// when none matches, cut to four characters; "en" again when that leaves
// nothing (an empty catalogue, a language without a code).
std::string linkLanguageCode(const std::string& helpLanguage, const lang::LanguageCatalogue& catalogue);

struct LinkParams {
  std::string serial;        // for Register (see registrationSerial)
  std::string languageCode;  // for Manual and LanguagePack (see linkLanguageCode)
};

struct LinkUrl {
  bool ok = false;
  std::string url;    // when ok
  std::string error;  // when not: the service address is unusable
};
LinkUrl webLinkUrl(std::string_view serviceUrl, WebLink link, const LinkParams& params);

// Forms the address and hands it to the opener.
OpenResult openWebLink(const UrlOpener& opener, std::string_view serviceUrl, WebLink link, const LinkParams& params);

}  // namespace t5::online
