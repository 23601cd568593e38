#!/usr/bin/env python3
"""Writes the WBGT station list "地点番号一覧.dat" (XML, Shift_JIS) from the station CSV.

Usage: make_station_list.py wbgt_stations2024.csv data/地点番号一覧.dat

The CSV has the columns area, station_no, station_name, pref_code (area is the Hokkaido
sub-prefecture, otherwise the prefecture). 地方 is derived from the prefecture code.
"""
import csv
import sys
from xml.sax.saxutils import quoteattr

# Prefecture codes 1..47 to the region names used in weather reports.
REGIONS = [
    (1, 1, "北海道"), (2, 7, "東北"), (8, 14, "関東"), (15, 18, "北陸"), (19, 20, "甲信"),
    (21, 24, "東海"), (25, 30, "近畿"), (31, 35, "中国"), (36, 39, "四国"), (40, 46, "九州"),
    (47, 47, "沖縄"),
]


def region(pref_code: str) -> str:
    code = int(pref_code)
    for first, last, name in REGIONS:
        if first <= code <= last:
            return name
    raise ValueError(f"unknown prefecture code {pref_code}")


def main(source: str, target: str) -> None:
    with open(source, encoding="utf-8-sig", newline="") as f:
        rows = list(csv.DictReader(f))
    lines = ['<?xml version="1.0" encoding="Shift_JIS"?>', "<ROOT>"]
    for row in rows:
        attrs = {
            "地方": region(row["pref_code"]),
            "振興局": row["area"].strip(),
            "番号": row["station_no"].strip(),
            "観測所名": row["station_name"].strip(),
        }
        text = " ".join(f"{key}={quoteattr(value)}" for key, value in attrs.items())
        lines.append(f"  <地点 {text}/>")
    lines.append("</ROOT>")
    # cp932 is Windows-31J, what the program reads as "Shift_JIS"; an unmappable name fails here.
    with open(target, "wb") as f:
        f.write(("\r\n".join(lines) + "\r\n").encode("cp932"))
    print(f"{len(rows)} stations written to {target}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
