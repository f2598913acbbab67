#!/usr/bin/python3
"""Writes the backgrounds of the main window into resources/pictures: the
main panel, the panels it hosts (crossover editor, channel map, device
display, response chart, equaliser, output levels, input selector), the
caption bar and the menu bar. Run it after changing the style and commit its
output.

All coordinates below are the ones the program places its controls and
draws its texts at; the pictures leave those places plain (dark wells for
light text, light boxes for dark text) and put their captions around them.
"""

import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from panel_parts import *  # noqa: E402,F401,F403

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "pictures")


def write(name, content):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write(content)


# Where the hosted panels sit on the main panel (x, y, width, height).
HOSTED = {
    "filter": (251, 0, 243, 242),
    "map": (0, 379, 251, 193),
    "device": (698, 0, 326, 109),
    "chart": (267, 254, 756, 125),
    "eq": (251, 379, 773, 193),
    "car": (0, 22, 251, 357),
    "input": (498, 5, 195, 99),
    "levels": (494, 110, 530, 144),
}
MAIN_W, MAIN_H = 1023, 572


def visible(x, w):
    """Width of a hosted panel that the 1023-pixel main panel actually shows."""
    return min(w, MAIN_W - x)


# --- 109: caption bar -------------------------------------------------------

def caption_bar():
    w, h = 1024, 28
    body = px(0, 0, w, h, PANEL)
    body += hline(0, w, h - 1, SHADOW)
    # A small version of the program's mark: a cone with two waves.
    cx, cy = 17, 14
    body += (f'  <circle cx="{cx}" cy="{cy}" r="7" fill="none" stroke="{ACCENT}" stroke-width="1.8"/>\n'
             f'  <circle cx="{cx}" cy="{cy}" r="2.6" fill="{ACCENT}"/>\n'
             f'  <path d="M{cx + 10} {cy - 5} a7 7 0 0 1 0 10" fill="none" stroke="{TEXT_DIM}" stroke-width="1.5"/>\n'
             f'  <path d="M{cx + 14} {cy - 8} a11 11 0 0 1 0 16" fill="none" stroke="{EDGE}" stroke-width="1.5"/>\n')
    body += text(40, 19, "T5 DSP", 14, TEXT, "bold")
    # x 900-972 stays plain: the program puts the expansion indicator there,
    # and the minimise and close buttons follow at 974 and 995.
    return svg(w, h, body)


# --- 110: menu bar -----------------------------------------------------------

def menu_bar():
    # File, Config and Memory are pictures on top, the A/B row is copied to
    # (111, 0); the bar itself only shows between and under them.
    w, h = 251, 24
    body = px(0, 0, w, h, PANEL)
    body += hline(0, w, h - 1, SHADOW)
    body += vline(w - 1, 0, h, SHADOW)
    return svg(w, h, body)


# --- 102: crossover editor ---------------------------------------------------

def crossover_editor():
    w, h = 243, 242
    body = plate(w, h)
    body += title(8, 17, "Filter Settings")
    # Filter section: caption above each box; the drop-down buttons sit
    # right of the boxes at x 101 and 211.
    rows = [
        ((22, 47, 99, 61), "Filter Type"), ((132, 47, 209, 61), "Filter Model"),
        ((22, 88, 99, 102), "Lo-P Hz"), ((132, 88, 209, 102), "Hi-P Hz"),
        ((22, 128, 99, 142), "Lo-P Slope"), ((132, 128, 209, 142), "Hi-P Slope"),
    ]
    for (x0, y0, x1, y1), label in rows:
        body += caption(x0, y0 - 6, label, 10, TEXT)
        body += value_box(x0, y0, x1, y1)
    # Distance and delay section.
    body += hline(8, 235, 152, EDGE)
    body += caption(22, 164, "Set Distance", 10, TEXT)
    body += caption(133, 164, "Delay ms", 10, TEXT)
    for box in [(22, 170, 58, 184), (62, 170, 98, 184), (133, 170, 167, 184), (175, 170, 208, 184)]:
        body += value_box(*box)
    body += caption(40, 196, "in", 9, anchor="middle")
    body += caption(80, 196, "cm", 9, anchor="middle")
    body += caption(150, 196, "default", 9, anchor="middle")
    body += caption(191.5, 196, "fine set", 9, anchor="middle")
    body += caption(181, 207, "(from farthest speaker)", 9, anchor="middle")
    # Invert Phase (6, 215) and Xover L/R Link (119, 217) are pictures on top.
    return svg(w, h, body)


# --- 103: channel map ---------------------------------------------------------

def channel_map():
    w, h = 251, 193
    body = plate(w, h)
    body += title(8, 17, "Channel Map")
    # Eight rows (13, 30 + 18 r)-(240, 48 + 18 r): the program writes the
    # names in light orange, the mute and marker words and the selection band.
    body += well(13, 30, 240, 174)
    for r in range(1, 8, 2):
        body += px(13, 30 + 18 * r, 227, 18, WELL_STRIPE)
    return svg(w, h, body)


# --- 104: device information display -----------------------------------------

def device_info():
    w, h = 326, 109
    vw = visible(698, w)
    body = plate(w, h, visible_w=vw)
    body += title(8, 17, "Device Info")
    # The liquid-crystal glass; the four lines are written at x 12-307,
    # tops 31, 47, 63, 79, each 22 high, in light text.
    x0, y0, x1, y1 = 6, 25, vw - 6, 104
    body += linear("lcd", [(0, LCD_TOP), (1, LCD_BOTTOM)])
    body += rect(x0 - 2, y0 - 2, x1 - x0 + 4, y1 - y0 + 4, SHADOW, rx=6)
    body += rect(x0 - 2, y0 - 1, x1 - x0 + 4, y1 - y0 + 3, HIGHLIGHT, rx=6)
    body += rect(x0 - 1, y0 - 1, x1 - x0 + 2, y1 - y0 + 2, "#140c05", rx=5)
    body += rect(x0, y0, x1 - x0, y1 - y0, "url(#lcd)", rx=4)
    body += hline(x0 + 4, x1 - 4, y0, "#8a4409")  # the glass sits below the bezel
    return svg(w, h, body)


# --- 106: response chart ---------------------------------------------------------

PLOT = (17, 18, 710, 106)
F_MIN, F_MAX = 19.69, 20000.0


def fx(f):
    x0, _, x1, _ = PLOT
    return x0 + (math.log10(f) - math.log10(F_MIN)) / (math.log10(F_MAX) - math.log10(F_MIN)) * (x1 - x0)


def response_chart():
    w, h = 756, 125
    x0, y0, x1, y1 = PLOT
    mid = (y0 + y1) // 2  # 0 dB, whatever the zoom
    body = plate(w, h)
    body += title(22, 12, "Response", 11, rule=False)
    body += px(22, 14, round(text_width("Response", 11, "bold")), 2, ACCENT)
    body += well(x0, y0, x1, y1)
    # Frequency grid: decades brighter, the steps between them faint.
    for decade in (10, 100, 1000, 10000):
        for m in range(1, 10):
            f = decade * m
            if not F_MIN < f < F_MAX:
                continue
            x = round(fx(f))
            body += vline(x, y0, y1, EDGE if m == 1 else "#1f2327")
    # Half-scale guides (no figures: the zoom changes the scale) and 0 dB.
    for y in (y0 + (y1 - y0) // 4, y1 - (y1 - y0) // 4):
        body += (f'  <path d="M{x0} {y + 0.5} H{x1}" stroke="#262b30" stroke-width="1" '
                 f'stroke-dasharray="3 3"/>\n')
    body += hline(x0, x1, mid, "#4a525b")
    for f, label in [(20, "20"), (50, "50"), (100, "100"), (200, "200"), (500, "500"), (1000, "1k"),
                     (2000, "2k"), (5000, "5k"), (10000, "10k"), (20000, "20k")]:
        x = fx(f)
        body += vline(round(x), y1 + 1, y1 + 4, EDGE)
        body += caption(x, 118, label, 9, anchor="middle")
    body += caption(725, 118, "Hz", 9)
    # A light ruler on the left: the program writes the top and bottom dB
    # values at (5, 23) and (1, 93) in dark navy.
    body += px(0, 14, 16, 96, PAGE)
    body += vline(16, 14, 110, PAGE_EDGE)
    body += hline(0, 17, 13, PAGE_EDGE) + hline(0, 17, 110, PAGE_EDGE)
    for y in (y0 + (y1 - y0) // 4, mid, y1 - (y1 - y0) // 4):
        body += hline(12, 16, y, INK if y == mid else PAGE_EDGE)
    body += text(7, mid + 3, "0", 8, INK, "bold", "middle")
    # The zoom slider (718, 26)-(737, 109) stands in a dark slot.
    body += caption(727.5, 20, "Zoom", 9, TEXT_DIM, "bold", "middle")
    body += well(716, 24, 739, 111, rx=4)
    return svg(w, h, body)


# --- 107: equaliser ------------------------------------------------------------------

BANDS = ["20", "25", "31", "40", "50", "63", "80", "100", "125", "160", "200", "250", "315", "400",
         "500", "630", "800", "1k", "1.25k", "1.6k", "2k", "2.5k", "3.15k", "4k", "5k", "6.3k", "8k",
         "10k", "12.5k", "16k", "20k"]


def equaliser():
    w, h = 773, 193
    vw = visible(251, w)
    body = plate(w, h, visible_w=vw)
    body += title(8, 18, "EQ", 13)
    # The gain texts are written at (53 + 22 i, 13)-(73 + 22 i, 22) in light
    # orange: a dark strip behind all of them.
    last = 52 + 22 * len(BANDS)
    body += well(51, 10, last + 1, 25, rx=3)
    body += caption(743, 21, "dB", 9)
    # Scale right of the last track; knob travel 4 px per dB, 0 dB at y 109.
    for db, label in [(12, "+12"), (6, "+6"), (0, "0 dB"), (-6, "-6"), (-12, "-12")]:
        y = 109 - 4 * db
        body += hline(last + 2, last + 7, y, TEXT_DIM if db == 0 else EDGE)
        body += caption(last + 9, y + 3, label, 9, TEXT if db == 0 else TEXT_DIM)
    # Band labels in the free rows under the tracks (y 165-193), on two
    # staggered lines so that every label has room at a readable size.
    for i, b in enumerate(BANDS):
        cx = 52 + 22 * i + 11
        low = i % 2 == 1
        body += vline(cx, 166, 180 if low else 169, EDGE)
        body += caption(cx, 189 if low else 178, b, 9, TEXT if b in ("100", "1k", "10k") else TEXT_DIM,
                        anchor="middle")
    body += caption(last + 9, 178, "Hz", 9)
    return svg(w, h, body)


# --- 133: output levels ----------------------------------------------------------------

CHANNEL_X = [43, 89, 137, 184, 231, 278, 325, 372]
VALUE_X = [42, 89, 136, 183, 230, 277, 324, 371]


def output_levels():
    w, h = 530, 144
    vw = visible(494, w)
    body = plate(w, h, visible_w=vw)
    # Left column: the solo lamps start at x 38 (y 1), the Link switch sits
    # at (7, 72), the mute buttons start at x 38 (y 122).
    body += caption(34, 14, "Solo", 10, TEXT, "bold", "end")
    body += caption(7, 68, "Link", 10, TEXT, "bold")
    body += caption(34, 137, "mute", 10, TEXT, "bold", "end")
    # Channel scale right of the last channel fader: track travel puts
    # 0 dB at y 30 and -40 dB at y 101. A rule then parts the channels from
    # the master faders (Volume at x 432, Sub Vol at x 486).
    sx = 412
    body += caption(sx, 14, "dB", 8, TEXT_DIM, anchor="middle")
    for db in (0, -10, -20, -30, -40):
        y = 30 + (101 - 30) * (-db) / 40
        body += caption(sx, y + 3, str(db), 8, TEXT if db == 0 else TEXT_DIM, anchor="middle")
    body += vline(424, 4, 140, EDGE)
    body += caption(448.5, 14, "Volume", 10, TEXT, "bold", "middle")
    body += caption(502.5, 14, "Sub Vol", 10, TEXT, "bold", "middle")
    # Value row: the program writes light grey values at (x, 104)-(x + 31, 123).
    body += well(VALUE_X[0] - 2, 104, VALUE_X[-1] + 33, 124)
    body += well(431, 104, 466, 124)
    body += well(485, 104, 520, 124)
    return svg(w, h, body)


# --- 305: input selector ---------------------------------------------------------------

FIELDS = [(9, 26, 91, 52), (104, 26, 186, 52), (104, 65, 186, 91)]


def input_selector():
    w, h = 195, 99
    body = plate(w, h)
    body += title(9, 17, "Select Input")
    for f in FIELDS:
        body += well(*f, rx=5)
    return svg(w, h, body)


# --- 101: main panel -----------------------------------------------------------------

def main_panel():
    # Nearly all of it lies under the hosted panels; what shows (thin gaps
    # round the input selector, beside and above the chart) is the same dark
    # surface the panels are cut from. Each panel's place is drawn as a plate
    # too, so the picture on its own shows the layout.
    body = px(0, 0, MAIN_W, MAIN_H, PANEL)
    for name, (x, y, w, h) in HOSTED.items():
        vw = visible(x, w)
        body += f'  <g transform="translate({x} {y})">\n' + plate(w, h, visible_w=vw) + '  </g>\n'
    # The top-left corner (0, 0)-(251, 24) is cut away for the menu bar.
    return svg(MAIN_W, MAIN_H, body)


def main():
    write("101-main-panel.svg", main_panel())
    write("102-crossover-editor.svg", crossover_editor())
    write("103-channel-map.svg", channel_map())
    write("104-device-info.svg", device_info())
    write("106-response-chart.svg", response_chart())
    write("107-equaliser.svg", equaliser())
    write("109-caption-bar.svg", caption_bar())
    write("110-menu-bar.svg", menu_bar())
    write("133-output-levels.svg", output_levels())
    write("305-input-selector.svg", input_selector())


if __name__ == "__main__":
    main()
