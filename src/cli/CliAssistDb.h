#pragma once
// What the plan and case commands share: the options that name where the databases live (the
// SQLite files in a folder, beside the program by default, or a PostgreSQL database) and the
// "case" command group, to which several files add their subcommands in any order.
#include "cli/Command.h"
#include "core/settings/SettingsPaths.h"
#include "core/plandb/AssistDatabases.h"
#include "core/schedule/Lookups.h"

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

namespace kivora::cli {

struct AssistDbOptions {
    std::string dataDir;
    std::string url;
};

inline void AddAssistDbOptions(CLI::App* cmd, AssistDbOptions& o) {
    auto* data = cmd->add_option("--data", o.dataDir,
                                 "Folder of the SQLite databases (工程表アシスト.db, 工程事例データ.db; "
                                 "default: beside kivora-cli, or ~/.local/share/kivora when installed)");
    cmd->add_option("--db", o.url, "A PostgreSQL database instead (postgresql://user@host:port/dbname)")
        ->excludes(data);
}

// The place the options name; the program's when neither is given (ProgramDbPlace: beside the
// program, or the user's data folder in an installed tree).
inline TAssistDbPlace AssistPlace(const AssistDbOptions& o) {
    if (!o.url.empty()) return TAssistDbPlace::Server(o.url);
    if (!o.dataDir.empty()) return TAssistDbPlace::Folder(o.dataDir);
    return ProgramDbPlace(ProgramPath().parent_path());
}

// Loads a lookup table from beside the program (工事区分Ab.dat, 整備局コード.dat), the table the
// registration windows offer; a file that cannot be read is the command's error.
template <class Table> void LoadBesideProgram(Table& table, std::string_view file) {
    try {
        table.LoadFromFile(ProgramPath().parent_path() / std::filesystem::path(file));
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
}

// The "case" group; made by whichever subcommand registers first.
inline CLI::App* CaseGroup(CLI::App& app) {
    for (auto* group : app.get_subcommands([](CLI::App* sub) { return sub->get_name() == "case"; }))
        return group;
    auto* group = app.add_subcommand("case", "Register schedules as cases and build links from them (AI assist)");
    group->require_subcommand(1);
    return group;
}

} // namespace kivora::cli
