#!/usr/bin/python3
"""Writes the program's icons and the channel map's selection cursors:

  resources/icons/171-app-large.svg    48 x 48, the window's large icon
  resources/icons/172-app-small.svg    16 x 16, the small icon (title bar)
  resources/cursors/172-add-to-selection.svg       32 x 32, arrow with "+"
  resources/cursors/173-remove-from-selection.svg  32 x 32, arrow with "-"

The icons show the program's mark (style.emblem: a speaker cone with sound
waves) on a rounded dark square; outside the square they are transparent,
as window icons are. The small one drops the second wave and thickens the
rest so that it still reads at 16 px.

The cursors are alpha pictures: a white arrow with a black outline that
reads on light pages and dark panels alike, and an accent badge at the lower
right. Their hot spot is the arrow's tip, pixel (1, 1); each SVG says so in a
comment. Run it after changing the style and commit its output.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from style import ACCENT, ACCENT_DARK, PANEL, PANEL_HI, SHADOW, svg  # noqa: E402

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources")
ACCENT_LIGHT = "#ffbe6e"
HIGHLIGHT = "#4a525b"


def write(folder, name, content):
    path = os.path.join(ROOT, folder)
    os.makedirs(path, exist_ok=True)
    with open(os.path.join(path, name), "w", encoding="utf-8") as f:
        f.write(content)


def tile(size, radius):
    """The rounded dark square under the mark: panel colour lightening a
    little towards the top, a 1 px shadow outline and a 1 px light edge on
    top, as every raised thing of the program has."""
    body = (f'  <defs><linearGradient id="face" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{PANEL_HI}"/><stop offset="1" stop-color="{PANEL}"/>'
            f'</linearGradient></defs>\n')
    body += (f'  <rect x="0.5" y="0.5" width="{size - 1}" height="{size - 1}" rx="{radius}" '
             f'fill="url(#face)" stroke="{SHADOW}" stroke-width="1"/>\n')
    inset = radius * 0.75
    body += (f'  <path d="M{1.5 + inset:g} 1.5 H{size - 1.5 - inset:g}" stroke="{HIGHLIGHT}" '
             f'stroke-width="1" fill="none"/>\n')
    return body


def arc(cx, cy, r, half_height, colour, width):
    """A sound wave: the right-hand arc of a circle around (cx, cy) between
    the heights cy - half_height and cy + half_height."""
    dx = (r * r - half_height * half_height) ** 0.5
    return (f'  <path d="M{cx + dx:.2f} {cy - half_height:.2f} A{r:g} {r:g} 0 0 1 {cx + dx:.2f} '
            f'{cy + half_height:.2f}" fill="none" stroke="{colour}" stroke-width="{width}" '
            f'stroke-linecap="round"/>\n')


def large_icon():
    """48 x 48: the mark as drawn in the dialogs, scaled to fill the tile."""
    size = 48
    body = tile(size, 9)
    cone_x, cy = 17, 24
    # The cone: outer ring (the surround) and the dust cap.
    body += f'  <circle cx="{cone_x}" cy="{cy}" r="10" fill="none" stroke="{ACCENT}" stroke-width="2.5"/>\n'
    body += f'  <circle cx="{cone_x}" cy="{cy}" r="6" fill="{ACCENT_DARK}" opacity="0.35"/>\n'
    body += f'  <circle cx="{cone_x}" cy="{cy}" r="4" fill="{ACCENT}"/>\n'
    # Two waves around a common centre a little right of the cone, the near
    # one brighter, as in the mark.
    wx = cone_x + 7
    body += arc(wx, cy, 11, 7.5, ACCENT_LIGHT, 2.5)
    body += arc(wx, cy, 17, 11.5, ACCENT_DARK, 2.5)
    return svg(size, size, body)


def small_icon():
    """16 x 16: cone and one wave, strokes on whole pixels."""
    size = 16
    body = tile(size, 3)
    cone_x, cy = 6, 8
    # A 1 px ring and a 2 x 2 cap on whole pixels stay sharp at this size.
    body += f'  <circle cx="{cone_x}" cy="{cy}" r="3.5" fill="none" stroke="{ACCENT}" stroke-width="1"/>\n'
    body += f'  <circle cx="{cone_x}" cy="{cy}" r="1" fill="{ACCENT}"/>\n'
    body += arc(cone_x + 1, cy, 6, 4, ACCENT_LIGHT, 1.5)
    return svg(size, size, body)


# The arrow pointer, one character per pixel from (0, 0): 'B' black outline,
# 'W' white fill, anything else transparent. Its tip is pixel (1, 1).
ARROW = """
................
.B..............
.BB.............
.BWB............
.BWWB...........
.BWWWB..........
.BWWWWB.........
.BWWWWWB........
.BWWWWWWB.......
.BWWWWWWWB......
.BWWWWWWWWB.....
.BWWWWWWWWWB....
.BWWWWWWBBBBB...
.BWWWBWWB.......
.BWWBBWWB.......
.BWB..BWWB......
.BB...BWWB......
.B.....BWWB.....
.......BWWB.....
........BB......
"""


def pixel_art(mask, colours):
    """Horizontal runs of equal pixels as crisp rectangles."""
    rows = [r for r in mask.strip("\n").split("\n")]
    out = ""
    for y, row in enumerate(rows):
        x = 0
        while x < len(row):
            c = row[x]
            end = x
            while end < len(row) and row[end] == c:
                end += 1
            if c in colours:
                out += (f'  <rect x="{x}" y="{y}" width="{end - x}" height="1" '
                        f'fill="{colours[c]}" shape-rendering="crispEdges"/>\n')
            x = end
    return out


def selection_cursor(sign):
    """The arrow with a round accent badge carrying "+" or "-"."""
    size = 32
    body = "  <!-- hotspot 1 1 -->\n"
    body += pixel_art(ARROW, {"B": "#000000", "W": "#ffffff"})
    cx, cy = 23, 23
    # A dark ring first so the badge stands out on the accent-coloured and
    # on light grounds alike.
    body += f'  <circle cx="{cx}" cy="{cy}" r="7.25" fill="{SHADOW}"/>\n'
    body += f'  <circle cx="{cx}" cy="{cy}" r="6" fill="{ACCENT}"/>\n'
    bar = f' fill="{SHADOW}" shape-rendering="crispEdges"'
    body += f'  <rect x="{cx - 4}" y="{cy - 1}" width="8" height="2"{bar}/>\n'
    if sign == "+":
        body += f'  <rect x="{cx - 1}" y="{cy - 4}" width="2" height="8"{bar}/>\n'
    return svg(size, size, body)


def main():
    write("icons", "171-app-large.svg", large_icon())
    write("icons", "172-app-small.svg", small_icon())
    write("cursors", "172-add-to-selection.svg", selection_cursor("+"))
    write("cursors", "173-remove-from-selection.svg", selection_cursor("-"))


if __name__ == "__main__":
    main()
