# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes both exported lists with lists_export_sample and reads them back with xlrd.

Usage: read_back_lists.py LISTS_EXPORT_SAMPLE PROJECTS.xls MEMBERS.xls
Fails (does not skip) when xlrd is missing: the reader is the point of the test.
"""
import subprocess
import sys

try:
    import xlrd
except ImportError:
    print("python3-xlrd is not installed (apt-get install python3-xlrd)", file=sys.stderr)
    sys.exit(1)

HEADS = ["Projektname", "Eigentümer", " angelegt am", " Mitglieder", " Ordner", " Dateien",
         " Größe / MB", " max. MB", " letzte Änd."]
PROJECT_ROWS = {
    0: ["Projektliste Gesamtschule Musterstadt"],
    3: HEADS,
    # sorted by owner: bauer before müller
    4: ["Chor", "bauer", "  01.09.2025", "     2", "    0", "     1", "      0,00", "       2", ""],
    5: ["Theater", "müller", "  02.03.2024", "    14", "    3", "    27", "     12,75", "", "   15.12.2026"],
    7: ["Stand 16.12.2026"],
}
MEMBER_ROWS = {
    0: ["Projekte  "],
    2: ["Projekt", "Chor"],
    4: ["Mitgliederliste"],
    6: [" Nr.", " Klasse", " Name", " Anmeldename"],
    7: ["  1", " Lehrer", " Bauer, Petra", " bauer"],
    8: ["  2", " 5a", " , ", " gast"],
    10: ["Stand 16.12.2026"],
}
THIN = 1
FRAMED = (THIN, THIN, THIN, THIN)  # top, left, bottom, right
failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def look(book, sheet, r, c):
    xf = book.xf_list[sheet.cell_xf_index(r, c)]
    b = xf.border
    font = book.font_list[xf.font_index]
    return (font.bold, (b.top_line_style, b.left_line_style, b.bottom_line_style, b.right_line_style),
            xf.background.fill_pattern != 0, xf.alignment.hor_align)


def check_sheet(path, expected, looks, widths):
    book = xlrd.open_workbook(path, formatting_info=True)
    check(book.biff_version == 40, "%s: BIFF version %r" % (path, book.biff_version))
    sheet = book.sheet_by_index(0)
    for r in range(sheet.nrows):
        texts = [sheet.cell_value(r, c) for c in range(sheet.ncols)]
        while texts and texts[-1] == "" and sheet.cell_type(r, len(texts) - 1) == xlrd.XL_CELL_EMPTY:
            texts.pop()
        want = expected.get(r, [])
        check(texts == want, "%s row %d: %r, expected %r" % (path, r, texts, want))
        for c in range(len(want)):
            # an empty text still carries its frame: written as a blank cell
            kinds = (xlrd.XL_CELL_TEXT, xlrd.XL_CELL_BLANK) if want[c] == "" else (xlrd.XL_CELL_TEXT,)
            check(sheet.cell_type(r, c) in kinds, "%s (%d,%d) is no text cell" % (path, r, c))
    check(sheet.nrows == max(expected) + 1, "%s: %d rows" % (path, sheet.nrows))
    for (r, c), want in looks.items():
        got = look(book, sheet, r, c)
        check(got == want, "%s (%d,%d) look %r, expected %r" % (path, r, c, got, want))
    for c, chars in widths.items():
        info = sheet.colinfo_map.get(c)
        check(info is not None and info.width == chars * 256, "%s column %d width %r" % (path, c, info and info.width))


def main():
    sample, projects, members = sys.argv[1:4]
    subprocess.run([sample, projects, members], check=True)
    LEFT, CENTRE, GENERAL = 1, 2, 0
    check_sheet(projects, PROJECT_ROWS, {
        (0, 0): (True, (0, 0, 0, 0), False, GENERAL),
        (3, 0): (True, FRAMED, True, LEFT),
        (3, 8): (True, FRAMED, True, CENTRE),
        (4, 0): (False, FRAMED, False, LEFT),
        (4, 7): (False, FRAMED, False, CENTRE),  # empty text keeps its frame
        (5, 3): (False, FRAMED, False, CENTRE),
        (7, 0): (True, (0, 0, 0, 0), False, GENERAL),
    }, {0: 33, 1: 20, 2: 14, 8: 18})
    check_sheet(members, MEMBER_ROWS, {
        (0, 0): (True, (0, 0, 0, 0), False, GENERAL),
        (2, 0): (True, FRAMED, False, LEFT),
        (4, 0): (True, FRAMED, False, LEFT),
        (6, 2): (True, FRAMED, True, CENTRE),
        (7, 2): (False, FRAMED, False, CENTRE),
        (10, 0): (True, (0, 0, 0, 0), False, GENERAL),
    }, {0: 10, 1: 20, 2: 30, 3: 20})
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
