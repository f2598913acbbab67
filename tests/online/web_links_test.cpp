#include "online/web_links.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "online/http_client.h"
#include "online/service.h"
#include "support/temp_dir.h"

namespace t5::online {
namespace {

using namespace std::chrono_literals;

struct CapturingOpener {
  std::vector<std::string> opened;
  UrlOpener opener() {
    return [this](const std::string& url) {
      opened.push_back(url);
      return OpenResult{true, {}};
    };
  }
};

TEST(WebLinks, EveryPageCarriesItsValuesEncoded) {
  // A serial with query characters, a space, a byte beyond ASCII and a
  // control byte, then erased flash; a language code with query characters.
  const std::uint8_t raw[kSerialBytes] = {'A', '&', 'B', '#', '%', ' ', 0xE9, 0x01, 0xFF, 'Z', 'Z', 'Z', 'Z', 'Z'};
  const LinkParams params{registrationSerial(raw), "p&=?"};
  const std::string base = "https://svc.example/t5/index.php?r=";
  struct Case {
    WebLink link;
    std::string url;
  };
  const Case cases[] = {
      {WebLink::Login, base + "login"},
      {WebLink::Register, base + "extern/register&model=78260000&serial=A%26B%23%25%20%E9%01"},
      {WebLink::Manual, base + "extern/manual&model=78260000&lang=p%26%3D%3F"},
      {WebLink::Tutorial, base + "extern/tutorial&model=78260000"},
      {WebLink::LanguagePack, base + "extern/language_pack&model=78260000&lang=p%26%3D%3F"},
  };
  CapturingOpener capture;
  for (const Case& c : cases) {
    SCOPED_TRACE(webLinkName(c.link));
    EXPECT_EQ(webLinkFromName(webLinkName(c.link)), c.link);
    const OpenResult r = openWebLink(capture.opener(), "https://svc.example/t5", c.link, params);
    EXPECT_TRUE(r.ok) << r.error;
    ASSERT_FALSE(capture.opened.empty());
    EXPECT_EQ(capture.opened.back(), c.url);
  }
  EXPECT_EQ(capture.opened.size(), std::size(cases));
}

TEST(WebLinks, SerialEndsAtTheFirstErasedOrZeroByte) {
  struct Case {
    std::vector<std::uint8_t> raw;
    std::string serial;
  };
  const Case cases[] = {
      {std::vector<std::uint8_t>(14, 0xFF), ""},
      {{'T', '5', 0xFF, '9'}, "T5"},
      {{'T', '5', 0x00, '9'}, "T5"},
      {{'1', '2', '3', '4', '5', '6', '7', '8', '9', '0', '1', '2', '3', '4', '5', '6'}, "12345678901234"},
  };
  for (const Case& c : cases) EXPECT_EQ(registrationSerial(c.raw), c.serial);
}

TEST(WebLinks, LanguageCodeFollowsTheHelpLanguage) {
  lang::LanguageCatalogue languages;
  for (const auto& [name, code] : {std::pair{"english", "en"}, {"Italiano", "it"}, {"Portugues", "pt-BR"}}) {
    lang::LanguageRecord r;
    r.name = name;
    r.code = code;
    languages.add(r);
  }
  const lang::LanguageCatalogue none;
  struct Case {
    const char* helpLanguage;
    const lang::LanguageCatalogue& catalogue;
    const char* code;
  };
  const Case cases[] = {
      {"", languages, "en"},
      {"ITALIANO", languages, "it"},
      {"portugues", languages, "pt-B"},  // four characters at most
      {"klingon", languages, "en"},      // no match: the first language
      {"italiano", none, "en"},          // nothing loaded
  };
  for (const Case& c : cases) EXPECT_EQ(linkLanguageCode(c.helpLanguage, c.catalogue), c.code) << c.helpLanguage;
}

TEST(WebLinks, OnlyWebAddressesServeAsTheService) {
  struct Case {
    const char* url;
    const char* base;  // null: refused
  };
  const Case cases[] = {
      {"http://svc.example", "http://svc.example/"},
      {"HTTPS://svc.example:8443/t5", "HTTPS://svc.example:8443/t5/"},
      {"http://svc.example/t5/", "http://svc.example/t5/"},
      {"", nullptr},
      {"svc.example", nullptr},
      {"file:///etc/passwd", nullptr},
      {"ftp://svc.example/", nullptr},
      {"javascript:alert(1)", nullptr},
      {"http:///no-host", nullptr},
      {"http://svc.example/?r=", nullptr},
      {"http://svc.example/#top", nullptr},
      {"http://svc.example/a b", nullptr},
      {"http://svc.example/\xC3\xA9", nullptr},
      {"http://[::1]:8080/t5", "http://[::1]:8080/t5/"},
      {"http://svc.example/t5;v=1/~u/a-b_c.d!$&'()*+,=:@%20", "http://svc.example/t5;v=1/~u/a-b_c.d!$&'()*+,=:@%20/"},
      // Where programs would disagree on the host, or a password would travel in clear.
      {"http://nothing.invalid\\@127.0.0.1:8080/", nullptr},
      {"http://svc.example\\t5/", nullptr},
      {"http://u:secret@svc.example/", nullptr},
      {"http://@svc.example/", nullptr},
      {"http://svc%2eexample/", nullptr},
      {"http://svc.example:99999/", nullptr},
      {"http://svc.example:8o/", nullptr},
      // Characters no address may hold as they are.
      {"http://svc.example/\"<x>\"", nullptr},
      {"http://svc.example/{a|b}", nullptr},
      {"http://svc.example/^`", nullptr},
      {"http://svc.example/100%", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const ServiceBase b = serviceBase(c.url);
    EXPECT_EQ(b.ok, c.base != nullptr);
    if (c.base) EXPECT_EQ(b.base, c.base);
    CapturingOpener capture;
    const OpenResult r = openWebLink(capture.opener(), c.url, WebLink::Login, {});
    EXPECT_EQ(r.ok, c.base != nullptr);
    EXPECT_EQ(capture.opened.size(), c.base ? 1u : 0u);
    if (!c.base) EXPECT_FALSE(r.error.empty());
  }
}

// The real opener, with stand-in programs in place of the desktop's.
TEST(UrlOpener, AddressIsOneArgumentNeverACommand) {
  test::TempDir dir;
  const std::string record = (dir.path / "args").string();
  auto script = [&](const std::string& name, const std::string& body) {
    const std::string path = dir.put(name, "#!/bin/sh\n" + body + "\n");
    std::filesystem::permissions(path, std::filesystem::perms::owner_all);
    return path;
  };
  const std::string recorder = script("recorder", "printf '%s\\n' \"$#\" \"$1\" > '" + record + "'");
  const std::string failing = script("failing", "exit 4");
  const std::string lingering = script("lingering", "sleep 0.3");

  const std::string url = "http://svc.example/a?b=1&c=$(touch pwned);`touch pwned2`|x' \"y";
  const OpenResult r = spawnUrlOpener(recorder, url, 5s);
  EXPECT_TRUE(r.ok) << r.error;
  std::ifstream in(record);
  std::string count, arg;
  std::getline(in, count);
  std::getline(in, arg);
  EXPECT_EQ(count, "1");
  EXPECT_EQ(arg, url);
  EXPECT_FALSE(std::filesystem::exists("pwned"));
  EXPECT_FALSE(std::filesystem::exists(dir.path / "pwned"));

  const OpenResult failed = spawnUrlOpener(failing, url, 5s);
  EXPECT_FALSE(failed.ok);
  EXPECT_NE(failed.error.find("could not open"), std::string::npos) << failed.error;

  const OpenResult missing = spawnUrlOpener((dir.path / "no-such-opener").string(), url);
  EXPECT_FALSE(missing.ok);
  EXPECT_NE(missing.error.find("cannot start"), std::string::npos) << missing.error;

  // Still running after the grace: taken as opened, and not waited for.
  EXPECT_TRUE(spawnUrlOpener(lingering, url, 50ms).ok);
}

// The opener lives on after the program, so it must take nothing of the
// program's along: no descriptor beyond the standard three (libcurl's own
// are not close-on-exec) and no blocked or ignored signal.
TEST(UrlOpener, StartsWithOnlyTheStandardStreamsAndDefaultSignals) {
  test::TempDir dir;
  const OnlineRequest request;  // holds libcurl's wake-up pair
  const int ours = ::open("/dev/null", O_RDONLY);
  ASSERT_GE(ours, 3);
  ASSERT_LT(ours, 10);
  // Below 10 only: the shell keeps the script it runs at 10 and above.
  std::string inherited;
  for (int fd = 3; fd < 10; ++fd)
    if (const int flags = ::fcntl(fd, F_GETFD); flags >= 0 && !(flags & FD_CLOEXEC))
      inherited += " " + std::to_string(fd);
  // 0xa00: the bits of SIGUSR1 and SIGUSR2 in the masks the kernel shows.
  const std::string checker =
      dir.put("checker",
              "#!/bin/sh\n"
              "for fd in" + inherited + "; do [ -e /proc/$$/fd/$fd ] && exit 10; done\n"
              "while read -r name mask; do\n"
              "  case $name in SigBlk:|SigIgn:) [ $((0x$mask & 0xa00)) -eq 0 ] || exit 11;; esac\n"
              "done < /proc/$$/status\n");
  std::filesystem::permissions(checker, std::filesystem::perms::owner_all);

  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  ASSERT_EQ(::pthread_sigmask(SIG_BLOCK, &usr1, &before), 0);
  const auto oldUsr2 = ::signal(SIGUSR2, SIG_IGN);
  const OpenResult r = spawnUrlOpener(checker, "http://svc.example/", 5s);
  ::signal(SIGUSR2, oldUsr2);
  ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ::close(ours);
  EXPECT_TRUE(r.ok) << r.error << " (descriptors" << inherited << ")";
}

}  // namespace
}  // namespace t5::online
