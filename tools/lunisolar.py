"""New moons and principal solar terms at 135°E, and the lunar months of the Japanese old calendar.

Standard library only. The new moon is Meeus' series (Astronomical Algorithms, 2nd ed., ch. 49); the
Sun's apparent longitude is VSOP87 truncated as in Meeus' appendix III with FK5, nutation and
aberration corrections (ch. 25, 22); ΔT is the Espenak–Meeus polynomial set (NASA eclipse site, 2006).
Times come out in Japan Standard Time (UT + 9 h).
"""
import datetime
import math

JST = 9.0 / 24.0

# Earth's heliocentric longitude, VSOP87 truncated (Meeus, appendix III): (A, B, C) with A·cos(B + C·τ).
L0 = [
    (175347046, 0, 0), (3341656, 4.6692568, 6283.07585), (34894, 4.6261, 12566.1517),
    (3497, 2.7441, 5753.3849), (3418, 2.8289, 3.5231), (3136, 3.6277, 77713.7715),
    (2676, 4.4181, 7860.4194), (2343, 6.1352, 3930.2097), (1324, 0.7425, 11506.7698),
    (1273, 2.0371, 529.691), (1199, 1.1096, 1577.3435), (990, 5.233, 5884.927),
    (902, 2.045, 26.298), (857, 3.508, 398.149), (780, 1.179, 5223.694), (753, 2.533, 5507.553),
    (505, 4.583, 18849.228), (492, 4.205, 775.523), (357, 2.92, 0.067), (317, 5.849, 11790.629),
    (284, 1.899, 796.298), (271, 0.315, 10977.079), (243, 0.345, 5486.778), (206, 4.806, 2544.314),
    (205, 1.869, 5573.143), (202, 2.458, 6069.777), (156, 0.833, 213.299), (132, 3.411, 2942.463),
    (126, 1.083, 20.775), (115, 0.645, 0.98), (103, 0.636, 4694.003), (102, 0.976, 15720.839),
    (102, 4.267, 7.114), (99, 6.21, 2146.17), (98, 0.68, 155.42), (86, 5.98, 161000.69),
    (85, 1.3, 6275.96), (85, 3.67, 71430.7), (80, 1.81, 17260.15), (79, 3.04, 12036.46),
    (75, 1.76, 5088.63), (74, 3.5, 3154.69), (74, 4.68, 801.82), (70, 0.83, 9437.76),
    (62, 3.98, 8827.39), (61, 1.82, 7084.9), (57, 2.78, 6286.6), (56, 4.39, 14143.5),
    (56, 3.47, 6279.55), (52, 0.19, 12139.55), (52, 1.33, 1748.02), (51, 0.28, 5856.48),
    (49, 0.49, 1194.45), (41, 5.37, 8429.24), (41, 2.4, 19651.05), (39, 6.17, 10447.39),
    (37, 6.04, 10213.29), (37, 2.57, 1059.38), (36, 1.71, 2352.87), (36, 1.78, 6812.77),
    (33, 0.59, 17789.85), (30, 0.44, 83996.85), (30, 2.74, 1349.87), (25, 3.16, 4690.48),
]
L1 = [
    (628331966747, 0, 0), (206059, 2.678235, 6283.07585), (4303, 2.6351, 12566.1517),
    (425, 1.59, 3.523), (119, 5.796, 26.298), (109, 2.966, 1577.344), (93, 2.59, 18849.23),
    (72, 1.14, 529.69), (68, 1.87, 398.15), (67, 4.41, 5507.55), (59, 2.89, 5223.69),
    (56, 2.17, 155.42), (45, 0.4, 796.3), (36, 0.47, 775.52), (29, 2.65, 7.11), (21, 5.34, 0.98),
    (19, 1.85, 5486.78), (19, 4.97, 213.3), (17, 2.99, 6275.96), (16, 0.03, 2544.31),
    (16, 1.43, 2146.17), (15, 1.21, 10977.08), (12, 2.83, 1748.02), (12, 3.26, 5088.63),
    (12, 5.27, 1194.45), (12, 2.08, 4694.0), (11, 0.77, 553.57), (10, 1.3, 6286.6),
    (10, 4.24, 1349.87), (9, 2.7, 242.73), (9, 5.64, 951.72), (8, 5.3, 2352.87),
    (6, 2.65, 9437.76), (6, 4.67, 4690.48),
]
L2 = [
    (52919, 0, 0), (8720, 1.0721, 6283.0758), (309, 0.867, 12566.152), (27, 0.05, 3.52),
    (16, 5.19, 26.3), (16, 3.68, 155.42), (10, 0.76, 18849.23), (9, 2.06, 77713.77),
    (7, 0.83, 775.52), (5, 4.66, 1577.34), (4, 1.03, 7.11), (4, 3.44, 5573.14),
    (3, 5.14, 796.3), (3, 6.05, 5507.55), (3, 1.19, 242.73), (3, 6.12, 529.69),
    (3, 0.31, 398.15), (3, 2.28, 553.57), (2, 4.38, 5223.69), (2, 3.75, 0.98),
]
L3 = [(289, 5.844, 6283.076), (35, 0, 0), (17, 5.49, 12566.15), (3, 5.2, 155.42), (1, 4.72, 3.52),
      (1, 5.3, 18849.23), (1, 5.97, 242.73)]
L4 = [(114, 3.142, 0), (8, 4.13, 6283.08), (1, 3.84, 12566.15)]
L5 = [(1, 3.14, 0)]
# Earth–Sun distance, leading terms (only the aberration uses it).
R0 = [(100013989, 0, 0), (1670700, 3.0984635, 6283.07585), (13956, 3.05525, 12566.1517),
      (3084, 5.1985, 77713.7715), (1628, 1.1739, 5753.3849), (1576, 2.8469, 7860.4194)]
R1 = [(103019, 1.10749, 6283.07585), (1721, 1.0644, 12566.1517)]
R2 = [(4359, 5.7846, 6283.0758)]


def _series(terms, tau):
    return sum(a * math.cos(b + c * tau) for a, b, c in terms)


def delta_t_seconds(year):
    """TT − UT by the Espenak–Meeus polynomials (1900–2150 and after)."""
    y = year
    if y < 1920:
        t = y - 1900
        return -2.79 + 1.494119 * t - 0.0598939 * t**2 + 0.0061966 * t**3 - 0.000197 * t**4
    if y < 1941:
        t = y - 1920
        return 21.20 + 0.84493 * t - 0.076100 * t**2 + 0.0020936 * t**3
    if y < 1961:
        t = y - 1950
        return 29.07 + 0.407 * t - t**2 / 233 + t**3 / 2547
    if y < 1986:
        t = y - 1975
        return 45.45 + 1.067 * t - t**2 / 260 - t**3 / 718
    if y < 2005:
        t = y - 2000
        return (63.86 + 0.3345 * t - 0.060374 * t**2 + 0.0017275 * t**3 + 0.000651814 * t**4
                + 0.00002373599 * t**5)
    if y < 2050:
        t = y - 2000
        return 62.92 + 0.32217 * t + 0.005589 * t**2
    u = (y - 1820) / 100
    if y < 2150:
        return -20 + 32 * u**2 - 0.5628 * (2150 - y)
    return -20 + 32 * u**2


def jd_to_year(jd):
    return 2000.0 + (jd - 2451545.0) / 365.25


def sun_apparent_longitude(jde):
    """Apparent geocentric longitude of the Sun in degrees at a Julian Ephemeris Day."""
    tau = (jde - 2451545.0) / 365250.0
    series = [L0, L1, L2, L3, L4, L5]
    l_rad = sum(_series(s, tau) * tau**i for i, s in enumerate(series)) / 1e8
    r = sum(_series(s, tau) * tau**i for i, s in enumerate([R0, R1, R2])) / 1e8
    theta = math.degrees(l_rad) + 180.0
    t = tau * 10
    omega = math.radians(125.04452 - 1934.136261 * t)
    ls = math.radians(280.4665 + 36000.7698 * t)
    lm = math.radians(218.3165 + 481267.8813 * t)
    nutation = -17.20 * math.sin(omega) - 1.32 * math.sin(2 * ls) - 0.23 * math.sin(2 * lm) + 0.21 * math.sin(2 * omega)
    fk5 = -0.09033
    aberration = -20.4898 / r
    return (theta + (fk5 + nutation + aberration) / 3600.0) % 360.0


def solar_term_jde(target_deg, jde_guess):
    """The JDE at which the Sun's apparent longitude is target_deg, starting near jde_guess."""
    jde = jde_guess
    for _ in range(50):
        diff = (target_deg - sun_apparent_longitude(jde) + 180.0) % 360.0 - 180.0
        step = diff * 365.2422 / 360.0
        jde += step
        if abs(step) < 1e-7:
            break
    return jde


def new_moon_jde(k):
    """Meeus ch. 49: the true new moon of lunation k (k = 0 near 2000-01-06), as JDE."""
    t = k / 1236.85
    jde = (2451550.09766 + 29.530588861 * k + 0.00015437 * t**2 - 0.000000150 * t**3
           + 0.00000000073 * t**4)
    e = 1 - 0.002516 * t - 0.0000074 * t**2
    rad = math.radians
    m = rad(2.5534 + 29.10535670 * k - 0.0000014 * t**2 - 0.00000011 * t**3)
    mp = rad(201.5643 + 385.81693528 * k + 0.0107582 * t**2 + 0.00001238 * t**3 - 0.000000058 * t**4)
    f = rad(160.7108 + 390.67050284 * k - 0.0016118 * t**2 - 0.00000227 * t**3 + 0.000000011 * t**4)
    om = rad(124.7746 - 1.56375588 * k + 0.0020672 * t**2 + 0.00000215 * t**3)
    sin = math.sin
    corr = (-0.40720 * sin(mp) + 0.17241 * e * sin(m) + 0.01608 * sin(2 * mp) + 0.01039 * sin(2 * f)
            + 0.00739 * e * sin(mp - m) - 0.00514 * e * sin(mp + m) + 0.00208 * e * e * sin(2 * m)
            - 0.00111 * sin(mp - 2 * f) - 0.00057 * sin(mp + 2 * f) + 0.00056 * e * sin(2 * mp + m)
            - 0.00042 * sin(3 * mp) + 0.00042 * e * sin(m + 2 * f) + 0.00038 * e * sin(m - 2 * f)
            - 0.00024 * e * sin(2 * mp - m) - 0.00017 * sin(om) - 0.00007 * sin(mp + 2 * m)
            + 0.00004 * sin(2 * mp - 2 * f) + 0.00004 * sin(3 * m) + 0.00003 * sin(mp + m - 2 * f)
            + 0.00003 * sin(2 * mp + 2 * f) - 0.00003 * sin(mp + m + 2 * f) + 0.00003 * sin(mp - m + 2 * f)
            - 0.00002 * sin(mp - m - 2 * f) - 0.00002 * sin(3 * mp + m) + 0.00002 * sin(4 * mp))
    planetary = [
        (0.000325, 299.77, 0.107408, -0.009173), (0.000165, 251.88, 0.016321, 0),
        (0.000164, 251.83, 26.651886, 0), (0.000126, 349.42, 36.412478, 0),
        (0.000110, 84.66, 18.206239, 0), (0.000062, 141.74, 53.303771, 0),
        (0.000060, 207.14, 2.453732, 0), (0.000056, 154.84, 7.306860, 0),
        (0.000047, 34.52, 27.261239, 0), (0.000042, 207.19, 0.121824, 0),
        (0.000040, 291.34, 1.844379, 0), (0.000037, 161.72, 24.198154, 0),
        (0.000035, 239.56, 25.513099, 0), (0.000023, 331.55, 3.592518, 0),
    ]
    extra = sum(c * sin(rad(a0 + a1 * k + a2 * t * t)) for c, a0, a1, a2 in planetary)
    return jde + corr + extra


def jde_to_jst(jde):
    """Julian day number in JST (still a JD count, shifted by ΔT and +9 h)."""
    return jde - delta_t_seconds(jd_to_year(jde)) / 86400.0 + JST


def jd_to_datetime(jd):
    """A JD (any time scale) as a naive datetime of that scale."""
    return datetime.datetime(2000, 1, 1, 12) + datetime.timedelta(days=jd - 2451545.0)


def jd_to_date(jd):
    return jd_to_datetime(jd).date()


def new_moons_jst(first_year, last_year):
    """(date, datetime) in JST of every new moon from first_year to last_year inclusive."""
    k = math.floor((first_year - 2000) * 12.3685) - 2
    out = []
    while True:
        jst = jde_to_jst(new_moon_jde(k))
        when = jd_to_datetime(jst)
        if when.year > last_year:
            return out
        if when.year >= first_year:
            out.append(when)
        k += 1


def principal_terms_jst(first_year, last_year):
    """(date, longitude) in JST of every principal term (longitude a multiple of 30°)."""
    out = []
    for year in range(first_year, last_year + 1):
        for i in range(12):
            lon = (i * 30) % 360
            # The Sun is at 0° near March 20; a guess within days is enough for the iteration.
            guess = datetime.datetime(year, 3, 20) + datetime.timedelta(days=lon * 365.2422 / 360.0)
            jde = solar_term_jde(lon, 2451545.0 + (guess - datetime.datetime(2000, 1, 1, 12)).total_seconds() / 86400)
            out.append((jd_to_date(jde_to_jst(jde)), lon))
    out.sort()
    return out


def month_of_term(lon):
    """The lunar month a principal term names: 冬至 (270°) month 11, 春分 (0°) month 2, …"""
    return (lon // 30 + 1) % 12 + 1


def lunar_months(first_year, last_year):
    """[(start date, lunar month)] with leap months as 100 + m.

    Months run from one new-moon day (JST) to the day before the next. The month holding the winter
    solstice is month 11. Between two such months there are 12 or 13 months; with 13, the first
    month that holds no principal term is the leap month and repeats the number before it; the
    other months are numbered in sequence. In 2033 this puts the leap month after month 11
    (閏11月), the commonly accepted reading of that year.
    """
    moons = [m.date() for m in new_moons_jst(first_year - 1, last_year + 1)]
    terms = principal_terms_jst(first_year - 1, last_year + 1)

    def terms_in(i):
        return [lon for d, lon in terms if moons[i] <= d < moons[i + 1]]

    solstice_months = [i for i in range(len(moons) - 1) if 270 in terms_in(i)]
    result = []
    for a, b in zip(solstice_months, solstice_months[1:]):
        leap_pending = (b - a) == 13
        number = 11
        for i in range(a, b):
            if i > a:
                if leap_pending and not terms_in(i):
                    leap_pending = False
                    result.append((moons[i], 100 + number))
                    continue
                number = number % 12 + 1
            result.append((moons[i], number))
    return result
