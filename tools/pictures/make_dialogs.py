#!/usr/bin/python3
"""Writes the pictures of the message boxes, the small dialogs and the
start-up dialog into resources/pictures: the dialog pages, their headings and
question pictures, the progress strips, the push buttons they use, the "do
not show again" check box, the start-up page with its three mode buttons and
the credits box. Run it after changing the style and commit its output.

The 300 x 220 dialog page is shared by every message box and by the
synchronisation, device update, exit and firmware update dialogs, which place
on it: a heading overlay at (77, 0) or (80, 0), the close button at (273, 4),
a progress strip at (73, 53), a question picture at (68, 44), (68, 45) or
(73, 53), their text from x 83, buttons at y 168 or 175 (from x 30) and the
"do not show again" box at (8, 200). The left column therefore ends at
y 160, above the buttons, and is narrower than x 64.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_parts import (ACCENT_LIGHT, COLUMN_W, INK_SOFT, Flow, big_button, heading, mark, outline,  # noqa: E402
                        page, progress_strip, question_icon, wrap, write)
from style import (ACCENT, ACCENT_DARK, EDGE, INK, PANEL, PANEL_HI, SHADOW, TEXT, TEXT_DIM, WARN,  # noqa: E402
                   check_box, push_button, rect, svg, text, text_width, warning_sign)

DIALOG_COLUMN_BOTTOM = 160
VERSION = "1.1.0.23"


def question(width, height, ask, answers):
    """A question picture for the light page: the question in bold beside a
    question mark, then one line per answer ("Yes", "what it does")."""
    body = rect(0, 0, width, height, "#d4d0c8")
    body += question_icon(16, 21)
    f = Flow(38, 20, width - 42, size=13, leading=16)
    f.para(ask, weight="bold", after=8)
    f.size, f.leading = 11, 14
    for key, meaning in answers:
        lw = text_width(key + ": ", 11, "bold")
        f.body += text(38, f.y, key + ":", 11, INK, "bold")
        lines = wrap(meaning, 11, width - 42 - lw)
        for i, line in enumerate(lines):
            f.body += text(38 + lw, f.y, line, 11, INK_SOFT)
            f.y += 14
    if f.y - 14 > height - 4:
        raise SystemExit(f"question '{ask}' does not fit in {height} px")
    return svg(width, height, body + f.body)


def dialog_pictures():
    # Push buttons: three frames of 80 by 28.
    for pid, caption, slug in [(146, "Back", "back"), (147, "Cancel", "cancel"), (148, "Next", "next"),
                               (149, "Ok", "ok"), (223, "Skip", "skip"), (265, "No", "no"), (266, "Yes", "yes")]:
        write(f"{pid}-button-{slug}.svg", push_button(caption))

    write("280-check-dont-show-again.svg", check_box("Don't show me again", 150, 18))

    # Headings: the message boxes copy theirs to (77, 0), the dialogs to
    # (80, 0). Where the close button sits at (273, 4) the caption must end
    # before it, 190 px into an overlay at x 80.
    write("281-heading-warning.svg", heading("Warning !", 211, 32, sign=True))
    write("279-heading-operating-mode.svg", heading("Changing Operating Mode...", 211, 26))
    write("348-heading-online-update.svg", heading("Online Update", 211, 26))
    write("312-heading-delays.svg", heading("Startup / Shutdown Delays", 210, 32))
    for pid, caption, slug in [(263, "Updating T5 DSP...", "device-update"),
                               (264, "Connecting to device...", "connecting"),
                               (267, "Exiting Application...", "exiting"),
                               (275, "Firmware Update...", "firmware-update")]:
        if text_width(caption, 15, "bold") > 184:
            raise SystemExit(f"heading '{caption}' runs under the close button")
        write(f"{pid}-heading-{slug}.svg", heading(caption, 211, 33))

    body = page(300, 220, column_bottom=DIALOG_COLUMN_BOTTOM) + outline(300, 220)
    write("152-dialog-background.svg", svg(300, 220, body))

    # The firmware warning is a whole page: the program draws no text on it.
    body = page(300, 220, title="T5 DSP - Firmware Update...", title_x=12)
    body += warning_sign(20, 44, 22)
    body += text(50, 62, "Warning !", 15, WARN, "bold")
    lines = [
        ("\u2022", "Do not disconnect the unit, unplug the"),
        ("", "terminal or close the program during"),
        ("", "the update."),
        ("\u2022", "Disable stand-by and energy saving."),
        ("\u2022", "Close all running applications."),
        ("\u2022", "Disable anti-virus and anti-spyware"),
        ("", "programs."),
    ]
    y = 86
    for bullet, line in lines:
        if bullet:
            body += text(22, y, bullet, 11, ACCENT_DARK, "bold")
        body += text(34, y, line, 11, INK)
        y += 14
    body += outline(300, 220)
    write("297-firmware-warning.svg", svg(300, 220, body))

    # The delays dialog: labels left of the two fields the program places at
    # (180, 81) and (180, 114), 74 by 14, and their unit.
    body = page(300, 220, column_bottom=DIALOG_COLUMN_BOTTOM)
    for y, label in [(81, "Startup Time"), (114, "Shutdown Time")]:
        body += text(172, y + 11, label, 12, INK, anchor="end")
        body += rect(178.5, y - 1.5, 77, 17, "none", stroke="#6d7176")
        body += text(261, y + 11, "ms", 12, INK)
    body += text(217, 150, "1 sec = 1000 ms", 10, INK_SOFT, anchor="middle")
    body += outline(300, 220)
    write("313-delays-background.svg", svg(300, 220, body))

    # The synchronisation failure page replaces page 152 and its heading in
    # the same window, which grows to 380: its header repeats that heading so
    # only the page below changes. The program writes its message from
    # (83, 45) in a 200 x 290 box and places Ok at (113, 320).
    body = page(300, 380, column_bottom=318, title="Connecting to device...", title_x=86)
    body += warning_sign(COLUMN_W / 2 - 12, 142, 24)
    body += outline(300, 380)
    write("301-sync-failure.svg", svg(300, 380, body))

    # Question pictures, copied onto the page above the buttons at y 175.
    write("271-question-save-setup.svg", question(
        223, 130, "Save the current setup to a file before closing?",
        [("Yes", "save, then close."), ("No", "close without saving."),
         ("Cancel", "keep working.")]))
    write("272-question-finalize.svg", question(
        223, 130, "Finalize the current settings in the T5 DSP?",
        [("Yes", "the unit stores them permanently and keeps them when switched off."),
         ("No", "leave the unit as it is.")]))
    write("288-question-finalize-before-closing.svg", question(
        213, 130, "Finalize the current settings to the unit before closing?",
        [("Yes", "store them, then close."), ("No", "close without storing."),
         ("Cancel", "keep working.")]))

    # Progress strips of the three dialogs at (73, 53): the program copies the
    # fill from x 6 over min(224, width - 6) px, so the bar runs to the
    # strip's right end; 216 keeps it level with the text column.
    for pid, slug in [(256, "sync"), (262, "device-update"), (286, "firmware-update")]:
        write(f"{pid}-progress-{slug}.svg", progress_strip(216, 18))


# The start-up dialog: 640 x 400, the three mode buttons 125 px wide at
# x 486, CONNECT at y 216 (78 high), OFFLINE MODE at 308 and RESCUE MODE at
# 350 (30 high). They stand on a raised group.
GROUP = (474, 204, 150, 188)          # x, y, width, height
GROUND = PANEL_HI


def splash(width, height):
    """The part the start-up and credits boxes share: the mark, the name and
    a line saying what the program is for."""
    body = rect(0, 0, width, height, PANEL)
    body += rect(0, 0, width, 4, ACCENT)
    body += mark(88, 92, 2.3)
    body += text(160, 104, "T5 DSP", 46, TEXT, "bold")
    body += text(162, 130, "Setup and tuning of the car-audio signal processor", 14, TEXT_DIM)
    return body


# The plug of the CONNECT button, drawn round (0, 0) in the caption's colour.
PLUG = ('  <path d="M-22 0 H-11" stroke="currentColor" stroke-width="2.5" stroke-linecap="round"/>\n'
        '  <rect x="-11" y="-7" width="15" height="14" rx="3" fill="currentColor"/>\n'
        '  <path d="M4 -3.5 H11 M4 3.5 H11" stroke="currentColor" stroke-width="2.5" stroke-linecap="round"/>\n'
        '  <path d="M15 -9 a11 11 0 0 1 0 18" fill="none" stroke="currentColor" stroke-width="1.8" '
        'stroke-linecap="round" opacity="0.7"/>\n')


def startup_pictures():
    body = splash(640, 400)
    body += text(40, 186, "Welcome! How do you want to work today?", 16, TEXT, "bold")
    gx, gy, gw, gh = GROUP
    body += rect(gx + 0.5, gy + 0.5, gw - 1, gh - 1, GROUND, rx=8, stroke=SHADOW)
    body += f'  <path d="M{gx + 8} {gy + 1.5} H{gx + gw - 8}" stroke="#3d444c" stroke-width="1"/>\n'
    # What each choice does, beside its button.
    rows = [
        (216, 78, "Connect", ["Work with the T5 DSP connected by USB:",
                              "read its settings, tune them live and", "store them in the unit."]),
        (308, 30, "Offline mode", ["Prepare and edit setups without a unit."]),
        (350, 30, "Rescue mode", ["Firmware update only, for a unit", "switched to upgrade mode."]),
    ]
    right = gx - 16
    for y, h, name, lines in rows:
        block = 15 + 13 * len(lines)
        top = y + (h - block) / 2 + 11
        body += text(right, top, name, 12, ACCENT_LIGHT, "bold", "end")
        for i, line in enumerate(lines):
            body += text(right, top + 15 + 13 * i, line, 11, TEXT_DIM, "normal", "end")
        cy = y + h / 2
        body += f'  <path d="M{right + 5} {cy} H{gx - 1}" stroke="{EDGE}" stroke-width="1"/>\n'
    # A reminder for the most common reason a connection fails.
    f = Flow(40, 232, 180, size=11, leading=14, fill=TEXT_DIM)
    f.body += text(40, 214, "Before you connect", 12, TEXT, "bold")
    f.para("Plug in the USB cable and switch the T5 DSP on, then press CONNECT.")
    body += f.body
    body += outline(640, 400)
    write("164-startup.svg", svg(640, 400, body))

    write("339-connect.svg", big_button(125, 78, GROUND, False, [("CONNECT", 16, "bold")], primary=True, icon=PLUG))
    write("340-connect-pressed.svg", big_button(125, 78, GROUND, True, [("CONNECT", 16, "bold")], icon=PLUG))
    write("341-offline-mode.svg", big_button(125, 30, GROUND, False, [("OFFLINE MODE", 12, "bold")]))
    write("342-offline-mode-pressed.svg", big_button(125, 30, GROUND, True, [("OFFLINE MODE", 12, "bold")]))
    write("343-rescue-mode.svg", big_button(125, 30, GROUND, False, [("RESCUE MODE", 12, "bold")]))
    write("344-rescue-mode-pressed.svg", big_button(125, 30, GROUND, True, [("RESCUE MODE", 12, "bold")]))

    # Credits: the same splash with the version, who made the program and
    # the free software it is built on.
    body = splash(640, 400)
    body += text(162, 152, f"Version {VERSION}", 13, TEXT, "bold")
    body += rect(40, 178, 560, 1, EDGE)
    body += text(40, 208, "Credits", 13, ACCENT_LIGHT, "bold")
    roles = [("Design and development", "the T5 DSP team"),
             ("Signal processing", "the T5 DSP team"),
             ("User interface and artwork", "the T5 DSP team"),
             ("Field testing", "installers who tried every build")]
    y = 232
    for role, who in roles:
        body += text(40, y, role, 11, TEXT_DIM)
        body += text(40, y + 15, who, 12, TEXT)
        y += 36
    x = 340
    body += text(x, 208, "Built with open-source software", 13, ACCENT_LIGHT, "bold")
    libs = ["SDL2", "cairo", "FreeType", "fontconfig", "librsvg", "libxml2", "hidapi", "libudev", "FFTW"]
    for i, lib in enumerate(libs):
        col, row = divmod(i, 5)
        body += f'  <circle cx="{x + 3 + col * 130}" cy="{232 + row * 20 - 4}" r="2" fill="{ACCENT_DARK}"/>\n'
        body += text(x + 12 + col * 130, 232 + row * 20, lib, 12, TEXT)
    body += text(x, 346, "Thanks to their authors and contributors;", 11, TEXT_DIM)
    body += text(x, 360, "each is used under its own license.", 11, TEXT_DIM)
    body += outline(640, 400)
    write("169-credits.svg", svg(640, 400, body))


def main():
    dialog_pictures()
    startup_pictures()


if __name__ == "__main__":
    main()
