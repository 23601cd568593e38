/*
 * Supplies reference data for the calendar tests. The calendar tables are read once from the
 * parameter file in the data folder. A date-to-name holiday map is read from a CP932 CSV in the
 * test data folder.
 */
#include "CalendarTestData.h"

#include "core/calendar/DateReader.h"
#include "core/common/Cp932.h"
#include "core/document/UnitXMLTag.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kivora::test {

const TCalendarTables& ShippedTables() {
    // A function-local static built by a lambda, so the file is parsed once per run; if loading
    // throws, the static stays uninitialised and the next call tries again.
    static const TCalendarTables tables = [] {
        TXMLTag file;
        file.LoadFromFile(std::filesystem::path(KIVORA_DATA_DIR) / "QKZTR.res");
        TCalendarTables t;
        if (!LoadCalendarTables(file, t)) throw std::runtime_error("QKZTR.res holds no calendar");
        return t;
    }();
    return tables;
}

std::map<TDate, std::string> CabinetOfficeHolidays() {
    std::map<TDate, std::string> out;
    // Binary mode keeps CRLF endings intact, which is why the CR is stripped by hand before
    // conversion.
    std::ifstream in(std::filesystem::path(KIVORA_TEST_DATA) / "holidays/syukujitsu.csv", std::ios::binary);
    if (!in) throw std::runtime_error("tests/data/holidays/syukujitsu.csv is missing");
    std::string line;
    std::getline(in, line); // header
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string text = Cp932ToUtf8(line);
        const auto comma = text.find(',');
        if (comma == std::string::npos) continue;
        // Splits at the first comma, so the name keeps any later commas; a repeated date keeps the
        // later line's name.
        out[ParseDate(text.substr(0, comma), "YYYY/MM/DD")] = text.substr(comma + 1);
    }
    return out;
}

} // namespace kivora::test
