# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a worksheet file back through LibreOffice and Gnumeric and checks its cells.

Usage: read_back_sheets.py FILE EXPECT.json
Each tool converts FILE headless to .xls, which xlrd then reads: every expected cell must come back
with its value, its type (a date as a date, a number as a number) and its weight, and no other cell
may hold a value. EXPECT.json is written by sheet_sample. Fails (does not skip) when a tool or
python3-xlrd is missing: reading the file elsewhere is the point of the test.
"""
import datetime
import json
import os
import shutil
import subprocess
import sys
import tempfile

try:
    import xlrd
except ImportError:
    print("python3-xlrd is not installed (apt-get install python3-xlrd)", file=sys.stderr)
    sys.exit(1)

CONVERT_TIMEOUT = 240  # seconds; LibreOffice's first start with a fresh profile is slow


def convert_libreoffice(source, work):
    profile = os.path.join(work, "profile")
    out = os.path.join(work, "lo")
    os.mkdir(out)
    subprocess.run(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
                    "--convert-to", "xls", "--outdir", out, source],
                   check=True, timeout=CONVERT_TIMEOUT, stdout=subprocess.DEVNULL)
    return os.path.join(out, os.path.splitext(os.path.basename(source))[0] + ".xls")


def convert_gnumeric(source, work):
    target = os.path.join(work, "g.xls")
    subprocess.run(["ssconvert", "--export-type=Gnumeric_Excel:excel_biff8", source, target],
                   check=True, timeout=CONVERT_TIMEOUT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return target


TYPES = {"text": xlrd.XL_CELL_TEXT, "number": xlrd.XL_CELL_NUMBER, "date": xlrd.XL_CELL_DATE}
TYPE_NAMES = {v: k for k, v in TYPES.items()}


def shown(book, sheet, r, c):
    """The cell's value as the expectation writes it."""
    kind = sheet.cell_type(r, c)
    value = sheet.cell_value(r, c)
    if kind == xlrd.XL_CELL_DATE:
        return datetime.date(*xlrd.xldate_as_tuple(value, book.datemode)[:3]).isoformat()
    return value


def check_book(tool, path, expect):
    failures = []
    book = xlrd.open_workbook(path, formatting_info=True)
    sheet = book.sheet_by_index(0)
    if sheet.name != expect["sheet"]:
        failures.append("%s: sheet %r, expected %r" % (tool, sheet.name, expect["sheet"]))
    expected = set()
    for cell in expect["cells"]:
        r, c = cell["row"], cell["column"]
        expected.add((r, c))
        where = "%s: cell (%d,%d)" % (tool, r, c)
        if r >= sheet.nrows or c >= sheet.ncols:
            failures.append("%s missing, expected %r" % (where, cell["value"]))
            continue
        kind = sheet.cell_type(r, c)
        if kind != TYPES[cell["type"]]:
            failures.append("%s is %s %r, expected %s %r" % (where, TYPE_NAMES.get(kind, "type %d" % kind),
                                                           sheet.cell_value(r, c), cell["type"], cell["value"]))
            continue
        value = shown(book, sheet, r, c)
        same = abs(value - cell["value"]) < 1e-9 if cell["type"] == "number" else value == cell["value"]
        if not same:
            failures.append("%s value %r, expected %r" % (where, value, cell["value"]))
        # the weight, not the flag: LibreOffice writes 700 and leaves the redundant bold bit clear
        bold = book.font_list[book.xf_list[sheet.cell_xf_index(r, c)].font_index].weight >= 700
        if bold != cell["bold"]:
            failures.append("%s %s, expected %s" % (where, "bold" if bold else "not bold",
                                                     "bold" if cell["bold"] else "not bold"))
    for r in range(sheet.nrows):
        for c in range(sheet.ncols):
            if (r, c) not in expected and sheet.cell_type(r, c) not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                failures.append("%s: cell (%d,%d) holds %r, expected empty" % (tool, r, c, sheet.cell_value(r, c)))
    return failures


def main():
    if len(sys.argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    source = os.path.abspath(sys.argv[1])
    with open(sys.argv[2], encoding="utf-8") as f:
        expect = json.load(f)
    for tool in ("soffice", "ssconvert"):
        if shutil.which(tool) is None:
            print("%s is not installed (libreoffice-calc-nogui, gnumeric)" % tool, file=sys.stderr)
            return 1
    failures = []
    with tempfile.TemporaryDirectory(prefix="velmora-read-back-") as work:
        for tool, convert in (("LibreOffice", convert_libreoffice), ("Gnumeric", convert_gnumeric)):
            try:
                converted = convert(source, work)
            except (subprocess.SubprocessError, OSError) as e:
                failures.append("%s: conversion failed: %s" % (tool, e))
                continue
            if not os.path.exists(converted):
                failures.append("%s: conversion wrote no file" % tool)
                continue
            failures += check_book(tool, converted, expect)
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
