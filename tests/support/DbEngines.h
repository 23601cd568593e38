#pragma once
// The engines a database test runs on, and a fresh empty place for the plan and case databases
// on each: SQLite files in a temporary folder, or a database of its own on the PostgreSQL server
// the test run starts. A test takes the engine as its parameter:
//
//   class PlanDb : public ::testing::TestWithParam<std::string> {};
//   TEST_P(PlanDb, X) { test::TestDbPlace db(GetParam()); if (!db.Available()) GTEST_SKIP() << db.SkipReason(); … }
//   INSTANTIATE_TEST_SUITE_P(Engines, PlanDb, ::testing::ValuesIn(test::DbEngineNames()));
#include "core/plandb/AssistDatabases.h"
#include "core/plandb/PgDatabase.h"
#include "support/TempFolder.h"

#include <cstdlib>
#include <fmt/format.h>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace kivora::test {

inline std::vector<std::string> DbEngineNames() {
    return {"sqlite", "postgresql"};
}

// The PostgreSQL server of the test run ("postgresql://user@host:port", no database), or why
// there is none. KIVORA_TEST_PG_URL names a server of one's own (its password in PGPASSFILE);
// otherwise the server scripts/pg-test-server.sh started for the run, found through
// KIVORA_TEST_PG_DIR or the build's own state folder. Its password file is made the one libpq
// reads, also in the kivora-cli processes the tests start.
struct TPgTestServer {
    std::string url;
    std::string skipReason;
};

inline std::string FirstLine(const std::filesystem::path& file) {
    std::ifstream in(file);
    std::string line;
    std::getline(in, line);
    return line;
}

inline const TPgTestServer& PgTestServer() {
    static const TPgTestServer server = [] {
        if (const char* url = std::getenv("KIVORA_TEST_PG_URL"); url && *url) return TPgTestServer{url, {}};
        std::filesystem::path state;
        if (const char* dir = std::getenv("KIVORA_TEST_PG_DIR"); dir && *dir) state = dir;
#ifdef KIVORA_PG_STATE
        else state = KIVORA_PG_STATE;
#endif
        std::error_code ec;
        if (state.empty() || !std::filesystem::exists(state / "server", ec)) {
            const std::string why = state.empty() ? std::string() : FirstLine(state / "skip");
            return TPgTestServer{{}, why.empty() ? "no PostgreSQL test server (ctest starts one)" : why};
        }
        ::setenv("PGPASSFILE", (state / "pgpass").c_str(), 1);
        return TPgTestServer{FirstLine(state / "server"), {}};
    }();
    return server;
}

class TestDbPlace {
public:
    explicit TestDbPlace(const std::string& engine) : engine_(engine) {
        if (engine_ == "sqlite") {
            place_ = TAssistDbPlace::Folder(dir_.path());
            for (auto role : {TAssistDb::StandardPlans, TAssistDb::PlanAssist, TAssistDb::Cases}) {
                TDbMDB::Create(place_.File(role));
                auto db = place_.Open(role, false);
                EnsureAssistSchema(*db, role);
            }
            available_ = true;
            return;
        }
        if (engine_ == "postgresql") {
            OpenOnServer();
            return;
        }
        skipReason_ = "unknown database engine " + engine_;
    }
    ~TestDbPlace() {
        if (database_.empty()) return;
        try {
            TPgDatabase admin(PgTestServer().url + "/postgres", {}, false);
            TDbMDB::Execute(admin, "drop database if exists " + SqlIdentifier(database_) + " with (force)", {});
        } catch (const EDbError&) {
            // The server went away: its folder goes with it.
        }
    }
    TestDbPlace(const TestDbPlace&) = delete;
    TestDbPlace& operator=(const TestDbPlace&) = delete;

    bool Available() const { return available_; }
    const std::string& SkipReason() const { return skipReason_; }
    const TAssistDbPlace& Place() const { return place_; }
    // A folder for the test's other files.
    const TempFolder& Dir() const { return dir_; }
    // kivora-cli's options that name this place.
    std::vector<std::string> CliArgs() const {
        if (place_.IsServer()) return {"--db", place_.Url()};
        return {"--data", dir_.path().string()};
    }

private:
    // A database of its own on the test server, with every role's tables.
    void OpenOnServer() {
        const TPgTestServer& server = PgTestServer();
        if (server.url.empty()) {
            skipReason_ = server.skipReason;
            return;
        }
        std::random_device random;
        const std::string name = fmt::format("kivora_test_{:08x}{:08x}", random(), random());
        try {
            TPgDatabase admin(server.url + "/postgres", {}, false);
            TDbMDB::Execute(admin, "create database " + SqlIdentifier(name), {});
        } catch (const EDbError& error) {
            const std::string message = error.what();
            skipReason_ = "PostgreSQL test server unreachable: " + message.substr(0, message.find('\n'));
            return;
        }
        database_ = name;
        place_ = TAssistDbPlace::Server(server.url + "/" + name);
        for (auto role : {TAssistDb::StandardPlans, TAssistDb::PlanAssist, TAssistDb::Cases})
            place_.Open(role, false);
        available_ = true;
    }

    std::string engine_;
    std::string database_; // the server's database, dropped at the end
    TempFolder dir_;
    TAssistDbPlace place_ = TAssistDbPlace::Folder({});
    bool available_ = false;
    std::string skipReason_;
};

} // namespace kivora::test
