"""Parts of the small controls on the dark panels: key faces, check boxes,
lamps, slider slots and scale ticks, and the arithmetic that places a
slider's knob, so that knob and track pictures agree."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from style import ACCENT, ACCENT_DARK, EDGE, PANEL, PANEL_HI, SHADOW, TEXT, gradient, rect, svg, text  # noqa: E402

WELL = "#15181b"          # recessed: slots, lamp bodies
GROOVE = "#0b0d0e"        # a slot cut into a well
HIGHLIGHT = "#4a525b"     # the light edge under a recess
TOP_EDGE = "#5d656e"      # the light edge on top of a raised face
TICK = "#5d656e"          # scale ticks
TICK_MAIN = "#aeb3b9"     # the emphasised tick (0 dB)
ACCENT_LIGHT = "#ffbe6e"
PRESS_BORDER = "#8a4f10"
DIM_INK = "#686f77"       # captions and symbols of disabled controls
DIM_FACE = PANEL_HI       # a disabled face: flat, a step lighter than the panel
DIM_BORDER = EDGE


def defs():
    """Gradients every control picture may use: the raised face, the
    pressed (accent) face, the muted face and the glow of a lit lamp."""
    return (gradient("face", "#444b53", PANEL_HI)
            + gradient("press", "#f6ad52", ACCENT_DARK)
            + gradient("lit", ACCENT_LIGHT, ACCENT)
            + gradient("mute", "#e5604b", "#b8321f")
            + '  <defs><radialGradient id="glow">'
              f'<stop offset="0" stop-color="{ACCENT}" stop-opacity="0.55"/>'
              f'<stop offset="1" stop-color="{ACCENT}" stop-opacity="0"/>'
              '</radialGradient></defs>\n')


def strip(frames, fw, fh, draw, ground=PANEL, transparent=False):
    """A strip of frames side by side; draw(i, x) returns frame i's body
    drawn with its left edge at x."""
    body = defs()
    for i in range(frames):
        x = i * fw
        if not transparent:
            body += rect(x, 0, fw, fh, ground)
        body += draw(i, x)
    return svg(fw * frames, fh, body)


def key(x, y, w, h, state, r=3):
    """A key face covering the pixels x..x+w-1, y..y+h-1. State: normal,
    pressed, disabled or muted. Returns (svg, ink colour, caption shift)."""
    box = (x + 0.5, y + 0.5, w - 1, h - 1)
    if state == "pressed":
        return rect(*box, "url(#press)", rx=r, stroke=PRESS_BORDER), PANEL, 1
    if state == "muted":
        return rect(*box, "url(#mute)", rx=r, stroke="#7e2114"), "#ffffff", 1
    if state == "disabled":
        return rect(*box, DIM_FACE, rx=r, stroke=DIM_BORDER), DIM_INK, 0
    body = rect(*box, "url(#face)", rx=r, stroke=SHADOW)
    body += f'  <path d="M{x + r + 1} {y + 1.5} H{x + w - r - 1}" stroke="{TOP_EDGE}" stroke-width="1"/>\n'
    return body, TEXT, 0


def check(x, y, size, state):
    """A check box, top-left pixel (x, y). State: unchecked, checked, disabled."""
    box = (x + 0.5, y + 0.5, size - 1, size - 1)
    if state == "checked":
        s = size / 13
        return (rect(*box, ACCENT, rx=2, stroke=ACCENT_DARK)
                + f'  <path d="M{x + 3 * s:.2f} {y + 6.8 * s:.2f} l{2.9 * s:.2f} {2.9 * s:.2f} '
                  f'l{4.6 * s:.2f} {-5.6 * s:.2f}" fill="none" stroke="{PANEL}" stroke-width="2" '
                  'stroke-linecap="round" stroke-linejoin="round"/>\n')
    if state == "disabled":
        return rect(*box, DIM_FACE, rx=2, stroke=DIM_BORDER)
    return (rect(*box, WELL, rx=2, stroke=TOP_EDGE)
            + f'  <path d="M{x + 2} {y + 1.5} H{x + size - 2}" stroke="{SHADOW}" stroke-width="1"/>\n')


def lamp(x, y, w, h, state, glow=4):
    """A pill-shaped lamp over the pixels x..x+w-1, y..y+h-1. State: off,
    lit or disabled. A lit lamp glows softly onto the ground around it."""
    r = min(w, h) / 2
    if state == "lit":
        cx, cy = x + w / 2, y + h / 2
        return (f'  <ellipse cx="{cx}" cy="{cy}" rx="{w / 2 + glow}" ry="{h / 2 + glow}" fill="url(#glow)"/>\n'
                + rect(x + 0.5, y + 0.5, w - 1, h - 1, "url(#lit)", rx=r - 0.5, stroke=ACCENT_DARK)
                + f'  <path d="M{x + r} {y + 2} H{x + w - r}" stroke="#ffe3bd" stroke-width="1" '
                  'stroke-linecap="round" opacity="0.8"/>\n')
    if state == "disabled":
        return rect(x + 0.5, y + 0.5, w - 1, h - 1, DIM_FACE, rx=r - 0.5, stroke=DIM_BORDER)
    return rect(x + 0.5, y + 0.5, w - 1, h - 1, WELL, rx=r - 0.5, stroke=TOP_EDGE)


def slot(x, y, w, h, fill=WELL):
    """A recessed vertical slot over the pixels x..x+w-1, y..y+h-1: the well
    colour with a shadow on top and a highlight at the bottom."""
    return (rect(x, y, w, h, fill, rx=min(2, w / 2))
            + rect(x + 1, y, w - 2, 1, SHADOW)
            + rect(x + 1, y + h - 1, w - 2, 1, HIGHLIGHT))


def ticks(row, centre, inner, length, colour=TICK):
    """Scale ticks on both sides of a slot: one pixel row at `row`, starting
    `inner` pixels from the slot's centre column and `length` pixels long."""
    left = centre - inner - length + 1
    right = centre + inner
    return rect(left, row, length, 1, colour) + rect(right, row, length, 1, colour)


def thumb_left(track_width, knob_width):
    """The left edge of a slider knob on a track whose left edge is 0: the
    slider centres it with (left + right + frameLeft - frameRight) / 2 + 1.
    Knobs are drawn one pixel narrower or wider than even/odd tracks so that
    the result is the same whether the track's right is its width or its
    last column."""
    a = (track_width - knob_width) // 2 + 1
    b = (track_width - 1 - knob_width) // 2 + 1
    assert a == b, (track_width, knob_width)
    return a


def knob_centre(track_width, knob_width):
    """The column (as a coordinate, so x.5 is the middle of pixel x) on which
    the knob's middle lands; slots and lamps are centred on it."""
    return thumb_left(track_width, knob_width) + knob_width / 2


def slider_pixel(value, low, high, top, bottom):
    """The track row of a value: the bottom minus the scaled value, truncated
    toward zero as the slider does."""
    return bottom - int((value - low) * (bottom - top) / (high - low))


def caption(x, y, content, size, ink, weight="bold", anchor="middle"):
    return text(x, y, content, size, ink, weight, anchor)
