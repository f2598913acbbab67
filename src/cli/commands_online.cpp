// online check | online link: the update check and the web service's pages.

#include <charconv>
#include <optional>
#include <ostream>
#include <string>

#include "args.h"
#include "cli.h"
#include "commands.h"
#include "json_writer.h"
#include "lang/language_catalogue.h"
#include "online/update_check.h"
#include "online/web_links.h"
#include "platform/preferences.h"
#include "t5/version.h"

namespace t5::cli {
namespace {

using namespace t5::online;

// Four plain decimal numbers 0 to 255 joined by dots, and nothing else (no
// sign, exponent or space).
bool parseUnitVersion(std::string_view text, FirmwareVersion& out) {
  // Parts before the last must end with a dot and the last must not: "1.1.0" fails at the third
  // part, and "1.1.0.5.6" fails at the fourth.
  FirmwareVersion v;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::size_t dot = text.find('.');
    if ((i == 3) != (dot == std::string_view::npos)) return false;
    const std::string_view part = text.substr(0, dot);
    // At most three digits, so from_chars cannot overflow; "256" is caught below, while leading
    // zeros such as "007" pass.
    if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string_view::npos) return false;
    unsigned n = 0;
    std::from_chars(part.data(), part.data() + part.size(), n);
    if (n > 255) return false;
    v.parts[i] = static_cast<std::uint8_t>(n);
    if (dot != std::string_view::npos) text.remove_prefix(dot + 1);
  }
  // out is written only on success.
  out = v;
  return true;
}

// The characters of well-formed UTF-8 text without control characters, or
// nullopt when s is not such text.
std::optional<std::size_t> textChars(std::string_view s) {
  // Counts code points, not bytes: "é" (C3 A9) counts as 1. Past the end, at() yields 0, which
  // fails every continuation check, so a truncated sequence is refused.
  std::size_t chars = 0;
  for (std::size_t i = 0; i < s.size(); ++chars) {
    const auto at = [&](std::size_t k) { return k < s.size() ? static_cast<unsigned char>(s[k]) : 0u; };
    const unsigned c = at(i);
    std::size_t n = 1;
    unsigned lo = 0x80, hi = 0xBF;  // the range of the second byte
    // C0 controls and DEL are refused; C0, C1 and F5 and above have no branch and are refused as
    // invalid lead bytes.
    if (c < 0x80) {
      if (c < 0x20 || c == 0x7F) return std::nullopt;
    } else if (c >= 0xC2 && c <= 0xDF) {
      // C2 80 to C2 9F encode the C1 controls U+0080 to U+009F.
      if (c == 0xC2 && at(i + 1) <= 0x9F) return std::nullopt;  // C1 controls
      n = 2;
    } else if (c == 0xE0) n = 3, lo = 0xA0;
    else if (c == 0xED) n = 3, hi = 0x9F;
    else if (c >= 0xE1 && c <= 0xEF) n = 3;
    else if (c == 0xF0) n = 4, lo = 0x90;
    else if (c >= 0xF1 && c <= 0xF3) n = 4;
    else if (c == 0xF4) n = 4, hi = 0x8F;
    else return std::nullopt;
    // The narrowed ranges refuse overlong forms (E0, F0), surrogates (ED) and values above
    // U+10FFFF (F4).
    if (n > 1 && (at(i + 1) < lo || at(i + 1) > hi)) return std::nullopt;
    for (std::size_t k = 2; k < n; ++k)
      if ((at(i + k) & 0xC0) != 0x80) return std::nullopt;
    i += n;
  }
  return chars;
}

// A stored address the user has to mend: which one, where, and why. Its
// value is not repeated, as it may hold a password or bytes unfit to print.
int unusablePreference(Io& io, const char* command, const platform::Preferences& prefs, const std::string& name,
                       const std::string& why) {
  // Names the preference and the file but never its value.
  io.err << "t5dsp-cli " << command << ": the preference " << name << " in '" << oneLine(prefs.path())
         << "' cannot be used: " << why << "\n";
  return kExitFailure;
}

int onlineCheck(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionSpec kOptions[] = {{"unit-version", true}, {"service", true}, {"probe", true}};
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, "online check", a.error());
  if (!a.positional().empty()) return usageError(io, "online check", "takes no file or name");
  // Starts with the program's version and no unit version; --unit-version fills that in.
  CheckInputs inputs{kProgramVersion, std::nullopt};
  if (const auto v = a.get("unit-version")) {
    FirmwareVersion fv;
    if (!parseUnitVersion(*v, fv))
      return usageError(io, "online check", "--unit-version must be four numbers 0 to 255 like 1.1.0.5");
    inputs.unit = fv;
  }
  // Only looks: trying a service from a script must not change the user's file.
  platform::Preferences prefs(platform::defaultPreferencesPath(), platform::Preferences::Access::ReadOnly);
  // The stored settings are read first; --service and --probe then replace them for this run only.
  OnlineSettings settings = readOnlineSettings(prefs);
  if (const auto s = a.get("service")) {
    if (const ServiceBase b = serviceBase(*s); !b.ok) return usageError(io, "online check", "--service: " + b.error);
    settings.serviceUrl = std::string(*s);
  }
  if (const auto p = a.get("probe")) {
    // An empty --probe is accepted and stored as empty; a non-empty one must be a valid service
    // base.
    if (const ServiceBase b = serviceBase(*p); !p->empty() && !b.ok)
      return usageError(io, "online check", "--probe: " + b.error);
    settings.probeUrl = std::string(*p);
  }

  OnlineRequest request;
  const CheckReport report = runUpdateCheck(request, settings, inputs);
  // A stored setting the check could not use is reported through unusablePreference.
  if (!report.unusableSetting.empty())
    return unusablePreference(io, "online check", prefs, report.unusableSetting, report.detail);
  JsonWriter j;
  j.beginObject().key("verdict").value(verdictName(report.verdict)).key("request").value(report.requestUrl).endObject();
  io.out << j.str();
  // Update and None succeed. Other verdicts print the JSON first and then fail with a reason on
  // stderr.
  if (report.verdict == Verdict::Update || report.verdict == Verdict::None) return kExitOk;
  io.err << "t5dsp-cli online check: "
         << (report.verdict == Verdict::NoAccess ? "the service cannot be reached" : "the service is not ready")
         << (report.detail.empty() ? "" : ": ") << report.detail << "\n";
  return kExitFailure;
}

int onlineLink(std::span<const std::string_view> args, Io& io) {
  static constexpr OptionSpec kOptions[] = {{"serial", true}, {"lang", true}, {"service", true}};
  Args a;
  if (!a.parse(args, kOptions)) return usageError(io, "online link", a.error());
  if (a.positional().size() != 1)
    return usageError(io, "online link", "give one page: login, register, manual, tutorial or language-pack");
  const std::optional<WebLink> link = webLinkFromName(a.positional()[0]);
  if (!link)
    return usageError(io, "online link", "unknown page '" + std::string(a.positional()[0]) +
                                             "' (login, register, manual, tutorial or language-pack)");
  // Only register takes --serial, and it needs one; --lang is accepted only by manual and
  // language-pack.
  const bool wantsSerial = *link == WebLink::Register;
  const bool wantsLang = *link == WebLink::Manual || *link == WebLink::LanguagePack;
  if (wantsSerial != a.has("serial"))
    return usageError(io, "online link", wantsSerial ? "register needs --serial" : "--serial is only for register");
  if (!wantsLang && a.has("lang")) return usageError(io, "online link", "--lang is only for manual and language-pack");

  platform::Preferences prefs(platform::defaultPreferencesPath(), platform::Preferences::Access::ReadOnly);
  LinkParams params;
  if (const auto s = a.get("serial")) {
    // Longer input is refused before conversion. A result that comes out empty is refused just
    // below.
    if (s->size() > kSerialBytes) return usageError(io, "online link", "--serial holds at most 14 bytes");
    params.serial = registrationSerial(std::span(reinterpret_cast<const std::uint8_t*>(s->data()), s->size()));
    if (params.serial.empty())
      return usageError(io, "online link", "--serial leaves no serial number (it is empty or begins with 0xFF or 0)");
  }
  if (wantsLang) {
    if (const auto l = a.get("lang")) {
      const std::optional<std::size_t> chars = textChars(*l);
      // The limit counts characters and not bytes: "日本" is 6 bytes but 2 characters, so it passes.
      if (!chars || *chars < 1 || *chars > static_cast<std::size_t>(kLinkCodeChars))
        return usageError(io, "online link", "--lang takes a language code of 1 to 4 characters of UTF-8 text");
      params.languageCode = std::string(*l);
    } else {
      // Without --lang, the code comes from the stored help language matched against the languages
      // in the standard folders.
      lang::LanguageCatalogue catalogue;
      for (const std::string& folder : lang::LanguageCatalogue::standardFolders()) catalogue.loadFolder(folder);
      params.languageCode = linkLanguageCode(prefs.ReadHelpLanguage(), catalogue);
    }
  }
  std::string service;
  if (const auto s = a.get("service")) {
    if (const ServiceBase b = serviceBase(*s); !b.ok) return usageError(io, "online link", "--service: " + b.error);
    service = std::string(*s);
  } else {
    // A stored ServiceUrl that is not a valid base is reported as a preference to mend, not as a
    // usage error.
    service = prefs.ReadServiceUrl();
    if (const ServiceBase b = serviceBase(service); !b.ok)
      return unusablePreference(io, "online link", prefs, "ServiceUrl", b.error);
  }
  // Building the address can still fail after every check, for example on the parameters given.
  const LinkUrl url = webLinkUrl(service, *link, params);
  if (!url.ok) {
    io.err << "t5dsp-cli online link: " << url.error << "\n";
    return kExitFailure;
  }
  JsonWriter j;
  j.beginObject().key("link").value(webLinkName(*link)).key("url").value(url.url).endObject();
  io.out << j.str();
  return kExitOk;
}

}  // namespace

// The first word picks check or link, and the rest is passed on.
int cmdOnline(std::span<const std::string_view> args, Io& io) {
  if (args.empty()) return usageError(io, "online", "give check or link");
  if (args[0] == "check") return onlineCheck(args.subspan(1), io);
  if (args[0] == "link") return onlineLink(args.subspan(1), io);
  return usageError(io, "online", "unknown subcommand '" + std::string(args[0]) + "' (check or link)");
}

}  // namespace t5::cli
