"""The program's visual language, shared by the picture generators.

Dark panels for the working surfaces, a light page wherever the program
writes dark text, one orange accent for what is active or pressed, red only
for warnings. See resources/pictures/README.md.
"""

import os

from fontTools.pens.svgPathPen import SVGPathPen
from fontTools.pens.transformPen import TransformPen
from fontTools.ttLib import TTFont

# Palette.
PANEL = "#1e2226"       # panel background
PANEL_HI = "#2a2f35"    # raised panel, left column of dialogs
EDGE = "#3b4148"        # separators and frames on dark
SHADOW = "#121416"
PAGE = "#d4d0c8"        # light page: the program's own box colour (212,208,200)
PAGE_EDGE = "#a9a49a"
INK = "#2f3233"         # dark text on the page (47,50,51)
TEXT = "#ece9e4"        # light text on panels
TEXT_DIM = "#8d939a"
ACCENT = "#f39a2e"      # orange: pressed, checked, lit
ACCENT_DARK = "#c9731a"
WARN = "#d8432f"

# Captions are drawn as outlines of Liberation Sans (narrow, Arial widths),
# so that a picture looks the same on every machine whatever fonts it has.
FONT_FILES = {
    "normal": "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf",
    "bold": "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf",
    "mono": "/usr/share/fonts/truetype/liberation2/LiberationMono-Bold.ttf",
}
_fonts = {}


def _font(weight):
    if weight not in _fonts:
        path = FONT_FILES[weight]
        if not os.path.exists(path):
            raise SystemExit(f"{path} is missing: apt-get install fonts-liberation2")
        f = TTFont(path)
        _fonts[weight] = (f, f.getGlyphSet(), f.getBestCmap(), f["hmtx"], f["head"].unitsPerEm)
    return _fonts[weight]


def text_width(content, size, weight="normal"):
    f, glyphs, cmap, hmtx, upem = _font(weight)
    return sum(hmtx[cmap.get(ord(c), ".notdef")][0] for c in content) * size / upem


def svg(width, height, body):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">\n{body}</svg>\n')


def rect(x, y, w, h, fill, rx=0, stroke=None, sw=1, extra=""):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    r = f' rx="{rx}"' if rx else ""
    return f'  <rect x="{x}" y="{y}" width="{w}" height="{h}"{r} fill="{fill}"{s}{extra}/>\n'


def text(x, y, content, size, fill, weight="normal", anchor="start", extra=""):
    """A line of text as outlines; (x, y) is the baseline point the anchor
    (start, middle or end) refers to. Weight: normal, bold or mono."""
    f, glyphs, cmap, hmtx, upem = _font(weight)
    scale = size / upem
    width = text_width(content, size, weight)
    pen_x = x - (width / 2 if anchor == "middle" else width if anchor == "end" else 0)
    pen = SVGPathPen(glyphs, ntos=lambda v: ("%.2f" % v).rstrip("0").rstrip("."))
    for c in content:
        name = cmap.get(ord(c), ".notdef")
        glyphs[name].draw(TransformPen(pen, (scale, 0, 0, -scale, pen_x, y)))
        pen_x += hmtx[name][0] * scale
    d = pen.getCommands()
    if not d:
        return ""
    return f'  <path d="{d}" fill="{fill}"{extra}/>\n'


def wrap(content, size, width, weight="normal"):
    """Splits content into lines no wider than width; "\n" forces a break."""
    lines = []
    for para in content.split("\n"):
        line = ""
        for word in para.split(" "):
            trial = word if not line else line + " " + word
            if text_width(trial, size, weight) <= width or not line:
                line = trial
            else:
                lines.append(line)
                line = word
        lines.append(line)
    return lines


def fit_size(content, size, max_width, weight="normal", smallest=6):
    """The largest size up to `size` at which the text fits max_width."""
    while size > smallest and text_width(content, size, weight) > max_width:
        size -= 0.5
    return size


def gradient(gid, top, bottom):
    return (f'  <defs><linearGradient id="{gid}" x1="0" y1="0" x2="0" y2="1">'
            f'<stop offset="0" stop-color="{top}"/><stop offset="1" stop-color="{bottom}"/>'
            f'</linearGradient></defs>\n')


def push_button(caption, width=80, height=28, ground=PAGE, frames=3):
    """A strip of push-button frames: normal, pressed, disabled."""
    body = gradient("n", "#444b53", "#2a2f35") + gradient("p", "#f6ad52", ACCENT_DARK)
    looks = [
        ("url(#n)", SHADOW, TEXT, 0),
        ("url(#p)", "#8a4f10", PANEL, 1),
        ("#b3aea5", "#9b968c", "#d9d5ce", 0),
    ][:frames]
    for i, (fill, border, ink, shift) in enumerate(looks):
        x = i * width
        body += rect(x, 0, width, height, ground)
        body += rect(x + 2.5, 2.5, width - 5, height - 5, fill, rx=5, stroke=border)
        if i == 0:  # a thin light edge on top reads as raised
            body += f'  <path d="M{x + 7} 3.5 H{x + width - 7}" stroke="#5d656e" stroke-width="1"/>\n'
        body += text(x + width / 2, height / 2 + 4.5 + shift, caption, 12, ink, "bold", "middle")
    return svg(width * len(looks), height, body)


def check_box(caption, width, height, ground=PAGE, ink=INK, frames=2):
    """Check-box frames: unchecked, checked (and disabled with three)."""
    body = ""
    box = 12
    top = (height - box) / 2
    for i in range(frames):
        x = i * width
        checked = i == 1
        disabled = i == 2
        body += rect(x, 0, width, height, ground)
        body += rect(x + 2.5, top + 0.5, box, box, ACCENT if checked else "#f4f2ee", rx=2,
                     stroke=PAGE_EDGE if disabled else "#5b6066")
        if checked:
            body += (f'  <path d="M{x + 5} {top + 6.5} l3 3 l5.5 -6" fill="none" stroke="{PANEL}" '
                     f'stroke-width="2" stroke-linecap="round" stroke-linejoin="round"/>\n')
        body += text(x + box + 8, height / 2 + 4, caption, 11, PAGE_EDGE if disabled else ink)
    return svg(width * frames, height, body)


def warning_sign(x, y, size):
    """A red triangle with an exclamation mark, top-left at (x, y)."""
    h = size * 0.88
    return (f'  <path d="M{x + size / 2} {y} L{x + size} {y + h} L{x} {y + h} Z" fill="{WARN}" '
            f'stroke="#f0d2cc" stroke-width="1" stroke-linejoin="round"/>\n'
            + text(x + size / 2, y + h - 2.5, "!", size * 0.62, "#ffffff", "bold", "middle"))


def emblem(cx, cy):
    """The program's mark: a speaker cone with two sound waves and "T5"."""
    return (f'  <circle cx="{cx - 8}" cy="{cy}" r="13" fill="none" stroke="{ACCENT}" stroke-width="2.5"/>\n'
            f'  <circle cx="{cx - 8}" cy="{cy}" r="5" fill="{ACCENT}"/>\n'
            f'  <path d="M{cx + 10} {cy - 9} a13 13 0 0 1 0 18" fill="none" stroke="{TEXT_DIM}" stroke-width="2"/>\n'
            f'  <path d="M{cx + 15} {cy - 14} a20 20 0 0 1 0 28" fill="none" stroke="{EDGE}" stroke-width="2"/>\n'
            + text(cx, cy + 36, "T5 DSP", 11, TEXT, "bold", "middle"))


def heading(caption, width, height, sign=False, size=15):
    """A heading overlay for the dark header strip of a dialog."""
    body = rect(0, 0, width, height, PANEL)
    x = 6
    if sign:
        body += warning_sign(6, (height - 18) / 2, 20)
        x = 34
    body += text(x, height / 2 + size / 3, caption, size, TEXT, "bold")
    return svg(width, height, body)


def dialog_page(width, height, column=True, title=None, column_bottom=192):
    """The common dialog: dark header with an orange rule, a dark left column
    with the mark, and a light page where the program writes."""
    body = rect(0, 0, width, height, PAGE)
    body += rect(0, 0, width, 32, PANEL)
    body += rect(0, 32, width, 2, ACCENT)
    if column:
        body += rect(0, 34, 66, column_bottom - 34, PANEL_HI)
        body += emblem(33, 90)
    if title:
        body += text(12, 21, title, 14, TEXT, "bold")
    body += rect(0.5, 0.5, width - 1, height - 1, "none", stroke=SHADOW)
    return body
