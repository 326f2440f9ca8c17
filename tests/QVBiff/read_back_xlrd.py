# SPDX-License-Identifier: GPL-3.0-or-later
"""Writes the sample project list with qvbiff_sample and reads it back with xlrd.

Usage: read_back_xlrd.py QVBIFF_SAMPLE OUTPUT.xls
Fails (does not skip) when xlrd is missing: the reader is the point of the test.
"""
import subprocess
import sys

try:
    import xlrd
except ImportError:
    print("python3-xlrd is not installed (apt-get install python3-xlrd)", file=sys.stderr)
    sys.exit(1)

TEXT, NUMBER, DATE, BLANK = xlrd.XL_CELL_TEXT, xlrd.XL_CELL_NUMBER, xlrd.XL_CELL_DATE, xlrd.XL_CELL_BLANK

# (row, column) -> (cell type, value); every other cell must be empty.
EXPECTED = {
    (0, 0): (TEXT, "Projektliste Gymnasium Nord Köln"),
    (3, 0): (TEXT, "Projekt"),
    (3, 1): (TEXT, "Eigentümer"),
    (3, 2): (TEXT, "Größe (KB)"),
    (3, 3): (TEXT, "Anteil"),
    (3, 4): (TEXT, "angelegt am"),
    (3, 5): (TEXT, "aktiv"),
    (4, 0): (TEXT, "Chemie_AG"),
    (4, 1): (TEXT, "Müller"),
    (4, 2): (NUMBER, 120.0),
    (4, 3): (NUMBER, 0.25),
    (4, 4): (DATE, 46007.0),
    (4, 5): (TEXT, "wahr"),
    (5, 0): (TEXT, "Theater"),
    (5, 1): (BLANK, ""),
    (5, 2): (NUMBER, 4500.0),
    (5, 3): (NUMBER, 12.5),
    (5, 4): (DATE, 45658.5),
    (5, 5): (TEXT, "falsch"),
    (6, 0): (TEXT, "Euro_€_Kasse"),
    (6, 1): (TEXT, "Weiß"),
    (6, 2): (NUMBER, 0.0),
    (6, 3): (NUMBER, 0.0),
    (6, 4): (DATE, 45000.0),
    (6, 5): (TEXT, "wahr"),
    (7, 0): (TEXT, "Summe"),
    (7, 1): (BLANK, ""),
    (7, 2): (NUMBER, 4620.0),  # SUM formula, cached total
    (7, 3): (NUMBER, 12.75),
    (9, 0): (TEXT, "Stand 16.12.2026"),
}

# (row, column) -> (bold, (top, left, bottom, right) line styles, shaded)
THIN = 1
EXPECTED_LOOK = {
    (0, 0): (True, (0, 0, 0, 0), False),
    (3, 0): (True, (THIN, THIN, THIN, THIN), True),
    (3, 5): (True, (THIN, THIN, THIN, THIN), True),
    (4, 0): (False, (THIN, THIN, THIN, THIN), False),
    (4, 2): (False, (THIN, THIN, THIN, THIN), False),
    (9, 0): (True, (0, 0, 0, 0), False),
}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def main():
    sample, path = sys.argv[1], sys.argv[2]
    subprocess.run([sample, path], check=True)
    book = xlrd.open_workbook(path, formatting_info=True)
    check(book.biff_version == 40, "BIFF version %r" % book.biff_version)
    check(book.nsheets == 1, "sheets %d" % book.nsheets)
    sheet = book.sheet_by_index(0)

    seen = {}
    for r in range(sheet.nrows):
        for c in range(sheet.row_len(r)):
            cell = sheet.cell(r, c)
            if cell.ctype != xlrd.XL_CELL_EMPTY:
                seen[(r, c)] = (cell.ctype, cell.value)
    for pos in sorted(set(seen) | set(EXPECTED)):
        check(seen.get(pos) == EXPECTED.get(pos), "cell %s: read %r, expected %r" % (pos, seen.get(pos), EXPECTED.get(pos)))

    for pos, (bold, lines, shaded) in EXPECTED_LOOK.items():
        xf = book.xf_list[sheet.cell_xf_index(*pos)]
        font = book.font_list[xf.font_index]
        b = xf.border
        got_lines = (b.top_line_style, b.left_line_style, b.bottom_line_style, b.right_line_style)
        got_shaded = xf.background.fill_pattern == 1 and book.colour_map.get(xf.background.pattern_colour_index) == (192, 192, 192)
        check(bool(font.bold) == bold, "cell %s bold %r" % (pos, font.bold))
        check(got_lines == lines, "cell %s lines %r, expected %r" % (pos, got_lines, lines))
        check(got_shaded == shaded, "cell %s shaded %r" % (pos, got_shaded))

    check(sheet.colinfo_map[0].width == 33 * 256, "column 0 width")
    for f in failures:
        print(f)
    print("xlrd read-back: %d cells and %d formats checked, %d mismatches" % (len(EXPECTED), len(EXPECTED_LOOK), len(failures)))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
