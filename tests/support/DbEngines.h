#pragma once
// The engines a database test runs on, and a fresh empty place for the plan and case databases
// on each: SQLite files in a temporary folder, or a database of its own on the PostgreSQL server
// the test run starts. A test takes the engine as its parameter:
//
//   class PlanDb : public ::testing::TestWithParam<std::string> {};
//   TEST_P(PlanDb, X) { test::TestDbPlace db(GetParam()); if (!db.Available()) GTEST_SKIP() << db.SkipReason(); … }
//   INSTANTIATE_TEST_SUITE_P(Engines, PlanDb, ::testing::ValuesIn(test::DbEngineNames()));
#include "core/plandb/AssistDatabases.h"
#include "support/TempFolder.h"

#include <string>
#include <vector>

namespace kivora::test {

inline std::vector<std::string> DbEngineNames() {
    return {"sqlite", "postgresql"};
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
        skipReason_ = "no PostgreSQL test server in this build";
    }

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
    std::string engine_;
    TempFolder dir_;
    TAssistDbPlace place_ = TAssistDbPlace::Folder({});
    bool available_ = false;
    std::string skipReason_;
};

} // namespace kivora::test
