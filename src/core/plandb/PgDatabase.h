#pragma once
// A plan or case database on a PostgreSQL server, reached through libpq: the statements the
// program writes for SQLite, with `?` for their values, run unchanged.
#include "core/plandb/UnitDbMDB.h"

#include <string>
#include <string_view>

struct pg_conn;

namespace kivora {

class TPgDatabase : public TDbDatabase {
public:
    // Connects to the server a libpq connection URL (or "key=value" text) names. A password given
    // here is passed to libpq in memory and overrides one in the URL; without one libpq reads the
    // user's password file (~/.pgpass). A read-only connection refuses every write. Raises
    // EDbError with the server's message, with no password in it.
    TPgDatabase(const std::string& url, const std::string& password, bool readOnly);
    ~TPgDatabase() override;

    TDbEngine Engine() const override { return TDbEngine::PostgreSQL; }
    std::unique_ptr<TDbRecordset> Query(std::string_view sql, const std::vector<TDbValue>& params) override;
    std::string Identifier(std::string_view name) const override;
    void Begin() override;
    void LockTableForUpdate(std::string_view table) override;

    bool InTransaction() const;

private:
    [[noreturn]] void Raise(std::string_view message) const;
    pg_conn* conn_ = nullptr;
    std::vector<std::string> secrets_; // texts removed from every message
};

// The statement with its `?` placeholders numbered as PostgreSQL writes them ($1, $2, …); a `?`
// inside a quoted text, a quoted name or a comment stays as it is.
std::string PgPlaceholders(std::string_view sql);

// The connection URL as it may be shown: user, host, port and database, never a password.
std::string PgDisplayUrl(const std::string& url);

} // namespace kivora
