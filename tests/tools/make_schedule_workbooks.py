#!/usr/bin/python3
"""Writes the schedule workbooks the import tests read, as a person keeps them in Excel.

make_schedule_workbooks.py FOLDER writes FOLDER/provisional.xlsm (sheets 工程表作成用 and 管理者用)
and FOLDER/schedule.xlsx (sheet 工程表データ).
"""
import datetime
import sys

import openpyxl

TABLE_LABELS = ["№", "工種", "上段：種別\n下段：細別", "単位", "数量", "日当り作業量", "標準作業日数", "雨休率", "期間1"]
HEADER_ROW = 10  # the row of "№"; entries begin three rows below
PERIOD_COLUMN = 9  # the column of "期間1"


def write_table(ws, entries, period_fields, stride):
    for column, label in enumerate(TABLE_LABELS, start=1):
        ws.cell(row=HEADER_ROW, column=column, value=label)
    for k in range(2, 6 if stride else 2):
        ws.cell(row=HEADER_ROW, column=PERIOD_COLUMN + stride * (k - 1), value=f"期間{k}")
    for number, (row, entry) in enumerate(entries, start=1):
        upper = [number, entry.get("工種"), entry.get("種別"), entry.get("単位"), entry.get("数量"),
                 entry.get("日当り作業量"), entry.get("標準作業日数"), entry.get("雨休率")]
        for column, value in enumerate(upper, start=1):
            if value is not None:
                ws.cell(row=row, column=column, value=value)
        if entry.get("細別") is not None:
            ws.cell(row=row + 1, column=3, value=entry["細別"])
        for k, period in entry.get("期間", {}).items():
            base = PERIOD_COLUMN + stride * (k - 1)
            for offset, field in enumerate(period_fields):
                if period.get(field) is not None:
                    ws.cell(row=row, column=base + offset, value=period[field])


def provisional(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "工程表作成用"
    cover = [("工事名称", "令和8年度 試験河川工事"), ("事業区分", "河川"), ("工事区分", "河川工事"),
             ("工期　自", datetime.datetime(2026, 4, 1)), ("工期　至", datetime.datetime(2026, 11, 30)),
             ("工期日数（至-自）", 244)]
    for row, (label, value) in enumerate(cover, start=2):
        ws.cell(row=row, column=1, value=label)
        ws.cell(row=row, column=2, value=value)
    for row, (label, value) in enumerate(
            [("直接工事費（円）", 85400000), ("準備工（日数）", 30), ("後片付け工（日数）", 20), ("雨休率(係数)", 0.7)],
            start=2):
        ws.cell(row=row, column=5, value=label)
        ws.cell(row=row, column=8, value=value)
    entries = [
        (13, {"工種": "準備工", "単位": "式", "数量": 1, "標準作業日数": 10,
              "期間": {1: {"開始": 1, "日数": 10, "班数": 1, "クリ": "*"}}}),
        (15, {"工種": "土工", "種別": "掘削", "単位": "m3", "数量": 1200, "日当り作業量": 300, "標準作業日数": 4,
              "雨休率": 0.7, "期間": {1: {"開始": 11, "日数": 4, "班数": 1}, 3: {"開始": 40, "日数": 2, "班数": 1}}}),
        (17, {"工種": "土工", "種別": "掘削", "細別": "掘削", "単位": "m3", "数量": 800, "日当り作業量": 0}),
        (19, {"工種": "土工", "種別": "掘削", "単位": "m3", "数量": 500}),
        (21, {"工種": "法面工", "種別": "植生工", "細別": "種子吹付", "単位": "m2", "数量": 900}),
        (23, {"工種": "土工", "種別": "盛土", "細別": "路体盛土", "単位": "m3", "数量": 600}),
        # nine empty rows, then an entry that is still read
        (34, {"工種": "舗装工", "単位": "m2"}),
        # ten empty rows (36 to 45) end the table: this entry is never read
        (46 + 1, {"工種": "構造物撤去工", "種別": "取壊し", "細別": "コンクリート", "単位": "m3"}),
    ]
    write_table(ws, entries, ["開始", "日数", "班数", "クリ"], 7)

    admin = wb.create_sheet("管理者用")
    admin.cell(row=14, column=2, value="工事抑制期間の種類")
    admin.cell(row=14, column=3, value="自")
    admin.cell(row=14, column=4, value="至")
    for row, (on, kind, start, end) in enumerate([
            (True, "年末年始", datetime.datetime(2026, 12, 29), datetime.datetime(2027, 1, 3)),
            (False, "ゴールデンウィーク", datetime.datetime(2026, 5, 2), datetime.datetime(2026, 5, 6)),
            (True, "お盆", datetime.datetime(2026, 8, 13), datetime.datetime(2026, 8, 16))], start=15):
        admin.cell(row=row, column=1, value=on)
        admin.cell(row=row, column=2, value=kind)
        admin.cell(row=row, column=3, value=start)
        admin.cell(row=row, column=4, value=end)
    wb.save(path)


def schedule(path):
    wb = openpyxl.Workbook()
    ws = wb.active
    ws.title = "工程表データ"
    cover = [("工事名称", "令和8年度 試験河川工事"), ("事業区分", "河川"), ("工事区分", "河川工事"),
             ("工期 自", datetime.datetime(2026, 4, 1)), ("工期 至", datetime.datetime(2026, 11, 30))]
    for row, (label, value) in enumerate(cover, start=2):
        ws.cell(row=row, column=1, value=label)
        ws.cell(row=row, column=2, value=value)
    entries = [
        (13, {"工種": "準備工", "単位": "式", "数量": 1,
              "期間": {1: {"開始": 99, "日数": 12, "加算": 1, "班数": 2, "クリ": "*"}}}),
        (15, {"工種": "土工", "種別": "掘削", "細別": "掘削", "単位": "m3", "数量": 1500,
              "期間": {1: {"開始": 5, "日数": 7, "班数": 1}}}),
        (17, {"工種": "土工", "種別": "掘削", "細別": "掘削", "単位": "m3", "数量": 1600,
              "期間": {1: {"開始": 6, "日数": 8, "班数": 1}}}),
        (19, {"工種": "土工", "種別": "盛土", "細別": "路体盛土", "単位": "m3", "数量": 650,
              "期間": {1: {"開始": 7, "日数": 9, "班数": 3}}}),
        (21, {"工種": "護岸工", "種別": "ブロック積", "細別": "ブロック積", "単位": "m2", "数量": 70}),
    ]
    write_table(ws, entries, ["開始", "日数", "加算", "班数", "クリ"], 0)
    wb.save(path)


if __name__ == "__main__":
    folder = sys.argv[1]
    provisional(f"{folder}/provisional.xlsm")
    schedule(f"{folder}/schedule.xlsx")
