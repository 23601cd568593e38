// The displayed text of a cell under its number format.
#include "core/workbook/XlsxFile.h"

#include <cmath>
#include <cstdio>
#include <fmt/format.h>
#include <tuple>
#include <vector>

namespace kivora {

// Texts of the built-in number format ids that have a case here; any other id gives an empty
// string, which callers can test for.
std::string XlsBuiltinNumFormat(int id) {
    switch (id) {
    case 0:
        return "General";
    case 1:
        return "0";
    case 2:
        return "0.00";
    case 3:
        return "#,##0";
    case 4:
        return "#,##0.00";
    case 9:
        return "0%";
    case 10:
        return "0.00%";
    case 11:
        return "0.00E+00";
    case 14:
        return "yyyy/m/d"; // the short date as Japanese Excel shows it
    case 15:
        return "d-mmm-yy";
    case 16:
        return "d-mmm";
    case 17:
        return "mmm-yy";
    case 18:
        return "h:mm AM/PM";
    case 19:
        return "h:mm:ss AM/PM";
    case 20:
        return "h:mm";
    case 21:
        return "h:mm:ss";
    case 22:
        return "yyyy/m/d h:mm";
    case 37:
        return "#,##0 ;(#,##0)";
    case 38:
        return "#,##0 ;[Red](#,##0)";
    case 39:
        return "#,##0.00;(#,##0.00)";
    case 40:
        return "#,##0.00;[Red](#,##0.00)";
    case 45:
        return "mm:ss";
    case 46:
        return "[h]:mm:ss";
    case 47:
        return "mmss.0";
    case 48:
        return "##0.0E+0";
    case 49:
        return "@";
    default:
        return {};
    }
}

namespace {

// Splits a format at unquoted semicolons; quotes stay in the text, and a backslash keeps its
// escaped character in the same section, so 0;"a;b" gives 0 and "a;b". There is always at least
// one section, empty for an empty format.
std::vector<std::string> Sections(std::string_view format) {
    std::vector<std::string> out(1);
    bool quoted = false;
    for (std::size_t i = 0; i < format.size(); ++i) {
        const char c = format[i];
        // The quote toggles before the escape test, so a backslash inside quotes is copied as is.
        if (c == '"') quoted = !quoted;
        if (!quoted && c == '\\' && i + 1 < format.size()) {
            out.back() += format.substr(i, 2);
            ++i;
            continue;
        }
        if (!quoted && c == ';') {
            out.emplace_back();
            continue;
        }
        out.back() += c;
    }
    return out;
}

// Excel's General format: up to 11 characters, integers in full.
std::string General(double v) {
    if (v == 0) return "0";
    const double a = std::fabs(v);
    // Fixed notation keeps ten digits in all, minus the integer digits: 1/3 has one integer digit
    // and prints 0.333333333, while 123456.789 gets four decimals and prints 123456.789.
    if (a >= 1e-9 && a < 1e11) {
        const int intDigits = a >= 1 ? static_cast<int>(std::floor(std::log10(a))) + 1 : 1;
        const int decimals = std::max(0, 10 - intDigits - (v < 0 ? 0 : 0));
        std::string text = fmt::format("{:.{}f}", v, decimals);
        // Only zeros after a decimal point are stripped, so 100 keeps its zeros.
        if (text.find('.') != std::string::npos) {
            while (text.back() == '0')
                text.pop_back();
            if (text.back() == '.') text.pop_back();
        }
        // A negative that rounds to all zeros would otherwise read -0.
        if (text == "-0") text = "0";
        return text;
    }
    // Outside that range six significant digits are kept, trailing zeros dropped and the exponent
    // padded to two digits: 1.5e12 gives 1.50000E+12, then 1.5E+12.
    std::string text = fmt::format("{:.5E}", v);
    const auto e = text.find('E');
    std::string mantissa = text.substr(0, e);
    while (mantissa.back() == '0')
        mantissa.pop_back();
    if (mantissa.back() == '.') mantissa.pop_back();
    const int exponent = std::stoi(text.substr(e + 1));
    return mantissa + fmt::format("E{}{:02d}", exponent < 0 ? '-' : '+', std::abs(exponent));
}

// Calendar date, time of day and weekday, 0 for Sunday, of a serial.
struct Civil {
    int y, m, d, hh, mm, ss, weekday;
};

// Serial day (1900 date system, with Excel's 29 February 1900) to a calendar date.
Civil FromSerial(double serial) {
    long long days = static_cast<long long>(std::floor(serial));
    double fraction = serial - static_cast<double>(days);
    // The fraction of a day is rounded to whole seconds; a fraction within half a second of
    // midnight carries into the next day at 00:00:00.
    long long seconds = std::llround(fraction * 86400.0);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++days;
    }
    Civil c{};
    // Serial 1 gives weekday 0, Sunday; the double modulo keeps the result in 0..6 for negative
    // days.
    c.weekday = static_cast<int>(((days + 6) % 7 + 7) % 7); // 0 Sunday
    // Serial 60 is the 29 February 1900 that the calendar lacks, so it is returned directly.
    if (days == 60) {
        c.y = 1900, c.m = 2, c.d = 29;
    } else {
        // Days from 1970-01-01: serial 25569 is 1970-01-01 (serials after 60 count the false leap day).
        long long z = days - (days < 60 ? 25568 : 25569) + 719468;
        // The steps below start the count on a 1 March, split it into 400-year eras of 146097
        // days, then find the year of era, the day of year counted from March, and month and day.
        // Serial 25569: z is 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, giving day 1,
        // month 1 and year 369 + 1600 + 1 = 1970.
        const long long era = (z >= 0 ? z : z - 146096) / 146097;
        const long long doe = z - era * 146097;
        const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
        const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
        const long long mp = (5 * doy + 2) / 153;
        c.d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
        // mp counts months from March, so mp 10 and 11 are January and February, which belong to
        // the following year, hence the year correction.
        c.m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
        c.y = static_cast<int>(yoe + era * 400 + (c.m <= 2 ? 1 : 0));
    }
    // The time comes from the rounded seconds, after any carry.
    c.hh = static_cast<int>(seconds / 3600);
    c.mm = static_cast<int>(seconds / 60 % 60);
    c.ss = static_cast<int>(seconds % 60);
    return c;
}

struct Era {
    int y, m, d;
    const char* letter;
    const char* one;
    const char* full;
};
// Ordered newest first, so EraOf returns the first era whose start is on or before the date.
constexpr Era kEras[] = {
    {2019, 5, 1, "R", "令", "令和"},  {1989, 1, 8, "H", "平", "平成"}, {1926, 12, 25, "S", "昭", "昭和"},
    {1912, 7, 30, "T", "大", "大正"}, {1868, 1, 1, "M", "明", "明治"},
};

const Era* EraOf(const Civil& c) {
    for (const Era& e : kEras)
        if (std::tie(c.y, c.m, c.d) >= std::tie(e.y, e.m, e.d)) return &e;
    // Dates before 1868-01-01 have no era.
    return nullptr;
}

// The unquoted characters of a section, brackets and escapes left out.
std::string Bare(const std::string& s) {
    // Used only to look for digit placeholders: quoted text, the character after a backslash,
    // underscore or asterisk, and bracketed blocks such as colours or [h] are left out.
    std::string out;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '"')
            quoted = !quoted;
        else if (quoted)
            continue;
        else if (s[i] == '\\' || s[i] == '_' || s[i] == '*')
            ++i;
        else if (s[i] == '[') {
            const auto close = s.find(']', i);
            // An unclosed bracket ends the scan.
            if (close == std::string::npos) break;
            i = close;
        } else
            out += s[i];
    }
    return out;
}

bool IsDateSection(const std::string& s) {
    // Any unquoted 0, # or ? makes the section numeric, so 0.00E+00 is not read as a date through
    // its E.
    if (Bare(s).find_first_of("0#?") != std::string::npos) return false;
    bool quoted = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        if (c == '"') quoted = !quoted;
        if (quoted) continue;
        if (c == '\\') {
            ++i;
            continue;
        }
        // Bracketed elapsed-time codes make a date section; other brackets, such as colours or
        // conditions, are skipped.
        if (c == '[') {
            const auto close = s.find(']', i);
            if (close == std::string::npos) break;
            const std::string inside = s.substr(i + 1, close - i - 1);
            if (inside == "h" || inside == "hh" || inside == "m" || inside == "mm" || inside == "s" ||
                inside == "ss")
                return true;
            i = close;
            continue;
        }
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // Any of these letters marks a date, so the word General would count too; the caller tests
        // General before this.
        if (l == 'y' || l == 'd' || l == 'h' || l == 's' || l == 'e' || l == 'g') return true;
        if (l == 'a' && s.compare(i, 3, "aaa") == 0) return true;
        if (l == 'm') return true;
    }
    return false;
}

// Walks the section in runs of one letter, case ignored, and the run length chooses the width or
// name: yyyy/m/d for serial 25569 gives 1970/1/1. AM/PM anywhere in the section switches hours to
// 12-hour form.
std::string DateText(double serial, const std::string& s) {
    const Civil t = FromSerial(serial);
    static const char* const kMonths[] = {"January",   "February", "March",    "April",
                                          "May",       "June",     "July",     "August",
                                          "September", "October",  "November", "December"};
    static const char* const kDays[] = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                        "Thursday", "Friday", "Saturday"};
    std::string out;
    bool lastWasHour = false;
    const bool ampm = s.find("AM/PM") != std::string::npos;
    for (std::size_t i = 0; i < s.size();) {
        const char c = s[i];
        const char l = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        std::size_t run = 1;
        // The run is measured before the branches below; quotes, escapes, brackets, AM/PM and
        // padding ignore it and advance by their own length.
        while (i + run < s.size() && std::tolower(static_cast<unsigned char>(s[i + run])) == l)
            ++run;
        if (c == '"') {
            const auto close = s.find('"', i + 1);
            // An unclosed quote copies the rest of the section.
            out += s.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? s.size() : close + 1;
            continue;
        }
        if (c == '\\' && i + 1 < s.size()) {
            out += s[i + 1];
            i += 2;
            continue;
        }
        if (c == '[') {
            const auto close = s.find(']', i);
            const std::string inside = s.substr(i + 1, close == std::string::npos ? 0 : close - i - 1);
            // Only [h] and [hh] produce text, the elapsed hours: serial 1.5 gives 36; other
            // bracket contents give nothing.
            if (inside == "h" || inside == "hh")
                out += std::to_string(static_cast<long long>(std::floor(serial * 24)));
            i = close == std::string::npos ? s.size() : close + 1;
            continue;
        }
        if (s.compare(i, 5, "AM/PM") == 0) {
            out += t.hh < 12 ? "AM" : "PM";
            i += 5;
            continue;
        }
        // _ leaves a space for the width of the next character; * and its fill character give
        // nothing.
        if (c == '_' || c == '*') {
            if (c == '_') out += ' ';
            i += 2;
            continue;
        }
        // Twelve-hour form maps 0 to 12 and 13 to 1.
        const int hour = ampm ? (t.hh % 12 == 0 ? 12 : t.hh % 12) : t.hh;
        switch (l) {
        case 'y':
            // y and yy give two digits, three or more the full year.
            out += run <= 2 ? fmt::format("{:02d}", t.y % 100) : std::to_string(t.y);
            break;
        case 'm': {
            // m is minutes right after an hour code, or when an s follows anywhere later and the
            // run is one or two: h:mm and mm:ss read minutes, yyyy/m/d reads the month.
            const bool minute = lastWasHour || (s.find_first_of("sS", i) != std::string::npos && run <= 2);
            // For months, mmm gives the first three letters of the English name and mmmm or longer
            // the full name.
            if (minute)
                out += run == 1 ? std::to_string(t.mm) : fmt::format("{:02d}", t.mm);
            else if (run == 1)
                out += std::to_string(t.m);
            else if (run == 2)
                out += fmt::format("{:02d}", t.m);
            else if (run == 3)
                out += std::string(kMonths[t.m - 1]).substr(0, 3);
            else
                out += kMonths[t.m - 1];
            break;
        }
        case 'd':
            // d and dd give the day, ddd the first three letters of the English weekday, dddd or
            // longer its full name.
            out += run == 1   ? std::to_string(t.d)
                   : run == 2 ? fmt::format("{:02d}", t.d)
                   : run == 3 ? std::string(kDays[t.weekday]).substr(0, 3)
                              : kDays[t.weekday];
            break;
        case 'h':
            out += run == 1 ? std::to_string(hour) : fmt::format("{:02d}", hour);
            break;
        case 's':
            out += run == 1 ? std::to_string(t.ss) : fmt::format("{:02d}", t.ss);
            break;
        case 'a':
            // "aaa" and "aaaa": the weekday in Japanese.
            if (run >= 3) {
                static const char* const kJa[] = {"日", "月", "火", "水", "木", "金", "土"};
                out += kJa[t.weekday];
                if (run >= 4) out += "曜日";
            } else {
                // A shorter run of a is copied as it is; the a of AM/PM never gets here because
                // that text is consumed whole above.
                out.append(s, i, run);
            }
            break;
        case 'g': {
            const Era* e = EraOf(t);
            // g, gg and ggg or longer give the era's letter, its first character or its full name;
            // nothing before the first era.
            if (e) out += run == 1 ? e->letter : run == 2 ? e->one : e->full;
            break;
        }
        case 'e': {
            const Era* e = EraOf(t);
            // The era year starts at 1: a date in 2020 gives 2 in the era that began in 2019;
            // without an era the Gregorian year is used.
            const int year = e ? t.y - e->y + 1 : t.y;
            out += run == 1 ? std::to_string(year) : fmt::format("{:02d}", year);
            break;
        }
        default:
            out.append(s, i, run);
            break;
        }
        // Spaces and colons leave the flag alone, so the m in h:mm and h mm follows the hour and
        // reads as minutes.
        if (l != ' ' && l != ':') lastWasHour = l == 'h';
        i += run;
    }
    return out;
}

// Rounds half away from zero after taking the 15 significant digits Excel keeps.
std::string FixedDigits(double a, int decimals) {
    // Printing with 15 significant digits and reading back drops noise beyond them, so 0.1 + 0.2
    // becomes 0.3 before scaling.
    const double kept = std::strtod(fmt::format("{:.15g}", a).c_str(), nullptr);
    // std::round rounds half away from zero: 2.5 with no decimals gives 3.
    const double scaled = std::round(kept * std::pow(10.0, decimals));
    std::string digits = fmt::format("{:.0f}", scaled);
    if (decimals > 0) {
        // Short digit strings are padded so a zero stays before the point: 0.05 with two decimals
        // scales to 5, pads to 005 and becomes 0.05.
        if (static_cast<int>(digits.size()) <= decimals)
            digits.insert(0, static_cast<std::size_t>(decimals) - digits.size() + 1, '0');
        digits.insert(digits.size() - static_cast<std::size_t>(decimals), ".");
    }
    return digits;
}

// Splits the section into literal prefix, digit pattern and literal suffix, then formats the
// absolute value into the pattern; a minus is added only when withSign is set.
std::string NumberText(double v, const std::string& s, bool withSign) {
    // Literal text before and after the digit pattern; the pattern itself.
    std::string prefix, suffix, pattern;
    bool inPattern = false, afterPattern = false, percent = false;
    for (std::size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        std::string literal;
        if (c == '"') {
            const auto close = s.find('"', i + 1);
            literal = s.substr(i + 1, close == std::string::npos ? std::string::npos : close - i - 1);
            i = close == std::string::npos ? s.size() : close;
        } else if (c == '\\' && i + 1 < s.size()) {
            literal = s.substr(++i, 1);
        } else if (c == '[') {
            const auto close = s.find(']', i);
            i = close == std::string::npos ? s.size() : close;
            continue;
        } else if (c == '_' || c == '*') {
            if (c == '_') literal = " ";
            ++i;
        } else if (c == '0' || c == '#' || c == '?' || ((c == '.' || c == ',') && !afterPattern) ||
                   ((c == 'E' || c == 'e') && inPattern)) {
            // Placeholders after a literal has ended the pattern are copied into the suffix as
            // text; . and , there fall to the literal branch.
            if (afterPattern) {
                suffix += c;
                continue;
            }
            inPattern = true;
            pattern += c;
            if ((c == 'E' || c == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-'))
                pattern += s[++i];
            continue;
        } else {
            // A % anywhere outside quotes multiplies the value by 100 and is kept as literal text.
            if (c == '%') percent = true;
            literal = std::string(1, c);
        }
        if (inPattern) afterPattern = true;
        (afterPattern ? suffix : prefix) += literal;
    }
    if (percent) v *= 100;
    // Trailing commas scale by a thousand each.
    while (!pattern.empty() && pattern.back() == ',') {
        // #,##0, with 1234567 leaves the pattern #,##0 and the value 1234.567, shown as 1,235.
        pattern.pop_back();
        v /= 1000;
    }
    const double a = std::fabs(v);
    std::string body;
    const auto ePos = pattern.find_first_of("Ee");
    if (ePos != std::string::npos) {
        const std::string mant = pattern.substr(0, ePos);
        const auto dot = mant.find('.');
        const int decimals = dot == std::string::npos ? 0 : static_cast<int>(mant.size() - dot - 1);
        int exponent = a == 0 ? 0 : static_cast<int>(std::floor(std::log10(a)));
        double m = a == 0 ? 0 : a / std::pow(10.0, exponent);
        std::string digits = FixedDigits(m, decimals);
        // Rounding can carry the mantissa to 10: 9.999 under 0.00E+00 gives 10.00, so the exponent
        // is raised and the mantissa redone as 1.00, giving 1.00E+01.
        if (digits.rfind("10", 0) == 0 && a != 0) {
            ++exponent;
            digits = FixedDigits(a / std::pow(10.0, exponent), decimals);
        }
        // The digits after E+ or E- set the least exponent width, at least one.
        const std::string expDigits = pattern.substr(ePos + 2);
        body = digits + "E" + (exponent < 0 ? "-" : "+") +
               fmt::format("{:0{}d}", std::abs(exponent), std::max<std::size_t>(1, expDigits.size()));
    } else {
        const auto dot = pattern.find('.');
        const std::string intPart = pattern.substr(0, dot);
        const std::string decPart = dot == std::string::npos ? "" : pattern.substr(dot + 1);
        const bool grouping = intPart.find(',') != std::string::npos;
        // minInt counts the 0s before the point; minDec below is the position of the last 0 after
        // it, and zero decimals past it are dropped.
        int minInt = 0;
        for (char c : intPart)
            if (c == '0') ++minInt;
        int decimals = 0, minDec = 0;
        for (char c : decPart)
            if (c == '0' || c == '#' || c == '?') {
                ++decimals;
                if (c == '0') minDec = decimals;
            }
        std::string digits = FixedDigits(a, decimals);
        std::string integer = digits.substr(0, digits.find('.'));
        std::string fraction = decimals > 0 ? digits.substr(digits.find('.') + 1) : "";
        // #,##0.0# with 1234.5 rounds to 1234.50, trims to 1234.5 and groups to 1,234.5.
        while (static_cast<int>(fraction.size()) > minDec && fraction.back() == '0')
            fraction.pop_back();
        // Without a 0 in the integer part a zero integer disappears: #.00 with 0.5 gives .50.
        if (integer == "0" && minInt == 0) integer.clear();
        while (static_cast<int>(integer.size()) < minInt)
            integer.insert(0, "0");
        if (grouping)
            for (int at = static_cast<int>(integer.size()) - 3; at > 0; at -= 3)
                integer.insert(static_cast<std::size_t>(at), ",");
        body = integer + (dot != std::string::npos ? "." + fraction : "");
    }
    // A minus is written only when a nonzero digit shows, so -0.001 under 0.00 reads 0.00; it goes
    // before the prefix.
    const bool negative = withSign && v < 0 && body.find_first_not_of("0.,E+-") != std::string::npos;
    return (negative ? "-" : "") + prefix + body + suffix;
}

} // namespace

std::string XlsDisplayText(const XlsValue& value, std::string_view format) {
    // Empty cells give empty text and booleans TRUE or FALSE whatever the format.
    if (std::holds_alternative<std::monostate>(value)) return {};
    if (const bool* b = std::get_if<bool>(&value)) return *b ? "TRUE" : "FALSE";
    const auto sections = Sections(format);
    if (const auto* text = std::get_if<std::string>(&value)) {
        // Text uses the fourth section when there is one, with each @ replaced by the text and
        // quote characters dropped; otherwise it is shown unchanged.
        if (sections.size() >= 4) {
            std::string out;
            for (char c : sections[3])
                if (c == '@')
                    out += *text;
                else if (c != '"')
                    out += c;
            return out;
        }
        return *text;
    }
    const double v = std::get<double>(value);
    std::size_t index = 0;
    // Negatives take the second section and zero the third when they exist: with 0.0;(0.0);"-" the
    // value -2 gives (2.0) and 0 gives -.
    if (v < 0 && sections.size() >= 2) index = 1;
    if (v == 0 && sections.size() >= 3) index = 2;
    const std::string& s = sections[index];
    // An empty section among several hides the value, as with negatives and zero under 0;;.
    if (s.empty() && sections.size() > 1) return {};
    // General, @ and an empty single section use General; this must come before the date test,
    // whose letter codes General contains. The second section supplies its own sign, so the
    // absolute value is used there.
    if (s == "General" || s == "GENERAL" || s == "general" || s == "@" || s.empty()) {
        const std::string g = General(index == 1 ? std::fabs(v) : v);
        return g;
    }
    if (IsDateSection(s)) {
        // Date sections show eleven # signs for negatives and serials above 2958465.
        if (v < 0 || v > 2958465) return std::string(11, '#');
        return DateText(v, s);
    }
    // Only the first section writes a minus sign; the others carry their own.
    return NumberText(v, s, index == 0);
}

} // namespace kivora
