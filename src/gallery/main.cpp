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
#include "ui/picture_inventory.h"
#include "ui/resources.h"

namespace {

using namespace t5;
namespace fs = std::filesystem;

// Maps a resource kind to the word used both in its PNG file name and in its caption. The final
// return catches a value outside the listed enumerators and files it as "data".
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

// A strip with its frames pulled apart, so each frame can be judged alone.
plat::Surface exploded(const plat::Surface& s, const ui::PictureSpec& entry) {
  // The gap pixels keep the magenta fill of the output, which shows where one frame ends and the
  // next begins.
  constexpr int kGap = 6;
  const bool across = entry.layout == ui::FrameLayout::SideBySide;
  const int n = entry.frames;
  // Each frame gets an equal share by integer division, so columns or rows left over when the size
  // does not divide by n are dropped. For example, a 62×20 strip of 3 frames side by side gives
  // 20×20 frames.
  const int fw = across ? s.width() / n : s.width(), fh = across ? s.height() : s.height() / n;
  // The frames plus n-1 gaps of kGap. For three 20×20 frames side by side this gives 3·20 + 2·6 =
  // 72 by 20.
  plat::Surface out(across ? n * fw + (n - 1) * kGap : fw, across ? fh : n * fh + (n - 1) * kGap);
  plat::Painter p(out);
  p.fill(out.rect(), plat::rgb(255, 0, 255));
  for (int i = 0; i < n; ++i) {
    const plat::Rect src = across ? plat::Rect::xywh(i * fw, 0, fw, fh) : plat::Rect::xywh(0, i * fh, fw, fh);
    // Frame i lands at i·(frame size + kGap) along the strip's direction, so frame 2 above starts
    // at x = 52.
    p.copy(s, src, across ? plat::Point{i * (fw + kGap), 0} : plat::Point{0, i * (fh + kGap)});
  }
  return out;
}

// Builds the HTML caption tail for a Bitmap or Png picture from its inventory entry. The per-frame
// size uses the same integer division as exploded, so the caption matches the exploded picture.
std::string describe(const ui::PictureSpec* entry, const plat::Surface& s) {
  if (!entry) return "<b>not in the inventory</b>";
  std::string d = entry->what;
  if (entry->frames > 1) {
    const bool across = entry->layout == ui::FrameLayout::SideBySide;
    d += "<br>" + std::to_string(entry->frames) + (across ? " frames side by side, " : " frames stacked, ") +
         std::to_string(across ? s.width() / entry->frames : s.width()) + "&times;" +
         std::to_string(across ? s.height() : s.height() / entry->frames) + " each";
  }
  // A non-zero fixed width takes precedence; the room line appears only when there is no fixed
  // width and maxWidth is set.
  if (entry->width) d += "<br>size fixed by the layout";
  else if (entry->maxWidth) d += "<br>room: " + std::to_string(entry->maxWidth) + "&times;" + std::to_string(entry->maxHeight);
  return d;
}

// Escapes only the three characters that matter in element text. It is used only inside figcaption
// text, never in attribute values.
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
  // The index page and the PNGs need exactly one directory argument. The rfind test at position 0
  // is a prefix check, so any argument starting with "-" (such as --help) prints usage and exits
  // with 2. Every other failure exits with 1.
  if (argc != 2 || std::string(argv[1]).rfind("-", 0) == 0) {
    std::fprintf(stderr, "usage: t5dsp-gallery OUTDIR\n  writes one PNG per picture and window state, and OUTDIR/index.html\n");
    return 2;
  }
  const fs::path out = argv[1];
  std::error_code ec;
  // create_directories accepts directories that already exist without reporting an error.
  fs::create_directories(out / "pictures", ec);
  fs::create_directories(out / "windows", ec);
  if (ec) {
    std::fprintf(stderr, "t5dsp-gallery: cannot create %s: %s\n", out.c_str(), ec.message().c_str());
    return 1;
  }

  // Ownership passes to sys through the unique_ptr. The raw pointer is kept so the panel and
  // wizard renderers can drive headless input, and it stays usable while sys lives.
  auto* backend = new plat::HeadlessBackend();
  plat::WindowSystem sys{std::unique_ptr<plat::Backend>(backend)};
  // A failure to open or write this stream is only detected by the state check after close.
  std::ofstream html(out / "index.html");
  html << "<!doctype html><meta charset=utf-8><title>T5 DSP gallery</title>\n"
          "<style>body{background:#777;font:13px sans-serif;color:#111}figure{display:inline-block;margin:8px;"
          "vertical-align:top;background:#999;padding:6px}img{display:block;image-rendering:pixelated}"
          "h2{clear:both}</style>\n<h1>T5 DSP gallery</h1>\n<h2>Pictures</h2>\n";
  // Counts the main PNG of every picture and every window page. The extra exploded-frame files are
  // not counted.
  int written = 0;
  for (const ui::ResourceInfo& r : ui::allResources()) {
    const plat::Surface* s = nullptr;
    // Kinds with no case here, such as Font and Data, leave s null.
    switch (r.kind) {
      case ui::ResKind::Bitmap: s = ui::picture(r.id); break;
      case ui::ResKind::Png: s = ui::pngPicture(r.id); break;
      case ui::ResKind::Cursor: s = ui::cursorPicture(r.id); break;
      case ui::ResKind::Icon: s = ui::iconPicture(r.id); break;
      default: break;
    }
    // A resource without a surface still gets a figure, with only its kind, id, name and byte size
    // and no image.
    if (!s) {
      html << "<figure><figcaption>" << kindName(r.kind) << " " << r.id << " " << escape(r.name) << " ("
           << r.size << " bytes)</figcaption></figure>\n";
      continue;
    }
    // For example, Bitmap 101 becomes "pictures/picture-101.png", relative to OUTDIR so the index
    // can link it.
    const std::string file = "pictures/" + kindName(r.kind) + "-" + std::to_string(r.id) + ".png";
    // One failed write ends the whole run with exit code 1 and leaves index.html unfinished.
    if (!s->writePng((out / file).string())) {
      std::fprintf(stderr, "t5dsp-gallery: cannot write %s\n", (out / file).c_str());
      return 1;
    }
    ++written;
    // Only Bitmap and Png resources are looked up in the inventory. The second argument tells
    // findPicture whether the id belongs to the Png set.
    const ui::PictureSpec* entry = r.kind == ui::ResKind::Bitmap || r.kind == ui::ResKind::Png
                                      ? ui::findPicture(r.id, r.kind == ui::ResKind::Png)
                                      : nullptr;
    std::string shown = file;
    // For a multi-frame strip, the full strip is still written under its plain name, but the index
    // shows the exploded copy.
    if (entry && entry->frames > 1) {
      shown = "pictures/" + kindName(r.kind) + "-" + std::to_string(r.id) + "-frames.png";
      exploded(*s, *entry).writePng((out / shown).string());
    }
    html << "<figure><img src=\"" << shown << "\"><figcaption>" << kindName(r.kind) << " " << r.id << " &mdash; "
         << s->width() << "&times;" << s->height() << "<br>" << escape(r.name);
    // A Bitmap or Png with no inventory entry is flagged in bold through describe's null branch.
    if (r.kind == ui::ResKind::Bitmap || r.kind == ui::ResKind::Png) html << "<br>" << describe(entry, *s);
    html << "</figcaption></figure>\n";
  }
  // Each page is written under windows/<name>.png and listed in the current section. The lambda
  // returns false at the first failed write so main can stop with exit code 1.
  const auto writePages = [&](const char* title, const std::vector<gallery::Page>& pages) {
    html << "<h2>" << title << "</h2>\n";
    for (const gallery::Page& page : pages) {
      const std::string file = "windows/" + page.name + ".png";
      if (!page.picture.writePng((out / file).string())) {
        std::fprintf(stderr, "t5dsp-gallery: cannot write %s\n", (out / file).c_str());
        return false;
      }
      ++written;
      html << "<figure><img src=\"" << file << "\"><figcaption>" << escape(page.caption) << "</figcaption></figure>\n";
    }
    return true;
  };
  // The sections appear in the index in this order. The screens are composed from pictures alone
  // and so take no window system.
  if (!writePages("Screens", gallery::renderScreens())) return 1;
  if (!writePages("Windows", gallery::renderWindows(sys))) return 1;
  if (!writePages("Main panel", gallery::renderPanels(sys, *backend))) return 1;
  if (!writePages("Wizard", gallery::renderWizard(sys, *backend))) return 1;
  // Closing flushes the buffered HTML, so the stream state checked next reflects every write.
  html.close();
  if (!html) {
    std::fprintf(stderr, "t5dsp-gallery: cannot write %s\n", (out / "index.html").c_str());
    return 1;
  }
  // The summary on stdout is a one-line JSON object holding the page count and the index path.
  std::printf("{\"pages\":%d,\"index\":\"%s\"}\n", written, (out / "index.html").c_str());
  return 0;
}
