#pragma once
// The calendar tables of the parameter file beside the program, for the commands that answer
// calendar questions.
#include "cli/Command.h"
#include "core/calendar/CalendarData.h"
#include "core/document/UnitXMLTag.h"
#include "core/settings/SettingsPaths.h"

#include <fmt/format.h>

namespace kivora::cli {

inline void LoadCalendar(TCalendarTables& tables) {
    const std::filesystem::path file = FindParameterFile();
    TXMLTag parameters;
    try {
        parameters.LoadPackedFile(file);
    } catch (const std::exception& e) {
        throw CommandError(fmt::format("パラメータファイルを読めません: {}", e.what()));
    }
    if (!LoadCalendarTables(parameters, tables))
        throw CommandError(fmt::format("パラメータファイルの暦データが正しくありません: {}", file.string()));
}

} // namespace kivora::cli
