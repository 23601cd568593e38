// `kivora-cli export-breakdown` and `import-actual`: the breakdown goes out, the daily-report
// system answers with progress for some of its lines, and the answer lands on those lines.
#include "core/document/UnitXMLTag.h"
#include "core/schedule/ScheduleModel.h"
#include "support/CliRun.h"
#include "support/TempFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using test::RunCli;

// Reads the whole file as raw bytes for exact comparison.
std::string Bytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample" / "鳴瀬川下流河川改修工事.xml";

// Returns the first line with the given 工期設定番号, or nullptr when none has it.
XmlNode LineByExchangeNumber(const TXMLTag& doc, std::string_view number) {
    for (XmlNode e : AllLineElements(doc))
        if (doc.ReadText(e, "工期設定番号") == number) return e;
    return nullptr;
}

// What the daily-report system sends back for an export: the same lines, marked as actual data,
// with actual periods on the level-4 lines named in progress (工期設定番号 → 開始).
void AnswerExport(const fs::path& exported, const fs::path& answer,
                  const std::vector<std::pair<std::string, int>>& progress) {
    TXMLTag file;
    file.LoadFromFile(exported);
    XmlNode cover = file.FindTag(file.RootTag(), "鏡ブロック");
    TXMLTag::WriteAttr(file.FindTag(cover, "ファイル名"), "実工程データ", "属性");
    XmlNode history = file.AddTag(cover, "工程履歴");
    TXMLTag::WriteAttr(history, "0", "番号");
    file.WriteText(history, "20260401", "開始日");
    for (const auto& [number, start] : progress) {
        XmlNode line = LineByExchangeNumber(file, number);
        // An ASSERT in a void helper returns only from this helper, not from the test.
        ASSERT_TRUE(line) << number;
        XmlNode period = file.AddTag(file.AddTag(line, "工程実績"), "期間");
        file.WriteTextInt(period, start, "開始");
        file.WriteTextInt(period, start + 4, "終了");
        file.WriteText(period, "5", "日数");
    }
    // Adds two level-4 lines whose numbers the document lacks, one of them not numeric; the import
    // has to report both and still succeed.
    for (const char* number : {"9999", "abc"}) {
        XmlNode stranger = file.AddTag(file.FindTag(file.RootTag(), "体系ブロック"), "体系");
        file.WriteText(stranger, "4", "レベル");
        file.WriteText(stranger, number, "工期設定番号");
    }
    file.SaveToFile(answer);
}

TEST(DailyReportExchangeCommand, ActualPeriodsLandOnTheLinesOfTheirExchangeNumbers) {
    test::TempFolder dir;
    const fs::path doc = dir / "doc.xml";
    fs::copy_file(kSample, doc);
    const test::CliRun exported =
        RunCli({"export-breakdown", doc.string(), "-o", (dir / "ksj.xml").string()});
    ASSERT_EQ(exported.status, 0) << exported.err;

    // The numbers given by the export were saved into the document, under the same lines.
    TXMLTag saved, sent;
    saved.LoadFromFile(doc);
    sent.LoadFromFile(dir / "ksj.xml");
    std::vector<std::string> items;
    for (XmlNode e : AllLineElements(sent)) {
        const std::string number = sent.ReadText(e, "工期設定番号");
        ASSERT_FALSE(number.empty());
        XmlNode own = LineByExchangeNumber(saved, number);
        ASSERT_TRUE(own) << number;
        EXPECT_EQ(saved.ReadText(own, "番号"), sent.ReadText(e, "番号"));
        if (sent.ReadText(e, "レベル") == "4") items.push_back(number);
    }
    // At least three level-4 items are needed: items[1] and items[2] receive progress, and
    // items[0] checks a line that gets none.
    ASSERT_GE(items.size(), 3u);

    // A second export keeps the numbers and leaves the document alone.
    const std::string before = Bytes(doc);
    ASSERT_EQ(RunCli({"export-breakdown", doc.string(), "-o", (dir / "ksj2.xml").string()}).status, 0);
    EXPECT_EQ(Bytes(doc), before);

    AnswerExport(dir / "ksj.xml", dir / "nippo.xml", {{items[1], 20}, {items[2], 40}});
    const test::CliRun imported = RunCli(
        {"import-actual", doc.string(), (dir / "nippo.xml").string(), "-o", (dir / "out.xml").string()});
    ASSERT_EQ(imported.status, 0) << imported.err;
    // Unknown numbers are warnings on stderr while the exit status stays 0.
    EXPECT_NE(imported.err.find("工期設定番号 9999 の行は設計書にありません。"), std::string::npos)
        << imported.err;
    EXPECT_NE(imported.err.find("工期設定番号 abc の行は設計書にありません。"), std::string::npos)
        << imported.err;

    TXMLTag out;
    out.LoadFromFile(dir / "out.xml");
    // The third argument of ReadText is the default, so lines without a 工程実績 period read "(none)".
    for (std::size_t i = 0; i < items.size(); ++i) {
        XmlNode actual = out.FindTag(LineByExchangeNumber(out, items[i]), "工程実績");
        const std::string start = out.ReadText(out.FindTag(actual, "期間"), "開始", "(none)");
        EXPECT_EQ(start, i == 1 ? "20" : i == 2 ? "40" : "(none)") << items[i];
    }
}

TEST(DailyReportExchangeCommand, ExportRefusesTheDocumentItselfAsItsTarget) {
    test::TempFolder dir;
    const fs::path doc = dir / "doc.xml";
    fs::copy_file(kSample, doc);
    fs::create_hard_link(doc, dir / "link.xml");
    const std::string before = Bytes(doc);
    // The same file named three ways: directly, through a "." component and through a hard link.
    // The refusal therefore has to recognise the file itself, not just its path.
    for (const fs::path& target : {doc, dir.path() / "." / "doc.xml", dir / "link.xml"}) {
        const test::CliRun r = RunCli({"export-breakdown", doc.string(), "-o", target.string()});
        EXPECT_EQ(r.status, 1) << target;
        EXPECT_NE(r.err.find("開いている工程表のファイルには書き出せません。"), std::string::npos) << r.err;
        EXPECT_TRUE(Bytes(doc) == before) << "the document was overwritten through " << target;
    }
}

TEST(DailyReportExchangeCommand, RefusesAFileThatIsNoActualData) {
    test::TempFolder dir;
    const fs::path doc = dir / "doc.xml";
    fs::copy_file(kSample, doc);
    ASSERT_EQ(RunCli({"export-breakdown", doc.string(), "-o", (dir / "ksj.xml").string()}).status, 0);
    const fs::path garbage = dir.Write("garbage.xml", "PK\x03\x04 not xml");
    // The plain export lacks the 実工程データ mark and is refused with a message. The non-XML file is
    // checked only for its status.
    for (const fs::path& data : {dir / "ksj.xml", garbage}) {
        const test::CliRun r =
            RunCli({"import-actual", doc.string(), data.string(), "-o", (dir / "out.xml").string()});
        EXPECT_EQ(r.status, 1) << data;
        if (data == garbage) continue;
        EXPECT_NE(r.err.find("実工程データファイルではありません。"), std::string::npos) << r.err;
    }
    EXPECT_FALSE(fs::exists(dir / "out.xml"));
}

} // namespace
} // namespace kivora
