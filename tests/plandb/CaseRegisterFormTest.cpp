// The case registration form: fields from the cover, the bureau list, the day and cost rules, the
// four checks in order and the header; and the bulk registration of a folder tree.
#include "core/plandb/CaseFolder.h"
#include "core/plandb/CaseRegisterForm.h"

#include "PlanFixture.h"
#include "support/DbEngines.h"
#include "support/ScriptedPrompt.h"

#include <fstream>
#include <gtest/gtest.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::PlanDocument;
using testing::ScriptedPrompt;

struct Lookups {
    Lookups() {
        for (auto [code, name] : {std::pair{"1", "北海道開発局"}, {"3", "関東地方整備局"}, {"10", "沖縄総合事務局"}}) {
            auto b = std::make_unique<TSbkItem>();
            b->code = code;
            b->name = name;
            bureaus.Add(std::move(b));
        }
        for (auto name : {"道路改良", "築堤・護岸"}) {
            auto t = std::make_unique<TTAbItem>();
            t->name = name;
            types.Add(std::move(t));
        }
    }
    TSbkList bureaus;
    TTAbList types;
};

const std::string kCover = "<工事地名> 千代田区 </工事地名><事業区分>道路</事業区分><工事区分>改良</工事区分>"
                           "<工期自>20240401</工期自><工期至>20250331</工期至><日数>365</日数>"
                           "<直接工事費>12345678.6</直接工事費><整備局><コード>3</コード></整備局>"
                           "<対象工事区分><名称>道路改良</名称></対象工事区分>";

TEST(CaseRegisterForm, FillsFromTheCoverAndGivesTheHeader) {
    Lookups l;
    PlanDocument d({{1, "J", "K", "L", "M"}}, 1, kCover);
    TCaseRegisterForm form(l.bureaus, l.types, TDate::FromYmd(2026, 1, 1));
    form.Fill(d.doc);
    EXPECT_EQ(form.BureauItems(), (std::vector<std::string>{"１：北海道開発局", "３：関東地方整備局", "１０：沖縄総合事務局"}));
    EXPECT_EQ(form.BureauIndex(), 1);
    EXPECT_EQ(form.TypeIndex(), 0);
    EXPECT_EQ(form.Text(CaseField::Start), "2024/04/01");
    EXPECT_EQ(form.Text(CaseField::Cost), "12,345,679");
    EXPECT_FALSE(form.SetText(CaseField::Business, "x"));

    const TtCLItem h = form.Header();
    EXPECT_EQ(h.cSYMD, "20240401");
    EXPECT_EQ(h.cEYMD, "20250331");
    EXPECT_EQ(h.cSbkCd, "3");
    EXPECT_EQ(h.cTAbKubn, "道路改良");
    EXPECT_EQ(h.cName, "試験工事");
    EXPECT_EQ(h.cTisaki, "千代田区");
    EXPECT_DOUBLE_EQ(h.dKojiKingaku, 12345679);

    form.SetText(CaseField::Cost, "2,000");
    form.Leave(CaseField::Cost);
    EXPECT_EQ(form.Text(CaseField::Cost), "2,000");
    form.SetText(CaseField::End, "2024/4/10");
    form.Leave(CaseField::End);
    EXPECT_EQ(form.Text(CaseField::End), "2024/04/10");
    EXPECT_EQ(form.Text(CaseField::Days), "10");
    form.SetText(CaseField::Days, "30");
    EXPECT_EQ(form.Text(CaseField::End), "2024/04/30");
    form.SetText(CaseField::Days, "0");
    EXPECT_EQ(form.Text(CaseField::Days), "");
    form.SetText(CaseField::Days, "5");
    form.SetText(CaseField::End, "2024/03/01"); // before the start: no day count
    form.Leave(CaseField::End);
    EXPECT_EQ(form.Text(CaseField::Days), "");
}

TEST(CaseRegisterForm, ChecksWarnInOrderAndMoveTheFocus) {
    Lookups l;
    PlanDocument d({{1, "J", "K", "L", "M"}});
    TCaseRegisterForm form(l.bureaus, l.types);
    form.Fill(d.doc);
    ScriptedPrompt prompt;
    const std::vector<std::pair<CaseField, std::string>> steps{
        {CaseField::Start, "工期(自)を入力してください。"},
        {CaseField::End, "工期(至)を入力してください。"},
        {CaseField::Bureau, "整備局を選択してください。"},
        {CaseField::Type, "対象工事区分を選択してください。"}};
    for (const auto& [field, message] : steps) {
        EXPECT_FALSE(form.Check(prompt));
        EXPECT_EQ(prompt.messages.back(), message);
        EXPECT_EQ(form.Focus(), field);
        if (field == CaseField::Start) form.SetText(field, "2024/04/01");
        if (field == CaseField::End) form.SetText(field, "2024/05/01");
        if (field == CaseField::Bureau) form.SelectBureau(0);
        if (field == CaseField::Type) form.SelectType(1);
    }
    EXPECT_TRUE(form.Check(prompt));
}

TEST(CaseRegisterForm, BureauFromThePathTakesTheFirstShortPartThatIsACode) {
    Lookups l;
    TCaseRegisterForm form(l.bureaus, l.types);
    EXPECT_TRUE(form.SelectBureauFromPath("/data/工事 [10] 3/x.xml"));
    EXPECT_EQ(form.BureauIndex(), 2);
    EXPECT_FALSE(form.SelectBureauFromPath("/data/100/x.xml"));
}

// Opens the files as schedule documents into one model; anything else is refused.
class FileHost : public ICaseFolderHost {
public:
    bool Open(const fs::path& file, std::uint8_t) override {
        opened.push_back(file.filename().string());
        model.Reset();
        doc.LoadFromFile(file);
        if (!doc.FindTag(doc.RootTag(), "鏡ブロック")) {
            refusal = file.filename().string() + " has no cover";
            return false;
        }
        model.BuildTree();
        model.BuildLines(0);
        return true;
    }
    std::string Refusal() const override { return refusal; }
    TScheduleModel& Model() override { return model; }
    std::string refusal;
    TXMLTag doc;
    TScheduleModel model{doc};
    std::vector<std::string> opened;
};

class CaseFolderDb : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override {
        if (!db.Available()) GTEST_SKIP() << db.SkipReason();
    }
    test::TestDbPlace db{GetParam()};
};

TEST_P(CaseFolderDb, RegistersTheTreeFolderBeforeSubfoldersAndSkipsWhatIsNoSchedule) {
    const fs::path root = db.Dir().path() / "cases";
    fs::create_directories(root / "a" / "b");
    fs::create_directories(root / "3");
    auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p) << text; };
    const std::string noBureau = "<工期自>20240401</工期自><工期至>20240601</工期至>"
                                 "<対象工事区分><名称>道路改良</名称></対象工事区分>";
    PlanDocument one({{1, "J", "K", "L", "M"}}, 1, kCover);
    one.Place(1, 1, 1, 3);
    one.model.WriteLines(0);
    one.doc.SaveToFile(root / "b.xml");
    PlanDocument two({{1, "J", "K", "L", "M"}}, 1, noBureau);
    two.doc.SaveToFile(root / "3" / "z.xml");
    two.doc.SaveToFile(root / "a" / "b" / "c.xml"); // no bureau anywhere: warned, skipped
    write(root / "a.xml", "<ROOT><other/></ROOT>");
    write(root / "c.XML", "<ROOT><other/></ROOT>"); // the extension in any case
    write(root / "a" / "note.txt", "not xml");

    const auto files = CaseFolderFiles(root);
    std::vector<std::string> names;
    for (const auto& f : files)
        names.push_back(fs::relative(f, root).generic_string());
    EXPECT_EQ(names, (std::vector<std::string>{"a.xml", "b.xml", "c.XML", "3/z.xml", "a/b/c.xml"}));

    Lookups l;
    TCaseRegisterForm form(l.bureaus, l.types);
    TtTaikeiList standard;
    FileHost host;
    ScriptedPrompt prompt;
    const auto report = RegisterCaseFiles(files, 0, form, standard, db.Place(), prompt, host);
    ASSERT_EQ(report.registered.size(), 2u);
    EXPECT_EQ(report.registered[1].file.filename(), "z.xml");
    EXPECT_FALSE(report.registered[0].replaced || report.registered[1].replaced);
    ASSERT_EQ(report.skipped.size(), 3u);
    EXPECT_EQ(report.skipped[0].second, "a.xml has no cover"); // the host's reason, not shown by the prompt
    EXPECT_EQ(report.skipped[2].second, "整備局を選択してください。");
    EXPECT_EQ(prompt.messages.back(), kCaseFolderDone);

    // A second run finds every case and overwrites it under its number.
    const auto again = RegisterCaseFiles(files, 0, form, standard, db.Place(), prompt, host);
    ASSERT_EQ(again.registered.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(again.registered[i].replaced) << i;
        EXPECT_EQ(again.registered[i].dNo, report.registered[i].dNo) << i;
    }

    auto d = db.Place().Open(TAssistDb::Cases, true);
    const auto cases = ReadCaseList(*d);
    ASSERT_EQ(cases.size(), 2u);
    std::vector<std::string> bureaus{cases[0].cSbkCd, cases[1].cSbkCd};
    std::sort(bureaus.begin(), bureaus.end());
    EXPECT_EQ(bureaus, (std::vector<std::string>{"3", "3"})); // one from the cover, one from the path
}

TEST(CaseFolder, AsksBeforeDroppingChangesAndMapsTheChoiceToOpenModes) {
    ScriptedPrompt prompt;
    prompt.answers = {Answer::No};
    EXPECT_FALSE(AskCaseFolderMode(prompt, true));
    prompt.choices = {2};
    EXPECT_EQ(AskCaseFolderMode(prompt, false), 4);
    prompt.answers = {Answer::Yes};
    prompt.choices = {1};
    EXPECT_EQ(AskCaseFolderMode(prompt, true), 3);
    prompt.choices = {-1};
    EXPECT_FALSE(AskCaseFolderMode(prompt, false));
}

INSTANTIATE_TEST_SUITE_P(Engines, CaseFolderDb, ::testing::ValuesIn(test::DbEngineNames()));

} // namespace
} // namespace kivora
