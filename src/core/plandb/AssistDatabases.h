#pragma once
// Where the plan and case databases live: SQLite files in a folder (the program's folder unless
// told otherwise) or one PostgreSQL database shared by an office. The code above this asks for a
// database by its role and does not know which engine answers.
#include "core/plandb/UnitDbMDB.h"
#include "core/settings/SettingsPaths.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace kivora {

enum class TAssistDb {
    StandardPlans, // "工程表標準工事": the empty template the plan database is made from
    PlanAssist,    // "工程表アシスト": tPlanList, tPlanData
    Cases,         // "工程事例データ": tCaseList, tCaseData, tTaikei
};

// The role's SQLite file name beside the program ("工程表アシスト.db", …).
std::string_view AssistDbFileName(TAssistDb db);

// The role as `kivora-cli db create --role` names it ("standard-plans", "plan-assist", "cases").
std::string_view AssistDbRoleName(TAssistDb db);

// The role's tables as "create table if not exists" statements; the one text serves SQLite and
// PostgreSQL (unquoted names, which PostgreSQL folds to lower case everywhere alike).
std::string_view AssistDbSchema(TAssistDb db);

class TAssistDbPlace {
public:
    // SQLite files in folder.
    static TAssistDbPlace Folder(std::filesystem::path folder);
    // The files of a user in folder, with the read-only template of the plan database
    // (工程表標準工事.db) and of the case database in the installed program's folder.
    static TAssistDbPlace UserFolder(std::filesystem::path folder, std::filesystem::path installed);
    // A PostgreSQL database named by a connection URL ("postgresql://user@host:port/dbname"),
    // each role in a schema of its own. The password comes from the password file (~/.pgpass),
    // or is given here from the desktop's secret store and kept in memory only.
    static TAssistDbPlace Server(std::string url, std::string password = {});

    bool IsServer() const { return !url_.empty(); }
    const std::filesystem::path& FolderPath() const { return folder_; }
    const std::string& Url() const { return url_; }

    // The role's file in the folder (the template's in the installed folder); empty for a server.
    std::filesystem::path File(TAssistDb db) const;
    // The installed folder of a user's place; empty otherwise.
    const std::filesystem::path& InstalledPath() const { return installed_; }
    // The role's file exists; a server always has every role (its tables are made when missing).
    bool Exists(TAssistDb db) const;
    // Opens the role's database; raises EDbError. On a server the role's schema is created with
    // its tables when it is missing (a new database), also for a read-only opening.
    std::unique_ptr<TDbDatabase> Open(TAssistDb db, bool readOnly) const;
    // The file's path, or the URL without a password, for messages and listings.
    std::string Describe(TAssistDb db) const;

private:
    std::filesystem::path folder_;
    std::filesystem::path installed_;
    std::string url_;
    std::string password_;
};

// The place of the SQLite files when no folder or server is named. In a build tree, the program's
// folder. In an installed tree (IsInstalledTree), the user's data folder (UserDataFolder), made on
// first use, with the case database copied there from the installed one when it is missing; the
// plan database is made from the installed template by EnsurePlanDatabase. A copy that fails is
// left to AssistDbProblem to report.
TAssistDbPlace ProgramDbPlace(const std::filesystem::path& programFolder,
                              const EnvLookup& env = SystemEnvironment());

// The server the plan and case databases of an office live on, as the settings name it. No host:
// the SQLite files beside the program. The password is not part of it.
struct TAssistServer {
    std::string host;
    std::string port; // as typed; empty for the default 5432
    std::string database;
    std::string user;

    bool Named() const { return !host.empty(); }
    // "postgresql://user@host:port/database", each part percent-encoded.
    std::string Url() const;
    // The desktop secret store's key of the password for this user on this server.
    std::string SecretKey() const;
    bool operator==(const TAssistServer&) const = default;
};

// The PostgreSQL schema that holds the role's tables on a server ("standard_plans", …).
std::string_view AssistDbServerSchema(TAssistDb db);

// Why the role's file in a folder cannot serve, as the message shows it: "title(file)" missing,
// no database, or without one of the role's tables; each time with the folder and the way out
// (kivora-cli db create … --role …, or a server in the settings). None when it serves, and on a
// server, which makes its tables itself.
std::optional<std::string> AssistDbProblem(const TAssistDbPlace& place, TAssistDb db, std::string_view title);

// Runs the role's schema on an open database (tables and indexes that are missing are created).
void EnsureAssistSchema(TDbDatabase& database, TAssistDb db);

} // namespace kivora
