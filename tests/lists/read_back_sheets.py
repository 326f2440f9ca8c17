# SPDX-License-Identifier: GPL-3.0-or-later
"""Reads a worksheet file back through LibreOffice and Gnumeric and checks its cells.

Usage: read_back_sheets.py FILE EXPECT.json
Each tool converts FILE headless to .xls, which xlrd then reads: every expected cell must come back
with its value, its type (a date as a date, a number as a number), weight, frame, shading and
alignment, and no other cell may hold a value. The page setup, which xlrd does not read, is read from each tool's own XML:
LibreOffice's .xlsx and Gnumeric's .gnumeric file. EXPECT.json is written by sheet_sample. Fails (does not skip) when a tool or
python3-xlrd is missing: reading the file elsewhere is the point of the test.
"""
import datetime
import gzip
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

try:
    import xlrd
except ImportError:
    print("python3-xlrd is not installed (apt-get install python3-xlrd)", file=sys.stderr)
    sys.exit(1)

CONVERT_TIMEOUT = 240  # seconds; LibreOffice's first start with a fresh profile is slow


def convert_libreoffice(source, work, target="xls"):
    profile = os.path.join(work, "profile")
    out = os.path.join(work, "lo-" + target)
    os.mkdir(out)
    subprocess.run(["soffice", "--headless", "--norestore", "-env:UserInstallation=file://" + profile,
                    "--convert-to", target, "--outdir", out, source],
                   check=True, timeout=CONVERT_TIMEOUT, stdout=subprocess.DEVNULL)
    return os.path.join(out, os.path.splitext(os.path.basename(source))[0] + "." + target)


def convert_gnumeric(source, work, target="xls"):
    kinds = {"xls": "Gnumeric_Excel:excel_biff8", "gnumeric": "Gnumeric_XmlIO:sax"}
    path = os.path.join(work, "g." + target)
    subprocess.run(["ssconvert", "--export-type=" + kinds[target], source, path],
                   check=True, timeout=CONVERT_TIMEOUT, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return path


MM_PER_INCH = 25.4
MM_PER_POINT = 25.4 / 72
MARGIN_TOLERANCE_MM = 0.5


def page_libreoffice(path):
    """The page setup of LibreOffice's .xlsx: margins in mm, header and footer in Excel codes."""
    ns = {"m": "http://schemas.openxmlformats.org/spreadsheetml/2006/main"}
    with zipfile.ZipFile(path) as z:
        sheet = ET.fromstring(z.read("xl/worksheets/sheet1.xml"))
        book = ET.fromstring(z.read("xl/workbook.xml"))
    margins = sheet.find("m:pageMargins", ns)
    setup = sheet.find("m:pageSetup", ns)
    titles = [n.text for n in book.iterfind("m:definedNames/m:definedName", ns)
              if n.get("name") == "_xlnm.Print_Titles"]
    repeat = re.search(r"\$(\d+):\$(\d+)$", titles[0]) if titles else None
    return {
        "landscape": setup is not None and setup.get("orientation") == "landscape",
        "marginsMm": {k: float(margins.get(k)) * MM_PER_INCH for k in margins.keys()} if margins is not None else {},
        "header": sheet.findtext("m:headerFooter/m:oddHeader", "", ns),
        "footer": sheet.findtext("m:headerFooter/m:oddFooter", "", ns),
        "repeatRow": int(repeat.group(1)) if repeat and repeat.group(1) == repeat.group(2) else None,
    }


def page_gnumeric(path):
    """The page setup of Gnumeric's own file, its header fields turned into Excel codes."""
    ns = {"gnm": "http://www.gnumeric.org/v10.dtd"}
    with gzip.open(path) as f:
        root = ET.parse(f).getroot()
    info = root.find("gnm:Sheets/gnm:Sheet/gnm:PrintInformation", ns)
    fields = [(r"&\[FILE\]", "&F"), (r"&\[DATE[^\]]*\]", "&D"), (r"&\[TIME[^\]]*\]", "&T"),
              (r"&\[PAGES\]", "&N"), (r"&\[PAGE\]", "&P")]

    def codes(element):
        if element is None:
            return ""
        text = ""
        for side, code in (("Left", "&L"), ("Middle", "&C"), ("Right", "&R")):
            part = element.get(side, "")
            for pattern, excel in fields:
                part = re.sub(pattern, excel, part)
            text += code + part if part else ""
        return text

    margins = {m.tag.split("}")[1]: float(m.get("Points")) * MM_PER_POINT
               for m in info.find("gnm:Margins", ns)}
    # Repeated rows are either the print setting or, as Gnumeric keeps them from .xlsx, the name
    # Print_Titles ("Sheet!$A$4:$XFD$4").
    repeat = info.find("gnm:repeat_top", ns)
    rows = repeat.get("value") if repeat is not None else ""
    for name in root.iterfind(".//gnm:Names/gnm:Name", ns):
        if name.findtext("gnm:name", "", ns) == "Print_Titles":
            rows = name.findtext("gnm:value", "", ns).split("!")[-1]
    match = re.fullmatch(r"\$?[A-Z]*\$?(\d+)(?::\$?[A-Z]*\$?(\d+))?", rows)
    return {
        "landscape": info.findtext("gnm:orientation", "", ns) == "landscape",
        "marginsMm": margins,
        "header": codes(info.find("gnm:Header", ns)),
        "footer": codes(info.find("gnm:Footer", ns)),
        "repeatRow": int(match.group(1)) if match and match.group(2) in (None, match.group(1)) else None,
    }


def check_page(tool, got, want):
    failures = []
    for key in ("landscape", "header", "footer", "repeatRow"):
        if got[key] != want[key]:
            failures.append("%s: page %s %r, expected %r" % (tool, key, got[key], want[key]))
    for side, mm in want["marginsMm"].items():
        have = got["marginsMm"].get(side)
        if have is None or abs(have - mm) > MARGIN_TOLERANCE_MM:
            failures.append("%s: %s margin %s mm, expected %s mm"
                            % (tool, side, "none" if have is None else "%.1f" % have, mm))
    return failures


TYPES = {"text": xlrd.XL_CELL_TEXT, "number": xlrd.XL_CELL_NUMBER, "date": xlrd.XL_CELL_DATE}
TYPE_NAMES = {v: k for k, v in TYPES.items()}


def shown(book, sheet, r, c):
    """The cell's value as the expectation writes it."""
    kind = sheet.cell_type(r, c)
    value = sheet.cell_value(r, c)
    if kind == xlrd.XL_CELL_DATE:
        return datetime.date(*xlrd.xldate_as_tuple(value, book.datemode)[:3]).isoformat()
    return value


THIN = 1
ALIGNMENTS = {0: "general", 1: "left", 2: "centre"}


def looks(book, sheet, r, c):
    """Weight, frame, shading and alignment of a cell as the expectation names them."""
    xf = book.xf_list[sheet.cell_xf_index(r, c)]
    b = xf.border
    return {
        # the weight, not the flag: LibreOffice writes 700 and leaves the redundant bold bit clear
        "bold": book.font_list[xf.font_index].weight >= 700,
        "framed": all(line == THIN for line in (b.top_line_style, b.left_line_style, b.bottom_line_style,
                                                b.right_line_style)),
        "shaded": xf.background.fill_pattern != 0,
        "align": ALIGNMENTS.get(xf.alignment.hor_align, "alignment %d" % xf.alignment.hor_align),
    }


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
            failures.append("%s missing, expected %s %r" % (where, cell["type"], cell.get("value", "")))
            continue
        kind = sheet.cell_type(r, c)
        if cell["type"] == "empty":
            if kind not in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                failures.append("%s holds %r, expected empty" % (where, sheet.cell_value(r, c)))
        elif kind != TYPES[cell["type"]]:
            failures.append("%s is %s %r, expected %s %r" % (where, TYPE_NAMES.get(kind, "type %d" % kind),
                                                           sheet.cell_value(r, c), cell["type"], cell["value"]))
            continue
        else:
            value = shown(book, sheet, r, c)
            same = abs(value - cell["value"]) < 1e-9 if cell["type"] == "number" else value == cell["value"]
            if not same:
                failures.append("%s value %r, expected %r" % (where, value, cell["value"]))
        got = looks(book, sheet, r, c)
        for key, have in got.items():
            if key in cell and have != cell[key]:
                failures.append("%s %s %r, expected %r" % (where, key, have, cell[key]))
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
        for tool, convert, page_target, read_page in (
                ("LibreOffice", convert_libreoffice, "xlsx", page_libreoffice),
                ("Gnumeric", convert_gnumeric, "gnumeric", page_gnumeric)):
            try:
                converted = convert(source, work)
                page_file = convert(source, work, page_target)
            except (subprocess.SubprocessError, OSError) as e:
                failures.append("%s: conversion failed: %s" % (tool, e))
                continue
            if not os.path.exists(converted) or not os.path.exists(page_file):
                failures.append("%s: conversion wrote no file" % tool)
                continue
            failures += check_book(tool, converted, expect)
            if "page" in expect:
                failures += check_page(tool, read_page(page_file), expect["page"])
    for f in failures:
        print(f, file=sys.stderr)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
