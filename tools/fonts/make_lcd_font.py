#!/usr/bin/env python3
"""Builds LCD5x8H, the dot-matrix face of the device information display.

The face copies the look of a character LCD module: every character sits in
a cell of 5 x 8 dots, each lit dot a small rounded square with a gap around
it, so the lines read as a dot matrix and not as a pixel font.

Grid (one dot pitch = 128 units, 1024 units per em, 8 pitches per em):
  - rows 0-6 (from the top) stand on the baseline: capitals and figures use
    all seven, lowercase letters rows 2-6;
  - row 7 is the one row below the baseline, for the descenders of g, j, p,
    q and y, the comma, the semicolon and the underscore;
  - columns 0-4 carry the dots, column 5 is the gap to the next character,
    so every glyph advances 6 pitches (a monospaced face).

The display draws it at 12 pt = 16 px, where one pitch is exactly 2 px: each
dot starts on a pixel edge and covers 1.5 px, so a row of lit dots renders as
full/half pixels and the matrix stays visible without blurring. The ascent
is 8 pitches (one free row above the capitals) and the descent 1 pitch, so a
line is 18 px high and its capitals start 2 px below the top of the box the
text is drawn in.

The font carries a small 'prep' program so that FreeType uses its own
TrueType loader (which leaves these unhinted outlines alone) instead of the
auto-hinter, which would snap the 1.5 px dots to whole pixels.

Characters: printable ASCII (0x20-0x7E). Anything else shows .notdef, a
hollow 5 x 8 block.

Run with /usr/bin/python3 (needs fontTools); writes
resources/fonts/50001-lcd5x8h.ttf.
"""

import os

from fontTools.agl import UV2AGL
from fontTools.fontBuilder import FontBuilder
from fontTools.misc.timeTools import timestampFromString
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables import ttProgram

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "..", "resources", "fonts", "50001-lcd5x8h.ttf")

FAMILY = "LCD5x8H"
STYLE = "Regular"
VERSION = "1.000"

UPEM = 1024
PITCH = 128             # one dot cell; 2 px at 16 px per em
DOT = 96                # lit square, 3/4 of the pitch (1.5 px at 16 px)
CORNER = 16             # corner rounding of a dot
COLUMNS = 6             # 5 dot columns + 1 column of spacing
ADVANCE = COLUMNS * PITCH
ASCENT = 8 * PITCH      # one free row above the 7 rows on the baseline
DESCENT = 1 * PITCH     # the descender row

# The glyph table, 12 characters to a band: a line naming the characters,
# then their 8 rows ('#' lit, '.' dark), top row first; row 7 is below the
# baseline. The space is blank and not listed.
GLYPHS = r"""
  !     "     #     $     %     &     '     (     )     *     +     ,
..#.. .#.#. .#.#. ..#.. ##... .##.. ..##. ...#. .#... ..... ..... .....
..#.. .#.#. .#.#. .#### ##..# #..#. ...#. ..#.. ..#.. ..#.. ..#.. .....
..#.. .#.#. ##### #.#.. ...#. #.#.. ..#.. .#... ...#. #.#.# ..#.. .....
..#.. ..... .#.#. .###. ..#.. .#... ..... .#... ...#. .###. ##### .....
..#.. ..... ##### ..#.# .#... #.#.# ..... .#... ...#. #.#.# ..#.. .....
..... ..... .#.#. ####. #..## #..#. ..... ..#.. ..#.. ..#.. ..#.. .##..
..#.. ..... .#.#. ..#.. ...## .##.# ..... ...#. .#... ..... ..... ..#..
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .#...

  -     .     /     0     1     2     3     4     5     6     7     8
..... ..... ..... .###. ..#.. .###. ##### ...#. ##### ..##. ##### .###.
..... ..... ....# #...# .##.. #...# ...#. ..##. #.... .#... ....# #...#
..... ..... ...#. #..## ..#.. ....# ..#.. .#.#. ####. #.... ...#. #...#
##### ..... ..#.. #.#.# ..#.. ...#. ...#. #..#. ....# ####. ..#.. .###.
..... ..... .#... ##..# ..#.. ..#.. ....# ##### ....# #...# .#... #...#
..... .##.. #.... #...# ..#.. .#... #...# ...#. #...# #...# .#... #...#
..... .##.. ..... .###. .###. ##### .###. ...#. .###. .###. .#... .###.
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....

  9     :     ;     <     =     >     ?     @     A     B     C     D
.###. ..... ..... ...#. ..... .#... .###. .###. .###. ####. .###. ###..
#...# .##.. .##.. ..#.. ..... ..#.. #...# #...# #...# #...# #...# #..#.
#...# .##.. .##.. .#... ##### ...#. ....# ....# #...# #...# #.... #...#
.#### ..... ..... #.... ..... ....# ...#. .##.# ##### ####. #.... #...#
....# .##.. .##.. .#... ##### ...#. ..#.. #.#.# #...# #...# #.... #...#
...#. .##.. ..#.. ..#.. ..... ..#.. ..... #.#.# #...# #...# #...# #..#.
.##.. ..... .#... ...#. ..... .#... ..#.. .###. #...# ####. .###. ###..
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....

  E     F     G     H     I     J     K     L     M     N     O     P
##### ##### .###. #...# .###. ..### #...# #.... #...# #...# .###. ####.
#.... #.... #...# #...# ..#.. ...#. #..#. #.... ##.## #...# #...# #...#
#.... #.... #.... #...# ..#.. ...#. #.#.. #.... #.#.# ##..# #...# #...#
####. ####. #.### ##### ..#.. ...#. ##... #.... #.#.# #.#.# #...# ####.
#.... #.... #...# #...# ..#.. ...#. #.#.. #.... #...# #..## #...# #....
#.... #.... #...# #...# ..#.. #..#. #..#. #.... #...# #...# #...# #....
##### #.... .#### #...# .###. .##.. #...# ##### #...# #...# .###. #....
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....

  Q     R     S     T     U     V     W     X     Y     Z     [     \
.###. ####. .#### ##### #...# #...# #...# #...# #...# ##### .###. .....
#...# #...# #.... ..#.. #...# #...# #...# #...# #...# ....# .#... #....
#...# #...# #.... ..#.. #...# #...# #...# .#.#. #...# ...#. .#... .#...
#...# ####. .###. ..#.. #...# #...# #.#.# ..#.. .#.#. ..#.. .#... ..#..
#.#.# #.#.. ....# ..#.. #...# #...# #.#.# .#.#. ..#.. .#... .#... ...#.
#..#. #..#. ....# ..#.. #...# .#.#. #.#.# #...# ..#.. #.... .#... ....#
.##.# #...# ####. ..#.. .###. ..#.. .#.#. #...# ..#.. ##### .###. .....
..... ..... ..... ..... ..... ..... ..... ..... ..... ..... ..... .....

  ]     ^     _     `     a     b     c     d     e     f     g     h
.###. ..#.. ..... .#... ..... #.... ..... ....# ..... ..##. ..... #....
...#. .#.#. ..... ..#.. ..... #.... ..... ....# ..... .#..# ..... #....
...#. #...# ..... ...#. .###. #.##. .###. .##.# .###. .#... .#### #.##.
...#. ..... ..... ..... ....# ##..# #.... #..## #...# ###.. #...# ##..#
...#. ..... ..... ..... .#### #...# #.... #...# ##### .#... #...# #...#
...#. ..... ..... ..... #...# #...# #...# #...# #.... .#... .#### #...#
.###. ..... ..... ..... .#### ####. .###. .#### .###. .#... ....# #...#
..... ..... ##### ..... ..... ..... ..... ..... ..... ..... .###. .....

  i     j     k     l     m     n     o     p     q     r     s     t
..#.. ...#. #.... .##.. ..... ..... ..... ..... ..... ..... ..... .#...
..... ..... #.... ..#.. ..... ..... ..... ..... ..... ..... ..... .#...
.##.. ..##. #..#. ..#.. ##.#. #.##. .###. ####. .#### #.##. .###. ###..
..#.. ...#. #.#.. ..#.. #.#.# ##..# #...# #...# #...# ##..# #.... .#...
..#.. ...#. ##... ..#.. #.#.# #...# #...# #...# #...# #.... .###. .#...
..#.. ...#. #.#.. ..#.. #...# #...# #...# ####. .#### #.... ....# .#..#
.###. #..#. #..#. .###. #...# #...# .###. #.... ....# #.... ####. ..##.
..... .##.. ..... ..... ..... ..... ..... #.... ....# ..... ..... .....

  u     v     w     x     y     z     {     |     }     ~
..... ..... ..... ..... ..... ..... ...#. ..#.. .#... .....
..... ..... ..... ..... ..... ..... ..#.. ..#.. ..#.. .....
#...# #...# #...# #...# #...# ##### ..#.. ..#.. ..#.. .#...
#...# #...# #...# .#.#. #...# ...#. .#... ..#.. ...#. #.#.#
#...# #...# #.#.# ..#.. #...# ..#.. ..#.. ..#.. ..#.. ...#.
#..## .#.#. #.#.# .#.#. .#### .#... ..#.. ..#.. ..#.. .....
.##.# ..#.. .#.#. #...# ....# ##### ...#. ..#.. .#... .....
..... ..... ..... ..... .###. ..... ..... ..... ..... .....
"""

# The fallback for every character the face has no dots for.
NOTDEF = [
    "#####",
    "#...#",
    "#...#",
    "#...#",
    "#...#",
    "#...#",
    "#...#",
    "#####",
]


def parse_table(text):
    """Reads the banded table into {character: [8 rows of 5 dots]}."""
    glyphs = {}
    lines = text.split("\n")
    bands = []
    band = []
    for line in lines:
        if line.strip():
            band.append(line)
        elif band:
            bands.append(band)
            band = []
    if band:
        bands.append(band)
    for band in bands:
        if len(band) != 9:
            raise SystemExit(f"a band needs a name line and 8 rows: {band[0]!r}")
        header, rows = band[0], band[1:]
        count = (len(rows[0]) + 1) // 6
        for i in range(count):
            char = header[6 * i + 2]
            cells = [row[6 * i:6 * i + 5] for row in rows]
            if any(len(c) != 5 or set(c) - {"#", "."} for c in cells):
                raise SystemExit(f"bad rows for {char!r}: {cells}")
            if char in glyphs:
                raise SystemExit(f"{char!r} is listed twice")
            glyphs[char] = cells
    return glyphs


def draw_dot(pen, column, row):
    """One lit dot: a rounded square in the top-left of its pitch cell, so
    that at 16 px it starts on a pixel edge. Clockwise, as TrueType wants
    outer contours."""
    x0 = column * PITCH
    y1 = (7 - row) * PITCH      # top edge; row 7 has its top on the baseline
    x1 = x0 + DOT
    y0 = y1 - DOT
    r = CORNER
    pen.moveTo((x0, y0 + r))
    pen.lineTo((x0, y1 - r))
    pen.qCurveTo((x0, y1), (x0 + r, y1))
    pen.lineTo((x1 - r, y1))
    pen.qCurveTo((x1, y1), (x1, y1 - r))
    pen.lineTo((x1, y0 + r))
    pen.qCurveTo((x1, y0), (x1 - r, y0))
    pen.lineTo((x0 + r, y0))
    pen.qCurveTo((x0, y0), (x0, y0 + r))
    pen.closePath()


def build_glyph(rows):
    pen = TTGlyphPen(None)
    xmin = None
    for r, row in enumerate(rows):
        for c, dot in enumerate(row):
            if dot == "#":
                draw_dot(pen, c, r)
                xmin = c * PITCH if xmin is None else min(xmin, c * PITCH)
    # The left side bearing must equal the glyph's leftmost point, or the
    # TrueType loader would shift the dots off the grid.
    return pen.glyph(), (xmin or 0)


def glyph_name(code):
    return UV2AGL.get(code, f"uni{code:04X}")


def build():
    table = parse_table(GLYPHS)
    wanted = [chr(c) for c in range(0x21, 0x7F)]
    missing = [c for c in wanted if c not in table]
    extra = [c for c in table if c not in wanted]
    if missing or extra:
        raise SystemExit(f"glyph table: missing {missing}, unexpected {extra}")

    order = [".notdef"] + [glyph_name(c) for c in range(0x20, 0x7F)]
    cmap = {c: glyph_name(c) for c in range(0x20, 0x7F)}
    glyphs = {}
    metrics = {}
    g, lsb = build_glyph(NOTDEF)
    glyphs[".notdef"], metrics[".notdef"] = g, (ADVANCE, lsb)
    g, lsb = build_glyph(["....."] * 8)
    glyphs["space"], metrics["space"] = g, (ADVANCE, lsb)
    for char in wanted:
        g, lsb = build_glyph(table[char])
        name = glyph_name(ord(char))
        glyphs[name], metrics[name] = g, (ADVANCE, lsb)

    fb = FontBuilder(UPEM, isTTF=True)
    # Baseline at y=0; force integer ppem so the 2 px pitch holds. A fixed
    # date keeps the file identical from run to run.
    stamp = timestampFromString("Mon Dec  1 00:00:00 2025")
    fb.updateHead(flags=0x0001 | 0x0008, fontRevision=float(VERSION), created=stamp, modified=stamp)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap(cmap)
    fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=ASCENT, descent=-DESCENT, lineGap=0)
    fb.setupNameTable({
        "copyright": "Drawn for the T5 DSP configuration program.",
        "familyName": FAMILY,
        "styleName": STYLE,
        "uniqueFontIdentifier": f"{FAMILY}-{STYLE};{VERSION}",
        "fullName": FAMILY,
        "version": f"Version {VERSION}",
        "psName": f"{FAMILY}-{STYLE}",
        "description": "A 5 x 8 dot-matrix face in the look of a character LCD.",
    })
    fb.setupOS2(
        version=4,
        usWeightClass=400,
        usWidthClass=5,
        fsType=0,                       # installable
        achVendID="T5DS",
        fsSelection=0x0040 | 0x0080,    # REGULAR, USE_TYPO_METRICS
        panose={"bFamilyType": 2, "bSerifStyle": 0, "bWeight": 5, "bProportion": 9,
                "bContrast": 0, "bStrokeVariation": 0, "bArmStyle": 0, "bLetterForm": 0,
                "bMidline": 0, "bXHeight": 0},
        sTypoAscender=ASCENT,
        sTypoDescender=-DESCENT,
        sTypoLineGap=0,
        usWinAscent=ASCENT,
        usWinDescent=DESCENT,
        sxHeight=5 * PITCH,
        sCapHeight=7 * PITCH,
        ySubscriptXSize=UPEM // 2, ySubscriptYSize=UPEM // 2, ySubscriptYOffset=PITCH,
        ySuperscriptXSize=UPEM // 2, ySuperscriptYSize=UPEM // 2, ySuperscriptYOffset=4 * PITCH,
        yStrikeoutSize=DOT, yStrikeoutPosition=4 * PITCH - DOT // 2,
        ulCodePageRange1=1,             # Latin 1
        usFirstCharIndex=0x20,
        usLastCharIndex=0x7E,
        usDefaultChar=0,
        usBreakChar=0x20,
        usMaxContext=0,
    )
    fb.setupPost(isFixedPitch=1, underlinePosition=-PITCH, underlineThickness=DOT)

    # With no hinting program at all FreeType hands unhinted TrueType faces
    # to its auto-hinter; a 'prep' that only switches on dropout control
    # keeps the native loader, which draws the dots exactly as designed.
    prep = newTable("prep")
    prep.program = ttProgram.Program()
    prep.program.fromAssembly(["PUSHW[ ]", "511", "SCANCTRL[ ]", "PUSHB[ ]", "4", "SCANTYPE[ ]"])
    fb.font["prep"] = prep
    # Smooth greys, no grid fitting, at every size.
    gasp = newTable("gasp")
    gasp.version = 1
    gasp.gaspRange = {0xFFFF: 0x0002 | 0x0008}
    fb.font["gasp"] = gasp

    os.makedirs(os.path.dirname(OUT), exist_ok=True)
    fb.save(OUT)
    print(f"wrote {os.path.normpath(OUT)}: {len(order)} glyphs")


if __name__ == "__main__":
    build()
