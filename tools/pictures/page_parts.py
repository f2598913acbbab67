"""Parts shared by the dialog pages, the wizard pages and the start-up
dialog: the page with its header and left column, heading overlays that
continue that header, flowing instruction text, the wizard's check and radio
boxes, the progress strips and the large start-up buttons.

Geometry that the program relies on is kept here in one place:
- the header is 32 px of panel colour (its top row is the page outline) with
  a 2 px accent rule at y 32-33, so a heading overlay 33 px high copied at
  (80, 0) carries the first row of that rule;
- the left column is COLUMN_W wide: the dialogs place progress bars at x 73,
  question pictures at x 68 and write from x 83, the wizard places its check
  boxes at x 65 and writes its status from x 64, so the column must end
  before those;
- a progress strip's fill is copied from its lower half starting at x 6, so
  the bar's inner part begins at x 6 exactly.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from style import (wrap, ACCENT, ACCENT_DARK, EDGE, INK, PAGE, PAGE_EDGE, PANEL, PANEL_HI, SHADOW,  # noqa: E402
                   TEXT, TEXT_DIM, emblem, fit_size, gradient, rect, svg, text, text_width)

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "pictures")

HEADER_H = 32           # panel-coloured header, outline row included
RULE_H = 2              # accent rule under it
COLUMN_W = 56           # dark left column
INK_SOFT = "#4a4d50"    # secondary text on the page: 5.5:1 on it, still apart from INK
ACCENT_LIGHT = "#ffbe6e"
WELL = "#15181b"


def write(name, content):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write(content)


def outline(width, height):
    return rect(0.5, 0.5, width - 1, height - 1, "none", stroke=SHADOW)


def page(width, height, column_bottom=None, title=None, title_x=66, mark_y=78):
    """A light page under a dark header with an accent rule; with
    column_bottom, a dark column down the left carrying the mark. The outline
    is left to the caller (outline()) so that it is drawn last."""
    body = rect(0, 0, width, height, PAGE)
    body += rect(0, 0, width, HEADER_H, PANEL)
    body += rect(0, HEADER_H, width, RULE_H, ACCENT)
    if column_bottom:
        top = HEADER_H + RULE_H
        body += rect(0, top, COLUMN_W, column_bottom - top, PANEL_HI)
        body += emblem(COLUMN_W / 2, mark_y)
    if title:
        body += text(title_x, 21, title, 15, TEXT, "bold")
    return body


def heading(caption, width, height, size=15, sign=False):
    """A heading overlay for the header strip: its top row continues the
    page outline and, when it reaches y 32, its last row the accent rule.
    The caption shares the baseline (21) of every title in the family."""
    from style import warning_sign
    body = rect(0, 0, width, height, PANEL)
    body += rect(0, 0, width, 1, SHADOW)
    if height > HEADER_H:
        body += rect(0, HEADER_H, width, height - HEADER_H, ACCENT)
    x = 6
    if sign:
        body += warning_sign(6, 6, 20)
        x = 34
    size = fit_size(caption, size, width - x - 6, "bold")
    body += text(x, 21, caption, size, TEXT, "bold")
    return svg(width, height, body)


class Flow:
    """Text that flows down a column of the page, paragraph by paragraph.
    y is the baseline of the next line."""

    def __init__(self, x, y, width, size=12, leading=15, fill=INK):
        self.x, self.y, self.width = x, y, width
        self.size, self.leading, self.fill = size, leading, fill
        self.body = ""

    def para(self, content, size=None, weight="normal", fill=None, after=7, indent=0, leading=None):
        size = size or self.size
        leading = leading or (self.leading if size == self.size else round(size * 1.3))
        for line in wrap(content, size, self.width - indent, weight):
            self.body += text(self.x + indent, self.y, line, size, fill or self.fill, weight)
            self.y += leading
        self.y += after
        return self

    def step(self, number, content, after=6, weight="normal"):
        """A numbered instruction: the number in a small dark disc, the text
        hanging beside it."""
        cy = self.y - 4
        self.body += f'  <circle cx="{self.x + 7}" cy="{cy}" r="7" fill="{PANEL_HI}"/>\n'
        self.body += text(self.x + 7, cy + 3.5, str(number), 10, ACCENT_LIGHT, "bold", "middle")
        return self.para(content, after=after, indent=20, weight=weight)

    def bullet(self, content, after=4, weight="normal", lead=None, marker=None):
        """A bulleted line; lead is an optional bold word before the text,
        marker(cx, cy) an optional drawing in place of the dot."""
        cx, cy = self.x + 4, self.y - 4
        if marker:
            self.body += marker(cx, cy)
        else:
            self.body += f'  <circle cx="{cx}" cy="{cy}" r="2.2" fill="{ACCENT_DARK}"/>\n'
        if lead:
            # The lead word and the first words of the text share the first
            # line; the rest wraps under the text start.
            lw = text_width(lead + " ", self.size, "bold")
            self.body += text(self.x + 14, self.y, lead, self.size, self.fill, "bold")
            first, *rest = wrap(content, self.size, self.width - 14 - lw)
            self.body += text(self.x + 14 + lw, self.y, first, self.size, self.fill, weight)
            self.y += self.leading
            if rest:
                return self.para(" ".join(rest), after=after, indent=14, weight=weight)
            self.y += after
            return self
        return self.para(content, after=after, indent=14, weight=weight)

    def space(self, px):
        self.y += px
        return self


def check_frames(caption, width, height=24, size=12):
    """The wizard's check box: unchecked, checked, disabled, caption in the
    picture, on the light page."""
    body = ""
    box = 14
    top = (height - box) / 2
    for i in range(3):
        x = i * width
        checked, disabled = i == 1, i == 2
        body += rect(x, 0, width, height, PAGE)
        fill = ACCENT if checked else "#dedad3" if disabled else "#f4f2ee"
        body += rect(x + 2.5, top + 0.5, box - 1, box - 1, fill, rx=2,
                     stroke=PAGE_EDGE if disabled else "#5b6066")
        if checked:
            body += (f'  <path d="M{x + 5.5} {top + 7} l3 3 l5 -6" fill="none" stroke="{PANEL}" '
                     f'stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>\n')
        body += text(x + 22, height / 2 + 4.5, caption, size, "#8f8a80" if disabled else INK, "bold")
    return svg(width * 3, height, body)


def radio_frames(width=20, height=24):
    """The plain radio box: off, on; its caption is on the page, 22 px right
    of the box's left edge as on the check boxes, so the picture stays
    narrower than that."""
    body = ""
    c = height / 2
    for i in range(2):
        x = i * width
        body += rect(x, 0, width, height, PAGE)
        cx = x + 9.5
        if i == 0:
            body += f'  <circle cx="{cx}" cy="{c}" r="6.5" fill="#f4f2ee" stroke="#5b6066" stroke-width="1"/>\n'
        else:
            body += f'  <circle cx="{cx}" cy="{c}" r="6.5" fill="{ACCENT}" stroke="#8a4f10" stroke-width="1"/>\n'
            body += f'  <circle cx="{cx}" cy="{c}" r="2.8" fill="{PANEL}"/>\n'
    return svg(width * 2, height, body)


def progress_strip(width, half, well_end=None, page_edge_at=None):
    """A progress strip: upper half the empty bar, lower half the filled one.
    The bar's frame runs from x 5 to well_end (exclusive), so that its inner
    part starts at x 6 where the program begins copying the fill.
    page_edge_at paints one column in the outline colour, for a strip that
    runs over the right edge of its page."""
    end = well_end or width - 5
    x0, y0, h = 5, 2, half - 4
    body = gradient("fill", ACCENT_LIGHT, ACCENT_DARK)
    for row, filled in ((0, False), (1, True)):
        top = row * half
        body += rect(0, top, width, half, PAGE)
        # Recessed groove: the inner shadow on top, a light line at the bottom.
        body += rect(x0 + 0.5, top + y0 + 0.5, end - x0 - 1, h - 1, "#bdb8ae", rx=4, stroke="#8b867c")
        if filled:
            body += rect(x0 + 1, top + y0 + 1, end - x0 - 2, h - 2, "url(#fill)", rx=3.5)
            body += f'  <path d="M{x0 + 4} {top + y0 + 2.5} H{end - 4}" stroke="#ffd7a3" stroke-width="1" opacity="0.8"/>\n'
        else:
            body += f'  <path d="M{x0 + 4} {top + y0 + 1.5} H{end - 4}" stroke="#a29d93" stroke-width="1"/>\n'
            body += f'  <path d="M{x0 + 4} {top + y0 + h - 1.5} H{end - 4}" stroke="#cdc9c0" stroke-width="1"/>\n'
        if page_edge_at is not None:
            body += rect(page_edge_at, top, 1, half, SHADOW)
    return svg(width, half * 2, body)


def question_icon(cx, cy, r=13):
    """A dark disc with an accent question mark, for the question pictures."""
    return (f'  <circle cx="{cx}" cy="{cy}" r="{r}" fill="{PANEL_HI}" stroke="{SHADOW}" stroke-width="1"/>\n'
            + text(cx, cy + r * 0.48, "?", r * 1.35, ACCENT, "bold", "middle"))


def mark(cx, cy, scale):
    """The program's mark without its name, at any size."""
    return (f'  <g transform="translate({cx} {cy}) scale({scale})">\n'
            f'  <circle cx="-8" cy="0" r="13" fill="none" stroke="{ACCENT}" stroke-width="2.5"/>\n'
            f'  <circle cx="-8" cy="0" r="5" fill="{ACCENT}"/>\n'
            f'  <path d="M10 -9 a13 13 0 0 1 0 18" fill="none" stroke="{TEXT_DIM}" stroke-width="2"/>\n'
            f'  <path d="M15 -14 a20 20 0 0 1 0 28" fill="none" stroke="{EDGE}" stroke-width="2"/>\n'
            f'  </g>\n')


def big_button(width, height, ground, pressed, lines, primary=False, icon=""):
    """A start-up button: lines is a list of (caption, size, weight); the
    caption block is centred, an optional icon (SVG drawn for a 0,0 centre)
    sits above it and takes the caption's colour as currentColor."""
    body = rect(0, 0, width, height, ground)
    if pressed:
        body += gradient("f", "#f6ad52", ACCENT_DARK)
        body += rect(1.5, 1.5, width - 3, height - 3, "url(#f)", rx=5, stroke="#8a4f10")
        ink = PANEL
        shift = 1
    else:
        body += gradient("f", "#444b53", PANEL_HI)
        body += rect(1.5, 1.5, width - 3, height - 3, "url(#f)", rx=5,
                     stroke=ACCENT if primary else SHADOW, sw=1.5 if primary else 1)
        body += f'  <path d="M7 2.5 H{width - 7}" stroke="#5d656e" stroke-width="1"/>\n'
        ink = ACCENT_LIGHT if primary else TEXT
        shift = 0
    block = sum(round(s * 1.25) for _, s, _ in lines)
    icon_h = 26 if icon else 0
    y = (height - block - icon_h) / 2 + shift
    if icon:
        body += f'  <g transform="translate({width / 2} {y + 11})" color="{ink}">\n' + icon + '  </g>\n'
        y += icon_h
    for caption, size, weight in lines:
        y += round(size * 1.25)
        body += text(width / 2, y - size * 0.3, caption, size, ink, weight, "middle")
    return svg(width, height, body)
