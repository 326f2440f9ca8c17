# SPDX-License-Identifier: GPL-3.0-or-later
"""Prints an exported report as JSON, read with xlrd: per row its texts and, per cell, whether it
is bold and framed. Usage: read_back_report.py FILE.xls. Fails when xlrd is missing."""
import json
import sys

import xlrd

book = xlrd.open_workbook(sys.argv[1], formatting_info=True)
sheet = book.sheet_by_index(0)
rows = []
for r in range(sheet.nrows):
    cells = []
    for c in range(sheet.ncols):
        if sheet.cell_type(r, c) == xlrd.XL_CELL_EMPTY:
            cells.append(None)
            continue
        xf = book.xf_list[sheet.cell_xf_index(r, c)]
        b = xf.border
        framed = all((b.top_line_style, b.left_line_style, b.bottom_line_style, b.right_line_style))
        cells.append({"text": sheet.cell_value(r, c), "bold": bool(book.font_list[xf.font_index].bold),
                      "framed": bool(framed)})
    while cells and cells[-1] is None:
        cells.pop()
    rows.append(cells)
print(json.dumps({"biff": book.biff_version, "rows": rows}))
