// t5dsp-gallery OUTDIR: renders every picture of the resources and every
// window class in its states into PNG files, with an index page that shows
// them side by side. The review of the program's look starts here.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "gallery.h"
#include "platform/win/headless_backend.h"
#include "platform/win/window_system.h"
#include "ui/resources.h"

namespace {

using namespace t5;
namespace fs = std::filesystem;

std::string kindName(ui::ResKind k) {
  switch (k) {
    case ui::ResKind::Bitmap: return "picture";
    case ui::ResKind::Png: return "png";
    case ui::ResKind::Cursor: return "cursor";
    case ui::ResKind::Icon: return "icon";
    case ui::ResKind::Font: return "font";
    case ui::ResKind::Data: return "data";
  }
  return "data";
}

std::string escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '&') out += "&amp;";
    else out += c;
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]).rfind("-", 0) == 0) {
    std::fprintf(stderr, "usage: t5dsp-gallery OUTDIR\n  writes one PNG per picture and window state, and OUTDIR/index.html\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  fs::create_directories(out / "pictures", ec);
  fs::create_directories(out / "windows", ec);
  if (ec) {
    std::fprintf(stderr, "t5dsp-gallery: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }

  plat::WindowSystem sys(std::make_unique<plat::HeadlessBackend>());
  std::ofstream html(out / "index.html");
  html << "<!doctype html><meta charset=utf-8><title>T5 DSP gallery</title>\n"
          "<style>body{background:#777;font:13px sans-serif;color:#111}figure{display:inline-block;margin:8px;"
          "vertical-align:top;background:#999;padding:6px}img{display:block;image-rendering:pixelated}"
          "h2{clear:both}</style>\n<h1>T5 DSP gallery</h1>\n<h2>Pictures</h2>\n";
  int written = 0;
  for (const ui::ResourceInfo& r : ui::allResources()) {
    const plat::Surface* s = nullptr;
    switch (r.kind) {
      case ui::ResKind::Bitmap: s = ui::picture(r.id); break;
      case ui::ResKind::Png: s = ui::pngPicture(r.id); break;
      case ui::ResKind::Cursor: s = ui::cursorPicture(r.id); break;
      case ui::ResKind::Icon: s = ui::iconPicture(r.id); break;
      default: break;
    }
    if (!s) {
      html << "<figure><figcaption>" << kindName(r.kind) << " " << r.id << " " << escape(r.name) << " ("
           << r.size << " bytes)</figcaption></figure>\n";
      continue;
    }
    const std::string file = "pictures/" + kindName(r.kind) + "-" + std::to_string(r.id) + ".png";
    if (!s->writePng((out / file).string())) {
      std::fprintf(stderr, "t5dsp-gallery: cannot write %s\n", (out / file).c_str());
      return 1;
    }
    ++written;
    html << "<figure><img src=\"" << file << "\"><figcaption>" << kindName(r.kind) << " " << r.id << " &mdash; "
         << s->width() << "&times;" << s->height() << "<br>" << escape(r.name) << "</figcaption></figure>\n";
  }
  html << "<h2>Windows</h2>\n";
  for (const gallery::Page& page : gallery::renderWindows(sys)) {
    const std::string file = "windows/" + page.name + ".png";
    if (!page.picture.writePng((out / file).string())) {
      std::fprintf(stderr, "t5dsp-gallery: cannot write %s\n", (out / file).c_str());
      return 1;
    }
    ++written;
    html << "<figure><img src=\"" << file << "\"><figcaption>" << escape(page.caption) << "</figcaption></figure>\n";
  }
  html.close();
  if (!html) {
    std::fprintf(stderr, "t5dsp-gallery: cannot write %s\n", (out / "index.html").c_str());
    return 1;
  }
  std::printf("{\"pages\":%d,\"index\":\"%s\"}\n", written, (out / "index.html").c_str());
  return 0;
}
