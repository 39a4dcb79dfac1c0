#!/usr/bin/python3
"""Reads and makes workbooks with openpyxl, for the workbook suites.

read PATH [SHEET]   prints every row of the sheet (0 = the first) that holds
                    a value: "R<row>" then "C<column>=<hex of UTF-8>" per
                    cell, one item a line; cell texts are unescaped from
                    the "_xHHHH_" form as spreadsheet programs do.
sheets PATH         prints the worksheet names, one a line (hex of UTF-8).
make PATH ROWS...   writes a new workbook; each ROWS argument is one row,
                    cells separated by "|".
The file is opened through a file object, so any extension works.
"""
import sys

import openpyxl
from openpyxl.utils.escape import unescape


def hexed(text):
    return text.encode("utf-8").hex()


def read(path, sheet):
    with open(path, "rb") as f:
        book = openpyxl.load_workbook(f)
        ws = book.worksheets[sheet]
        for row in ws.iter_rows():
            cells = [(c.column, c.value) for c in row if c.value is not None]
            if not cells:
                continue
            print("R%d" % row[0].row)
            for column, value in cells:
                text = unescape(value) if isinstance(value, str) else str(value)
                print("C%d=%s" % (column, hexed(text)))


def sheets(path):
    with open(path, "rb") as f:
        for ws in openpyxl.load_workbook(f).worksheets:
            print(hexed(ws.title))


def make(path, rows):
    book = openpyxl.Workbook()
    ws = book.active
    ws.title = "Made"
    for row in rows:
        ws.append(row.split("|"))
    book.create_sheet("Second")["B2"] = "kept"
    book.save(path)


if __name__ == "__main__":
    command, path = sys.argv[1], sys.argv[2]
    if command == "read":
        read(path, int(sys.argv[3]) if len(sys.argv) > 3 else 0)
    elif command == "sheets":
        sheets(path)
    elif command == "make":
        make(path, sys.argv[3:])
    else:
        sys.exit("unknown command " + command)
