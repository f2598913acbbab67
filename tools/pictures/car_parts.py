"""Parts of the car pictures and of everything the program stacks on them:
the car seen from above, the speaker tiles, the passive-crossover brackets
and check boxes, the output number boxes and their step buttons, the
listening-point lamps and the warning cards.

Geometry the program relies on, kept here so that the pictures agree:
- a speaker icon is a 60 x 30 tile; icons stack edge to edge around an
  anchor, so each tile keeps a one-pixel margin in the panel colour and
  stacked tiles stay apart;
- the program writes "x2" and the like into the icon's top-left 25 x 25
  corner, so the driver sits in the middle and that corner stays plain;
- the check boxes of the crossover page sit beside the icon stacks; their
  bracket arms end on the rows where the stacked drivers have their middles
  (4 and 34 px below the box's top for a pair, plus 64 for a three-way);
- everything the program copies onto the car lands on the panel colour or
  on the seat colour, and is painted in that colour at its edges.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from style import (wrap, ACCENT, ACCENT_DARK, EDGE, PAGE, PAGE_EDGE, PANEL, PANEL_HI, SHADOW, TEXT, TEXT_DIM,  # noqa: E402,F401
                   WARN, rect, svg, text, text_width, warning_sign)

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "pictures")

WELL = "#15181b"
HIGHLIGHT = "#4a525b"
TOP_EDGE = "#5d656e"
ACCENT_LIGHT = "#ffbe6e"
PRESS_BORDER = "#8a4f10"
DIM_INK = "#686f77"

# The car.
BODY = "#23282d"          # paint, a shade above the panel
BODY_LINE = "#59616a"     # the outline
DETAIL = "#3b4148"        # door seams, bonnet lines
GLASS = "#16191c"
GLASS_EDGE = "#3d444b"
FLOOR = "#1b1f23"         # the open cabin
SEAT = PANEL_HI           # seats and console; the lamps are painted on it
SEAT_LINE = "#454c54"
TYRE = "#0f1113"

# Speaker icons.
ICON_W, ICON_H = 60, 30
CONE_GREY = ("#7b838b", "#3f454c")
CONE_LIT = (ACCENT_LIGHT, ACCENT_DARK)


def write(name, content):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write(content)


def f2(v):
    return ("%.2f" % v).rstrip("0").rstrip(".")


def defs():
    """Gradients the pictures of this family share."""
    def lin(gid, top, bottom):
        return (f'<linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
                f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/></linearGradient>')

    def rad(gid, inner, outer, fx=0.4, fy=0.35):
        return (f'<radialGradient id="{gid}" cx="0.5" cy="0.5" r="0.5" fx="{fx}" fy="{fy}">'
                f'<stop offset="0" stop-color="{inner}"/><stop offset="1" stop-color="{outer}"/></radialGradient>')

    return ("  <defs>"
            + lin("tile", "#3b4148", PANEL_HI)
            + lin("face", "#444b53", PANEL_HI)
            + lin("press", "#f6ad52", ACCENT_DARK)
            + lin("lit", ACCENT_LIGHT, ACCENT)
            + lin("warn", "#3a2522", "#2a1c1a")
            + rad("cone", *CONE_GREY)
            + rad("coneLit", *CONE_LIT)
            + rad("dome", "#c3c8cd", "#50575e", 0.35, 0.3)
            + rad("domeLit", "#fff0d8", ACCENT_DARK, 0.35, 0.3)
            + f'<radialGradient id="glow"><stop offset="0" stop-color="{ACCENT}" stop-opacity="0.6"/>'
              f'<stop offset="1" stop-color="{ACCENT}" stop-opacity="0"/></radialGradient>'
            + "</defs>\n")


def circle(cx, cy, r, fill, stroke=None, sw=1, extra=""):
    s = f' stroke="{stroke}" stroke-width="{f2(sw)}"' if stroke else ""
    return f'  <circle cx="{f2(cx)}" cy="{f2(cy)}" r="{f2(r)}" fill="{fill}"{s}{extra}/>\n'


def line(d, colour, sw=1, extra=""):
    return (f'  <path d="{d}" fill="none" stroke="{colour}" stroke-width="{f2(sw)}" '
            f'stroke-linecap="round" stroke-linejoin="round"{extra}/>\n')


# ---------------------------------------------------------------- drivers

def cone(cx, cy, r, lit):
    """A cone driver seen from the front: basket, surround, cone, dust cap."""
    return (circle(cx, cy, r, WELL, ACCENT_DARK if lit else "#545b63")
            + circle(cx, cy, r - 1.8, "url(#coneLit)" if lit else "url(#cone)",
                     ACCENT_LIGHT if lit else "#959ba1", 1.2)
            + circle(cx, cy, r * 0.32, PRESS_BORDER if lit else "#262a2f",
                     "#ffd7a3" if lit else "#6b737b", 0.8))


def dome(cx, cy, lit):
    """A tweeter: square-ish face plate and a small dome."""
    return (rect(f2(cx - 8.5), f2(cy - 8.5), 17, 17, WELL, rx=4, stroke=ACCENT_DARK if lit else "#545b63")
            + circle(cx, cy, 5.6, "url(#domeLit)" if lit else "url(#dome)", ACCENT_LIGHT if lit else "#959ba1", 1))


def driver(kind, cx, cy, lit):
    """One driver drawing by speaker kind: full, mid, tweeter, sub, subL, subR."""
    if kind == "tweeter":
        return dome(cx, cy, lit)
    if kind == "mid":
        return cone(cx, cy, 9, lit)
    if kind == "full":
        return cone(cx, cy, 11.5, lit)
    # Subwoofers: a big cone in its enclosure.
    body = rect(f2(cx - 12.5), f2(cy - 12.5), 25, 25, "#181b1f", rx=3, stroke=ACCENT_DARK if lit else "#545b63")
    body += cone(cx, cy, 10.5, lit)
    return body


def tile(x, y, w, h, lit):
    """The raised tile under a speaker, with a one-pixel panel margin.
    Lit: an accent outline."""
    body = rect(x + 1.5, y + 1.5, w - 3, h - 3, "url(#tile)", rx=3, stroke=ACCENT if lit else SHADOW)
    if lit:
        body += rect(x + 2.5, y + 2.5, w - 5, h - 5, "none", rx=2, stroke=ACCENT_DARK)
    else:
        body += line(f"M{x + 5} {y + 2.5} H{x + w - 5}", TOP_EDGE)
    return body


def icon_frame(kind, x, lit):
    """A 60 x 30 speaker icon at x. The driver sits in the middle so that the
    program's "x2" in the top-left corner stays clear of it; the side
    subwoofers carry their letter on the right."""
    body = rect(x, 0, ICON_W, ICON_H, PANEL)
    body += tile(x, 0, ICON_W, ICON_H, lit)
    body += driver(kind, x + 30, 15, lit)
    if kind in ("subL", "subR"):
        body += text(x + 50, 19.5, "L" if kind == "subL" else "R", 11, ACCENT_LIGHT if lit else TEXT_DIM, "bold", "middle")
    return body


def icon(kind):
    """Two frames side by side: selected, normal."""
    return svg(2 * ICON_W, ICON_H, defs() + icon_frame(kind, 0, True) + icon_frame(kind, ICON_W, False))


# --------------------------------------------------------------- variants

VARIANT_W = 76
ROW = 28               # driver pitch inside a variant picture


def variant_frame(kinds, side, x, lit):
    """Several drivers on one tile, top to bottom, joined by a passive
    crossover bracket on the outer side: left, right, or top for the centre
    (whose column must stay clear of the selector's caption)."""
    n = len(kinds)
    ink = ACCENT if lit else TEXT_DIM
    if side == "top":
        w, cap = ICON_W, 8
        h = cap + ROW * n + 2
        tx, ty, tw = x, cap, w
    else:
        w, cap = VARIANT_W, 0
        h = ROW * n + 2
        tw = 56
        tx, ty = x + (w - tw if side == "left" else 0), 0
    body = rect(x, 0, w, h, PANEL)
    body += tile(tx, ty, tw, h - ty, lit)
    rows = [ty + 1 + ROW / 2 + ROW * i for i in range(n)]
    for k, cy in zip(kinds, rows):
        body += driver(k, tx + tw / 2, cy, lit)
    for i in range(1, n):
        y = ty + 1 + ROW * i + 0.5
        body += line(f"M{tx + 6} {y} H{tx + tw - 6}", "#454c54", 1, ' stroke-dasharray="2 2"')
    if side == "top":
        # A cap over the tile: the single feed from above, splitting onto
        # both ends of the tile.
        mid = x + w / 2
        y = 3.5
        body += line(f"M{x + 10.5} {ty + 1.5} V{y} H{x + w - 10.5} V{ty + 1.5} M{mid} {y} V0", ink, 1.5)
        body += circle(mid, y, 2.6, ink)
        return body, h, w
    # The bracket: one arm per driver, a spine and the single feed.
    if side == "left":
        edge, spine, feed = tx + 1, x + 9.5, x + 2
    else:
        edge, spine, feed = tx + tw - 1, x + w - 9.5, x + w - 2
    mid = (rows[0] + rows[-1]) / 2
    d = "".join(f"M{f2(edge)} {f2(cy)} H{f2(spine)} " for cy in rows)
    d += f"M{f2(spine)} {f2(rows[0])} V{f2(rows[-1])} M{f2(spine)} {f2(mid)} H{f2(feed)}"
    body += line(d, ink, 1.5)
    body += circle(spine, mid, 2.6, ink)
    return body, h, w


def variant(kinds, side):
    """Two frames side by side: normal, selected."""
    f0, h, w = variant_frame(kinds, side, 0, False)
    f1, _, _ = variant_frame(kinds, side, w, True)
    return svg(2 * w, h, defs() + f0 + f1)


# --------------------------------------------------- crossover check boxes

def check(x, y, size, checked):
    """A check box on the dark panel, top-left pixel (x, y)."""
    box = (x + 0.5, y + 0.5, size - 1, size - 1)
    if checked:
        s = size / 13
        return (rect(*box, ACCENT, rx=2, stroke=ACCENT_DARK)
                + f'  <path d="M{f2(x + 3 * s)} {f2(y + 6.8 * s)} l{f2(2.9 * s)} {f2(2.9 * s)} '
                  f'l{f2(4.6 * s)} {f2(-5.6 * s)}" fill="none" stroke="{PANEL}" stroke-width="2" '
                  'stroke-linecap="round" stroke-linejoin="round"/>\n')
    return (rect(*box, WELL, rx=2, stroke=TOP_EDGE)
            + f'  <path d="M{x + 2} {y + 1.5} H{x + size - 2}" stroke="{SHADOW}" stroke-width="1"/>\n')


def bracket_ink(checked):
    """A joined group is drawn solid in the accent; a loose one dashed grey."""
    if checked:
        return ACCENT, ""
    return "#737a82", ' stroke-dasharray="3 2"'


def side_box(w, h, rows, side):
    """A check box with a bracket whose arms point at the stacked drivers'
    rows; side is where the drivers are (right: the box is left of them)."""
    frames = ""
    size = 13
    cy = (rows[0] + rows[-1]) / 2
    for i, checked in enumerate((False, True)):
        x = i * w
        frames += rect(x, 0, w, h, PANEL)
        ink, dash = bracket_ink(checked)
        if side == "right":
            bx, spine, tip = x + 4, x + 28.5, x + w - 1.5
            stub_from = bx + size
        else:
            bx, spine, tip = x + w - 4 - size, x + w - 28.5, x + 1.5
            stub_from = bx
        d = "".join(f"M{f2(spine)} {f2(r)} H{f2(tip)} " for r in rows)
        d += f"M{f2(spine)} {f2(rows[0])} V{f2(rows[-1])} M{f2(stub_from)} {f2(cy)} H{f2(spine)}"
        frames += line(d, ink, 1.5, dash)
        # Small heads on the arms, pointing at the drivers.
        for r in rows:
            frames += circle(tip, r, 1.6, ink)
        frames += check(bx, round(cy - size / 2), size, checked)
    return svg(2 * w, h, frames)


def cap_box(w, h):
    """The centre's box: a cap over the centre stack, its ends dropping onto
    the outer edges of the stacked tiles below."""
    frames = ""
    size = 12
    for i, checked in enumerate((False, True)):
        x = i * w
        frames += rect(x, 0, w, h, PANEL)
        ink, dash = bracket_ink(checked)
        bx = x + (w - size) / 2
        y = 5.5
        d = (f"M{x + 11.5} {h} V{y} H{f2(bx)} M{f2(bx + size)} {y} H{x + w - 11.5} V{h}")
        frames += line(d, ink, 1.5, dash)
        frames += check(bx, 0, size, checked)
    return svg(2 * w, h, frames)


# ------------------------------------------------ output number and steps

BOX_W, BOX_H = 79, 20


def number_box(field_at_left):
    """The visible half of an output number box: a frame on the panel, a
    caption, a bay for the two step buttons and the light number field at the
    end that faces the speaker. The program writes the digit at x + 5 (field
    at the left) or x + 68 (field at the right)."""
    def half(x):
        b = rect(x, 0, BOX_W, BOX_H, PANEL)
        b += rect(x + 0.5, 0.5, BOX_W - 1, BOX_H - 1, PANEL, rx=3, stroke=EDGE)
        if field_at_left:
            fx, cap_x, anchor = x + 2, x + BOX_W - 5, "end"
        else:
            fx, cap_x, anchor = x + 65, x + 5, "start"
        # The number field: page colour, recessed (shadow on top).
        b += rect(fx + 0.5, 2.5, 11, 15, PAGE, rx=2, stroke="#7d8185")
        b += rect(fx + 2, 3, 8, 1, "#b3aea5")
        b += text(cap_x, 14, "Output", 10, TEXT_DIM, "normal", anchor)
        return b
    # Only the left half is shown; the right half repeats it.
    return svg(2 * BOX_W, BOX_H, half(0) + half(BOX_W))


STEP_W, STEP_H = 21, 9


def step_button(up):
    """Three frames: normal, pressed, disabled; a small arrow."""
    body = defs()
    for i, state in enumerate(("normal", "pressed", "disabled")):
        x = i * STEP_W
        body += rect(x, 0, STEP_W, STEP_H, PANEL)
        box = (x + 0.5, 0.5, STEP_W - 1, STEP_H - 1)
        shift = 0
        if state == "pressed":
            body += rect(*box, "url(#press)", rx=2, stroke=PRESS_BORDER)
            ink, shift = PANEL, 0.5
        elif state == "disabled":
            body += rect(*box, PANEL_HI, rx=2, stroke=EDGE)
            ink = DIM_INK
        else:
            body += rect(*box, "url(#face)", rx=2, stroke=SHADOW)
            body += line(f"M{x + 3} 1.5 H{x + STEP_W - 3}", TOP_EDGE)
            ink = TEXT
        cx, cy = x + STEP_W / 2, STEP_H / 2 + shift
        if up:
            d = f"M{f2(cx - 3.5)} {f2(cy + 1.75)} L{f2(cx)} {f2(cy - 1.75)} L{f2(cx + 3.5)} {f2(cy + 1.75)} Z"
        else:
            d = f"M{f2(cx - 3.5)} {f2(cy - 1.75)} L{f2(cx)} {f2(cy + 1.75)} L{f2(cx + 3.5)} {f2(cy - 1.75)} Z"
        body += f'  <path d="{d}" fill="{ink}"/>\n'
    return svg(3 * STEP_W, STEP_H, body)


# ------------------------------------------------------------------ lamps

LAMP_W, LAMP_H = 10, 16


def lamp():
    """A listener seen from above, head and shoulders, on the seat colour:
    unlit, lit, disabled."""
    body = defs()
    for i, state in enumerate(("off", "lit", "disabled")):
        x = i * LAMP_W
        body += rect(x, 0, LAMP_W, LAMP_H, SEAT)
        cx = x + LAMP_W / 2
        head = (cx, 5.5, 3.3)
        shoulders = (f"M{f2(x + 0.8)} 15.2 C{f2(x + 0.8)} 10.2 {f2(x + LAMP_W - 0.8)} 10.2 "
                     f"{f2(x + LAMP_W - 0.8)} 15.2 Z")
        if state == "lit":
            body += f'  <ellipse cx="{f2(cx)}" cy="8.5" rx="5" ry="7.5" fill="url(#glow)"/>\n'
            fill, edge = "url(#lit)", ACCENT_DARK
        elif state == "disabled":
            fill, edge = "#33393f", "#3b4148"
        else:
            fill, edge = WELL, TOP_EDGE
        body += f'  <path d="{shoulders}" fill="{fill}" stroke="{edge}" stroke-width="0.9"/>\n'
        body += circle(*head, fill, edge, 0.9)
    return svg(3 * LAMP_W, LAMP_H, body)


# -------------------------------------------------------------------- car

def car(cx, hw, g):
    """The car seen from above, its roof taken off: body, glass, the open
    cabin with dashboard, seats and console, and the wheels.

    g holds the rows: nose, tail, ws (windscreen top, bottom), cabin (top,
    bottom: dashboard edge and parcel shelf), rw (rear window bottom), dash
    (dashboard's back edge), wheels (front top, rear top, length), front
    seats (top, back line, bottom), rear bench (top, back line, bottom), and
    the columns: seat_in (half gap between the front seats), seat_out (their
    outer edge from the centre), bench (half width of the rear bench)."""
    l, r = cx - hw, cx + hw
    top, bottom = g["nose"], g["tail"]
    body = ""
    # Wheels first: only their outer part shows beside the body.
    wl = g["wheels"][2]
    for wy in g["wheels"][:2]:
        for wx in (l - 4, r - 5):
            body += rect(wx + 0.5, wy + 0.5, 8, wl, TYRE, rx=3, stroke=DETAIL)
    # The body: a rounded nose, straight flanks, a slightly squarer tail.
    rf, rb = 30, 22
    d = (f"M{l} {top + rf + 14} "
         f"C{l} {top + 10} {l + 12} {top} {cx - hw + rf + 10} {top} "
         f"L{cx + hw - rf - 10} {top} "
         f"C{r - 12} {top} {r} {top + 10} {r} {top + rf + 14} "
         f"L{r} {bottom - rb} "
         f"C{r} {bottom - 4} {r - 6} {bottom} {r - rb - 6} {bottom} "
         f"L{l + rb + 6} {bottom} "
         f"C{l + 6} {bottom} {l} {bottom - 4} {l} {bottom - rb} Z")
    body += f'  <path d="{d}" fill="{BODY}" stroke="{BODY_LINE}" stroke-width="1.5"/>\n'
    # Bonnet creases, kept outside the centre speaker's column.
    ws0, ws1 = g["ws"]
    k = hw * 0.66
    body += line(f"M{f2(cx - k)} {top + 16} Q{f2(cx - k - 3)} {(top + ws0) / 2} {f2(cx - k + 2)} {ws0 - 4}", DETAIL)
    body += line(f"M{f2(cx + k)} {top + 16} Q{f2(cx + k + 3)} {(top + ws0) / 2} {f2(cx + k - 2)} {ws0 - 4}", DETAIL)
    # Windscreen: a curved band of glass.
    gi = 9
    d = (f"M{l + gi} {ws1} L{l + gi + 5} {ws0 + 4} Q{cx} {ws0 - 6} {r - gi - 5} {ws0 + 4} "
         f"L{r - gi} {ws1} Z")
    body += f'  <path d="{d}" fill="{GLASS}" stroke="{GLASS_EDGE}" stroke-width="1"/>\n'
    # The open cabin between the door tops.
    c0, c1 = g["cabin"]
    ci = 8
    body += rect(l + ci + 0.5, c0 + 0.5, 2 * hw - 2 * ci - 1, c1 - c0 - 1, FLOOR, rx=4, stroke=DETAIL)
    # Dashboard across the front of the cabin, with the steering wheel in
    # front of the left seat.
    dash = g["dash"]
    body += rect(l + ci + 1, c0 + 1, 2 * hw - 2 * ci - 2, dash - c0 - 1, "#2c3137")
    body += line(f"M{l + ci + 1} {dash + 0.5} H{r - ci - 1}", SEAT_LINE)
    si, so = g["seat_in"], g["seat_out"]
    wheel_x = cx - (si + so) / 2
    body += f'  <ellipse cx="{f2(wheel_x)}" cy="{dash + 7}" rx="{(so - si) / 2 - 4}" ry="3" fill="none" stroke="#5b636b" stroke-width="1.5"/>\n'
    # Console between the front seats, from the dashboard to the seat backs.
    fs0, fs_back, fs1 = g["front"]
    body += rect(cx - si, dash + 1, 2 * si, fs1 - dash - 1, SEAT)
    body += line(f"M{cx - si - 0.5} {dash + 1} V{fs0} M{cx + si + 0.5} {dash + 1} V{fs0}", SEAT_LINE)
    # Front seats: cushion and back rest.
    for sx0, sx1 in ((cx - so, cx - si), (cx + si, cx + so)):
        body += rect(sx0 - 0.5, fs0 + 0.5, sx1 - sx0 + 1, fs1 - fs0 - 1, SEAT, rx=4, stroke=SEAT_LINE)
        body += line(f"M{sx0 + 2} {fs_back + 0.5} H{sx1 - 2}", SEAT_LINE)
    # Rear bench: three places, divided away from the middle listening spot.
    rb0, rb_back, rb1 = g["rear"]
    bw = g["bench"]
    body += rect(cx - bw + 0.5, rb0 + 0.5, 2 * bw - 1, rb1 - rb0 - 1, SEAT, rx=4, stroke=SEAT_LINE)
    body += line(f"M{cx - bw + 2} {rb_back + 0.5} H{cx + bw - 2}", SEAT_LINE)
    third = bw * 2 / 3
    for sx in (cx - third + 4, cx + third - 4):
        body += line(f"M{f2(round(sx) + 0.5)} {rb0 + 5} V{rb_back - 3}", "#3a4047")
    # Rear window and the boot lid seam.
    rw = g["rw"]
    d = (f"M{l + gi} {c1 + 1} L{r - gi} {c1 + 1} L{r - gi - 5} {rw - 3} Q{cx} {rw + 4} {l + gi + 5} {rw - 3} Z")
    body += f'  <path d="{d}" fill="{GLASS}" stroke="{GLASS_EDGE}" stroke-width="1"/>\n'
    # Door seams on the flanks: front door, B pillar, rear door.
    for y in g["seams"]:
        body += line(f"M{l + 1} {y + 0.5} H{l + ci} M{r - ci} {y + 0.5} H{r - 1}", DETAIL)
    return body


# ------------------------------------------------------- panel and titles

PLATE_LIGHT = "#2b3036"   # the faint light line inside a plate's top and left edge


def plate(w, h):
    """The edges every panel of the main window has: a one-pixel shadow seam
    all round and a faint light line inside the top and left edges."""
    return (rect(0, 0, w, 1, SHADOW) + rect(1, 1, w - 2, 1, PLATE_LIGHT)
            + rect(0, 0, 1, h, SHADOW) + rect(1, 1, 1, h - 2, PLATE_LIGHT)
            + rect(0, h - 1, w, 1, SHADOW) + rect(w - 1, 0, 1, h, SHADOW))


def panel_title(x, baseline, caption, size=12):
    """A panel title with the short 2 px accent rule under the words."""
    return (text(x, baseline, caption, size, TEXT, "bold")
            + rect(x, baseline + 4, round(text_width(caption, size, "bold")), 2, ACCENT))


# --------------------------------------------------------------- headings

HEADER_H = 32     # the dialogs' dark header, its top row the page outline
RULE_H = 2        # the accent rule under it


def mark(x, cy):
    """The program's mark, small enough for the header: a cone with two
    waves and the letters T5."""
    cx = x + 14
    return (circle(cx, cy, 8.5, "none", ACCENT, 2)
            + circle(cx, cy, 3.2, ACCENT)
            + line(f"M{cx + 12} {cy - 6} A9 9 0 0 1 {cx + 12} {cy + 6}", TEXT_DIM, 1.8)
            + line(f"M{cx + 16} {cy - 9.5} A14 14 0 0 1 {cx + 16} {cy + 9.5}", "#565e67", 1.8)
            + text(cx + 23, cy + 5, "T5", 13, TEXT, "bold"))


def heading(caption, width, height=33, size=15):
    """A title overlay continuing the header: panel colour, the outline in
    its top row, the first row of the accent rule in its last."""
    body = rect(0, 0, width, height, PANEL)
    body += rect(0, 0, width, 1, SHADOW)
    if height > HEADER_H:
        body += rect(0, HEADER_H, width, height - HEADER_H, ACCENT)
    body += text(6, 21, caption, size, TEXT, "bold")
    return svg(width, height, body)


# --------------------------------------------------------------- warnings

def warning_card(x, y, w, h, title, message, size=11, sign=20):
    """A dark card with a red frame and the warning sign. With a title, sign,
    title and message are centred one under the other; without, the sign
    sits left of the message. Returns the SVG and the last baseline."""
    body = rect(x + 0.5, y + 0.5, w - 1, h - 1, "url(#warn)", rx=5, stroke=WARN, sw=1.5)
    lead = round(size * 1.3)
    if title:
        cx = x + w / 2
        body += warning_sign(cx - sign / 2, y + 8, sign)
        ty = y + 8 + sign * 0.88 + 17
        body += text(cx, ty, title, 12, "#ffb3a6", "bold", "middle")
        ly = ty + 5 + lead
        for ln in wrap(message, size, w - 14):
            body += text(cx, ly, ln, size, TEXT, "normal", "middle")
            ly += lead
        return body, ly - lead
    body += warning_sign(x + 9, y + (h - sign * 0.88) / 2, sign)
    tx = x + 9 + sign + 8
    lines = wrap(message, size, w - (tx - x) - 6, "bold")
    ly = y + h / 2 + 4 - (len(lines) - 1) * lead / 2
    for ln in lines:
        body += text(tx, ly, ln, size, TEXT, "bold")
        ly += lead
    return body, ly - lead
