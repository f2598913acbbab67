#!/usr/bin/python3
"""Writes the car pictures and everything the program draws on them into
resources/pictures:

- 108 the channel selector (251 x 357): caption, the car from above, seats
  under the four listening-point lamps;
- 198 the same car for the wizard's speaker pages (442 x 420) and 197 the
  page it sits on (442 x 520), with the title overlays 258-261;
- the speaker icons 129-132, 220, 221 (selected, normal) and the passive
  group pictures 205-213 (normal, selected);
- the crossover check boxes 200-204, the output number boxes 214/215 and
  their step buttons 217/218;
- the listening-point lamps 282-285;
- the warnings 270 and 289 copied over the wizard's car.

Run it after changing the style and commit its output. With --preview DIR
it also writes compositions of the selector and of the wizard pages, laid
out as the program lays them out, to look at.
"""

import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from car_parts import (ACCENT, HEADER_H, OUT, PAGE, PAGE_EDGE, PANEL, RULE_H, SHADOW, car, cap_box,  # noqa: E402
                       defs, heading, icon, lamp, mark, number_box, panel_title, plate, rect, side_box, step_button, svg,
                       variant, warning_card, write)

# The selector: anchors FL (37,141), C (125,40), FR (213,141), RR (213,261),
# subwoofer (125,325), RL (37,261); lamps 10 wide at x 101, 120, 139 (y 199)
# and 120 (y 232), so their middles fall on 106, 125, 144: the two front
# seats, the console between them and the middle of the rear bench.
SELECTOR = dict(
    cx=125, hw=68,
    g=dict(nose=24, tail=352, ws=(98, 124), cabin=(124, 280), rw=298, dash=138,
           wheels=(58, 286, 32), front=(186, 219, 228), rear=(230, 264, 274),
           seat_in=5, seat_out=39, bench=45, seams=(128, 206, 276)),
)

# The wizard: anchors FL (126,171), C (221,50), FR (316,171), RR (316,291),
# subwoofer (221,385), RL (126,291). No lamps.
WIZARD = dict(
    cx=221, hw=76,
    g=dict(nose=28, tail=413, ws=(116, 146), cabin=(146, 318), rw=340, dash=164,
           wheels=(66, 324, 38), front=(212, 248, 258), rear=(262, 300, 312),
           seat_in=6, seat_out=44, bench=50, seams=(150, 236, 314)),
)


def selector():
    w, h = 251, 357
    body = rect(0, 0, w, h, PANEL)
    body += plate(w, h)
    body += car(SELECTOR["cx"], SELECTOR["hw"], SELECTOR["g"])
    # Title where every panel has it, half a size smaller so that it keeps
    # a few pixels from the centre speakers' column (from x 95).
    body += panel_title(8, 17, "Select Channel", 11.5)
    return svg(w, h, body)


def wizard_car():
    w, h = 442, 420
    body = rect(0, 0, w, h, PANEL)
    body += car(WIZARD["cx"], WIZARD["hw"], WIZARD["g"])
    # Its top row finishes the header's accent rule; its sides continue the
    # page outline.
    body += rect(0, 0, w, 1, ACCENT)
    body += rect(0, 1, 1, h - 1, SHADOW) + rect(w - 1, 1, 1, h - 1, SHADOW)
    return svg(w, h, body)


def wizard_page():
    """The speaker pages: the header with the mark (the title overlay goes at
    x 80), the car child over y 33-453, and the light band with Back, Next and
    Cancel at y 470."""
    w, h = 442, 520
    body = rect(0, 0, w, h, PANEL)
    body += rect(0, 0, w, 1, SHADOW)
    body += rect(0, HEADER_H, w, RULE_H, ACCENT)
    body += mark(10, 16)
    body += rect(0, 453, w, h - 453, PAGE)
    body += rect(0, 453, w, 1, PAGE_EDGE)
    body += rect(0.5, 0.5, w - 1, h - 1, "none", stroke=SHADOW)
    return svg(w, h, body)


def too_many_outputs():
    """Copied at (0, 0) over the car on the crossover page: it keeps to the
    free corner left of the car's front wheel, above the front-left boxes
    (y 136) and clear of the centre's box (x 181)."""
    w, h = 140, 128
    body = defs() + rect(0, 0, w, h, PANEL)
    card, last = warning_card(5, 7, w - 10, h - 12, "Too many outputs",
                              "The configuration\nexceeds the number of\noutput channels\nof the unit.")
    assert last + 8 <= h - 5, last
    body += card
    # The top row finishes the header's accent rule, the left column the
    # page outline, as on the car picture under it.
    body += rect(0, 0, w, 1, ACCENT) + rect(0, 1, 1, h - 1, SHADOW)
    return svg(w, h, body)


def output_twice():
    """Copied at (151, 84): centred on the car between the centre stack and
    the front stacks."""
    w, h = 140, 40
    body = defs() + rect(0, 0, w, h, PANEL)
    card, _ = warning_card(0, 0, w, h, None, "An output channel is assigned twice.", 11, 16)
    body += card
    return svg(w, h, body)


ICONS = [(129, "full", "icon-full"), (130, "mid", "icon-midrange"), (131, "sub", "icon-subwoofer"),
         (132, "tweeter", "icon-tweeter"), (220, "subR", "icon-subwoofer-right"),
         (221, "subL", "icon-subwoofer-left")]

VARIANTS = [(205, ["tweeter", "mid", "full"], "right", "variant-wmt-front-right"),
            (206, ["tweeter", "mid", "full"], "left", "variant-wmt-front-left"),
            (207, ["tweeter", "mid"], "right", "variant-mt-right"),
            (208, ["tweeter", "mid"], "left", "variant-mt-left"),
            (209, ["mid", "full"], "right", "variant-wm-right"),
            (210, ["mid", "full"], "left", "variant-wm-left"),
            (211, ["tweeter", "full"], "right", "variant-wt-right"),
            (212, ["tweeter", "full"], "left", "variant-wt-left"),
            (213, ["tweeter", "full"], "top", "variant-wt-center")]

# Crossover boxes. A pair box's arms end on the middles of two stacked
# 30-px icons: 4 and 34 below its top, one above their middles at Front
# Left and Front Right and a little below them at the rear, whose offset is
# 5 px smaller; the three-way box adds the third row.
PASSIVE = [(200, lambda: side_box(48, 40, [4, 34], "left"), "passive-right"),
           (201, lambda: cap_box(80, 12), "passive-center"),
           (202, lambda: side_box(50, 70, [4, 34, 64], "right"), "passive-front-left-3way"),
           (203, lambda: side_box(50, 70, [4, 34, 64], "left"), "passive-front-right-3way"),
           (204, lambda: side_box(48, 40, [4, 34], "right"), "passive-left")]

LAMPS = [(282, "front-left"), (283, "front-middle"), (284, "front-right"), (285, "rear-middle")]

TITLES = [(258, "Assign Output Channels", "title-assign-outputs"),
          (259, "Set Available Speakers", "title-available-speakers"),
          (260, "Set Passive Cross-over Configuration", "title-passive-crossover"),
          (261, "Digital Amplifier Outputs", "title-digital-amplifiers")]


def pictures():
    """name -> SVG text for every picture of this family."""
    out = {
        "108-car-selector.svg": selector(),
        "198-car-wizard.svg": wizard_car(),
        "197-wizard-speaker-page.svg": wizard_page(),
        "214-output-box-right.svg": number_box(True),
        "215-output-box-left.svg": number_box(False),
        "217-output-step-up.svg": step_button(True),
        "218-output-step-down.svg": step_button(False),
        "270-warning-too-many-outputs.svg": too_many_outputs(),
        "289-warning-output-twice.svg": output_twice(),
    }
    for pid, kind, slug in ICONS:
        out[f"{pid}-{slug}.svg"] = icon(kind)
    for pid, kinds, side, slug in VARIANTS:
        out[f"{pid}-{slug}.svg"] = variant(kinds, side)
    for pid, make, slug in PASSIVE:
        out[f"{pid}-{slug}.svg"] = make()
    for pid, slug in LAMPS:
        out[f"{pid}-lamp-{slug}.svg"] = lamp()
    for pid, caption, slug in TITLES:
        out[f"{pid}-{slug}.svg"] = heading(caption, 362)
    return out


# ---------------------------------------------------------------- preview

class Canvas:
    """Composes rendered pictures the way the program copies them."""

    def __init__(self, tmp, files):
        from PIL import Image
        self.Image, self.tmp, self.files, self.cache = Image, tmp, files, {}

    def picture(self, pid):
        if pid not in self.cache:
            name = next(n for n in sorted(os.listdir(OUT)) if n.startswith(f"{pid}-") and n.endswith(".svg"))
            png = os.path.join(self.tmp, name[:-4] + ".png")
            subprocess.run(["rsvg-convert", os.path.join(OUT, name), "-o", png], check=True)
            self.cache[pid] = self.Image.open(png).convert("RGB")
        return self.cache[pid]

    def frame(self, pid, index, frames, width=None):
        im = self.picture(pid)
        fw = width or im.width // frames
        return im.crop((index * fw, 0, index * fw + fw, im.height))


def stack(cv, anchor, items, vertical, shift, frames_sel):
    """Places (pid, selected) items around an anchor as the program does;
    returns their rectangles."""
    ims = [cv.frame(pid, frames_sel(pid, sel), 2) for pid, sel in items]
    rects = []
    if vertical:
        y = anchor[1] - sum(i.height for i in ims) // 2
        for im in ims:
            x = anchor[0] + shift - im.width // 2
            rects.append((x, y, im))
            y += im.height
    else:
        x = anchor[0] - sum(i.width for i in ims) // 2
        for im in ims:
            rects.append((x, anchor[1] - im.height // 2, im))
            x += im.width
    return rects


def frame_of(pid, sel):
    # Icons: frame 0 selected; variant pictures: frame 1 selected.
    if 205 <= pid <= 213:
        return 1 if sel else 0
    return 0 if sel else 1


def preview(tmp):
    from PIL import ImageDraw
    files = pictures()
    cv = Canvas(tmp, files)
    Image = cv.Image

    # The selector with icons at every anchor, some selected, and the lamps.
    base = cv.picture(108).copy()
    anchors = {"FL": (37, 141), "C": (125, 40), "FR": (213, 141), "RR": (213, 261), "S": (125, 325), "RL": (37, 261)}
    layout = {
        "FL": ([(132, True), (130, False), (129, False)], True, 8),
        "C": ([(132, False), (129, False)], True, 0),
        "FR": ([(132, False), (130, False), (129, True)], True, -8),
        "RR": ([(211, False)], True, -8),
        "S": ([(221, False), (131, False), (220, True)], False, 0),
        "RL": ([(132, False), (129, False)], True, 8),
    }
    draw = ImageDraw.Draw(base)
    for key, (items, vertical, shift) in layout.items():
        for x, y, im in stack(cv, anchors[key], items, vertical, shift, frame_of):
            base.paste(im, (x, y))
    draw.text((anchors["RL"][0] + 8 - 30 + 2, anchors["RL"][1] - 30 + 1), "x2", fill=(236, 233, 228))
    for i, (pid, pos) in enumerate(zip((282, 283, 284, 285), ((101, 199), (120, 199), (139, 199), (120, 232)))):
        base.paste(cv.frame(pid, 1 if i == 0 else 0, 3), pos)
    base.resize((base.width * 2, base.height * 2), Image.NEAREST).save(os.path.join(tmp, "preview-selector.png"))

    # A second selector: front-left three-way group, everything normal.
    base = cv.picture(108).copy()
    layout2 = {
        "FL": ([(206, False)], True, 8),
        "C": ([(213, True)], True, 0),
        "FR": ([(205, False)], True, -8),
        "RR": ([(207, False)], True, -8),
        "S": ([(131, False)], False, 0),
        "RL": ([(208, False)], True, 8),
    }
    for key, (items, vertical, shift) in layout2.items():
        for x, y, im in stack(cv, anchors[key], items, vertical, shift, frame_of):
            base.paste(im, (x, y))
    for i, (pid, pos) in enumerate(zip((282, 283, 284, 285), ((101, 199), (120, 199), (139, 199), (120, 232)))):
        base.paste(cv.frame(pid, 2 if i == 3 else (1 if i == 1 else 0), 3), pos)
    base.resize((base.width * 2, base.height * 2), Image.NEAREST).save(os.path.join(tmp, "preview-selector-2.png"))

    wa = {"FL": (126, 171), "C": (221, 50), "FR": (316, 171), "RR": (316, 291), "S": (221, 385), "RL": (126, 291)}

    def page(title, layout, extra, name):
        pg = cv.picture(197).copy()
        pg.paste(cv.frame(title, 0, 1), (80, 0))
        carim = cv.picture(198).copy()
        boxes = {}
        for key, (items, vertical, shift) in layout.items():
            placed = stack(cv, wa[key], items, vertical, shift, frame_of)
            boxes[key] = placed
            for x, y, im in placed:
                carim.paste(im, (x, y))
        extra(carim, boxes)
        pg.paste(carim, (0, 33))
        for pid, x in ((146, 107), (148, 193), (147, 279)):
            try:
                pg.paste(cv.frame(pid, 0, 3), (x, 470))
            except StopIteration:
                pass
        pg.save(os.path.join(tmp, name))

    # Page 12: all fifteen speakers, the available ones lit.
    all15 = {
        "FL": ([(132, True), (130, False), (129, True)], True, 8),
        "C": ([(132, False), (129, True)], True, 0),
        "FR": ([(132, True), (130, False), (129, True)], True, -8),
        "RR": ([(132, False), (129, True)], True, -8),
        "S": ([(221, False), (131, True), (220, False)], False, 0),
        "RL": ([(132, False), (129, True)], True, 8),
    }
    page(259, all15, lambda c, b: None, "preview-page12.png")

    # Page 13: three-way fronts, pairs at the centre and rear, too many
    # outputs shown.
    def p13(c, b):
        for pid, frame, key, off in ((202, 1, "FL", (-120, -35)), (204, 0, "FL", (-70, -35)),
                                     (203, 1, "FR", (72, -35)), (200, 0, "FR", (22, -35)),
                                     (201, 1, "C", (-40, -42)), (200, 0, "RR", (22, -15)),
                                     (204, 0, "RL", (-74, -15))):
            a = wa[key]
            c.paste(cv.frame(pid, frame, 2), (a[0] + off[0], a[1] + off[1]))
        c.paste(cv.picture(270), (0, 0))
    p13layout = {
        "FL": ([(132, True), (130, True), (129, True)], True, 8),
        "C": ([(132, True), (129, True)], True, 0),
        "FR": ([(132, True), (130, True), (129, True)], True, -8),
        "RR": ([(132, True), (129, True)], True, -8),
        "S": ([(131, True)], False, 0),
        "RL": ([(132, True), (129, True)], True, 8),
    }
    page(260, p13layout, p13, "preview-page13.png")

    # Page 13 with pairs at the fronts.
    def p13b(c, b):
        for pid, frame, key, off in ((204, 1, "FL", (-74, -20)), (200, 1, "FR", (22, -20)),
                                     (200, 0, "RR", (22, -15)), (204, 0, "RL", (-74, -15))):
            a = wa[key]
            c.paste(cv.frame(pid, frame, 2), (a[0] + off[0], a[1] + off[1]))
    p13blayout = dict(p13layout)
    p13blayout["FL"] = ([(132, True), (129, True)], True, 8)
    p13blayout["FR"] = ([(132, True), (129, True)], True, -8)
    p13blayout["C"] = ([(129, True)], True, 0)
    page(260, p13blayout, p13b, "preview-page13b.png")

    # Page 14: groups and singles with their number boxes and step buttons.
    def p14(c, b):
        d = ImageDraw.Draw(c)
        outputs = iter([1, 2, 3, 4, 5, 6, 7, 8, 8, 1, 2, 3, 4, 5])
        for key, placed in b.items():
            for (x, y, im), (pid, _) in zip(placed, p14layout[key][0]):
                right = key in ("FR", "RR") or (key == "C" and pid == 129) or pid == 220
                group = 205 <= pid <= 213
                cy = y + im.height // 2
                if key == "S":
                    bx = x + im.width + 10 if right else x - 10 - 79
                elif group:
                    bx = wa[key][0] + 37 if right else x - 10 - 79
                else:
                    bx = wa[key][0] + 36 if right else wa[key][0] - 36 - 79
                by = cy - 10
                box = cv.frame(214 if right else 215, 0, 1, 79)
                c.paste(box, (bx, by))
                fx = bx + 5 if right else bx + 68
                sx = fx + 12 if right else fx - 21
                c.paste(cv.frame(217, 0, 3), (sx, by + 1))
                c.paste(cv.frame(218, 0, 3), (sx, by + 10))
                n = next(outputs)
                d.text((fx, by + 4), str(n), fill=(255, 0, 0) if n == 8 else (0, 0, 0))
        c.paste(cv.picture(289), (151, 84))
    p14layout = {
        "FL": ([(206, True)], True, 8),
        "C": ([(132, True), (129, True)], True, 0),
        "FR": ([(205, True)], True, -8),
        "RR": ([(211, True)], True, -8),
        "S": ([(221, True), (220, True)], False, 0),
        "RL": ([(212, True)], True, 8),
    }
    page(258, p14layout, p14, "preview-page14.png")

    # Page 14 with singles everywhere.
    p14layout2 = {
        "FL": ([(132, True), (130, True), (129, True)], True, 8),
        "C": ([(213, True)], True, 0),
        "FR": ([(132, True), (130, True), (129, True)], True, -8),
        "RR": ([(207, True)], True, -8),
        "S": ([(131, True)], False, 0),
        "RL": ([(210, True)], True, 8),
    }
    p14layout.clear()
    p14layout.update(p14layout2)
    page(258, p14layout, p14, "preview-page14b.png")


def main():
    files = pictures()
    for name, content in files.items():
        write(name, content)
    if len(sys.argv) > 2 and sys.argv[1] == "--preview":
        preview(sys.argv[2])


if __name__ == "__main__":
    main()
