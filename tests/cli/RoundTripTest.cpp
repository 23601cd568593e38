// Round trips keep the schedule. Every path on which kivora-cli writes a file that it reads back is
// run, unchanged, on three documents: the sample (a change design with 実施 data), a further change
// design of it, and a generated schedule with several periods per line, links within and across
// lines and suppression periods. What comes back must be the document that went out: the same
// summary, the same lines and periods, the same XML apart from the fields that name the file.
// A new export/import path or view mode adds a row to the table below.
#include "core/common/Cp932.h"
#include "core/document/ScheduleSchema.h"
#include "core/document/UnitXMLTag.h"
#include "support/CliRun.h"
#include "support/DbEngines.h"
#include "support/TempFolder.h"

#include <fmt/format.h>
#include <functional>
#include <set>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::RunCli;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";
constexpr std::string_view kBars = "工程表データ入力シート(バーチャート)";

void Step(const std::vector<std::string>& args) {
    const test::CliRun r = RunCli(args);
    ASSERT_EQ(r.status, 0) << fmt::format("{}", fmt::join(args, " ")) << ": " << r.err;
}

json Json(std::vector<std::string> args) {
    args.push_back("--json");
    const test::CliRun r = RunCli(args);
    EXPECT_EQ(r.status, 0) << args[0] << ": " << r.err;
    return r.status == 0 ? json::parse(r.out) : json();
}

// The document's XML with the file's own name and the time of saving blanked.
std::string ComparableXml(const fs::path& file) {
    TXMLTag doc;
    doc.LoadFromFile(file);
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    for (std::string_view name : {std::string_view("ファイル名"), std::string_view("更新日時")})
        if (XmlNode e = doc.FindTag(cover, name)) doc.WriteText(e, "");
    return Cp932ToUtf8(doc.SaveToBytes());
}

// The first line on which two texts differ, for the failure message.
std::string FirstDifference(const std::string& a, const std::string& b) {
    std::istringstream sa(a), sb(b);
    std::string la, lb;
    for (int n = 1;; ++n) {
        const bool ga = static_cast<bool>(std::getline(sa, la));
        const bool gb = static_cast<bool>(std::getline(sb, lb));
        if (!ga && !gb) return "(none)";
        if (!ga || !gb || la != lb) return fmt::format("line {}:\n  out:  {}\n  back: {}", n, la, lb);
    }
}

// A schedule of 2 工種 × 2 種別 × 3 lines, each with 3 periods linked in a chain, the first period of
// each line after the last of the line before it, on the sample's cover and its suppression periods
// (夏季休暇 falls inside the schedule).
std::string GeneratedBreakdown() {
    std::string xml = "<体系ブロック><体系><レベル>1</レベル><番号>1</番号><名称>試験工事</名称>";
    int number = 1;
    int line = 0;
    int previous = 0;
    for (int t = 0; t < 2; ++t) {
        xml += fmt::format("<体系><レベル>2</レベル><番号>{}</番号><名称>工種{}</名称><単位>式</単位><数量>1</数量>",
                           ++number, t + 1);
        for (int k = 0; k < 2; ++k) {
            xml += fmt::format("<体系><レベル>3</レベル><番号>{}</番号><名称>種別{}</名称><単位>式</単位>"
                               "<数量>1</数量>",
                               ++number, k + 1);
            for (int i = 0; i < 3; ++i, ++line) {
                const int n = ++number;
                std::string periods;
                for (int p = 1; p <= 3; ++p) {
                    std::string links;
                    if (p > 1) links = fmt::format("<接続>{},{}</接続>", n, p - 1);
                    if (p == 1 && previous) links = fmt::format("<接続>{},3</接続>", previous);
                    periods += fmt::format("<期間 番号=\"{}\"><開始>{}</開始><日数>{}</日数><班数>1</班数>"
                                           "<接続点>1</接続点><接続日>{}</接続日>{}</期間>",
                                           p, 1 + line * 9, 2 + (line + p) % 4, p == 1 ? 1 : 2, links);
                }
                xml += fmt::format("<体系><レベル>4</レベル><番号>{0}</番号><名称>細別{1}</名称>"
                                   "<規格>規格{1}</規格><単位>m3</単位><数量>{2}.5</数量>"
                                   "<工程履歴 番号=\"0\"><金額>{3}</金額><日当り作業量>{4}</日当り作業量>"
                                   "<雨休率>0.7</雨休率><休日>1</休日><摘要>備考{1}</摘要>{5}</工程履歴></体系>",
                                   n, line + 1, 100 + 37 * line, 1000000 + 250000 * line, 20 + line % 3,
                                   periods);
                previous = n;
            }
            xml += "</体系>";
        }
        xml += "</体系>";
    }
    return xml + "</体系></体系ブロック>";
}

class RoundTrip : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("XDG_CONFIG_HOME", (dir_ / "config").c_str(), 1); }
    void TearDown() override { ::unsetenv("XDG_CONFIG_HOME"); }

    // The three documents, each once opened and saved so that it is as the program writes it.
    std::vector<std::pair<std::string, fs::path>> Documents() {
        const fs::path sample = Saved("sample", kSample);
        const fs::path changed = dir_ / "change-design-src.xml";
        Step({"change-design", sample.string(), "-o", changed.string()});
        std::string text = Cp932ToUtf8(test::ReadFile(kSample));
        const auto from = text.find("<体系ブロック>");
        const auto to = text.find("</体系ブロック>") + std::string_view("</体系ブロック>").size();
        text.replace(from, to - from, GeneratedBreakdown());
        text.replace(text.find("<変更回数>1</変更回数>"), std::string_view("<変更回数>1</変更回数>").size(),
                     "<変更回数>0</変更回数>");
        TXMLTag generated;
        generated.LoadFromString(text);
        generated.SetIndent(true);
        generated.SaveToFile(dir_ / "generated-src.xml");
        return {{"sample", sample},
                {"change design", Saved("change-design", changed)},
                {"generated", Saved("generated", dir_ / "generated-src.xml")}};
    }
    fs::path Saved(const std::string& name, const fs::path& from) {
        const fs::path file = dir_ / (name + ".xml");
        Step({"recompute", from.string(), "-o", file.string()});
        return file;
    }

    // The schedule read back is the schedule sent out, in the order schedule and in mode.
    static void ExpectSameSchedule(const fs::path& out, const fs::path& back, const std::string& mode = "0") {
        EXPECT_EQ(Json({"summary", out.string(), "--mode", mode}), Json({"summary", back.string(), "--mode", mode}));
        EXPECT_EQ(Json({"periods", out.string(), "--mode", mode}), Json({"periods", back.string(), "--mode", mode}));
        if (mode != "0") {
            EXPECT_EQ(Json({"periods", out.string()}), Json({"periods", back.string()}));
        }
        const std::string a = ComparableXml(out);
        const std::string b = ComparableXml(back);
        EXPECT_TRUE(a == b) << FirstDifference(a, b);
    }

    test::TempFolder dir_;
};

// One way out and back in: it takes the document and a work folder and returns the document read
// back, with the view mode whose schedule the path carries.
struct TPath {
    std::string name;
    std::string mode;
    std::function<fs::path(const fs::path& doc, const fs::path& work)> run;
};

fs::path WorkbookBack(const fs::path& doc, const fs::path& work, const std::vector<std::string>& extra) {
    std::vector<std::string> out = {"excel", doc.string(), "-o", (work / "book.xlsx").string()};
    out.insert(out.end(), extra.begin(), extra.end());
    Step(out);
    Step({"import-workbook", "schedule", doc.string(), (work / "book.xlsx").string(), "-o", (work / "back.xml").string()});
    return work / "back.xml";
}

fs::path InputSheetBack(const fs::path& doc, const fs::path& work, const std::string& sheet, const std::string& target) {
    Step({"input-sheet", "export", doc.string(), "-o", (work / "sheet.xlsx").string()});
    std::vector<std::string> in = {"input-sheet", "import", doc.string(), (work / "sheet.xlsx").string(),
                                   "--target", target, "-o", (work / "back.xml").string()};
    if (!sheet.empty()) in.insert(in.end(), {"--sheet", sheet});
    Step(in);
    return work / "back.xml";
}

std::vector<TPath> Paths() {
    std::vector<TPath> paths = {
        {"schedule workbook", "0", [](auto& doc, auto& work) { return WorkbookBack(doc, work, {}); }},
        {"schedule workbook, 上段に当初", "2",
         [](auto& doc, auto& work) { return WorkbookBack(doc, work, {"--mode", "2"}); }},
        {"simple schedule workbook", "0",
         [](auto& doc, auto& work) { return WorkbookBack(doc, work, {"--simple"}); }},
        {"upgrade", "0",
         [](auto& doc, auto& work) {
             Step({"upgrade", doc.string(), "-o", (work / "back.xml").string()});
             return work / "back.xml";
         }},
    };
    for (const auto& [sheet, sheetName] : {std::pair{std::string(), "期間"}, std::pair{std::string(kBars), "バーチャート"}})
        for (const auto& [target, mode] : {std::pair{"implementation", "3"}, std::pair{"actual", "4"}})
            paths.push_back({fmt::format("input sheet {} → {}", sheetName, target), mode,
                             [sheet = sheet, target = std::string(target)](auto& doc, auto& work) {
                                 return InputSheetBack(doc, work, sheet, target);
                             }});
    return paths;
}

TEST_F(RoundTrip, EveryPathGivesBackTheDocument) {
    for (const auto& [docName, doc] : Documents()) {
        for (const TPath& path : Paths()) {
            SCOPED_TRACE(docName + " / " + path.name);
            const fs::path work = dir_ / "work";
            fs::remove_all(work);
            fs::create_directories(work);
            const std::string before = test::ReadFile(doc);
            const fs::path back = path.run(doc, work);
            EXPECT_EQ(test::ReadFile(doc), before) << "the path changed the document it read";
            ExpectSameSchedule(doc, back, path.mode);
        }
    }
}

// Opening a document in any view mode and saving it without an edit gives the same bytes.
TEST_F(RoundTrip, SavingInEveryViewModeKeepsTheBytes) {
    for (const auto& [docName, doc] : Documents()) {
        const std::string bytes = test::ReadFile(doc);
        for (int mode = 0; mode <= 6; ++mode) {
            SCOPED_TRACE(fmt::format("{} / mode {}", docName, mode));
            Step({"recompute", doc.string(), "--mode", std::to_string(mode), "-o", doc.string()});
            const std::string saved = test::ReadFile(doc);
            EXPECT_TRUE(saved == bytes) << FirstDifference(Cp932ToUtf8(bytes), Cp932ToUtf8(saved));
        }
    }
}

// The breakdown export gives the lines their 工期設定番号 once: the schedule stays as it was, and a
// second export changes neither the document nor the exchange file.
TEST_F(RoundTrip, BreakdownExportKeepsTheScheduleAndIsStable) {
    for (const auto& [docName, doc] : Documents()) {
        SCOPED_TRACE(docName);
        const fs::path original = dir_ / "original.xml";
        fs::copy_file(doc, original, fs::copy_options::overwrite_existing);
        Step({"export-breakdown", doc.string(), "-o", (dir_ / "first.XML").string()});
        EXPECT_EQ(Json({"summary", original.string()}), Json({"summary", doc.string()}));
        EXPECT_EQ(Json({"periods", original.string()}), Json({"periods", doc.string()}));
        const std::string numbered = test::ReadFile(doc);
        Step({"export-breakdown", doc.string(), "-o", (dir_ / "second.XML").string()});
        EXPECT_TRUE(test::ReadFile(doc) == numbered);
        EXPECT_TRUE(ComparableXml(dir_ / "first.XML") == ComparableXml(dir_ / "second.XML"));
    }
}

// A document made from a reference CSV, updated from the very same file, stays as it was.
TEST_F(RoundTrip, CsvUpdateWithItsOwnFileKeepsTheDocument) {
    const fs::path csv = fs::path(KIVORA_FIXTURES).parent_path().parent_path() / "exchange" / "fixtures" / "layout1.csv";
    const fs::path made = dir_ / "made.xml";
    Step({"import-csv", csv.string(), "-o", made.string(), "--bureau", "東北地方整備局", "--type", "河川工事"});
    const fs::path saved = Saved("made-saved", made);
    Step({"update-csv", saved.string(), csv.string(), "-o", (dir_ / "back.xml").string()});
    ExpectSameSchedule(saved, dir_ / "back.xml");
}

// Every line's periods as (line, period, start, days, end), and the links as "line,period<-line,period".
std::vector<std::string> PeriodDates(const json& lines) {
    std::vector<std::string> out;
    for (const auto& line : lines)
        for (const auto& p : line["periods"])
            out.push_back(fmt::format("{}/{}: {} {} {}", line["number"].dump(), p["number"].dump(),
                                      p["start"].dump(), p["days"].dump(), p["end"].dump()));
    return out;
}
std::set<std::string> Links(const json& lines, bool byLine) {
    std::set<std::string> out;
    for (const auto& line : lines)
        for (const auto& p : line["periods"])
            for (const auto& end : p["predecessors"]) {
                if (byLine && end[0] == line["number"]) continue; // a line's own chain
                out.insert(byLine ? fmt::format("{}<-{}", line["number"].dump(), end[0].dump())
                                  : fmt::format("{},{}<-{},{}", line["number"].dump(), p["number"].dump(),
                                                end[0].dump(), end[1].dump()));
            }
    return out;
}

// A plan and a case registered from the document itself rebuild its links. The case assist links
// the very periods the case names and gives back every date; it may add the links its own rules
// always build (a line's periods in a chain, the clearing-up after the open ends) where they move
// nothing. The plan assist keeps no period numbers or dates: it links the same lines, and a line's
// later periods follow its first one in a chain.
TEST_F(RoundTrip, AssistFromTheDocumentItselfKeepsTheSchedule) {
    test::TestDbPlace db{"sqlite"};
    ASSERT_TRUE(db.Available()) << db.SkipReason();
    const auto withDb = [&](std::vector<std::string> args) {
        for (const auto& a : db.CliArgs())
            args.push_back(a);
        return args;
    };
    for (const auto& [docName, doc] : Documents()) {
        SCOPED_TRACE(docName);
        const json original = Json({"periods", doc.string()});
        const test::CliRun plan = RunCli(withDb({"plan", "register", doc.string(), "--yes"}));
        ASSERT_EQ(plan.status, 0) << plan.err;
        const std::string number = plan.out.substr(0, plan.out.find('\n'));
        const fs::path planned = dir_ / "plan.xml";
        Step(withDb({"plan", "assist", doc.string(), "--plan", number, "-o", planned.string()}));
        EXPECT_EQ(Links(Json({"periods", planned.string()}), true), Links(original, true)) << "plan";

        Step(withDb({"case", "register", doc.string(), "--yes"}));
        const fs::path assisted = dir_ / "case.xml";
        Step(withDb({"case", "assist", doc.string(), "-o", assisted.string()}));
        EXPECT_EQ(Json({"summary", doc.string()}), Json({"summary", assisted.string()})) << "case";
        const json back = Json({"periods", assisted.string()});
        EXPECT_EQ(PeriodDates(back), PeriodDates(original)) << "case";
        const std::set<std::string> built = Links(back, false);
        for (const std::string& link : Links(original, false))
            EXPECT_TRUE(built.contains(link)) << "case: " << link;
    }
}

} // namespace
} // namespace kivora
