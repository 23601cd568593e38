/*
 * Holds the table of document format versions, newest first, and looks entries up by name. Each
 * entry pairs a number with the 形式 name, a banner text and a short name, which is empty for every
 * 2.x entry. Numbers are not unique: 2.10.00 and the four 2.03.0x entries share 0x21000, and both
 * 2.01 entries share 0x201, so lookups go by name. Names repeat as well ("2.01" appears twice), so
 * a search by name always meets the first of them, the one with banner 2.01.06.
 */
#include "core/document/FormatVersion.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>

namespace kivora {
namespace {

// clang-format off
constexpr std::array<FormatVersion, 45> kTable{{
    {0x201901, "2019.01", "QK System Export Version 2019.01", "Ver2019.01"},
    {0x201900, "2019.00", "QK System Export Version 2019.00", "Ver2019.00"},
    {0x201800, "2018.00", "QK System Export Version 2018.00", "Ver2018.00"},
    {0x201701, "2017.01", "QK System Export Version 2017.01", "Ver2017.01"},
    {0x201700, "2017.00", "QK System Export Version 2017.00", "Ver2017.00"},
    {0x201600, "2016.00", "QK System Export Version 2016.00", "Ver2016.00"},
    {0x201500, "2015.00", "QK System Export Version 2015.00", "Ver2015.00"},
    {0x201400, "2014.00", "QK System Export Version 2014.00", "Ver2014.00"},
    {0x201301, "2013.01", "QK System Export Version 2013.01", "Ver2013.01"},
    {0x201300, "2013.00", "QK System Export Version 2013.00", "Ver2013.00"},
    {0x201200, "2012.00", "QK System Export Version 2012.00", "Ver2012.00"},
    {0x201101, "2011.01", "QK System Export Version 2011.01", "Ver2011.01"},
    {0x201100, "2011.00", "QK System Export Version 2011.00", "Ver2011.00"},
    {0x201000, "2010.00", "QK System Export Version 2010.00", "Ver2010.00"},
    {0x200900, "2009.00", "QK System Export Version 2009.00", "Ver2009.00"},
    {0x200800, "2008.00", "QK System Export Version 2008.00", "Ver2008.00"},
    {0x200700, "2007.00", "QK System Export Version 2007.00", "Ver2007.00"},
    {0x200603, "2006.03", "QK System Export Version 2006.03", "Ver2006.03"},
    {0x50300, "5.03.00", "QK System Export Version 5.03.00", "Ver5.03"},
    {0x50200, "5.02.00", "QK System Export Version 5.02.00", "Ver5.02"},
    {0x50100, "5.01.00", "QK System Export Version 5.01.00", "Ver5.01"},
    {0x50000, "5.00.00", "QK System Export Version 5.00.00", "Ver5.0"},
    {0x47000, "4.70.00", "QK System Export Version 4.70.00", "Ver4.7"},
    {0x46000, "4.60.00", "QK System Export Version 4.60.00", "Ver4.6"},
    {0x45100, "4.51.00", "QK System Export Version 4.51.00", "Ver4.51"},
    {0x45000, "4.50.00", "QK System Export Version 4.50.00", "Ver4.5"},
    {0x40000, "4.00.00", "QK System Export Version 4.00.00", "Ver4.0"},
    {0x32000, "3.20.00", "QK System Export Version 3.20.00", "Ver3.2"},
    {0x31000, "3.10.00", "QK System Export Version 3.10.00", "Ver3.1"},
    {0x30001, "3.00.01", "QK System Export Version 3.00.01", "Ver3.0"},
    {0x30000, "3.00.00", "QK System Export Version 3.00.00", "Ver3.0"},
    {0x26000, "2.60.00", "QK System Export Version 2.60.00", ""},
    {0x25000, "2.50.00", "QK System Export Version 2.50.00", ""},
    {0x23100, "2.31.00", "QK System Export Version 2.31.00", ""},
    {0x23000, "2.30.00", "QK System Export Version 2.30.00", ""},
    {0x22000, "2.20.00", "QK System Export Version 2.20.00", ""},
    {0x21000, "2.10.00", "QK System Export Version 2.10.00", ""},
    {0x21000, "2.03.04", "QK System Export Version 2.03.04", ""},
    {0x21000, "2.03.03", "QK System Export Version 2.03.03", ""},
    {0x21000, "2.03.02", "QK System Export Version 2.03.02", ""},
    {0x21000, "2.03.01", "QK System Export Version 2.03.01", ""},
    {0x203, "2.03", "QK System Export Version 2.03", ""},
    {0x202, "2.02", "QK System Export Version 2.02.00", ""},
    {0x201, "2.01", "QK System Export Version 2.01.06", ""},
    {0x201, "2.01", "QK System Export Version 2.01.05", ""},
}};
// clang-format on

std::string Normalised(std::string_view text) {
    // Trims spaces, tabs, CR and LF from both ends and upper-cases through std::toupper, so "
    // ver3.0\r\n" becomes "VER3.0". A text that is empty or only blanks gives "", which no table
    // name produces.
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    std::string out(text.substr(first, last - first + 1));
    // The lambda takes unsigned char so that bytes of multibyte text above 0x7F do not reach
    // std::toupper as negative values.
    std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::toupper(c); });
    return out;
}

} // namespace

// The span views the static table itself, so it stays valid for the whole run and keeps the
// newest-first order.
std::span<const FormatVersion> FormatVersionTable() {
    return kTable;
}

const FormatVersion& CurrentFormatVersion() {
    // The newest entry, 2019.01; the table order is what makes front() the current version.
    return kTable.front();
}

std::optional<FormatVersion> FindFormatVersion(std::string_view name) {
    // The wanted name is normalised once, and each table name is normalised again on every call;
    // the table has only 45 entries.
    const std::string wanted = Normalised(name);
    for (const auto& entry : kTable)
        if (Normalised(entry.name) == wanted) return entry;
    // Reached when no table name matches, including for empty or blank input.
    return std::nullopt;
}

} // namespace kivora
