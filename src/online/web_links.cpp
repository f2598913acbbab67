/*
 * Maps WebLink values to their names and back through one table. It extracts a unit's serial for
 * registration and picks the language code for the manual and language-pack pages. It forms each
 * page's address on a checked service base with every value percent-encoded, then hands the
 * address to a supplied opener.
 */
#include "web_links.h"

#include "platform/preferences.h"
#include "service.h"

namespace t5::online {
namespace {

struct LinkName {
  WebLink link;
  const char* name;
};
// One table serves both lookup directions, so a new link needs a single entry here.
constexpr LinkName kNames[] = {{WebLink::Login, "login"},
                               {WebLink::Register, "register"},
                               {WebLink::Manual, "manual"},
                               {WebLink::Tutorial, "tutorial"},
                               {WebLink::LanguagePack, "language-pack"}};

}  // namespace

const char* webLinkName(WebLink link) {
  for (const LinkName& n : kNames)
    if (n.link == link) return n.name;
  // A value missing from the table gives an empty name.
  return "";
}

std::optional<WebLink> webLinkFromName(std::string_view name) {
  for (const LinkName& n : kNames)
    if (name == n.name) return n.link;
  return std::nullopt;
}

std::string registrationSerial(std::span<const std::uint8_t> raw) {
  std::string s;
  // The loop stops after kSerialBytes even when raw is longer. A 0xFF or zero byte ends it early,
  // so a fully erased serial gives "".
  for (std::size_t i = 0; i < raw.size() && i < kSerialBytes; ++i) {
    if (raw[i] == 0xFF || raw[i] == 0) break;
    s.push_back(static_cast<char>(raw[i]));
  }
  return s;
}

std::string linkLanguageCode(const std::string& helpLanguage, const lang::LanguageCatalogue& catalogue) {
  if (helpLanguage.empty()) return "en";
  int index = 0;
  // An unmatched name falls back to the catalogue's first language.
  if (!catalogue.FindByName(helpLanguage, platform::kHelpLanguageMaxChars, index)) index = 0;
  std::string code = catalogue.GetCode(index, kLinkCodeChars + 1);
  return code.empty() ? "en" : code;
}

LinkUrl webLinkUrl(std::string_view serviceUrl, WebLink link, const LinkParams& params) {
  const ServiceBase b = serviceBase(serviceUrl);
  // The prefix names the preference at fault for the user.
  if (!b.ok) return {false, {}, "ServiceUrl: " + b.error};
  const std::string model = std::to_string(kModelId);
  std::string path;
  switch (link) {
    case WebLink::Login: path = "index.php?r=login"; break;
    case WebLink::Register:
      // The values are encoded so they cannot end the query: serial "A B&1" is sent as
      // "A%20B%261".
      path = "index.php?r=extern/register&model=" + model + "&serial=" + percentEncode(params.serial);
      break;
    case WebLink::LanguagePack:
      path = "index.php?r=extern/language_pack&model=" + model + "&lang=" + percentEncode(params.languageCode);
      break;
    case WebLink::Manual:
      path = "index.php?r=extern/manual&model=" + model + "&lang=" + percentEncode(params.languageCode);
      break;
    case WebLink::Tutorial: path = "index.php?r=extern/tutorial&model=" + model; break;
  }
  return {true, b.base + path, {}};
}

OpenResult openWebLink(const UrlOpener& opener, std::string_view serviceUrl, WebLink link, const LinkParams& params) {
  const LinkUrl u = webLinkUrl(serviceUrl, link, params);
  if (!u.ok) return {false, u.error};
  // An empty opener is reported rather than called.
  if (!opener) return {false, "no program to open web pages with"};
  return opener(u.url);
}

}  // namespace t5::online
