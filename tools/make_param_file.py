#!/usr/bin/env python3
"""Writes data/QKZTR.res, Kivora's system-parameter file, with its calendar tables.

    python3 tools/make_param_file.py [output]        (default: data/QKZTR.res beside this folder)

The file is a "Shift_JIS" (CP932) XML document with root "ROOT". "ParamInfo"/"Calendar"/"Data"
holds, as text, a second XML document whose "Nengo", "Holiday" and "Sixdays" elements hold one
comma-separated row per "Data" child. The holiday rows state Japan's national-holiday law
(国民の祝日に関する法律, 1948) with its amendments; the six-day rows are computed by lunisolar.py.
"""
import pathlib
import sys
from xml.sax.saxutils import escape

import datetime

import lunisolar

SYSTEM_NAME = "Kivora 工程表作成システム"
SYSTEM_RKEY = "QKZTR"

# name, abbreviation, start date
ERAS = [
    ("明治", "M", "1868/01/25"),
    ("大正", "T", "1912/07/30"),
    ("昭和", "S", "1926/12/25"),
    ("平成", "H", "1989/01/08"),
    ("令和", "R", "2019/05/01"),
]

# Year, Month, Day, Code, Name, FirstYear, LastYear, NoSubstitute, NotDayOff.
# Code "kw": the k-th weekday w (0 = Sunday) of the month; "C1"/"C2": the vernal/autumnal equinox.
# The law took effect on 1948-07-20, so its first-half holidays begin in 1949. Substitute holidays
# exist from 1973-04-12: rows before that carry NoSubstitute 1 (for holidays before April 12 the
# split falls after 1973). Citizens' holidays (1985 amendment) are derived by the month builder.
HOLIDAYS = [
    (0, 1, 1, "", "元日", 1949, 1973, 1),
    (0, 1, 1, "", "元日", 1974, 0, 0),
    (0, 1, 15, "", "成人の日", 1949, 1973, 1),
    (0, 1, 15, "", "成人の日", 1974, 1999, 0),
    (0, 1, 0, "21", "成人の日", 2000, 0, 0),
    (0, 2, 11, "", "建国記念の日", 1967, 1973, 1),
    (0, 2, 11, "", "建国記念の日", 1974, 0, 0),
    (0, 2, 23, "", "天皇誕生日", 2020, 0, 0),
    (0, 3, 0, "C1", "春分の日", 1949, 1973, 1),
    (0, 3, 0, "C1", "春分の日", 1974, 0, 0),
    (0, 4, 29, "", "天皇誕生日", 1949, 1972, 1),
    (0, 4, 29, "", "天皇誕生日", 1973, 1988, 0),
    (0, 4, 29, "", "みどりの日", 1989, 2006, 0),
    (0, 4, 29, "", "昭和の日", 2007, 0, 0),
    (0, 5, 3, "", "憲法記念日", 1949, 1972, 1),
    (0, 5, 3, "", "憲法記念日", 1973, 0, 0),
    (0, 5, 4, "", "みどりの日", 2007, 0, 0),
    (0, 5, 5, "", "こどもの日", 1949, 1972, 1),
    (0, 5, 5, "", "こどもの日", 1973, 0, 0),
    (0, 7, 20, "", "海の日", 1996, 2002, 0),
    (0, 7, 0, "31", "海の日", 2003, 2019, 0),
    (0, 7, 0, "31", "海の日", 2022, 0, 0),
    (0, 8, 11, "", "山の日", 2016, 2019, 0),
    (0, 8, 11, "", "山の日", 2022, 0, 0),
    (0, 9, 15, "", "敬老の日", 1966, 1972, 1),
    (0, 9, 15, "", "敬老の日", 1973, 2002, 0),
    (0, 9, 0, "31", "敬老の日", 2003, 0, 0),
    (0, 9, 0, "C2", "秋分の日", 1948, 1972, 1),
    (0, 9, 0, "C2", "秋分の日", 1973, 0, 0),
    (0, 10, 10, "", "体育の日", 1966, 1972, 1),
    (0, 10, 10, "", "体育の日", 1973, 1999, 0),
    (0, 10, 0, "21", "体育の日", 2000, 2019, 0),
    (0, 10, 0, "21", "スポーツの日", 2022, 0, 0),
    (0, 11, 3, "", "文化の日", 1948, 1972, 1),
    (0, 11, 3, "", "文化の日", 1973, 0, 0),
    (0, 11, 23, "", "勤労感謝の日", 1948, 1972, 1),
    (0, 11, 23, "", "勤労感謝の日", 1973, 0, 0),
    (0, 12, 23, "", "天皇誕生日", 1989, 2018, 0),
    # One-off days set by their own laws.
    (1959, 4, 10, "", "結婚の儀", 0, 0, 0),
    (1989, 2, 24, "", "大喪の礼", 0, 0, 0),
    (1990, 11, 12, "", "即位礼正殿の儀", 0, 0, 0),
    (1993, 6, 9, "", "結婚の儀", 0, 0, 0),
    (2019, 5, 1, "", "天皇の即位の日", 0, 0, 0),
    (2019, 10, 22, "", "即位礼正殿の儀", 0, 0, 0),
    # Days moved for the Tokyo Olympic and Paralympic Games.
    (2020, 7, 23, "", "海の日", 0, 0, 0),
    (2020, 7, 24, "", "スポーツの日", 0, 0, 0),
    (2020, 8, 10, "", "山の日", 0, 0, 0),
    (2021, 7, 22, "", "海の日", 0, 0, 0),
    (2021, 7, 23, "", "スポーツの日", 0, 0, 0),
    (2021, 8, 8, "", "山の日", 0, 0, 0),
]

SIXDAYS_FROM = datetime.date(1899, 1, 1)
SIXDAYS_TO = datetime.date(2101, 6, 30)

SIXDAYS_NOTE = """\
Sixdays: the first day of every lunar month in Japan Standard Time (UT+9), LunarMonth 1..12 and
100 + m for a leap month, computed by tools/lunisolar.py (rerun tools/make_param_file.py to
regenerate): new moons by Meeus' series (Astronomical Algorithms ch. 49), the Sun's apparent
longitude by truncated VSOP87 with FK5, nutation and aberration, Delta T by the Espenak-Meeus
polynomials. A month runs from a new-moon day to the day before the next; the month holding the
winter solstice is month 11; between two such months with 13 months, the first month holding no
principal term is the leap month. For the 2033 problem of the Tenpo rules this gives the commonly
accepted resolution: a leap 11th month (閏11月) from 2033-12-22, 12th month from 2034-01-20.
New moons after about 2050 depend on the extrapolated Delta T (minutes of uncertainty by 2100)."""


def holiday_row(row):
    year, month, day, code, name, first, last, no_substitute = row
    return f"{year},{month},{day},{code},{name},{first},{last},{no_substitute},0"


def sixdays_rows():
    months = lunisolar.lunar_months(SIXDAYS_FROM.year, SIXDAYS_TO.year)
    return [f"{d.year},{d.month},{d.day},{m}" for d, m in months if SIXDAYS_FROM <= d <= SIXDAYS_TO]


def table(name, rows, indent):
    pad = "  " * indent
    lines = [f"{pad}<{name}>"]
    lines += [f"{pad}  <Data>{escape(r)}</Data>" for r in rows]
    lines.append(f"{pad}</{name}>")
    return lines


def calendar_payload():
    lines = ["<ROOT>"]
    lines += table("Nengo", [f"{n},{a},{d}" for n, a, d in ERAS], 1)
    lines += table("Holiday", [holiday_row(r) for r in HOLIDAYS], 1)
    lines += table("Sixdays", sixdays_rows(), 1)
    lines.append("</ROOT>")
    return "\n".join(lines) + "\n"


def parameter_file():
    note = "\n".join("      " + line for line in SIXDAYS_NOTE.splitlines())
    return (
        '<?xml version="1.0" encoding="Shift_JIS"?>\n'
        "<ROOT>\n"
        "  <ParamInfo>\n"
        f"    <SystemName>{escape(SYSTEM_NAME)}</SystemName>\n"
        f"    <SystemRKey>{SYSTEM_RKEY}</SystemRKey>\n"
        "    <!-- Calendar/Data: eras, national-holiday rules and the six-day table, generated by\n"
        "      tools/make_param_file.py.\n"
        f"{note}\n"
        "    -->\n"
        "    <Calendar>\n"
        f"      <Data>{escape(calendar_payload())}</Data>\n"
        "    </Calendar>\n"
        "  </ParamInfo>\n"
        "</ROOT>\n"
    )


def main():
    default = pathlib.Path(__file__).resolve().parent.parent / "data" / "QKZTR.res"
    out = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    out.write_bytes(parameter_file().encode("cp932"))


if __name__ == "__main__":
    main()
