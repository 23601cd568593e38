/*
 * Gives each database role its file name, command-line role name, server schema and table
 * statements. TAssistDbPlace maps a role either to a SQLite file or to a PostgreSQL schema. In a
 * user's folder the standard-plans file comes from the installed folder. Opening on a server
 * creates the role's schema and tables when the schema is missing. ProgramDbPlace chooses the
 * folder and, in an installed tree, seeds the user's case database from the installed copy.
 * AssistDbProblem turns an unusable file into a message that names the folder and the way out.
 */
#include "core/plandb/AssistDatabases.h"

#include "core/plandb/PgDatabase.h"

#include <fmt/format.h>
#include <vector>

namespace kivora {
namespace {

// Column lists shared by the plan rows and the case rows.
#define KV_NAME_PATH(prefix) prefix "J text, " prefix "K text, " prefix "L text, " prefix "M text, "

// KV_NAME_PATH expands to four text columns (J, K, L, M), each followed by ", ", so the next
// column follows directly. AssistDbSchema hands this text to every role other than Cases.
constexpr std::string_view kStandardPlansSchema =
    "create table if not exists tPlanList (dNo integer primary key, cSYMD text, cEYMD text, "
    "cJigoKubn text, cKojiKubn text, cTAbKubn text, cName text, cNYMD text, cUYMD text);\n"
    "create table if not exists tPlanData (dNo integer not null, dSeq integer not null, " KV_NAME_PATH(
        "cMyName") "dMySeq integer, dMyDtNo integer, " KV_NAME_PATH("cLnkName")
        "dLnkSeq integer, dLnkDtNo integer, dPTop integer, dPKbm integer, dPDay integer, "
        "cNYMD text, cUYMD text, primary key (dNo, dSeq));\n";

// Besides the tables, two indexes are made: one over a case's three classification columns, and
// one over (dNo, dMySeq, dSeq), so a case's rows can be read by dMySeq in dSeq order.
constexpr std::string_view kCasesSchema =
    "create table if not exists tCaseList (dNo integer primary key, cSYMD text, cEYMD text, "
    "cSbkCd text, cJigoKubn text, cKojiKubn text, cTAbKubn text, cName text, cTisaki text, "
    "dKojiKingaku double precision, cNYMD text, cUYMD text);\n"
    "create index if not exists tCaseList_Class on tCaseList (cJigoKubn, cKojiKubn, cTAbKubn);\n"
    "create table if not exists tCaseData (dNo integer not null, dSeq integer not null, " KV_NAME_PATH(
        "cMyName") "dMySeq integer, dMyDtNo integer, " KV_NAME_PATH("cMyOrgName")
        KV_NAME_PATH("cLnkName") "dLnkSeq integer, dLnkDtNo integer, " KV_NAME_PATH("cLnkOrgName")
            "dPTop integer, dPKbm integer, dPDay integer, cNYMD text, cUYMD text, "
            "primary key (dNo, dSeq));\n"
            "create index if not exists tCaseData_MySeq on tCaseData (dNo, dMySeq, dSeq);\n"
            "create table if not exists tTaikei (cSekkei text, cDspNo text, cLevel integer, vName text, "
            "cSYMD text, cEYMD text);\n";

#undef KV_NAME_PATH

} // namespace

// The switch covers every enumerator; the empty result after it is reached only by a value outside
// the enum.
std::string_view AssistDbFileName(TAssistDb db) {
    switch (db) {
    case TAssistDb::StandardPlans: return "工程表標準工事.db";
    case TAssistDb::PlanAssist: return "工程表アシスト.db";
    case TAssistDb::Cases: return "工程事例データ.db";
    }
    return {};
}

std::string_view AssistDbRoleName(TAssistDb db) {
    switch (db) {
    case TAssistDb::StandardPlans: return "standard-plans";
    case TAssistDb::PlanAssist: return "plan-assist";
    case TAssistDb::Cases: return "cases";
    }
    return {};
}

// StandardPlans and PlanAssist share one table layout, so only Cases gets a different schema.
std::string_view AssistDbSchema(TAssistDb db) {
    return db == TAssistDb::Cases ? kCasesSchema : kStandardPlansSchema;
}

TAssistDbPlace TAssistDbPlace::Folder(std::filesystem::path folder) {
    TAssistDbPlace place;
    place.folder_ = std::move(folder);
    return place;
}

TAssistDbPlace TAssistDbPlace::UserFolder(std::filesystem::path folder, std::filesystem::path installed) {
    TAssistDbPlace place = Folder(std::move(folder));
    place.installed_ = std::move(installed);
    return place;
}

// The case database is copied only when the user folder could be made, no case file is there yet
// and the installed one is a regular file. Errors go into ec and are not raised.
TAssistDbPlace ProgramDbPlace(const std::filesystem::path& programFolder, const EnvLookup& env) {
    if (!IsInstalledTree(programFolder)) return TAssistDbPlace::Folder(programFolder);
    const TAssistDbPlace place = TAssistDbPlace::UserFolder(UserDataFolder(env), programFolder);
    std::error_code ec;
    std::filesystem::create_directories(place.FolderPath(), ec);
    const auto cases = place.File(TAssistDb::Cases);
    const auto installedCases = programFolder / std::filesystem::path(std::string(AssistDbFileName(TAssistDb::Cases)));
    if (!ec && !std::filesystem::exists(cases, ec) && std::filesystem::is_regular_file(installedCases, ec)) {
        // Copied under a temporary name and renamed, so that a broken copy never stands as the database.
        auto partial = cases;
        partial += ".part";
        // std::filesystem::copy_file carries the source's permissions over, so owner read and
        // write are added in case the installed file is read-only.
        if (std::filesystem::copy_file(installedCases, partial, std::filesystem::copy_options::overwrite_existing, ec))
            std::filesystem::permissions(partial, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, ec);
        if (!ec) std::filesystem::rename(partial, cases, ec);
        // After any failure the partial file is removed and nothing is reported here;
        // AssistDbProblem finds the missing database later.
        if (ec) std::filesystem::remove(partial, ec);
    }
    return place;
}

std::string_view AssistDbServerSchema(TAssistDb db) {
    switch (db) {
    case TAssistDb::StandardPlans: return "standard_plans";
    case TAssistDb::PlanAssist: return "plan_assist";
    case TAssistDb::Cases: return "cases";
    }
    return {};
}

namespace {

// Keeps ASCII letters, digits and "-._~", and writes every other byte as %XX in upper-case hex.
// For example "a b" becomes "a%20b", and each byte of a multi-byte UTF-8 character is encoded
// separately.
std::string PercentEncoded(std::string_view text) {
    std::string out;
    for (const char c : text) {
        const auto b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || c == '-' || c == '.' ||
            c == '_' || c == '~')
            out += c;
        else
            out += fmt::format("%{:02X}", b);
    }
    return out;
}

} // namespace

// The user and "@" appear only when a user is set, and the port only when typed. A host containing
// ':' is bracketed as it stands, without encoding.
std::string TAssistServer::Url() const {
    std::string url = "postgresql://";
    if (!user.empty()) url += PercentEncoded(user) + "@";
    // An IPv6 address is written in brackets.
    url += host.find(':') != std::string::npos ? "[" + host + "]" : PercentEncoded(host);
    if (!port.empty()) url += ":" + PercentEncoded(port);
    return url + "/" + PercentEncoded(database);
}

// Uses the raw, unencoded parts, and an empty port becomes 5432, so leaving the port empty and
// typing "5432" give the same key.
std::string TAssistServer::SecretKey() const {
    return fmt::format("postgresql:{}@{}:{}/{}", user, host, port.empty() ? "5432" : port, database);
}

TAssistDbPlace TAssistDbPlace::Server(std::string url, std::string password) {
    TAssistDbPlace place;
    place.url_ = std::move(url);
    place.password_ = std::move(password);
    return place;
}

// The standard-plans file comes from the installed folder only for a user's place, where
// installed_ is set.
std::filesystem::path TAssistDbPlace::File(TAssistDb db) const {
    if (IsServer()) return {};
    const bool shared = db == TAssistDb::StandardPlans && !installed_.empty();
    return (shared ? installed_ : folder_) / std::filesystem::path(std::string(AssistDbFileName(db)));
}

bool TAssistDbPlace::Exists(TAssistDb db) const {
    if (IsServer()) return true;
    std::error_code ec;
    return std::filesystem::is_regular_file(File(db), ec);
}

namespace {

// The schema name is bound as a parameter and compared with pg_namespace; a count above zero means
// it exists.
bool ServerSchemaExists(TDbDatabase& database, TAssistDb db) {
    auto rs = TDbMDB::OpenRecordset(database, "select count(*) from pg_catalog.pg_namespace where nspname = ?",
                                    {std::string(AssistDbServerSchema(db))});
    return ValueInteger(rs->Value(0)) > 0;
}

// The schema and its tables in one transaction: a schema that exists has them all.
void MakeServerSchema(TDbDatabase& database, TAssistDb db, const std::string& schema) {
    // "set local" limits the search_path to this transaction, so the unqualified names in the
    // role's schema text create their tables in the new schema.
    TDbTransaction tx(database);
    TDbMDB::Execute(database, "create schema if not exists " + schema, {});
    TDbMDB::Execute(database, "set local search_path to " + schema, {});
    EnsureAssistSchema(database, db);
    tx.Commit();
}

// A read-only connection cannot create the schema, so a separate writable connection makes it. The
// session search_path is then set, so later unqualified table names resolve in the role's schema.
std::unique_ptr<TDbDatabase> OpenOnServer(const std::string& url, const std::string& password, TAssistDb db,
                                          bool readOnly) {
    auto database = std::make_unique<TPgDatabase>(url, password, readOnly);
    const std::string schema = SqlIdentifier(AssistDbServerSchema(db));
    if (!ServerSchemaExists(*database, db)) {
        if (readOnly) { // a read-only opening of a new database finds the tables too
            TPgDatabase writer(url, password, false);
            MakeServerSchema(writer, db, schema);
        } else {
            MakeServerSchema(*database, db, schema);
        }
    }
    TDbMDB::Execute(*database, "set search_path to " + schema, {});
    return database;
}

} // namespace

// Servers go through OpenOnServer; files open read-only or read-write at the role's path.
std::unique_ptr<TDbDatabase> TAssistDbPlace::Open(TAssistDb db, bool readOnly) const {
    if (IsServer()) return OpenOnServer(url_, password_, db, readOnly);
    return readOnly ? TDbMDB::OpenReadOnly(File(db)) : TDbMDB::OpenReadWrite(File(db));
}

std::string TAssistDbPlace::Describe(TAssistDb db) const {
    if (IsServer()) return fmt::format("{} ({})", PgDisplayUrl(url_), AssistDbServerSchema(db));
    return File(db).string();
}

namespace {

// The tables every database of the role has.
std::vector<std::string_view> AssistDbTables(TAssistDb db) {
    if (db == TAssistDb::Cases) return {"tCaseList", "tCaseData", "tTaikei"};
    return {"tPlanList", "tPlanData"};
}

// The first of the role's tables the file lacks; raises EDbError when the file is no database.
std::optional<std::string_view> MissingTable(const std::filesystem::path& file, TAssistDb db) {
    // Each role table is looked up in sqlite_schema case-insensitively, and the first one with no
    // match is returned. Opening a file that is not a database raises EDbError to the caller.
    auto database = TDbMDB::OpenReadOnly(file);
    for (const std::string_view table : AssistDbTables(db)) {
        auto rs = TDbMDB::OpenRecordset(
            *database, "select count(*) from sqlite_schema where type = 'table' and lower(name) = lower(?)",
            {std::string(table)});
        if (ValueInteger(rs->Value(0)) == 0) return table;
    }
    return std::nullopt;
}

std::string SettingsWay() {
    return "環境設定の[工程表アシスト]でサーバーを指定してください(kivora-cli では --data または --db)。";
}

} // namespace

// Checks run in order: a server passes at once, then a missing file, then a file that cannot be
// read or lacks a table. A file that opens and has every table returns none.
std::optional<std::string> AssistDbProblem(const TAssistDbPlace& place, TAssistDb db, std::string_view title) {
    if (place.IsServer()) return std::nullopt;
    const std::filesystem::path file = place.File(db);
    const std::string name = file.filename().string();
    const std::string folder = place.FolderPath().string();
    const std::string create =
        fmt::format("kivora-cli db create \"{}\" --role {}", file.string(), AssistDbRoleName(db));
    if (!place.Exists(db))
        return fmt::format("{}({})ファイルが見つかりません。\nフォルダ: {}\n{} で作成するか、{}", title, name, folder,
                           create, SettingsWay());
    std::string what;
    try {
        const auto table = MissingTable(file, db);
        if (!table) return std::nullopt;
        what = fmt::format("{}({})に表{}がありません。", title, name, *table);
    } catch (const EDbError&) {
        what = fmt::format("{}({})はデータベースとして読めません。", title, name);
    }
    return fmt::format("{}\nフォルダ: {}\nファイルを別の場所へ移してから {} で作り直すか、{}", what, folder, create,
                       SettingsWay());
}

// The whole multi-statement schema text runs in one call. Its "if not exists" clauses leave tables
// and indexes that already exist untouched.
void EnsureAssistSchema(TDbDatabase& database, TAssistDb db) {
    TDbMDB::Execute(database, AssistDbSchema(db));
}

} // namespace kivora
