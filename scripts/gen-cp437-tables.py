#!/usr/bin/env python3
"""Writes text/Cp437Tables.cpp: code page 437 to Unicode, and Unicode to the byte
the printer shows for each character of a UTF-8 text.

The code page comes from Python's 'cp437' codec, the characters' properties and
decompositions from its unicodedata module; nothing of the mapping is typed here
but the rules themselves and the IBM glyphs of the 33 control codes, which the
codec (rightly, for text) reads as controls.

Run it from anywhere: scripts/gen-cp437-tables.py [output]. Give
--console-map /usr/share/consoletrans/cp437.sfm.gz (Debian's console-data) to
check the control glyphs against the Linux console's own map of the code page.
"""

import argparse
import gzip
import platform
import sys
import unicodedata
from pathlib import Path

# Codes of the Unicode-to-printer table below 0x20: no character of 0x80 or
# above prints as a control byte, so these mean something else.
DROP = 0x00      # a zero-width character: nothing prints
MARK = 0x01      # a combining mark: joins the letter before it, else nothing prints
ELLIPSIS = 0x02  # prints as three dots

BLOCK = 64  # characters per block of the two-level table for U+0080-U+FFFF

# What the screen shows for the control codes and DEL: the graphic characters
# of the IBM PC, as the Linux console's cp437 map and Unicode's IBMGRAPH table
# give them. The codec has these bytes as the controls they are in text.
CONTROL_GLYPHS = [
    None,  # 0x00 draws nothing
    "WHITE SMILING FACE", "BLACK SMILING FACE", "BLACK HEART SUIT", "BLACK DIAMOND SUIT",
    "BLACK CLUB SUIT", "BLACK SPADE SUIT", "BULLET", "INVERSE BULLET",
    "WHITE CIRCLE", "INVERSE WHITE CIRCLE", "MALE SIGN", "FEMALE SIGN",
    "EIGHTH NOTE", "BEAMED EIGHTH NOTES", "WHITE SUN WITH RAYS",
    "BLACK RIGHT-POINTING POINTER", "BLACK LEFT-POINTING POINTER", "UP DOWN ARROW",
    "DOUBLE EXCLAMATION MARK", "PILCROW SIGN", "SECTION SIGN", "BLACK RECTANGLE",
    "UP DOWN ARROW WITH BASE", "UPWARDS ARROW", "DOWNWARDS ARROW", "RIGHTWARDS ARROW",
    "LEFTWARDS ARROW", "RIGHT ANGLE", "LEFT RIGHT ARROW", "BLACK UP-POINTING TRIANGLE",
    "BLACK DOWN-POINTING TRIANGLE",
]
DEL_GLYPH = "HOUSE"

ZERO_WIDTH = (set(range(0x200B, 0x2010)) | {0x2060, 0xFEFF, 0x00AD} |
              set(range(0xFE00, 0xFE10)))


def Cp437Byte(ch):
    """The one byte code page 437 has for ch, or None."""
    try:
        encoded = ch.encode("cp437")
    except UnicodeEncodeError:
        return None
    return encoded[0] if len(encoded) == 1 else None


def Glyphs():
    """Code page 437 to Unicode as the screen shows it (256 code points)."""
    table = [ord(bytes([b]).decode("cp437")) for b in range(256)]
    for b in list(range(0x20)) + [0x7F]:
        assert table[b] == b, f"the codec reads 0x{b:02X} as U+{table[b]:04X}, not a control"
    for b, name in enumerate(CONTROL_GLYPHS):
        table[b] = 0 if name is None else ord(unicodedata.lookup(name))
    table[0x7F] = ord(unicodedata.lookup(DEL_GLYPH))
    return table


def CheckAgainstConsoleMap(path, glyphs):
    """Each control glyph must be one of the console map's characters for its byte."""
    alternatives = {}
    with gzip.open(path, "rt", encoding="ascii") as f:
        for line in f:
            fields = line.split("#")[0].split()
            if len(fields) >= 2 and fields[0].startswith("0x"):
                alternatives[int(fields[0], 16)] = {int(u[2:], 16) for u in fields[1:]}
    for b in list(range(0x20)) + [0x7F]:
        if glyphs[b] not in alternatives.get(b, set()):
            sys.exit(f"0x{b:02X}: U+{glyphs[b]:04X} is not in the console map {path}")


def Compositions():
    """(base byte, mark, composed byte) for each letter of the code page that is a
    base letter and one combining mark by NFD."""
    result = []
    for b in range(0x80, 0x100):
        d = unicodedata.normalize("NFD", bytes([b]).decode("cp437"))
        if len(d) == 1:
            continue
        # The converter composes with the byte already written, so each base must
        # be one that the code page has as itself (here always ASCII), and a
        # composed letter never takes a second mark.
        assert len(d) == 2 and ord(d[0]) < 0x80, (hex(b), d)
        result.append((ord(d[0]), ord(d[1]), b))
    return sorted(result, key=lambda c: (c[1], c[0]))


def PrinterCode(cp, compositions):
    """What the printer shows for the character cp (0x80 and above): a byte, or
    one of DROP, MARK, ELLIPSIS."""
    ch = chr(cp)
    if cp in ZERO_WIDTH:
        return DROP
    if 0x2018 <= cp <= 0x201F or cp in (0x2032, 0x2033):  # quotation marks and primes
        return ord('"') if "DOUBLE" in unicodedata.name(ch) else ord("'")
    if 0x2010 <= cp <= 0x2015 or cp == 0x2212:  # hyphens, dashes, minus
        return ord("-")
    if cp == 0x2026:
        return ELLIPSIS
    if cp == 0x2022:  # the bullet; 0x07 is a control to the printer
        return 0xF9
    if 0xD800 <= cp <= 0xDFFF:
        return ord("?")
    own = Cp437Byte(ch)
    if own is not None:
        return own
    category = unicodedata.category(ch)
    if category.startswith("M"):
        return MARK
    d = unicodedata.normalize("NFD", ch)
    if len(d) == 1 and d != ch:  # a singleton: the same character by another code
        return ord(d) if ord(d) < 0x80 else PrinterCode(ord(d), compositions)
    if len(d) > 1 and category.startswith("L"):
        # A letter with marks: its base letter, with the marks the code page can
        # join to it, as the converter joins them in decomposed text.
        base = ord(d[0]) if ord(d[0]) < 0x80 else Cp437Byte(d[0])
        if base is not None:
            joined = {(c[0], c[1]): c[2] for c in compositions}
            for mark in d[1:]:
                base = joined.get((base, ord(mark)), base)
            return base
    return ord("?")


def HexRows(values, width, per_row, indent="    "):
    rows = []
    for i in range(0, len(values), per_row):
        rows.append(indent + ", ".join(f"0x{v:0{width}X}" for v in values[i:i + per_row]) + ",")
    return rows


def Generate():
    glyphs = Glyphs()
    compositions = Compositions()
    codes = [PrinterCode(cp, compositions) for cp in range(0x80, 0x110000)]

    def Code(cp):
        return cp if cp < 0x80 else codes[cp - 0x80]

    # Characters beyond U+FFFF are all "?" but for combining marks.
    assert all(c in (ord("?"), MARK) for c in codes[0x10000 - 0x80:])
    marks_beyond = []
    for cp in range(0x10000, 0x110000):
        if Code(cp) == MARK:
            if marks_beyond and marks_beyond[-1][1] == cp - 1:
                marks_beyond[-1][1] = cp
            else:
                marks_beyond.append([cp, cp])

    blocks, index, first_use = [], [], []
    seen = {}
    for start in range(0, 0x10000, BLOCK):
        block = tuple(Code(cp) for cp in range(start, start + BLOCK))
        if block not in seen:
            seen[block] = len(blocks)
            blocks.append(block)
            first_use.append(start)
        index.append(seen[block])
    assert len(blocks) <= 256

    unicode_version = unicodedata.unidata_version
    python_version = platform.python_version()
    out = [
        "// Code page 437 tables. Generated by scripts/gen-cp437-tables.py from the cp437 codec and",
        f"// the Unicode {unicode_version} data of Python {python_version}: do not edit, run the script.",
        '#include "text/Cp437Tables.h"',
        "",
        "#include <iterator>",
        "",
        "// clang-format off",
        "",
        "namespace cp437_tables {",
        "",
        "// Code page 437 as the screen shows it; 0x01-0x1F and 0x7F as the IBM graphic characters.",
        "const char32_t kGlyphs[256] = {",
    ]
    out += HexRows(glyphs, 4, 8)
    out += ["};", ""]
    out += [
        "// Unicode U+0000-U+FFFF to the printer's code, in blocks of 64 characters: the block of",
        "// each 64, then the blocks (the same block serves every range it fits).",
        f"const std::uint8_t kBlockOfRange[{len(index)}] = {{",
    ]
    out += HexRows(index, 2, 16)
    out += ["};", "", f"const std::uint8_t kBlocks[{len(blocks)}][{BLOCK}] = {{"]
    for n, block in enumerate(blocks):
        start = first_use[n]
        out.append(f"    // {n}: U+{start:04X}-U+{start + BLOCK - 1:04X}")
        out.append("    {")
        out += HexRows(list(block), 2, 16, indent="        ")
        out.append("    },")
    out += ["};", ""]
    out += [
        "// The combining marks beyond U+FFFF, first and last of each run; every other",
        "// character there prints as \"?\".",
        f"const MarkRange kMarksBeyondBmp[{len(marks_beyond)}] = {{",
    ]
    for i in range(0, len(marks_beyond), 4):
        out.append("    " + " ".join(f"{{0x{a:05X}, 0x{b:05X}}}," for a, b in marks_beyond[i:i + 4]))
    out += ["};", "const std::size_t kMarksBeyondBmpCount = std::size(kMarksBeyondBmp);", ""]
    out += [
        "// Letters that are a base letter and one combining mark, by mark, then base.",
        f"const Composition kCompositions[{len(compositions)}] = {{",
    ]
    for base, mark, byte in compositions:
        name = unicodedata.name(chr(glyphs[byte]))
        out.append(f"    {{0x{mark:04X}, '{chr(base)}', 0x{byte:02X}}},  // {name}")
    out += ["};", "const std::size_t kCompositionCount = std::size(kCompositions);", "",
            "}  // namespace cp437_tables", "", "// clang-format on", ""]
    return "\n".join(out), len(blocks), len(marks_beyond), len(compositions), glyphs


def main():
    root = Path(__file__).resolve().parent.parent
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("output", nargs="?", default=str(root / "text" / "Cp437Tables.cpp"))
    parser.add_argument("--console-map", help="the Linux console's cp437.sfm(.gz), to check glyphs")
    args = parser.parse_args()
    text, nblocks, nmarks, ncomp, glyphs = Generate()
    if args.console_map:
        CheckAgainstConsoleMap(args.console_map, glyphs)
    Path(args.output).write_text(text, encoding="utf-8")
    print(f"{args.output}: {nblocks} blocks, {nmarks} mark ranges beyond U+FFFF, "
          f"{ncomp} compositions (Unicode {unicodedata.unidata_version})")


if __name__ == "__main__":
    main()
