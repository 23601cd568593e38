// Runs the built `kivora-cli mspdi` on a copy of the sample and reads the Project XML back: one
// task per period with days, their dates as the periods command prints them, and every link.
#include "support/CliRun.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <unistd.h>
#include <vector>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

// One Task element as read back: the fields compared in the test, plus each PredecessorLink's
// child elements as name-to-text maps.
struct TTaskIn {
    std::string uid;
    std::string name;
    std::string start;
    std::string finish;
    std::string duration;
    std::string calendar;
    bool summary = false;
    std::vector<std::map<std::string, std::string>> links;
};

// The node's whole text content, or an empty string when libxml2 returns null; the returned buffer
// is freed in both cases.
std::string Text(xmlNodePtr node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string out = text ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return out;
}

std::string Name(xmlNodePtr node) {
    return reinterpret_cast<const char*>(node->name);
}

// Maps each child element's name to its text. Non-element children such as whitespace are skipped,
// and a repeated name keeps its last value.
std::map<std::string, std::string> Fields(xmlNodePtr node) {
    std::map<std::string, std::string> out;
    for (xmlNodePtr c = node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE) out[Name(c)] = Text(c);
    return out;
}

// Parses with network access off and walks only the root's Tasks section, keeping document order.
// The test pairs tasks with periods by position, so that order matters.
std::vector<TTaskIn> ReadTasks(const fs::path& file) {
    std::unique_ptr<xmlDoc, decltype(&xmlFreeDoc)> doc(xmlReadFile(file.c_str(), nullptr, XML_PARSE_NONET),
                                                       xmlFreeDoc);
    EXPECT_TRUE(doc) << "not well-formed";
    std::vector<TTaskIn> tasks;
    if (!doc) return tasks;
    for (xmlNodePtr section = xmlDocGetRootElement(doc.get())->children; section; section = section->next) {
        if (section->type != XML_ELEMENT_NODE || Name(section) != "Tasks") continue;
        for (xmlNodePtr node = section->children; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE) continue;
            auto fields = Fields(node);
            // Absent elements read as empty strings through the map. Only a Summary text of "1"
            // marks a summary task.
            TTaskIn task{fields["UID"],      fields["Name"],        fields["Start"],         fields["Finish"],
                         fields["Duration"], fields["CalendarUID"], fields["Summary"] == "1"};
            for (xmlNodePtr c = node->children; c; c = c->next)
                if (c->type == XML_ELEMENT_NODE && Name(c) == "PredecessorLink")
                    task.links.push_back(Fields(c));
            tasks.push_back(task);
        }
    }
    return tasks;
}

// The sample's day 1 (its 工期自) is 2026-04-01.
std::string DateOfDay(int day) {
    // Day 1 is April 1 (month 3, year 126 counted from 1900), and mktime normalises overflowing
    // days. For example, DateOfDay(31) sets day 31 of April, which mktime turns into 2026-05-01.
    const std::tm start{0, 0, 12, 1 + day - 1, 3, 126, 0, 0, 0, 0, nullptr};
    std::tm copy = start;
    std::mktime(&copy);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &copy);
    return text;
}

TEST(MspdiCommand, WritesEveryPeriodWithItsDatesAndLinks) {
    // A folder named by the process id, emptied first so leftovers from an earlier run can't
    // interfere.
    const fs::path dir = fs::temp_directory_path() / ("kivora_mspdi_" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path doc = dir / "in.xml";
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml", doc);

    const auto written = RunCli({"mspdi", doc.string(), "-o", (dir / "out.xml").string()});
    ASSERT_EQ(written.status, 0) << written.err;
    const auto periods = RunCli({"periods", doc.string(), "--json"});
    ASSERT_EQ(periods.status, 0) << periods.err;
    const std::vector<TTaskIn> tasks = ReadTasks(dir / "out.xml");

    // Non-summary tasks in file order. They must match one to one the periods with positive days,
    // in the order the periods JSON lists lines and periods.
    std::vector<const TTaskIn*> leaves;
    for (const TTaskIn& task : tasks)
        if (!task.summary) leaves.push_back(&task);
    std::size_t next = 0;
    std::map<std::pair<int, int>, std::string> uidOf;
    std::vector<std::pair<const TTaskIn*, nlohmann::json>> linked;
    for (const auto& line : nlohmann::json::parse(periods.out))
        for (const auto& p : line["periods"]) {
            // A period with null or zero days has no task, so it is skipped without consuming a
            // leaf.
            if (p["days"].is_null() || p["days"].get<double>() <= 0) continue;
            ASSERT_LT(next, leaves.size());
            const TTaskIn& task = *leaves[next++];
            // A start comes from displayStart at 08:00, and a finish from end at 17:00.
            EXPECT_EQ(task.start, DateOfDay(p["displayStart"].get<int>()) + "T08:00:00") << task.name;
            EXPECT_EQ(task.finish, DateOfDay(p["end"].get<int>()) + "T17:00:00") << task.name;
            EXPECT_NE(task.name.find(line["name"].get<std::string>()), std::string::npos);
            // Working days: the sample's only suppression period within the plan is 8/13–8/15,
            // non-working for the lines subject to it.
            const int days = p["end"].get<int>() - p["displayStart"].get<int>() + 1;
            // ISO date text compares as dates, so the prefix comparisons test whether the task
            // spans 8/13–8/15. For example, a calendar "2" task of 10 days across them gives (10 −
            // 3) × 8 = 56, written as "PT56H0M0S".
            const bool suppressed =
                task.calendar == "2" && task.start < "2026-08-13" && task.finish > "2026-08-15";
            EXPECT_EQ(task.duration, "PT" + std::to_string((days - (suppressed ? 3 : 0)) * 8) + "H0M0S")
                << task.name;
            // Keyed by (line number, period number). Predecessors are resolved only after every
            // task has a uid.
            uidOf[{line["number"].get<int>(), p["number"].get<int>()}] = task.uid;
            linked.emplace_back(&task, p["predecessors"]);
        }
    EXPECT_EQ(next, leaves.size());
    // Every leaf was consumed, and the sample yields eight.
    EXPECT_EQ(leaves.size(), 8u);
    int links = 0;
    for (const auto& [task, predecessors] : linked) {
        // Link count and order must match the predecessors list, where each [line, period] pair
        // resolves through uidOf.
        ASSERT_EQ(task->links.size(), predecessors.size()) << task->name;
        for (std::size_t i = 0; i < predecessors.size(); ++i) {
            EXPECT_EQ(task->links[i].at("PredecessorUID"),
                      uidOf.at({predecessors[i][0].get<int>(), predecessors[i][1].get<int>()}));
            ++links;
        }
    }
    EXPECT_EQ(links, 6);
    // The project task spans the whole plan; the breakdown's levels are summary tasks above.
    ASSERT_FALSE(tasks.empty());
    // The project task comes first with UID 0 and starts with the first leaf.
    EXPECT_EQ(tasks[0].uid, "0");
    EXPECT_EQ(tasks[0].start, leaves.front()->start);
    fs::remove_all(dir);
}

} // namespace
} // namespace kivora
