#!/usr/bin/python3
"""Writes the pictures of the small controls into resources/pictures: the
caption-bar buttons and expansion lamp, the menu-bar buttons and the A/B
indicator, the crossover editor's drop-down, step buttons and check boxes,
the equaliser's column controls, band tracks and lamps, the output levels'
tracks, solo lamps, mute buttons and Link switch, the chart's zoom slider,
and the two knobs with transparency (drawn as SVG in tools/pictures/src and
converted to PNG with rsvg-convert). Run it after changing the style and
commit its output."""

import os
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from control_parts import (ACCENT_LIGHT, DIM_FACE, DIM_INK, GROOVE, PRESS_BORDER, TICK, TICK_MAIN, WELL, caption, check, defs,  # noqa: E402
                           key, knob_centre, lamp, slider_pixel, slot, strip, thumb_left, ticks)
from style import ACCENT, ACCENT_DARK, EDGE, PANEL, SHADOW, TEXT, TEXT_DIM, rect, svg, text_width  # noqa: E402

OUT = os.path.join(HERE, "..", "..", "resources", "pictures")
SRC = os.path.join(HERE, "src")

PRESSABLE = ["normal", "pressed", "disabled"]
CHECKABLE = ["unchecked", "checked", "disabled"]
LAMP = ["off", "lit", "disabled"]

# Knobs. Each slider centres its knob on the track and puts the knob's middle
# row on the value's pixel, and the knob is clipped to the track picture, so
# a knob's size follows from its tracks.
#
# Equaliser band: travel from row 15 to row 111 of a 119-row track leaves
# 7 rows below the lowest position, so the knob is 15 rows high (middle row
# 7, 7 rows either side).
EQ_TRACK_W, EQ_TRACK_H = 22, 119
EQ_KNOB_W, EQ_KNOB_H = 17, 15
EQ_TOP, EQ_BOTTOM = 15, 111
# Output levels: travel from row 11 to row 82 of an 85-row track leaves only
# 2 rows below the lowest position. The fader knob therefore stands above its
# value: the index line is the middle row (11) of a 23-row frame, the cap
# reaches 2 rows below it and the rest of the frame is transparent.
FADER_KNOB_W, FADER_KNOB_H, FADER_INDEX = 27, 23, 11
FADER_CAP_TOP, FADER_CAP_BOTTOM = 1, 13
# The channel tracks are 28 wide so that the knob's middle lies over the
# middle of the value box below (the box starts one column left of the
# track and is 31 wide); Volume and Sub Vol are 32 wide for the same reason
# (their boxes start one column right of the track).
CHANNEL_TRACK_W, CHANNEL_TRACK_H, CHANNEL_TOP, CHANNEL_BOTTOM = 28, 85, 11, 82
MASTER_TRACK_W, MASTER_TRACK_H = 32, 86
# Volume and Sub Vol sit one row higher than the channel tracks; one row
# more of travel offset keeps their 0 dB and bottom rows level with the
# channels' (panel rows 30 and 101).
MASTER_TOP, MASTER_BOTTOM = 12, 83
# Chart zoom: a one-frame opaque thumb on a 19 x 83 track; the travel the
# track is drawn for runs from row 7 to row 75. The chart seats the slider in
# a recessed well, so track and thumb stand on the well colour.
ZOOM_TRACK_W, ZOOM_TRACK_H, ZOOM_TOP, ZOOM_BOTTOM = 19, 83, 7, 75
ZOOM_THUMB_W, ZOOM_THUMB_H = 16, 11


def write(name, content):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write(content)


# Caption bar ---------------------------------------------------------------

def caption_button(symbol):
    """Close or minimise: 21 x 20 frames, normal and pressed."""
    w, h = 21, 20

    def draw(i, x):
        face, ink, shift = key(x, 0, w, h, ["normal", "pressed"][i])
        cx, cy = x + 10.5, 10 + shift
        if symbol == "close":
            mark = (f'  <path d="M{cx - 4} {cy - 4} L{cx + 4} {cy + 4} M{cx + 4} {cy - 4} L{cx - 4} {cy + 4}" '
                    f'stroke="{ink}" stroke-width="1.8" stroke-linecap="round"/>\n')
        else:
            mark = rect(cx - 4.5, cy + 3, 9, 2, ink)
        return face + mark
    return strip(2, w, h, draw)


def expansion_lamp():
    """The optical-input lamp of the caption bar: off, lit; 56 x 16."""
    w, h = 56, 16

    def draw(i, x):
        lit = i == 1
        body = rect(x + 0.5, 0.5, w - 1, h - 1, "#22272c", rx=4, stroke=EDGE)
        label = "OPT"
        size = 10
        group = 9 + 6 + text_width(label, size, "bold")
        left = x + (w - group) / 2
        body += lamp(left, 4, 9, 8, "lit" if lit else "off", glow=3)
        body += caption(left + 15, 12, label, size, ACCENT_LIGHT if lit else TEXT_DIM, anchor="start")
        return body
    return strip(2, w, h, draw)


# Menu bar ------------------------------------------------------------------

def menu_button(label, w):
    """A menu-bar button, 24 high: normal, pressed, disabled."""
    h = 24

    def draw(i, x):
        face, ink, shift = key(x + 1, 1, w - 2, 19, PRESSABLE[i], r=4)
        return face + caption(x + w / 2, 14.5 + shift, label, 12, ink)
    return strip(3, w, h, draw)


def preset_indicator():
    """Two rows of 139 x 22: A lit, then B lit. The left 67 columns lie under
    the Memory button and stay plain."""
    w, h = 139, 22
    body = defs() + rect(0, 0, w, 2 * h, PANEL)
    for row in range(2):
        y = row * h
        for n, (letter, left) in enumerate([("A", 68), ("B", 103)]):
            lit = n == row
            if lit:
                body += (f'  <ellipse cx="{left + 15}" cy="{y + 10}" rx="20" ry="9.5" fill="url(#glow)"/>\n'
                         + rect(left + 0.5, y + 2.5, 29, 15, "url(#lit)", rx=3, stroke=ACCENT_DARK))
                ink = PANEL
            else:
                body += rect(left + 0.5, y + 2.5, 29, 15, WELL, rx=3, stroke=EDGE)
                ink = TEXT_DIM
            body += caption(left + 15, y + 14, letter, 11, ink)
    return svg(w, 2 * h, body)


# Crossover editor ----------------------------------------------------------

def dropdown():
    w, h = 20, 18

    def draw(i, x):
        face, ink, shift = key(x, 0, w, h, PRESSABLE[i])
        cy = 7 + shift
        return face + f'  <path d="M{x + 5.5} {cy} H{x + 14.5} L{x + 10} {cy + 5} Z" fill="{ink}"/>\n'
    return strip(3, w, h, draw)


def step(up):
    w, h = 20, 10

    def draw(i, x):
        face, ink, shift = key(x, 0, w, h, PRESSABLE[i], r=2)
        if up:
            d = f"M{x + 6} {7 + shift} H{x + 14} L{x + 10} {3 + shift} Z"
        else:
            d = f"M{x + 6} {3 + shift} H{x + 14} L{x + 10} {7 + shift} Z"
        return face + f'  <path d="{d}" fill="{ink}"/>\n'
    return strip(3, w, h, draw)


def check_strip(label, w, h, frames):
    """A check box with its caption to the right, on the dark panel."""
    def draw(i, x):
        state = CHECKABLE[i]
        top = (h - 13) // 2
        body = check(x + 2, top, 13, state)
        ink = DIM_INK if state == "disabled" else TEXT
        body += caption(x + 21, top + 10.5, label, 11, ink, anchor="start")
        return body
    return strip(frames, w, h, draw)


# Equaliser -----------------------------------------------------------------

# The column of controls left of the bands shares one middle, panel x 33.
EQ_COLUMN_MIDDLE = 33


def column_check(lines, w, h, panel_x):
    """A check box over one or two short caption lines, for the narrow
    column left of the bands."""
    mid = EQ_COLUMN_MIDDLE - panel_x

    def draw(i, x):
        state = CHECKABLE[i]
        body = check(x + round(mid - 6.5), 3, 13, state)
        ink = DIM_INK if state == "disabled" else TEXT
        for n, line in enumerate(lines):
            body += caption(x + mid, 27 + 10 * n, line, 10, ink)
        return body
    return strip(3, w, h, draw)


def flat_button():
    w, h = 34, 30
    mid = EQ_COLUMN_MIDDLE - 18

    def draw(i, x):
        face, ink, shift = key(x + mid - 15, 3, 30, 24, PRESSABLE[i], r=4)
        return face + caption(x + mid, 19.5 + shift, "Flat", 12, ink)
    return strip(3, w, h, draw)


def eq_track():
    """A band's track: a slot with ticks at +12, +6, 0, -6 and -12 dB."""
    w, h = EQ_TRACK_W, EQ_TRACK_H
    mid = knob_centre(w, EQ_KNOB_W)          # 11.5: the middle of column 11
    col = int(mid)
    body = rect(0, 0, w, h, PANEL)
    for db in (12, 6, 0, -6, -12):
        row = slider_pixel(db, -12, 12, EQ_TOP, EQ_BOTTOM)
        if db == 0:
            body += ticks(row, col, 4, 6, TICK_MAIN)
        else:
            body += ticks(row, col, 4, 4)
    body += slot(col - 2, EQ_TOP - 5, 5, EQ_BOTTOM - EQ_TOP + 11)
    return svg(w, h, body)


def eq_lamp():
    w, h = 22, 18
    mid = knob_centre(EQ_TRACK_W, EQ_KNOB_W)
    return strip(3, w, h, lambda i, x: lamp(x + mid - 6.5, 6, 13, 7, LAMP[i], glow=3))


# Output levels -------------------------------------------------------------

def level_track(w, h, top, bottom, low, major, minor=()):
    """A fader track from `low` dB up to 0 dB, with major ticks (0 dB
    emphasised) and shorter minor ticks."""
    mid = knob_centre(w, FADER_KNOB_W)
    col = int(mid)
    body = rect(0, 0, w, h, PANEL)
    for db in minor:
        body += ticks(slider_pixel(db, low, 0, top, bottom), col, 5, 3)
    for db in major:
        row = slider_pixel(db, low, 0, top, bottom)
        body += ticks(row, col, 5, 7 if db == 0 else 5, TICK_MAIN if db == 0 else TEXT_DIM)
    body += slot(col - 2, top - 4, 5, bottom - top + 8)
    return svg(w, h, body)


def solo_lamp():
    w, h = 38, 18
    # The lamp's middle lies over the fader's: the lamp strip starts five
    # columns left of the track.
    mid = 5 + knob_centre(CHANNEL_TRACK_W, FADER_KNOB_W)
    return strip(3, w, h, lambda i, x: lamp(x + mid - 12.5, 5, 25, 8, LAMP[i]))


def mute_button(number):
    w, h = 38, 22
    mid = 5 + knob_centre(CHANNEL_TRACK_W, FADER_KNOB_W)

    def draw(i, x):
        state = ["normal", "muted", "disabled"][i]
        face, ink, shift = key(x + mid - 18.5, 3, 37, 19, state, r=4)
        return face + caption(x + mid, 17 + shift, str(number), 12, ink)
    return strip(3, w, h, draw)


def link_switch():
    """A vertical toggle: off (lever down), on (lever up, accent), disabled."""
    w, h = 30, 36

    def draw(i, x):
        state = CHECKABLE[i]
        cx = x + 15
        tx, ty, tw, th = cx - 8, 3, 16, 30
        if state == "checked":
            body = rect(tx + 0.5, ty + 0.5, tw - 1, th - 1, "url(#lit)", rx=7.5, stroke=ACCENT_DARK)
            ky = ty + 2
        elif state == "disabled":
            body = rect(tx + 0.5, ty + 0.5, tw - 1, th - 1, DIM_FACE, rx=7.5, stroke=EDGE)
            ky = ty + th - 14
        else:
            body = rect(tx + 0.5, ty + 0.5, tw - 1, th - 1, WELL, rx=7.5, stroke="#5d656e")
            ky = ty + th - 14
        if state == "disabled":
            body += f'  <circle cx="{cx}" cy="{ky + 6}" r="5.5" fill="#373d44" stroke="#464d55"/>\n'
        else:
            body += (f'  <circle cx="{cx}" cy="{ky + 6}" r="5.5" fill="url(#face)" stroke="{SHADOW}"/>\n'
                     f'  <path d="M{cx - 3} {ky + 3} a4.2 4.2 0 0 1 6 0" fill="none" stroke="#6a727b" '
                     'stroke-width="1"/>\n')
        return body
    return strip(3, w, h, draw)




# Chart zoom ----------------------------------------------------------------

def zoom_track():
    w, h = ZOOM_TRACK_W, ZOOM_TRACK_H
    mid = knob_centre(w, ZOOM_THUMB_W)       # 10.0: between columns 9 and 10
    body = rect(0, 0, w, h, WELL)
    for n in range(5):
        row = ZOOM_TOP + round(n * (ZOOM_BOTTOM - ZOOM_TOP) / 4)
        body += rect(mid - 7, row, 3, 1, TICK) + rect(mid + 4, row, 3, 1, TICK)
    body += slot(mid - 2, ZOOM_TOP - 4, 4, ZOOM_BOTTOM - ZOOM_TOP + 9, GROOVE)
    return svg(w, h, body)


def zoom_thumb():
    w, h = ZOOM_THUMB_W, ZOOM_THUMB_H
    body = defs() + rect(0, 0, w, h, WELL)
    face, ink, _ = key(0, 0, w, h, "normal", r=2)
    body += face + rect(3, h // 2, w - 6, 1, ink)
    return svg(w, h, body)


# Knobs (PNG with alpha) ------------------------------------------------------

def fader_knob():
    """Two frames, normal and focused: a cap above a light index line."""
    w, h = FADER_KNOB_W, FADER_KNOB_H

    def draw(i, x):
        focused = i == 1
        top, bottom = FADER_CAP_TOP, FADER_CAP_BOTTOM
        body = rect(x + 0.5, top + 0.5, w - 1, bottom - top, "url(#face)", rx=3,
                    stroke=ACCENT if focused else SHADOW)
        body += f'  <path d="M{x + 4} {top + 1.5} H{x + w - 4}" stroke="#6a727b" stroke-width="1"/>\n'
        for row in (4, 7):
            body += rect(x + 5, top + row, w - 10, 1, SHADOW)
            body += rect(x + 5, top + row + 1, w - 10, 1, "#565e67")
        body += rect(x + 2, FADER_INDEX, w - 4, 1, ACCENT_LIGHT if focused else TEXT)
        return body
    return strip(2, w, h, draw, transparent=True)


def band_knob():
    """Four frames: normal, focused, pass band, spare (as normal)."""
    w, h = EQ_KNOB_W, EQ_KNOB_H
    mid = h // 2

    def draw(i, x):
        look = ["normal", "focused", "pass", "normal"][i]
        if look == "pass":
            body = rect(x + 0.5, 0.5, w - 1, h - 1, "url(#press)", rx=3, stroke=PRESS_BORDER)
            line = PANEL
        else:
            body = rect(x + 0.5, 0.5, w - 1, h - 1, "url(#face)", rx=3,
                        stroke=ACCENT if look == "focused" else SHADOW)
            body += f'  <path d="M{x + 4} 1.5 H{x + w - 4}" stroke="#6a727b" stroke-width="1"/>\n'
            line = ACCENT_LIGHT if look == "focused" else TEXT
        body += rect(x + 2, mid, w - 4, 1, line)
        return body
    return strip(4, w, h, draw, transparent=True)


def write_png(name, content):
    os.makedirs(SRC, exist_ok=True)
    source = os.path.join(SRC, name + ".svg")
    with open(source, "w", encoding="utf-8") as f:
        f.write(content)
    subprocess.run(["rsvg-convert", source, "-o", os.path.join(OUT, name + ".png")], check=True)


def main():
    # The knobs' travel must fit their tracks (see the sizes above).
    assert EQ_TOP - EQ_KNOB_H // 2 >= 0 and EQ_BOTTOM + EQ_KNOB_H - EQ_KNOB_H // 2 <= EQ_TRACK_H
    for top, bottom, th in [(CHANNEL_TOP, CHANNEL_BOTTOM, CHANNEL_TRACK_H), (MASTER_TOP, MASTER_BOTTOM, MASTER_TRACK_H)]:
        assert top - FADER_KNOB_H // 2 + FADER_CAP_TOP >= 0
        assert bottom - FADER_KNOB_H // 2 + FADER_CAP_BOTTOM < th
    for tw in (CHANNEL_TRACK_W, MASTER_TRACK_W):
        assert thumb_left(tw, FADER_KNOB_W) >= 0 and thumb_left(tw, FADER_KNOB_W) + FADER_KNOB_W <= tw
    assert ZOOM_TOP - ZOOM_THUMB_H // 2 >= 0 and ZOOM_BOTTOM + ZOOM_THUMB_H - ZOOM_THUMB_H // 2 <= ZOOM_TRACK_H

    write("111-button-close.svg", caption_button("close"))
    write("112-button-minimize.svg", caption_button("minimize"))
    write("122-expansion-indicator.svg", expansion_lamp())

    write("143-menu-file.svg", menu_button("File", 44))
    write("144-menu-config.svg", menu_button("Config", 62))
    write("195-menu-memory.svg", menu_button("Memory", 64))
    write("189-preset-ab.svg", preset_indicator())

    write("113-dropdown.svg", dropdown())
    write("114-step-up.svg", step(True))
    write("115-step-down.svg", step(False))
    write("119-check-xover-link.svg", check_strip("Xover L/R Link", 118, 22, 2))
    write("142-check-invert-phase.svg", check_strip("Invert Phase", 113, 26, 3))

    write("194-check-select-all.svg", column_check(["Select", "All"], 38, 40, 14))
    write("120-button-flat.svg", flat_button())
    write("121-check-eq-link.svg", column_check(["EQ L/R", "Link"], 43, 40, 9))
    write("193-check-eq-off.svg", column_check(["EQ", "Off"], 33, 40, 19))
    for band in range(31):
        write(f"{351 + band}-eq-track-{band + 1}.svg", eq_track())
        write(f"{391 + band}-eq-lamp-{band + 1}.svg", eq_lamp())

    for channel in range(8):
        write(f"{382 + channel}-level-track-{channel + 1}.svg",
              level_track(CHANNEL_TRACK_W, CHANNEL_TRACK_H, CHANNEL_TOP, CHANNEL_BOTTOM, -40,
                          (0, -10, -20, -30, -40), (-5, -15, -25, -35)))
        write(f"{422 + channel}-solo-{channel + 1}.svg", solo_lamp())
        write(f"{430 + channel}-mute-{channel + 1}.svg", mute_button(channel + 1))
    write("306-volume-track.svg",
          level_track(MASTER_TRACK_W, MASTER_TRACK_H, MASTER_TOP, MASTER_BOTTOM, -60,
                      (0, -10, -20, -30, -40, -50, -60), (-5, -15, -25, -35, -45, -55)))
    write("304-sub-volume-track.svg",
          level_track(MASTER_TRACK_W, MASTER_TRACK_H, MASTER_TOP, MASTER_BOTTOM, -12,
                      (0, -6, -12), (-3, -9)))
    write("139-switch-link.svg", link_switch())

    write("140-zoom-track.svg", zoom_track())
    write("141-zoom-thumb.svg", zoom_thumb())

    write_png("303-fader-knob", fader_knob())
    write_png("390-band-knob", band_knob())


if __name__ == "__main__":
    main()
