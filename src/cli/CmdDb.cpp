/*
 * Adds the `db` command with three subcommands: info, create and import-mdb. info opens a database
 * read-only. import-mdb copies an Access database into a new one. Both print their table list
 * through PrintTables, as tab-separated text or JSON. create builds a new database either from an
 * SQL script or from a role's built-in schema. It deletes the new file again if building fails.
 * EDbError from the database layer is turned into CommandError throughout, so the CLI reports the
 * message.
 */
#include "cli/Command.h"
#include "core/plandb/AssistDatabases.h"
#include "core/plandb/MdbImport.h"
#include "core/plandb/UnitDbMDB.h"

#include <cstdlib>
#include <fstream>
#include <map>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>

namespace kivora::cli {
namespace {

namespace fs = std::filesystem;

// JSON comes out as {"tables":[{"table":name,"rows":n},...]} indented by two spaces; otherwise
// each table prints as one line, name TAB row count.
void PrintTables(const std::vector<TDbTableInfo>& tables, bool json) {
    if (json) {
        nlohmann::json out = nlohmann::json::array();
        for (const auto& t : tables)
            out.push_back({{"table", t.name}, {"rows", t.rows}});
        std::cout << nlohmann::json{{"tables", out}}.dump(2) << "\n";
        return;
    }
    for (const auto& t : tables)
        std::cout << t.name << "\t" << t.rows << "\n";
}

void Info(const std::string& file, bool json) {
    try {
        // The database is opened read-only, so listing its tables cannot change it.
        auto db = TDbMDB::OpenReadOnly(file);
        PrintTables(TableInfo(*db), json);
    } catch (const EDbError& e) {
        throw CommandError(e.what());
    }
}

// The roles whose tables `db create --role` makes.
const std::map<std::string, TAssistDb> kRoles = {
    {"standard-plans", TAssistDb::StandardPlans},
    {"plan-assist", TAssistDb::PlanAssist},
    {"cases", TAssistDb::Cases},
};

// The script is read whole and in binary, so its bytes reach Execute unchanged. A file that cannot
// be opened fails here, before any database is made.
std::string ReadScript(const std::string& script) {
    std::ifstream in(script, std::ios::binary);
    if (!in) throw CommandError(script + " を開けません。");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Create(const std::string& file, const std::string& script, const std::string& role) {
    // A non-empty role selects the built-in schema, and the script is never read. The role keys
    // match the CLI::IsMember list on --role, so kRoles.at only sees keys it holds.
    const std::string text = role.empty() ? ReadScript(script) : std::string(AssistDbSchema(kRoles.at(role)));
    try {
        TDbMDB::Create(file);
        // Once the file exists, any failure of any exception type deletes it and is rethrown, so a
        // failed create leaves no half-built database. The error_code overload keeps a failed
        // removal from hiding the original error.
        try {
            auto db = TDbMDB::OpenReadWrite(file);
            TDbMDB::Execute(*db, text);
        } catch (...) {
            std::error_code ec;
            fs::remove(file, ec);
            throw;
        }
    } catch (const EDbError& e) {
        throw CommandError(e.what());
    }
}

void ImportMdb(const std::string& file, const std::string& out, const std::string& passwordEnv, bool json) {
    std::string password;
    // The password comes from the named environment variable, not the command line. An empty
    // --password-env means no password. An unset variable is an error, but a set and empty one
    // gives an empty password.
    if (!passwordEnv.empty()) {
        const char* value = std::getenv(passwordEnv.c_str());
        if (!value) throw CommandError("the environment variable " + passwordEnv + " is not set");
        password = value;
    }
    try {
        PrintTables(ImportMdbFile(file, out, password), json);
    } catch (const EDbError& e) {
        throw CommandError(e.what());
    }
}

const RegisterCommand reg([](CLI::App& app) {
    auto* db = app.add_subcommand("db", "Inspect, build and import the databases beside the program");
    // `db` alone is rejected; exactly one of info, create or import-mdb must follow.
    db->require_subcommand(1);

    auto* info = db->add_subcommand("info", "List the tables of a database (*.db) with their row counts");
    auto file = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    info->add_option("FILE", *file, "Database (*.db)")->required();
    info->add_flag("--json", *json, "Print as JSON");
    info->callback([file, json] { Info(*file, *json); });

    auto* create = db->add_subcommand("create", "Make a new database from an SQL script or with a role's tables");
    auto target = std::make_shared<std::string>();
    auto script = std::make_shared<std::string>();
    auto role = std::make_shared<std::string>();
    create->add_option("FILE", *target, "Database to make (*.db); it must not exist")->required();
    // The --sql option is kept so that --role can exclude it.
    auto* sql = create->add_option("--sql", *script, "SQL script (statements separated by \";\")");
    create
        ->add_option("--role", *role,
                     "The empty tables of a plan or case database: standard-plans (工程表標準工事), "
                     "plan-assist (工程表アシスト) or cases (工程事例データ)")
        ->check(CLI::IsMember({"standard-plans", "plan-assist", "cases"}))
        ->excludes(sql);
    create->callback([target, script, role] {
        // excludes() already forbids giving both options; this rejects giving neither. Create
        // therefore receives exactly one of a script or a role.
        if (script->empty() && role->empty()) throw CLI::RequiredError("--sql or --role");
        Create(*target, *script, *role);
    });

    auto* import = db->add_subcommand("import-mdb",
                                      "Copy every table of an Access database (*.mdb) into a new database");
    auto mdb = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    auto passwordEnv = std::make_shared<std::string>();
    auto importJson = std::make_shared<bool>(false);
    import->add_option("FILE", *mdb, "Access database (*.mdb, *.accdb)")->required();
    import->add_option("-o,--output", *out, "Database to write (*.db); it must not exist")->required();
    import->add_option("--password-env", *passwordEnv, "Environment variable holding the database password");
    import->add_flag("--json", *importJson, "Print as JSON");
    import->callback([mdb, out, passwordEnv, importJson] { ImportMdb(*mdb, *out, *passwordEnv, *importJson);
});
});

} // namespace
} // namespace kivora::cli
