#!/usr/bin/env python3
"""Writes and reads .xlsx workbooks with openpyxl for the workbook tests.

  workbook_tool.py dump PATH   prints the active sheet as JSON: its title, the number format
                               and width of each column that has one, and every row up to the
                               last used one as a list of cell values (null for no value)
  workbook_tool.py write PATH  writes a workbook from the JSON on standard input:
                               {"sheets": [{"title": ..., "cells": [[row, col, value], ...]}],
                                "active": index}
                               rows and columns count from 1; a value is a text, a number,
                               true/false or null (a cell with no value)
"""
import json
import sys

import openpyxl
from openpyxl.utils import get_column_letter


def dump(path):
    book = openpyxl.load_workbook(path)
    sheet = book.active
    rows = []
    formats = set()
    for row in sheet.iter_rows(min_row=1, max_row=sheet.max_row, max_col=sheet.max_column):
        values = []
        for cell in row:
            values.append(cell.value)
            if cell.value is not None:
                formats.add(cell.number_format)
        rows.append(values)
    widths = {}
    for col in range(1, sheet.max_column + 1):
        dim = sheet.column_dimensions.get(get_column_letter(col))
        if dim is not None and dim.width:
            widths[col] = dim.width
    json.dump({"sheets": book.sheetnames, "title": sheet.title, "rows": rows,
               "formats": sorted(formats), "widths": widths}, sys.stdout, ensure_ascii=False)


def write(path):
    spec = json.load(sys.stdin)
    book = openpyxl.Workbook()
    book.remove(book.active)
    for sheet_spec in spec["sheets"]:
        sheet = book.create_sheet(sheet_spec["title"])
        for row, col, value in sheet_spec["cells"]:
            cell = sheet.cell(row=row, column=col)
            cell.value = value
            if value is None:
                cell.number_format = "@"  # a styled cell with no value still counts as used
    book.active = spec.get("active", 0)
    book.save(path)


if __name__ == "__main__":
    {"dump": dump, "write": write}[sys.argv[1]](sys.argv[2])
