#include "support/ScriptedPrompt.h"
#include "core/app/CoEditWorkspace.h"
#include "core/app/DocumentFormat.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

std::string ReadBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct SaveAs : IWorkspaceUi {
    std::optional<fs::path> answer;
    int asked = 0;
    std::optional<fs::path> ChooseSavePath(const std::string&) override {
        ++asked;
        return answer;
    }
};

class Workspace : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("kivora_ws_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        file = dir / "工程.xml";
        fs::copy_file(kSample, file);
    }
    void TearDown() override { fs::remove_all(dir); }
    void WriteFile(const fs::path& path, const std::string& utf8) {
        TXMLTag doc;
        doc.LoadFromString(utf8);
        doc.SaveToFile(path);
    }
    fs::path dir;
    fs::path file;
    ScriptedPrompt prompt;
    SaveAs ui;
};

TEST_F(Workspace, OpensLocksAndRoundTrips) {
    TCoEditWorkspace ws(prompt, &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    EXPECT_EQ(ws.StatusText(), file.string());
    EXPECT_EQ(ws.ChangeCount(), 1);
    EXPECT_EQ(ws.Model().View().mode, 2);
    EXPECT_EQ(ws.Model().Rows().size(), 6u);
    EXPECT_FALSE(ws.Modified());
    EXPECT_TRUE(IsLockedByOther(file));
    EXPECT_EQ(ws.RestrictionRows().size(), 1u);

    ws.Settings().overwriteConfirm = false;
    ws.SetModified(true);
    ws.SaveDocument();
    EXPECT_FALSE(ws.Modified());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(IsLockedByOther(file)); // the lock moved to the rewritten file
    // Only ファイル名 differs from the sample: it now holds the path opened.
    TXMLTag saved;
    saved.LoadFromFile(file);
    EXPECT_EQ(saved.ReadText(saved.FindTag(saved.RootTag(), "鏡ブロック"), "ファイル名"), file.string());
    saved.WriteText(saved.FindTag(saved.RootTag(), {"鏡ブロック", "ファイル名"}),
                    "鳴瀬川下流河川改修工事.XML");
    saved.SetIndent(true);
    EXPECT_EQ(saved.SaveToBytes(), ReadBytes(kSample));
    // The same file under another spelling is still this workspace's own.
    EXPECT_TRUE(ws.WriteDocument(dir / "." / file.filename(), false));
    // Opening it again keeps it writable.
    ASSERT_TRUE(ws.OpenDocument(file));
    EXPECT_FALSE(ws.ReadOnly());
}

TEST_F(Workspace, ImportedFileNameIsNotWrittenOverWithoutTheDialog) {
    const fs::path other = dir / "他人.xml";
    fs::copy_file(file, other);
    TXMLTag built;
    built.LoadFromString("<ROOT><鏡ブロック><ファイル名>" + other.string() +
                         "</ファイル名></鏡ブロック><体系ブロック/></ROOT>");
    TCoEditWorkspace ws(prompt, &ui);
    ws.AdoptDocument(built);
    const std::string before = ReadBytes(other);
    ws.SaveDocument(); // the dialog is cancelled
    EXPECT_EQ(ui.asked, 1);
    EXPECT_EQ(ReadBytes(other), before);
    EXPECT_TRUE(ws.Modified());
}

TEST_F(Workspace, SecondOpenerIsReadOnlyAndSavesAs) {
    TCoEditWorkspace first(prompt, &ui);
    ASSERT_TRUE(first.OpenDocument(file));
    TCoEditWorkspace second(prompt, &ui);
    ASSERT_TRUE(second.OpenDocument(file));
    EXPECT_TRUE(second.ReadOnly());
    EXPECT_EQ(second.StatusText(), "[読込専用] " + file.string());
    ui.answer = dir / "別名.xml";
    second.SaveDocument();
    EXPECT_EQ(ui.asked, 1);
    EXPECT_FALSE(second.ReadOnly());
    EXPECT_EQ(second.StatusText(), (dir / "別名.xml").string());
    // Saving over the file the first instance holds fails and keeps everything.
    second.SetModified(true);
    EXPECT_FALSE(second.WriteDocument(file, false));
    EXPECT_TRUE(second.Modified());
    EXPECT_EQ(second.Lock().Path(), dir / "別名.xml");
    EXPECT_EQ(prompt.messages.back().substr(0, 30),
              std::string("工程表データの書き込みエラーが発生しました。").substr(0, 30));
}

TEST_F(Workspace, FailedWriteLeavesOldFileAndModifiedState) {
    TCoEditWorkspace ws(prompt, &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    const std::string before = ReadBytes(file);
    ws.SetModified(true);
    EXPECT_FALSE(ws.WriteDocument(dir / "no-such-folder" / "x.xml", false));
    EXPECT_TRUE(ws.Modified());
    EXPECT_EQ(ws.Lock().Path(), file);
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(
        ws.Document().ReadText(ws.Document().FindTag(ws.Document().RootTag(), "鏡ブロック"), "ファイル名"),
        file.string());
}

TEST_F(Workspace, RefusesWhatIsNoScheduleDocument) {
    TCoEditWorkspace ws(prompt, &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    struct Case {
        std::string xml;
        std::string message;
    };
    const Case cases[] = {
        {"<ROOT><鏡ブロック><ファイル名 属性='実工程データ'/></鏡ブロック><体系ブロック/></ROOT>",
         "工程計画情報ファイルではありません。"},
        {"<ROOT><鏡ブロック/><体系ブロック/></ROOT>", "工程計画情報ファイルではありません。"},
        {"<ROOT><鏡ブロック><ファイル名 形式='2019.02'/></鏡ブロック><体系ブロック/></ROOT>",
         "この工程表データ[2019.02形式]には対応していません。\r\nプログラムのバージョンをご確認ください。"},
    };
    for (const auto& c : cases) {
        WriteFile(dir / "bad.xml", c.xml);
        EXPECT_FALSE(ws.OpenDocument(dir / "bad.xml"));
        EXPECT_EQ(prompt.messages.back(), c.message);
        EXPECT_EQ(ws.Lock().Path(), file); // the previous document stays
        EXPECT_EQ(ws.Model().Rows().size(), 6u);
    }
    WriteFile(dir / "empty.xml",
              "<ROOT><鏡ブロック><ファイル名 形式=' 2019.01 '/></鏡ブロック><体系ブロック/></ROOT>");
    EXPECT_TRUE(ws.OpenDocument(dir / "empty.xml"));
    EXPECT_EQ(ws.Model().Rows().size(), 0u);
}

// A line whose 工程履歴 and 工程実績 show each upgrade step.
std::string OldDocument(const std::string& format, const std::string& rainAttr = "") {
    return "<ROOT><鏡ブロック><ファイル名" + format +
           "/><雨休率>1.7</雨休率></鏡ブロック><体系ブロック>"
           "<体系><レベル>4</レベル><番号>1</番号><名称>a</名称>"
           "<工程履歴>旧<雨休" +
           rainAttr +
           ">2</雨休><雨休率>1.5</雨休率><雨休率考慮日数>3</雨休率考慮日数>"
           "<期間 番号='1'><開始 V='4'>4</開始><供用>7</供用></期間></工程履歴>"
           "<工程実績><期間 "
           "番号='1'><開始>5</開始><終了>12</終了><加算>1</加算><雨休>2</雨休></期間></工程実績>"
           "</体系></体系ブロック></ROOT>";
}

TEST(DocumentFormat, UpgradeStepsByVersion) {
    struct Case {
        std::string format;
        std::string rainAttr;
        std::string start, usage, rate, coverRate, actualDays;
    };
    const Case cases[] = {
        {"", "", "5", "7", "0.5", "0.7", "7"},
        {" 形式='2017.01'", "", "4", "7", "0.5", "0.7", "7"},
        {" 形式='2018.00'", "", "4", "", "0.5", "0.7", "7"},
        {" 形式='2018.00'", " 雨休率='1'", "4", "", "1.5", "1.7", "7"},
        {" 形式='2019.01'", "", "4", "", "1.5", "1.7", ""},
    };
    for (const auto& c : cases) {
        TXMLTag doc;
        doc.LoadFromString(OldDocument(c.format, c.rainAttr));
        CheckScheduleDocument(doc);
        CheckDocumentFormat(doc);
        XmlNode line = doc.FindTag(doc.RootTag(), {"体系ブロック", "体系"});
        XmlNode current = doc.FindTag(line, "工程履歴");
        EXPECT_EQ(doc.ReadText(doc.FindTag(current, "期間"), "開始"), c.start) << c.format;
        EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(current, {"期間", "開始"}), "V"), c.start) << c.format;
        EXPECT_EQ(doc.ReadText(current, "供用1"), c.usage) << c.format;
        EXPECT_EQ(doc.ReadText(current, "雨休率"), c.rate) << c.format;
        EXPECT_EQ(doc.ReadText(doc.FindTag(doc.RootTag(), "鏡ブロック"), "雨休率"), c.coverRate) << c.format;
        EXPECT_EQ(doc.FindTag(current, "雨休率考慮日数") != nullptr, c.rate == "1.5") << c.format;
        EXPECT_EQ(doc.ReadText(doc.FindTag(line, {"工程実績", "期間"}), "日数"), c.actualDays) << c.format;
    }
}

TEST_F(Workspace, InitialiseNeedsTheFilesBesideTheProgram) {
    TCoEditWorkspace ws(prompt, &ui);
    EXPECT_FALSE(ws.Initialise(dir, [] { return false; }));
    EXPECT_EQ(prompt.messages.back(), "システム設定が正しくありません。");
    EXPECT_FALSE(ws.Initialise(dir));
    EXPECT_EQ(prompt.messages.back(), "日当り施工量データベース(SekouNichi.db)ファイルが見つかりません。");
    std::ofstream(dir / "SekouNichi.db").put('x');
    EXPECT_FALSE(ws.Initialise(dir));
    EXPECT_EQ(prompt.messages.back(),
              "工期判定用工事区分パラメータリスト(工事区分Ab.dat)ファイルが見つかりません。");
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "工事区分Ab.dat", dir / "工事区分Ab.dat");
    EXPECT_FALSE(ws.Initialise(dir));
    EXPECT_EQ(prompt.messages.back(), "整備局コード選択用リスト(整備局コード.dat)ファイルが見つかりません。");
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "整備局コード.dat", dir / "整備局コード.dat");
    EXPECT_TRUE(ws.Initialise(dir));
    EXPECT_EQ(ws.ConstructionTypes().Count(), 15);
    EXPECT_EQ(ws.ConstructionTypes()[0]->name, "河川工事");
    EXPECT_EQ(ws.Bureaus()[1]->name, "東北地方整備局");
}

TEST_F(Workspace, QueryCloseAsksWhenModified) {
    TCoEditWorkspace ws(prompt, &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    EXPECT_TRUE(ws.QueryClose());
    ws.SetModified(true);
    prompt.answers = {Answer::Cancel, Answer::No, Answer::Yes, Answer::No};
    EXPECT_FALSE(ws.QueryClose());
    EXPECT_EQ(prompt.messages.back(), "データは更新されています。保存しますか？");
    EXPECT_TRUE(ws.QueryClose());
    EXPECT_FALSE(ws.QueryClose()); // Yes, then "No" to overwriting: nothing saved, window stays
    EXPECT_TRUE(ws.Modified());
}

TEST_F(Workspace, AdoptGivesEveryDetailLineACurrentSchedule) {
    TXMLTag built;
    built.LoadFromString(
        "<ROOT><鏡ブロック><ファイル名>新規.XML</ファイル名><雨休率>0.6</雨休率></鏡ブロック><体系ブロック>"
        "<体系><レベル>4</レベル><番号>1</番号><名称>準備工</名称></体系>"
        "<体系><レベル>4</レベル><番号>2</番号><名称>掘削</名称></体系></体系ブロック></ROOT>");
    TCoEditWorkspace ws(prompt, &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    ws.AdoptDocument(built);
    EXPECT_FALSE(ws.Lock().Held());
    EXPECT_TRUE(ws.Modified());
    EXPECT_EQ(ws.StatusText(), "");
    EXPECT_EQ(ws.Model().FindLine(1)->Variant(Slot::Current).rate, "0");
    EXPECT_EQ(ws.Model().FindLine(2)->Variant(Slot::Current).rate, "0.6");
    ui.answer = dir / "新規.xml";
    ws.SaveDocument(); // no folder in ファイル名: save as
    EXPECT_EQ(ui.asked, 1);
    EXPECT_TRUE(fs::exists(dir / "新規.xml"));
    EXPECT_TRUE(ws.Lock().Held());
}

} // namespace
} // namespace kivora
