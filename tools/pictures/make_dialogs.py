#!/usr/bin/python3
"""Writes the pictures of the message boxes and small dialogs into
resources/pictures: the dialog pages, their headings, the push buttons they
use and the "do not show again" check box. Run it after changing the style
and commit its output."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from style import *  # noqa: E402,F401,F403

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "resources", "pictures")


def write(name, content):
    with open(os.path.join(OUT, name), "w", encoding="utf-8") as f:
        f.write(content)


def main():
    # Push buttons: three frames of 80 by 28.
    for pid, caption, slug in [(146, "Back", "back"), (147, "Cancel", "cancel"), (148, "Next", "next"),
                               (149, "Ok", "ok"), (223, "Skip", "skip"), (265, "No", "no"), (266, "Yes", "yes")]:
        write(f"{pid}-button-{slug}.svg", push_button(caption))

    write("280-check-dont-show-again.svg", check_box("Don't show me again", 150, 18))

    write("281-heading-warning.svg", heading("Warning !", 211, 32, sign=True))
    write("279-heading-operating-mode.svg", heading("Changing Operating Mode...", 211, 26))
    write("348-heading-online-update.svg", heading("Online Update", 211, 26))
    write("312-heading-delays.svg", heading("Startup / Shutdown Delays", 210, 32, size=12.5))

    write("152-dialog-background.svg", svg(300, 220, dialog_page(300, 220)))

    # The firmware warning is a whole page: the program draws no text on it.
    body = dialog_page(300, 220, column=False, title="T5 DSP - Firmware Update...")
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
    write("297-firmware-warning.svg", svg(300, 220, body))

    # The delays dialog: labels left of the two fields the program places at
    # (180, 81) and (180, 114), 74 by 14, and their unit.
    body = dialog_page(300, 220, column_bottom=220)
    for y, label in [(81, "Startup Time"), (114, "Shutdown Time")]:
        body += text(172, y + 11, label, 12, INK, anchor="end")
        body += rect(178.5, y - 1.5, 77, 17, "none", stroke="#6d7176")
        body += text(261, y + 11, "ms", 12, INK)
    body += text(217, 150, "1 sec = 1000 ms", 10, "#5f6366", anchor="middle")
    write("313-delays-background.svg", svg(300, 220, body))


if __name__ == "__main__":
    main()
