#!/usr/bin/python3
"""Writes the pages of the I/O configuration wizard into resources/pictures,
with the wizard's own controls: the Aux and Optical check boxes, the plain
radio box of the input-type choice and the measurement progress bar. Run it
after changing the style and commit its output.

Every page is 300 by 380 and carries its title and instructions; the wizard
places on top of it:
- Back, Next and Cancel/Skip (80 x 28) at y 330, x 22, 108, 194 (Ok alone at
  110): the band y 320-370 stays plain page;
- on Source Type the check boxes at (65, 115) and (65, 139);
- on Master Input Configuration the radio boxes at x 65, y 115 + 24 i, whose
  captions this page carries;
- on the two measuring pages the progress bar at (81, 150), 239 x 20, and its
  status text in (64, 210)-(300, 300): both areas stay plain page.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from page_parts import (COLUMN_W, INK_SOFT, Flow, check_frames, outline, page, progress_strip,  # noqa: E402
                        radio_frames, write)
from style import ACCENT, ACCENT_DARK, EDGE, PAGE, SHADOW, INK, PAGE_EDGE, PANEL, TEXT, svg, text  # noqa: E402

W, H = 300, 380
BODY_X = 66             # the boxes' left edge: text lines up with them
BODY_W = 222            # up to x 288
COLUMN_BOTTOM = 318     # the column and a thin rule end above the buttons

# The stages of the wizard, shown down the column so installers see where
# they are. The speaker pages (their own pictures) form the third stage.
STAGES = ["Inputs", "Level", "Speakers", "De-Eq", "Calibrate", "Done"]
# The other stages' names: 9 px text on the dark column wants more than the
# usual dim grey to keep 4.5:1 (this is about 6:1).
RAIL_TEXT = "#b4b9bf"


def stages(current):
    body = ""
    top = 142
    gap = 29
    cx = COLUMN_W / 2
    for i, name in enumerate(STAGES):
        cy = top + i * gap
        if i == current:
            body += f'  <circle cx="{cx}" cy="{cy}" r="7.5" fill="{ACCENT}" opacity="0.25"/>\n'
            body += f'  <circle cx="{cx}" cy="{cy}" r="4.5" fill="{ACCENT}"/>\n'
            body += text(cx, cy + 16, name, 9, TEXT, "bold", "middle")
        else:
            body += f'  <circle cx="{cx}" cy="{cy}" r="3.5" fill="{PANEL}" stroke="{EDGE}" stroke-width="1"/>\n'
            body += text(cx, cy + 16, name, 9, RAIL_TEXT, "normal", "middle")
    return body


def wizard_page(title, stage, content):
    """content(flow) writes the page's text; it may return extra SVG."""
    body = page(W, H, column_bottom=COLUMN_BOTTOM, title=title, title_x=BODY_X)
    body += f'  <path d="M{COLUMN_W} {COLUMN_BOTTOM - 0.5} H{W}" stroke="{PAGE_EDGE}" stroke-width="1"/>\n'
    body += stages(stage)
    flow = Flow(BODY_X, 58, BODY_W)
    extra = content(flow) or ""
    body += flow.body + extra
    body += outline(W, H)
    return svg(W, H, body)


def check_fit(name, flow, limit):
    """Stops the run when a page's text runs into a placed control."""
    last = flow.y - flow.leading
    if last > limit:
        raise SystemExit(f"{name}: text reaches y {last}, past {limit}")


def disc(cx, cy, track):
    """A compact disc with the track to play beside it."""
    body = (f'  <defs><linearGradient id="cd" x1="0" y1="0" x2="1" y2="1">'
            f'<stop offset="0" stop-color="#f1efeb"/><stop offset="0.5" stop-color="#bcb8b0"/>'
            f'<stop offset="1" stop-color="#e4e1db"/></linearGradient></defs>\n'
            f'  <circle cx="{cx}" cy="{cy}" r="25.5" fill="url(#cd)" stroke="#8b867c" stroke-width="1"/>\n'
            f'  <circle cx="{cx}" cy="{cy}" r="17" fill="none" stroke="#d9d6d0" stroke-width="1"/>\n'
            f'  <circle cx="{cx}" cy="{cy}" r="9.5" fill="#c9c5bd" stroke="#8b867c" stroke-width="1"/>\n'
            f'  <circle cx="{cx}" cy="{cy}" r="4" fill="{PAGE}" stroke="#8b867c" stroke-width="1"/>\n')
    body += text(cx + 38, cy - 2, "Track", 12, INK_SOFT)
    body += text(cx + 38, cy + 18, str(track), 22, ACCENT_DARK, "bold")
    return body


def lamp(cx, cy, lit):
    """The unit's level lamp, unlit or lit, as a bullet."""
    if lit:
        return (f'  <circle cx="{cx}" cy="{cy}" r="6.5" fill="{ACCENT}" opacity="0.3"/>\n'
                f'  <circle cx="{cx}" cy="{cy}" r="4" fill="{ACCENT}" stroke="#8a4f10" stroke-width="1"/>\n')
    return f'  <circle cx="{cx}" cy="{cy}" r="4" fill="#3b4148" stroke="{SHADOW}" stroke-width="1"/>\n'


def welcome(f):
    f.para("Welcome! This wizard sets up the T5 DSP for the car in a few steps:", weight="bold")
    f.step(1, "the inputs the head unit feeds,")
    f.step(2, "the input level,")
    f.step(3, "which speakers are installed and which output drives each,")
    f.step(4, "a check and correction of the head unit's own equalization.")
    f.space(4)
    f.para("Have the installation CD at hand and the head unit switched on.")
    f.para("Your current settings are replaced only when you press Ok at the end.", fill=INK_SOFT)
    f.para("Press Next to begin.", weight="bold")
    check_fit("welcome", f, 312)


def source_type(f):
    f.para("Which auxiliary inputs are connected to the T5 DSP?")
    f.para("Tick each one in use.", fill=INK_SOFT)
    check_fit("source type", f, 106)
    f.y = 190
    f.para("The head unit always feeds the master input; it needs no tick.", fill=INK_SOFT)
    f.para("Optical can be ticked only when the unit's expansion is fitted.", fill=INK_SOFT)
    f.para("Press Next to continue.", weight="bold")
    check_fit("source type", f, 312)


CHOICES = ["FL+FR+RL+RR", "FL+FR", "FLTw+FRTw+FLWf+FRWf", "FL+FR+SubL+SubR"]


def master_input(f):
    f.para("Which signals does the head unit deliver to the master input?")
    f.para("Choose the set that matches its wiring.", fill=INK_SOFT)
    check_fit("master input", f, 106)
    extra = ""
    for i, caption in enumerate(CHOICES):
        extra += text(BODY_X + 21, 115 + 24 * i + 16.5, caption, 12, INK, "bold")
    f.y = 236
    legend = [("FL, FR", "front left, front right"), ("RL, RR", "rear left, rear right"),
              ("Tw, Wf", "tweeter, woofer"), ("SubL, SubR", "subwoofer left, right")]
    for key, meaning in legend:
        extra += text(BODY_X, f.y, key, 11, INK_SOFT, "bold")
        extra += text(BODY_X + 66, f.y, meaning, 11, INK_SOFT)
        f.y += 14
    f.y += 6
    f.para("Press Next to continue.", weight="bold")
    check_fit("master input", f, 312)
    return extra


def level_1(f):
    f.para("Set up the head unit for the level adjustment:")
    f.step(1, "Insert the installation CD and play track 1.")
    f.step(2, "Set bass, treble, loudness and any sound presets to 0 (flat), balance and fader to the center.")
    f.step(3, "Turn the volume up to the highest setting that still sounds clean, without distortion.")
    f.space(3)
    f.para("Leave the volume there until the wizard is finished.", weight="bold")
    f.para("Press Next to continue.", weight="bold")
    check_fit("level 1", f, 312)


def level_2(f):
    f.para("With track 1 still playing, adjust the master input sensitivity on the T5 DSP while watching "
           "its level lamp:")
    f.bullet("the signal is too low.", lead="Lamp off:", marker=lambda x, y: lamp(x + 1, y, False))
    f.bullet("the signal clips.", lead="Lamp on:", marker=lambda x, y: lamp(x + 1, y, True))
    f.space(4)
    f.para("Turn the sensitivity up until the lamp lights, then back it off until the lamp just goes out.")
    f.para("Do not touch the head unit's volume.", fill=INK_SOFT)
    f.para("Press Next to continue.", weight="bold")
    check_fit("level 2", f, 312)


def de_eq_1(f):
    f.para("Many head units shape their output with a built-in equalization, for example loudness or "
           "sound presets that cannot be switched off.")
    f.para("The T5 DSP can find out whether yours does, using track 2 of the installation CD.")
    f.space(2)
    f.para("Press Next to run the check.", weight="bold")
    f.para("Press Skip to leave it out.", weight="bold")
    check_fit("de-eq 1", f, 312)


def de_eq_2(f):
    f.step(1, "Switch the CD player to track 2.")
    f.step(2, "Then press Next.")
    f.space(4)
    f.para("Do not touch the volume or the tone controls: the analysis relies on the level set earlier.",
           fill=INK_SOFT)
    check_fit("de-eq 2", f, 150)
    return disc(BODY_X + 60, 205, 2)


def de_eq_3(f):
    f.para("The T5 DSP is analyzing the head unit's signal, channel by channel.")
    f.para("Please wait until the analysis is completed.", fill=INK_SOFT)
    check_fit("de-eq 3", f, 140)


def calibration_1(f):
    f.para("The T5 DSP can now remove the head unit's equalization automatically, so that every "
           "setting you make later starts from a flat signal.")
    f.para("This uses track 2 of the installation CD.", fill=INK_SOFT)
    f.space(2)
    f.para("Press Next to run the calibration.", weight="bold")
    f.para("Press Skip to leave it out and finish the wizard.", weight="bold")
    check_fit("calibration 1", f, 312)


def calibration_2(f):
    f.step(1, "Switch the CD player to track 2.")
    f.step(2, "Then press Next.")
    f.space(4)
    f.para("Do not touch the volume or the tone controls while the calibration runs.", fill=INK_SOFT)
    check_fit("calibration 2", f, 150)
    return disc(BODY_X + 60, 205, 2)


def calibration_3(f):
    f.para("The T5 DSP is measuring and correcting the head unit's signal, channel by channel.")
    f.para("Please wait until the procedure is completed.", fill=INK_SOFT)
    check_fit("calibration 3", f, 140)


def completed(f):
    f.para("Congratulations! The configuration is complete.", weight="bold")
    f.step(1, "Remove the installation CD from the player.")
    f.step(2, "Turn the volume down to a normal listening level before playing music.")
    f.space(4)
    f.para("Press Ok to apply the new configuration. Crossovers, delays and equalization can then be "
           "fine-tuned in the main window.")
    check_fit("completed", f, 312)


PAGES = [
    (145, "wizard-welcome", "Configuration Wizard", -1, welcome),
    (150, "wizard-source-type", "Source Type", 0, source_type),
    (151, "wizard-master-input", "Master Input Configuration", 0, master_input),
    (155, "wizard-input-level-1", "Input Level Setup", 1, level_1),
    (156, "wizard-input-level-2", "Input Level Setup", 1, level_2),
    (318, "wizard-de-eq-1", "Input De-Eq Analysis", 3, de_eq_1),
    (317, "wizard-de-eq-2", "Input De-Eq Analysis", 3, de_eq_2),
    (319, "wizard-de-eq-3", "Input De-Eq Analysis", 3, de_eq_3),
    (157, "wizard-calibration-1", "Auto Calibration", 4, calibration_1),
    (158, "wizard-calibration-2", "Auto Calibration", 4, calibration_2),
    (224, "wizard-calibration-3", "Auto Calibration", 4, calibration_3),
    (159, "wizard-completed", "Wizard Completed", 5, completed),
]


def main():
    for pid, slug, title, stage, content in PAGES:
        write(f"{pid}-{slug}.svg", wizard_page(title, stage, content))

    write("116-check-aux.svg", check_frames("Aux", 110))
    write("117-check-optical.svg", check_frames("Optical", 110))
    write("118-radio-input-type.svg", radio_frames())

    # The bar sits at (81, 150) and is 239 wide, so it runs 20 px past the
    # 300 px page: the groove ends at page x 269 (mirroring the text column)
    # and column 218 continues the page outline at x 299. The fill's inner
    # part spans strip x 6-187: the wizard creates the bar with barLeft 6 and
    # barWidth 181, so that the last step fills it to the end.
    write("199-progress-bar.svg", progress_strip(239, 20, well_end=189, page_edge_at=218))


if __name__ == "__main__":
    main()
