#!/usr/bin/python3
"""Fills in an exported input sheet as a person does in Excel, for the import tests.

fill_input_sheet.py IN.xlsx OUT.xlsx periods LINE upper|lower [K=]START:END|K= ...
    types the periods (YYYY-MM-DD dates) into the line's row of the periods sheet, from the first
    column pair on, or into pair K; "K=" empties pair K
fill_input_sheet.py IN.xlsx OUT.xlsx bars LINE upper|lower [white:|nearwhite:|clear:]DATE[:DATE] ...
    colours the line's day cells of the bar-chart sheet, one day or a range (a plain fill;
    "white:" pure white, "nearwhite:" RGB FEFEFE, "clear:" no fill)
fill_input_sheet.py IN.xlsx OUT.xlsx renumber LINE upper NEW
    changes the line's 番号 on both sheets (as a careless copy and paste would)
LINE is the line's 番号 (the hidden column B).
"""
import datetime
import sys

import openpyxl
from openpyxl.styles import PatternFill

HEADER_ROW = 12


def date(text):
    return datetime.datetime.strptime(text, "%Y-%m-%d")


def line_row(ws, line, which):
    for row in range(HEADER_ROW + 4, ws.max_row + 1):
        if ws.cell(row=row, column=2).value == line:
            return row if which == "upper" else row + 1
    raise SystemExit(f"line {line} not in {ws.title}")


def fill_periods(ws, row, spans):
    for k, span in enumerate(spans):
        if "=" in span:
            pair, _, span = span.partition("=")
            k = int(pair) - 1
        start, _, end = span.partition(":")
        ws.cell(row=row, column=10 + 2 * k).value = date(start) if start else None
        ws.cell(row=row, column=11 + 2 * k).value = date(end) if end else None


def fill_days(ws, row, days):
    base = datetime.datetime(ws.cell(row=HEADER_ROW + 1, column=10).value,
                             ws.cell(row=HEADER_ROW + 2, column=10).value,
                             ws.cell(row=HEADER_ROW + 3, column=10).value)
    colours = {"white": "FFFFFFFF", "nearwhite": "FFFEFEFE"}
    for day in days:
        kind, _, text = day.partition(":") if not day[0].isdigit() else ("", "", day)
        first, _, last = text.partition(":")
        fill = PatternFill() if kind == "clear" else PatternFill("solid", fgColor=colours.get(kind, "FFFFFF00"))
        for offset in range((date(first) - base).days, (date(last or first) - base).days + 1):
            ws.cell(row=row, column=10 + offset).fill = fill


def main():
    source, target, mode, line, which, *values = sys.argv[1:]
    wb = openpyxl.load_workbook(source)
    if mode == "renumber":
        for ws in wb.worksheets:
            ws.cell(row=line_row(ws, int(line), "upper"), column=2, value=int(values[0]))
        wb.save(target)
        return
    ws = wb["工程表データ入力シート(期間)" if mode == "periods" else "工程表データ入力シート(バーチャート)"]
    row = line_row(ws, int(line), which)
    (fill_periods if mode == "periods" else fill_days)(ws, row, values)
    wb.save(target)


if __name__ == "__main__":
    main()
