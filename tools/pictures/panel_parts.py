"""Pieces shared by the main window's panel backgrounds.

Every panel of the main window is a plate on one dark surface: the panel
colour, a one-pixel shadow seam on its outer edge and a faint light line
inside its top and left edges, so that two panels meeting each other show a
groove between them. Titles sit top-left with a short orange rule under the
words. Wells (slots, plots, fields for the program's light text) are
recessed; the light value boxes of the crossover editor are framed so that
the program's own fill of the box leaves the frame standing.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from style import *  # noqa: E402,F401,F403

WELL = "#15181b"
WELL_STRIPE = "#181b1f"
HIGHLIGHT = "#4a525b"
ACCENT_LIGHT = "#ffbe6e"
PLATE_LIGHT = "#2b3036"   # the faint light line inside a plate's top and left edge
LCD_TOP = "#a5550c"
LCD_BOTTOM = "#824008"


def px(x, y, w, h, fill):
    """A filled pixel rectangle (integer edges, so lines stay sharp)."""
    return rect(x, y, w, h, fill)


def hline(x0, x1, y, fill):
    return px(x0, y, x1 - x0, 1, fill)


def vline(x, y0, y1, fill):
    return px(x, y0, 1, y1 - y0, fill)


def plate(w, h, visible_w=None, top=True, left=True, bottom=True, right=True):
    """A panel plate filling the whole picture. visible_w is the width that is
    actually shown when the window runs one column past its parent."""
    vw = visible_w or w
    body = px(0, 0, w, h, PANEL)
    if top:
        body += hline(0, vw, 0, SHADOW) + hline(1 if left else 0, vw - 1, 1, PLATE_LIGHT)
    if left:
        body += vline(0, 0, h, SHADOW) + vline(1, 1 if top else 0, h - 1, PLATE_LIGHT)
    if bottom:
        body += hline(0, vw, h - 1, SHADOW)
    if right:
        body += vline(vw - 1, 0, h, SHADOW)
    return body


def title(x, baseline, caption, size=12, rule=True, fill=TEXT):
    """A panel title with a 2 px orange rule under the words."""
    body = text(x, baseline, caption, size, fill, "bold")
    if rule:
        body += px(x, baseline + 4, round(text_width(caption, size, "bold")), 2, ACCENT)
    return body


def well(x0, y0, x1, y1, fill=WELL, rx=0):
    """A recessed area covering exactly (x0, y0)-(x1, y1), right and bottom
    exclusive, with a shadow line above it and a highlight line below it,
    both outside the area so that whatever the program paints inside leaves
    the bevel standing."""
    w, h = x1 - x0, y1 - y0
    if rx:
        body = rect(x0 - 1, y0 - 1, w + 2, h + 2, HIGHLIGHT, rx=rx + 1)
        body += rect(x0 - 1, y0 - 1, w + 2, h + 1, SHADOW, rx=rx + 1)
        body += rect(x0, y0, w, h, fill, rx=rx)
        return body
    body = hline(x0 - 1, x1 + 1, y0 - 1, SHADOW)
    body += vline(x0 - 1, y0, y1, SHADOW) + vline(x1, y0, y1, SHADOW)
    body += hline(x0 - 1, x1 + 1, y1, HIGHLIGHT)
    body += px(x0, y0, w, h, fill)
    return body


def value_box(x0, y0, x1, y1):
    """A light box at exactly (x0, y0)-(x1, y1), right and bottom exclusive,
    in the colour the program fills it with, framed outside the box."""
    w, h = x1 - x0, y1 - y0
    body = hline(x0 - 1, x1 + 1, y0 - 1, SHADOW) + vline(x0 - 1, y0, y1, SHADOW)
    body += vline(x1, y0, y1 + 1, HIGHLIGHT) + hline(x0 - 1, x1, y1, HIGHLIGHT)
    body += px(x0, y0, w, h, PAGE)
    body += hline(x0, x1, y0, PAGE_EDGE)  # the box's own top shade, repainted by the program's fill
    return body


def caption(x, baseline, content, size=10, fill=TEXT_DIM, weight="normal", anchor="start"):
    return text(x, baseline, content, size, fill, weight, anchor)


def linear(gid, stops, vertical=True):
    """A gradient definition with (offset, colour) stops."""
    x2, y2 = ("0", "1") if vertical else ("1", "0")
    s = "".join(f'<stop offset="{o}" stop-color="{c}"/>' for o, c in stops)
    return (f'  <defs><linearGradient id="{gid}" x1="0" y1="0" x2="{x2}" y2="{y2}">{s}'
            f'</linearGradient></defs>\n')

