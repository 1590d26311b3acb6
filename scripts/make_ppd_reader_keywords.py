#!/usr/bin/env python3
"""Writes data/resources/ppd_reader_keywords.rsrc.txt: the word tables 'DPKW' 1 of the PPD
reader of the printer list (13 tables numbered 900 to 912, each a 16-bit count, 16-bit
offsets of its words from the table's start and the NUL-terminated words), and the
character table 'CONV' 9 that turns ISO Latin-1 text into the program's code page.
Run it after changing a word below; the output is committed."""
import sys

KEYWORDS = {  # table 903: the matcher's index is the word number
    1: "FileVersion", 2: "FormatVersion", 3: "LanguageEncoding", 5: "ModelName",
    6: "NickName", 7: "PCFileName", 8: "Product", 10: "ShortNickName", 11: "ColorDevice",
    12: "Extensions", 15: "LanguageLevel", 20: "PPD-Adobe", 32: "PageSize",
    33: "PageRegion", 37: "ImageableArea", 38: "PaperDimension", 40: "CustomPageSize",
    41: "ParamCustomPageSize", 42: "MaxMediaWidth", 44: "MaxMediaHeight", 46: "HWMargins",
    48: "VariablePaperSize", 80: "Resolution", 83: "BlackSubstitution",
    84: "AccurateScreensSupport", 85: "ScreenFreq", 86: "ScreenAngle", 87: "ScreenProc",
    90: "ColorModel", 92: "ColorSepScreenFreq", 93: "ColorSepScreenAngle",
    94: "ColorSepScreenProc", 112: "Transverse", 113: "ColorSpace", 114: "ColorSep",
    # The program's own keywords; their first letter is the matcher's 'G'.
    115: "GalleyFeature", 116: "GalleyOwnScreens", 117: "GalleyScreen", 118: "GalleyLevel",
}
TABLES = {
    901: ["Width", "Height", "WidthOffset", "HeightOffset", "Orientation"],
    903: [KEYWORDS.get(i, "") for i in range(1, 120)],
    904: ["Default"],
    907: ["RGB", "CMYK", "CMY", "Gray"],
    # Tables whose words are tested one by one hold one word more than they use.
    908: ["DPS", "CMYK", "Composite", "FileSystem", ""],
    909: ["ProcessCyan", "ProcessMagenta", "ProcessYellow", "ProcessBlack", ""],
    910: ["points", "int", "real"],
    911: ["ISOLatin1", "MacStandard", "WindowsANSI"],
    912: ["Separations", "Composite", "Spreads", "Thumbnails", "Tiling", "Bleed", "Marks", "OPI"],
}


def table_bytes(words):
    head = 2 + 2 * len(words)
    out, offsets, body = bytearray(), [], bytearray()
    for w in words:
        offsets.append(head + len(body))
        body += w.encode("ascii") + b"\0"
    out += len(words).to_bytes(2, "little")
    for o in offsets:
        out += o.to_bytes(2, "little")
    return bytes(out + body)


def main():
    lines = ["# Made by scripts/make_ppd_reader_keywords.py; edit the script, not this file.", "",
             "resource 'DPKW' 1 \"PPD reader keywords\""]
    blobs, offset = [], 4 * 13
    for n in range(900, 913):
        data = table_bytes(TABLES.get(n, []))
        blobs.append((n, offset, data))
        offset += (len(data) + 1) & ~1
    lines.append("  u32 " + " ".join(str(o) for _, o, _ in blobs))
    for n, o, data in blobs:
        lines.append(f"  at {o}  # table {n}: {' '.join(w or '-' for w in TABLES.get(n, []))}"[:2000])
        for i in range(0, len(data), 32):
            lines.append("  hex " + data[i:i + 32].hex())
    lines += ["end", "", "# ISO Latin-1 to the program's code page: the same bytes.",
              "resource 'CONV' 9 \"ISO Latin-1 to Windows\""]
    table = bytes(range(256))
    for i in range(0, 256, 32):
        lines.append("  hex " + table[i:i + 32].hex())
    lines.append("end")
    sys.stdout.write("\n".join(lines) + "\n")


main()
