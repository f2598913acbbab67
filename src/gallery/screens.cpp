// Composed screens: the pictures put together where the windows place them,
// with sample texts in the program's fonts and colours, so that the artwork
// can be judged as a whole rather than picture by picture.

#include <cmath>
#include <string>

#include "gallery.h"
#include "ui/resources.h"

namespace t5::gallery {
namespace {

using namespace t5::plat;
using t5::ui::picture;
using t5::ui::pngPicture;

// Frame `frame` of a strip of `frames` side by side at `at`.
void frameAt(Painter& p, int id, int frames, int frame, Point at) {
  // Copies frame `frame` of a horizontal strip, with the frame width from integer division. For
  // example, in a 60-wide strip of 3, frame 1 covers x 20 to 40. Nothing is drawn when picture(id)
  // yields null.
  const Surface* s = picture(id);
  if (!s) return;
  const int w = s->width() / frames;
  p.copy(*s, Rect::xywh(w * frame, 0, w, s->height()), at);
}

// The vertical counterpart of frameAt: copies row `row` of a strip whose frames are stacked, using
// the full width.
void rowAt(Painter& p, int id, int rows, int row, Point at) {
  const Surface* s = picture(id);
  if (!s) return;
  const int h = s->height() / rows;
  p.copy(*s, Rect::xywh(0, h * row, s->width(), h), at);
}

// Copies the whole picture with its top-left at `at`.
void pictureAt(Painter& p, int id, Point at) {
  if (const Surface* s = picture(id)) p.copy(*s, at);
}

// A knob of an alpha strip centred on a track at the pixel of a value.
void knobAt(Painter& p, int pngId, int frames, int frame, Point track, int trackWidth, int pixel) {
  const Surface* s = pngPicture(pngId);
  if (!s) return;
  const int w = s->width() / frames;
  // Centres the knob across the track and centres it vertically on `pixel`. With a 22-wide track
  // and a 16-wide knob the left edge is track.x + 3, and the knob's top is half its height above
  // the value pixel.
  const Rect dst = Rect::xywh(track.x + (trackWidth - w) / 2, track.y + pixel - s->height() / 2, w, s->height());
  // drawImage is used here rather than copy, so the knob is drawn through drawImage onto the track
  // beneath.
  p.drawImage(*s, Rect::xywh(w * frame, 0, w, s->height()), dst);
}

int trackWidth(int id) {
  const Surface* s = picture(id);
  // Returns 0 when the track picture is absent, which shifts the knob left of the anchor by half
  // its width.
  return s ? s->width() : 0;
}

// An icon frame centred on an anchor; icons and their frame order as the car picture uses them.
void iconAt(Painter& p, int id, bool selected, Point centre) {
  const Surface* s = picture(id);
  if (!s) return;
  // Icons are two-frame strips: the left frame when selected, the right one otherwise.
  const int w = s->width() / 2;
  p.copy(*s, Rect::xywh(selected ? 0 : w, 0, w, s->height()), {centre.x - w / 2, centre.y - s->height() / 2});
}

// Icons side by side, centred on an anchor (the subwoofer position): they
// never overlap, whatever their count.
void rowAt(Painter& p, std::initializer_list<int> ids, Point anchor, int selectedIndex) {
  // Sums the half-widths (one frame each) of the icons present, so the row is centred on the
  // anchor as a whole. Icons absent from the resources take no room.
  int total = 0;
  for (int id : ids)
    if (const Surface* s = picture(id)) total += s->width() / 2;
  int x = anchor.x - total / 2, i = 0;
  for (int id : ids) {
    const Surface* s = picture(id);
    if (!s) continue;
    const int w = s->width() / 2;
    // i advances only for icons actually drawn, so selectedIndex counts among present icons.
    // Passing -1 selects none.
    iconAt(p, id, i == selectedIndex, {x + w / 2, anchor.y});
    x += w;
    ++i;
  }
}

// Icons stacked vertically around an anchor, top to bottom.
void stackAt(Painter& p, std::initializer_list<int> ids, Point anchor, int selectedIndex) {
  int total = 0;
  for (int id : ids)
    if (const Surface* s = picture(id)) total += s->height();
  // Total height of the icons present, so the stack is centred vertically on the anchor.
  int y = anchor.y - total / 2, i = 0;
  for (int id : ids) {
    const Surface* s = picture(id);
    if (!s) continue;
    // Each icon's centre sits 8 pixels right of the anchor; heights accumulate downwards, so the
    // first id is on top.
    iconAt(p, id, i == selectedIndex, {anchor.x + 8, y + s->height() / 2});
    y += s->height();
    ++i;
  }
}

Page mainScreen() {
  Surface screen(1023, 600);
  Painter p(screen);
  p.fill(screen.rect(), rgb(0, 0, 0));
  // Caption bar and menu bar.
  pictureAt(p, 109, {0, 0});
  frameAt(p, 122, 2, 1, {906, 6});
  frameAt(p, 112, 2, 0, {974, 4});
  frameAt(p, 111, 2, 0, {995, 4});
  // The origin of the panel area below the 28-pixel top band. The other sections are placed
  // relative to it.
  const Point panel{0, 28};
  pictureAt(p, 101, panel);
  pictureAt(p, 110, {0, 28});
  rowAt(p, 189, 2, 0, {111, 28});
  frameAt(p, 143, 3, 0, {3, 28});
  frameAt(p, 144, 3, 1, {49, 28});
  frameAt(p, 195, 3, 0, {113, 28});

  // Crossover editor with its controls and values.
  const Point fs = panel + Point{251, 0};
  pictureAt(p, 102, fs);
  for (Point at : {Point{101, 44}, Point{101, 85}, Point{101, 126}, Point{211, 44}, Point{211, 85}, Point{211, 126}})
    frameAt(p, 113, 3, 0, fs + at);
  for (int x : {100, 210}) {
    frameAt(p, 114, 3, 0, fs + Point{x, 167});
    frameAt(p, 115, 3, 0, fs + Point{x, 177});
  }
  frameAt(p, 142, 3, 0, fs + Point{6, 215});
  frameAt(p, 119, 2, 1, fs + Point{119, 217});
  const Font arial{"Arial", 12.0f};
  struct Box {
    Rect r;
    const char* text;
  };
  const Box boxes[] = {{{22, 47, 99, 61}, "Band Pass"},  {{22, 88, 99, 102}, "80"},     {{22, 128, 99, 142}, "12 dB"},
                       {{132, 47, 209, 61}, "Linkwitz"}, {{132, 88, 209, 102}, "3500"}, {{132, 128, 209, 142}, "24 dB"},
                       {{22, 170, 58, 184}, "41.3"},     {{62, 170, 98, 184}, "105"},   {{133, 170, 167, 184}, "0.88"},
                       {{175, 170, 208, 184}, "0.00"}};
  for (const Box& b : boxes) {
    // Box rectangles are relative to the crossover editor. Each is filled grey, then its text is
    // centred in it.
    const Rect r = b.r.offset(fs.x, fs.y);
    p.fill(r, rgb(212, 208, 200));
    p.text(b.text, r, arial, rgb(0, 0, 0), TextFlag::HCenter | TextFlag::VCenter);
  }

  // Car picture with a typical layout.
  const Point car = panel + Point{0, 22};
  pictureAt(p, 108, car);
  stackAt(p, {132, 129}, car + Point{37, 141}, 0);
  stackAt(p, {132, 129}, car + Point{213, 141}, -1);
  stackAt(p, {129}, car + Point{37, 261}, -1);
  stackAt(p, {129}, car + Point{213, 261}, -1);
  stackAt(p, {129}, car + Point{125, 40}, -1);
  iconAt(p, 131, false, car + Point{125, 325});
  frameAt(p, 282, 3, 1, car + Point{101, 199});
  frameAt(p, 283, 3, 0, car + Point{120, 199});
  frameAt(p, 284, 3, 0, car + Point{139, 199});
  frameAt(p, 285, 3, 0, car + Point{120, 232});

  // Channel map rows.
  const Point map = panel + Point{0, 379};
  pictureAt(p, 103, map);
  const char* rows[] = {"1: Front Left Tweeter", "2: Front Right Tweeter", "3: Front Left Woofer", "4: Front Right Woofer",
                        "5: Rear Left Full",     "6: Rear Right Full",     "7: Center Full",       "8: Subwoofer"};
  const Font mapFont{"TitilliumText25L", pt(9.0f)};
  for (int r = 0; r < 8; ++r) {
    // Rows are 18 pixels high starting 30 pixels into the map. For example, r = 2 spans y 66 to 84
    // before the offset.
    const Rect row = Rect{13, 30 + 18 * r, 240, 48 + 18 * r}.offset(map.x, map.y);
    // Only the first row gets the half-transparent grey highlight.
    if (r == 0) p.fill(row, argb(128, 120, 120, 120));
    // The label starts 29 pixels in, leaving the left 28 for "mute"; the right 28 hold "edit".
    p.text(rows[r], Rect{row.l + 29, row.t, row.r, row.b}, mapFont, rgb(255, 190, 110),
           TextFlag::VCenter);
    p.text("mute", Rect{row.l, row.t, row.l + 28, row.b}, Font{"TitilliumText25L", pt(8.0f)},
           r == 7 ? rgb(100, 255, 100) : rgb(160, 160, 160), TextFlag::HCenter | TextFlag::VCenter);
    p.text("edit", Rect{row.r - 28, row.t, row.r, row.b}, Font{"TitilliumText25L", pt(8.0f)}, rgb(255, 60, 60),
           TextFlag::HCenter | TextFlag::VCenter);
  }

  // Device information in the dot-matrix font.
  const Point info = panel + Point{698, 0};
  pictureAt(p, 104, info);
  const char* lines[] = {"FW: v. 1.1.0.23", "BL FW: v. 1.0.0.7", "DRC: v. 1.05", "T5 DSP connected."};
  // Each line goes through drawDisplayLine with its index, so the four lines sit in the display's
  // own rows.
  for (int i = 0; i < 4; ++i) ui::drawDisplayLine(p, info, i, lines[i]);

  // Input source selector.
  const Point src = panel + Point{498, 5};
  pictureAt(p, 305, src);
  const Font srcFont{"TitilliumText25L", pt(13.0f), true};
  p.text("Master", Rect{9, 26, 91, 52}.offset(src.x, src.y), srcFont, rgb(249, 135, 12),
         TextFlag::HCenter | TextFlag::VCenter);
  p.text("Aux", Rect{104, 26, 186, 52}.offset(src.x, src.y), srcFont, argb(190, 190, 190, 250),
         TextFlag::HCenter | TextFlag::VCenter);
  p.text("Optical", Rect{104, 65, 186, 91}.offset(src.x, src.y), srcFont, argb(190, 190, 190, 250),
         TextFlag::HCenter | TextFlag::VCenter);

  // Output levels: lamps, tracks, knobs, values, mutes.
  const Point lv = panel + Point{494, 110};
  pictureAt(p, 133, lv);
  const int soloX[] = {38, 84, 132, 179, 226, 273, 320, 367};
  const int trackX[] = {43, 89, 137, 184, 231, 278, 325, 372};
  const int muteX[] = {38, 85, 132, 179, 226, 273, 320, 367};
  const int valueX[] = {42, 89, 136, 183, 230, 277, 324, 371};
  const float levels[] = {0.0f, -3.5f, -6.0f, -6.0f, -12.0f, -12.0f, -20.0f, 0.0f};
  const Font tahoma{"Tahoma", pt(7.0f)};
  for (int i = 0; i < 8; ++i) {
    // In the lamp strip only output index 2 shows frame 1, and in the mute strip only index 7
    // does; all others show frame 0.
    frameAt(p, 422 + i, 3, i == 2 ? 1 : 0, lv + Point{soloX[i], 1});
    pictureAt(p, 382 + i, lv + Point{trackX[i], 19});
    // 71 pixels span 40 dB, with 0 dB at pixel 11. -3.5 dB gives 11 + round(6.21) = 17, and -20 dB
    // gives 11 + round(35.5) = 47, since lround rounds halves away from zero.
    const int pixel = 11 + static_cast<int>(std::lround(-levels[i] * 71.0f / 40.0f));
    knobAt(p, 303, 2, i == 0 ? 1 : 0, lv + Point{trackX[i], 19}, trackWidth(382 + i), pixel);
    frameAt(p, 430 + i, 3, i == 7 ? 1 : 0, lv + Point{muteX[i], 122});
    char text[16];
    // With one decimal, -3.5 prints as "-3.5" and 0 as "0.0".
    std::snprintf(text, sizeof text, "%2.1f", static_cast<double>(levels[i]));
    p.text(text, Rect::xywh(lv.x + valueX[i], lv.y + 104, 31, 19), tahoma, rgb(220, 220, 220),
           TextFlag::HCenter | TextFlag::VCenter);
  }
  pictureAt(p, 306, lv + Point{432, 18});
  // The two extra sliders get fixed knob positions rather than derived levels.
  knobAt(p, 303, 2, 0, lv + Point{432, 18}, trackWidth(306), 30);
  pictureAt(p, 304, lv + Point{486, 18});
  knobAt(p, 303, 2, 0, lv + Point{486, 18}, trackWidth(304), 40);
  frameAt(p, 139, 3, 1, lv + Point{7, 72});

  // Chart with its zoom slider, and a made-up equaliser curve.
  const Point chart = panel + Point{267, 254};
  pictureAt(p, 106, chart);
  pictureAt(p, 140, chart + Point{718, 26});
  // The thumb is centred vertically on a point 41 pixels down the slider.
  if (const Surface* thumb = picture(141)) p.copy(*thumb, chart + Point{718, 26 + 41 - thumb->height() / 2});
  std::vector<PointF> curve;
  for (int x = 17; x <= 710; x += 3) {
    // t runs from 0 at x = 17 to 1 at x = 710; in steps of 3 the last sample lands exactly on 710.
    // The curve is a +4 dB bump at t = 0.3 and a -3 dB dip at t = 0.7.
    const double t = (x - 17) / 693.0;
    const double db = 4.0 * std::exp(-std::pow((t - 0.3) / 0.06, 2)) - 3.0 * std::exp(-std::pow((t - 0.7) / 0.08, 2));
    // Uses 44 pixels per 12 dB about y = 62, so +4 dB is drawn at about 62 - 14.7 = 47.3.
    curve.push_back({static_cast<float>(chart.x + x), static_cast<float>(chart.y + 62 - db * 44.0 / 12.0)});
  }
  p.polyline(curve, argb(255, 255, 229, 193), 1.0f);
  p.text("+12", Rect::xywh(chart.x + 1, chart.y + 19, 18, 10), Font{"Verdana", pt(6.0f)}, argb(190, 20, 20, 55),
         TextFlag::HCenter);
  p.text("-12", Rect::xywh(chart.x + 1, chart.y + 89, 18, 10), Font{"Verdana", pt(6.0f)}, argb(190, 20, 20, 55),
         TextFlag::HCenter);

  // Equaliser: lamps, tracks, knobs at a few gains, gain texts, buttons.
  const Point eq = panel + Point{251, 379};
  pictureAt(p, 107, eq);
  frameAt(p, 194, 3, 0, eq + Point{14, 29});
  frameAt(p, 120, 3, 0, eq + Point{18, 69});
  frameAt(p, 121, 3, 1, eq + Point{9, 100});
  frameAt(p, 193, 3, 0, eq + Point{19, 140});
  const Font gainFont{"Arial", 12.0f * 0.8f};
  for (int i = 0; i < 31; ++i) {
    // A sine of amplitude 6 gives each of the 31 bands a different gain within ±6 dB. Bands sit 22
    // pixels apart.
    const double gain = 6.0 * std::sin(i * 0.45);
    const int x = 52 + 22 * i;
    frameAt(p, 391 + i, 3, i >= 10 && i <= 13 ? 1 : 0, eq + Point{x, 28});
    pictureAt(p, 351 + i, eq + Point{x, 46});
    // 4 pixels per dB with 0 dB at pixel 63, so +6 dB is at 39 and -6 dB at 87.
    const int pixel = 63 - static_cast<int>(std::lround(gain * 4.0));
    // The knob strip has four frames. Bands 8 to 24 show frame 2 and the rest frame 0, while lamps
    // 10 to 13 are lit.
    knobAt(p, 390, 4, i >= 8 && i <= 24 ? 2 : 0, eq + Point{x, 46}, 22, pixel);
    char text[16];
    std::snprintf(text, sizeof text, "%1.1f", gain);
    p.text(text, Rect{53 + 22 * i, 13, 73 + 22 * i, 22}.offset(eq.x, eq.y), gainFont, rgb(255, 190, 110),
           TextFlag::HCenter | TextFlag::VCenter);
  }
  return Page{"screen-main", "Main window composed: every panel's picture and controls where the windows put them", std::move(screen)};
}

// The device display alone, with every line the program may show there.
Page deviceInfo(const char* const (&lines)[4], const char* name, const char* caption) {
  // The display is composed alone at the origin, with the same line drawing as in the main screen.
  Surface screen(326, 109);
  Painter p(screen);
  pictureAt(p, 104, {0, 0});
  for (int i = 0; i < 4; ++i) ui::drawDisplayLine(p, {0, 0}, i, lines[i]);
  return Page{name, caption, std::move(screen)};
}

Page startupScreen() {
  Surface screen(640, 400);
  Painter p(screen);
  pictureAt(p, 164, {0, 0});
  pictureAt(p, 339, {486, 216});
  pictureAt(p, 341, {486, 308});
  pictureAt(p, 343, {486, 350});
  return Page{"screen-startup", "Start-up dialog with CONNECT, OFFLINE MODE and RESCUE MODE", std::move(screen)};
}

Page wizardPage() {
  Surface screen(300, 380);
  Painter p(screen);
  pictureAt(p, 151, {0, 0});
  // Four choices 24 pixels apart from y = 115, with the first one drawn in its chosen frame.
  for (int i = 0; i < 4; ++i) frameAt(p, 118, 2, i == 0 ? 1 : 0, {65, 115 + 24 * i});
  frameAt(p, 146, 3, 0, {22, 330});
  frameAt(p, 148, 3, 0, {108, 330});
  frameAt(p, 147, 3, 0, {194, 330});
  return Page{"screen-wizard-input-type", "Wizard page 2 with its four choices and Back, Next, Cancel", std::move(screen)};
}

Page wizardProgress() {
  Surface screen(300, 380);
  Painter p(screen);
  pictureAt(p, 319, {0, 0});
  // The bar picture holds two rows: the top row is the empty track at full width, and the bottom
  // row is cut to 12/20 of the width and drawn over it. A 200-wide bar shows 120 pixels filled.
  if (const Surface* bar = picture(199)) {
    const int h = bar->height() / 2;
    p.copy(*bar, Rect::xywh(0, 0, bar->width(), h), {81, 150});
    p.copy(*bar, Rect::xywh(0, h, bar->width() * 12 / 20, h), {81, 150});
  }
  p.text("Analyzing the head unit's signal...", Rect{64, 210, 300, 300}, Font{"TitilliumText25L", pt(12.5f), true},
         rgb(47, 50, 51), TextFlag::Wrap);
  // Back and Next show frame 2 of their strips during the measurement, while Cancel keeps frame 0.
  frameAt(p, 146, 3, 2, {22, 330});
  frameAt(p, 148, 3, 2, {108, 330});
  frameAt(p, 147, 3, 0, {194, 330});
  return Page{"screen-wizard-progress", "Wizard page 8 during the measurement, progress at 12 of 20", std::move(screen)};
}

Page wizardSpeakers() {
  Surface screen(442, 520);
  Painter p(screen);
  pictureAt(p, 197, {0, 0});
  pictureAt(p, 259, {80, 0});
  const Point car{0, 33};
  pictureAt(p, 198, car);
  // The left stack selects its first icon and the right stack its second; the rest select none.
  stackAt(p, {132, 130, 129}, car + Point{126, 171}, 0);
  stackAt(p, {132, 130, 129}, car + Point{316, 171}, 1);
  stackAt(p, {132, 129}, car + Point{126, 291}, -1);
  stackAt(p, {132, 129}, car + Point{316, 291}, -1);
  stackAt(p, {132, 129}, car + Point{221, 50}, -1);
  // The three subwoofer icons are laid out side by side rather than stacked, and the middle one is
  // selected.
  rowAt(p, {221, 131, 220}, car + Point{221, 385}, 1);  // Subwoofer L, Subwoofer, Subwoofer R
  frameAt(p, 146, 3, 0, {107, 470});
  frameAt(p, 148, 3, 0, {193, 470});
  frameAt(p, 147, 3, 0, {279, 470});
  return Page{"screen-wizard-speakers", "Wizard page 12: the speaker page, the car and its icons", std::move(screen)};
}

Page syncDialog() {
  Surface screen(300, 220);
  Painter p(screen);
  pictureAt(p, 152, {0, 0});
  pictureAt(p, 264, {80, 0});
  frameAt(p, 111, 2, 0, {273, 4});
  if (const Surface* bar = picture(256)) {
    const int h = bar->height() / 2;
    p.copy(*bar, Rect::xywh(0, 0, bar->width(), h), {73, 53});
    // The fill keeps a 6-pixel start and shows 9/20 of the rest, capped at 224. A 250-wide bar
    // gives 6 + 224·9/20 = 106 pixels.
    p.copy(*bar, Rect::xywh(0, h, 6 + std::min(224, bar->width() - 6) * 9 / 20, h), {73, 53});
  }
  p.text("Reading the setup of the unit...", Rect::xywh(83, 82, 200, 80), Font{"TitilliumText25L", pt(12.5f)},
         argb(255, 47, 50, 51), TextFlag::Wrap);
  // The Ok button shows frame 2 of its strip.
  frameAt(p, 149, 3, 2, {110, 168});
  return Page{"screen-sync", "Synchronisation dialog: heading, close button, progress bar, text, Ok", std::move(screen)};
}

Page exitDialog() {
  Surface screen(300, 220);
  Painter p(screen);
  pictureAt(p, 152, {0, 0});
  pictureAt(p, 267, {80, 0});
  pictureAt(p, 271, {68, 45});
  frameAt(p, 266, 3, 0, {30, 175});
  frameAt(p, 265, 3, 0, {110, 175});
  frameAt(p, 147, 3, 0, {190, 175});
  return Page{"screen-exit", "Exit dialog, offline: the question and Yes, No, Cancel", std::move(screen)};
}

}  // namespace

// Builds the composed pages in their index order from resource pictures and text alone, without
// any window or backend.
std::vector<Page> renderScreens() {
  std::vector<Page> pages;
  pages.push_back(mainScreen());
  // As the program fills it: firmware, remote control, serial number, connection state.
  const char* const connected[4] = {"FW: v. 1.1.0.23", "DRC: v. 1.05", "Serial: T5DSP-SIM-0001", "T5 DSP connected."};
  pages.push_back(deviceInfo(connected, "screen-device-info", "Device display: the four lines in the dot-matrix font"));
  // The second set shows the other states and a last line of descenders and signs, to check the
  // font's glyphs.
  const char* const offline[4] = {"Offline Mode", "T5 DSP disconnected.", "Update Mode", "gjpqy ,;_ !?#%&@"};
  pages.push_back(deviceInfo(offline, "screen-device-info-states", "Device display: states, descenders and signs"));
  pages.push_back(startupScreen());
  pages.push_back(wizardPage());
  pages.push_back(wizardProgress());
  pages.push_back(wizardSpeakers());
  pages.push_back(syncDialog());
  pages.push_back(exitDialog());
  return pages;
}

}  // namespace t5::gallery
