/*
 * Tests for opening, checking, upgrading, locking and saving schedule documents through
 * TCoEditWorkspace, and for the start-up files, settings, options and work folder it depends on.
 * The Workspace fixture gives each test its own temporary folder holding a copy of the sample
 * document. A ScriptedPrompt records every message shown and hands out scripted answers, and
 * SaveAs stands in for the save dialog. Tests that touch settings first call InstallProgram and
 * then Initialise, because Initialise reads the files beside the program path. Environment
 * variables that tests set are cleared again in TearDown.
 */
#include "core/app/CoEditWorkspace.h"
#include "core/app/DocumentFormat.h"
#include "core/common/Cp932.h"
#include "core/schedule/History.h"
#include "core/settings/CoDisplaySettings.h"
#include "support/FileGuards.h"
#include "support/ScriptedPrompt.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <unistd.h>

namespace kivora {
namespace {

namespace fs = std::filesystem;
using testing::ScriptedPrompt;

// Tests only read this shipped sample. They work on the fixture's copy, and several compare their
// results against this file's content.
const fs::path kSample = fs::path(KIVORA_DATA_DIR) / "sample/鳴瀬川下流河川改修工事.xml";

// Reads the whole file in binary mode so that Cp932 bytes and \r\n come back unchanged. If the
// file cannot be opened, nothing is inserted and the result is an empty string.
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
        // The process id and the test name make the folder unique per run and per test. remove_all
        // clears anything left by an earlier run that did not reach TearDown.
        dir = fs::temp_directory_path() / ("kivora_ws_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // Each test works on this copy, so opening, locking and rewriting it never touches
        // kSample.
        file = dir / "工程.xml";
        fs::copy_file(kSample, file);
    }
    // The runtime, temporary-folder and documents variables some tests set must not leak into
    // later tests in the same process. TearDown runs after a GTEST_SKIP too.
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        ::unsetenv("TMPDIR");
        fs::remove_all(dir);
    }
    // Default lists and options go to a store of the test's own, never the user's.
    fs::path Config() const { return dir / "config"; }
    // A program folder with everything Initialise needs; returns the program's path.
    fs::path InstallProgram() {
        // The program file itself is never created. Only the files placed beside it in dir are
        // needed.
        const fs::path data(KIVORA_DATA_DIR);
        for (const char* name : {"QKZTR.res", "工事区分Ab.dat", "整備局コード.dat"})
            fs::copy_file(data / name, dir / name, fs::copy_options::overwrite_existing);
        // One byte is enough: the test below shows that merely creating this file moves Initialise
        // on to its next check.
        std::ofstream(dir / "SekouNichi.db").put('x');
        return dir / "kivora";
    }
    // The settings file is stored in Cp932, so the UTF-8 text is converted first. Binary mode
    // keeps the \r\n line ends as written.
    void WriteIni(const std::string& utf8) {
        std::ofstream(dir / "QKZTR.ini", std::ios::binary) << Utf8ToCp932(utf8);
    }
    // Deletes whole blocks under the root so that a test can open a document that lacks them.
    void RemoveBlocks(const fs::path& path, std::initializer_list<std::string_view> blocks) {
        TXMLTag doc;
        doc.LoadFromFile(path);
        for (auto block : blocks)
            doc.DeleteTag(doc.RootTag(), block);
        doc.SaveToFile(path);
    }
    // Parses the UTF-8 text and saves it through TXMLTag, so the file is written the way documents
    // are saved rather than as the raw literal.
    void WriteFile(const fs::path& path, const std::string& utf8) {
        TXMLTag doc;
        doc.LoadFromString(utf8);
        doc.SaveToFile(path);
    }
    // Per-test folder; file is the working copy of the sample inside it.
    fs::path dir;
    fs::path file;
    // Shared by every workspace in a test, so messages pile up and tests look at back() for the
    // latest one.
    ScriptedPrompt prompt;
    SaveAs ui;
};

// Stored end and start values in a file are not trusted: opening recomputes them, so they match a
// reference opened from the untouched sample.
TEST_F(Workspace, OpenRecomputesStoredDerivedValues) {
    TCoEditWorkspace reference(prompt, Config(), &ui);
    ASSERT_TRUE(reference.OpenDocument(kSample));
    const auto period = [](TCoEditWorkspace& ws, int line) {
        return ws.Model().FindLine(line)->Variant(Slot::Current).periods.FindPeriod(1, false);
    };
    const std::string prepEnd = period(reference, 4)->end;
    const std::string digStart = period(reference, 8)->start;

    // Stale values in the file: the 準備工 end and the start of the 掘削 period linked after it.
    std::string bytes = ReadBytes(file);
    // The file bytes are Cp932, so the search and the replacement use the converted text. A failed
    // ASSERT inside this lambda only leaves the lambda; the test is still marked failed.
    const auto replace = [&bytes](const std::string& from, const std::string& to) {
        const auto at = bytes.find(Utf8ToCp932(from));
        ASSERT_NE(at, std::string::npos) << from;
        bytes.replace(at, Utf8ToCp932(from).size(), Utf8ToCp932(to));
    };
    // Writes deliberately wrong values, 90 for the end and 3 for the start carrying V="11", in
    // place of the computed ones.
    replace("<終了>" + prepEnd + "</終了>", "<終了>90</終了>");
    replace("<開始 V=\"11\">" + digStart + "</開始>", "<開始 V=\"11\">3</開始>");
    // trunc replaces the file's whole content with the edited bytes.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;

    TCoEditWorkspace ws(prompt, Config(), &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    // Recomputation on open does not count as a user change, so the document stays unmodified.
    EXPECT_FALSE(ws.Modified());
    EXPECT_EQ(period(ws, 4)->end, prepEnd);
    EXPECT_EQ(period(ws, 8)->start, digStart);
    // The summary's latest end is also derived from the recomputed periods, not from the stale
    // file values.
    EXPECT_EQ(ws.Summary().span.latestEnd, reference.Summary().span.latestEnd);
}

// The first open locks the file, and a save moves the lock onto the rewritten file. The test
// checks that the saved output matches the sample exactly except for ファイル名.
TEST_F(Workspace, OpensLocksAndRoundTrips) {
    TCoEditWorkspace ws(prompt, Config(), &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    // A writable document shows just its path; the read-only case below adds a prefix.
    EXPECT_EQ(ws.StatusText(), file.string());
    EXPECT_EQ(ws.ChangeCount(), 1);
    EXPECT_EQ(ws.Model().View().mode, 2);
    EXPECT_EQ(ws.Model().Rows().size(), 6u);
    EXPECT_FALSE(ws.Modified());
    // Comes from the test support: another holder would find the file locked while this workspace
    // has it open.
    EXPECT_TRUE(IsLockedByOther(file));
    // These counts come from the sample's own list blocks.
    EXPECT_EQ(ws.Restrictions().Count(), 1);
    EXPECT_EQ(ws.Suppressions().Count(), 2);

    // With the overwrite question off, SaveDocument shows no message at all, as the next checks
    // confirm.
    ws.Settings().overwriteConfirm = false;
    ws.SetModified(true);
    ws.SaveDocument();
    EXPECT_FALSE(ws.Modified());
    EXPECT_TRUE(prompt.messages.empty());
    EXPECT_TRUE(IsLockedByOther(file)); // the lock moved to the rewritten file
    // The sample holds what a save writes; only ファイル名 takes the path opened.
    TXMLTag expected;
    expected.LoadFromFile(kSample);
    // The expected output is the sample with ファイル名 replaced by the opened path, saved with
    // indenting on, as a save writes it.
    expected.WriteText(expected.FindTag(expected.RootTag(), {"鏡ブロック", "ファイル名"}), file.string());
    expected.SetIndent(true);
    const std::string saved = ReadBytes(file);
    EXPECT_EQ(saved, expected.SaveToBytes());
    // Reopening and saving again changes nothing more.
    ASSERT_TRUE(ws.OpenDocument(file));
    // The display settings come back from the document that was just saved.
    EXPECT_EQ(ws.Display().dayDisplay, kCalendarDates);
    EXPECT_EQ(ws.Display().ColourInForce(DisplayColour::LowerText), (TRGBColour{0, 0, 0}));
    EXPECT_EQ(ws.Display().ColourInForce(DisplayColour::LowerBar), (TRGBColour{0, 0x80, 0xff}));
    ws.SaveDocument();
    // A second save of the reopened document gives identical bytes, so a save-and-open round trip
    // is stable.
    EXPECT_EQ(ReadBytes(file), saved);
    // The same file under another spelling is still this workspace's own.
    EXPECT_TRUE(ws.WriteDocument(dir / "." / file.filename(), false));
    // Opening it again keeps it writable.
    ASSERT_TRUE(ws.OpenDocument(file));
    // The workspace's own lock does not make its reopen read-only.
    EXPECT_FALSE(ws.ReadOnly());
}

// An adopted document whose ファイル名 names an existing file is not written there directly.
// SaveDocument asks through the dialog, and the cancelled dialog leaves the other file's bytes and
// the modified flag as they were.
TEST_F(Workspace, ImportedFileNameIsNotWrittenOverWithoutTheDialog) {
    const fs::path other = dir / "他人.xml";
    fs::copy_file(file, other);
    TXMLTag built;
    built.LoadFromString("<ROOT><鏡ブロック><ファイル名>" + other.string() +
                         "</ファイル名></鏡ブロック><体系ブロック/></ROOT>");
    TCoEditWorkspace ws(prompt, Config(), &ui);
    ws.AdoptDocument(built);
    const std::string before = ReadBytes(other);
    ws.SaveDocument(); // the dialog is cancelled
    EXPECT_EQ(ui.asked, 1);
    EXPECT_EQ(ReadBytes(other), before);
    EXPECT_TRUE(ws.Modified());
}

// While the first workspace holds the lock, a second one opens the file read-only. A save-as to a
// new name makes it writable and moves its lock there.
TEST_F(Workspace, SecondOpenerIsReadOnlyAndSavesAs) {
    TCoEditWorkspace first(prompt, Config(), &ui);
    ASSERT_TRUE(first.OpenDocument(file));
    TCoEditWorkspace second(prompt, Config(), &ui);
    ASSERT_TRUE(second.OpenDocument(file));
    EXPECT_TRUE(second.ReadOnly());
    // Read-only documents carry this prefix before the path in the status text.
    EXPECT_EQ(second.StatusText(), "[読込専用] " + file.string());
    ui.answer = dir / "別名.xml";
    second.SaveDocument();
    EXPECT_EQ(ui.asked, 1);
    EXPECT_FALSE(second.ReadOnly());
    EXPECT_EQ(second.StatusText(), (dir / "別名.xml").string());
    // Saving over the file the first instance holds fails and keeps everything.
    second.SetModified(true);
    // Writing onto the file the first workspace holds fails. The modified flag stays set and the
    // lock stays on 別名.xml.
    EXPECT_FALSE(second.WriteDocument(file, false));
    EXPECT_TRUE(second.Modified());
    EXPECT_EQ(second.Lock().Path(), dir / "別名.xml");
    // Only the first 30 bytes are compared, because the fixed text is followed by the system's
    // reason for the failure.
    EXPECT_EQ(prompt.messages.back().substr(0, 30),
              std::string("工程表データの書き込みエラーが発生しました。").substr(0, 30));
}

// A write into a folder that does not exist fails with ENOENT and changes nothing: the lock, the
// old file's bytes and the in-memory ファイル名 all stay on the original path.
TEST_F(Workspace, FailedWriteLeavesOldFileAndModifiedState) {
    TCoEditWorkspace ws(prompt, Config(), &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    const std::string before = ReadBytes(file);
    ws.SetModified(true);
    EXPECT_FALSE(ws.WriteDocument(dir / "no-such-folder" / "x.xml", false));
    // The fixed text is followed by the system's reason.
    EXPECT_NE(prompt.messages.back().find(std::strerror(ENOENT)), std::string::npos)
        << prompt.messages.back();
    EXPECT_TRUE(ws.Modified());
    EXPECT_EQ(ws.Lock().Path(), file);
    EXPECT_EQ(ReadBytes(file), before);
    EXPECT_EQ(
        ws.Document().ReadText(ws.Document().FindTag(ws.Document().RootTag(), "鏡ブロック"), "ファイル名"),
        file.string());
}

TEST_F(Workspace, SavesThroughALinkAndInAnUnwritableFolder) {
    // Opened through a link: the link stays, the file it names gets the content and the lock.
    fs::create_directory(dir / "real");
    // The real file moves into a subfolder, and the original name becomes a symbolic link to it.
    fs::rename(file, dir / "real" / "工程.xml");
    fs::create_symlink(dir / "real" / "工程.xml", file);
    TCoEditWorkspace ws(prompt, Config(), &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    ws.Document().WriteText(ws.Document().FindTag(ws.Document().RootTag(), "鏡ブロック"), "リンク", "工事名");
    // Writing through the link must replace the target's content, not the link itself.
    ASSERT_TRUE(ws.WriteDocument(file, false)) << prompt.messages.back();
    EXPECT_TRUE(fs::is_symlink(file));
    EXPECT_NE(ReadBytes(dir / "real" / "工程.xml").find(Utf8ToCp932("リンク")), std::string::npos);
    // The lock follows the link to the file it names.
    EXPECT_TRUE(ws.Lock().Holds(dir / "real" / "工程.xml"));
    // A held file whose folder takes no new file is written in place and stays locked.
    testing::Unwritable folder(dir / "real");
    // Unwritable is a support guard that restores the folder's permissions when it goes out of
    // scope. When the file system ignores permissions, for example for a privileged user, the rest
    // of the test is skipped.
    if (!folder.ok()) GTEST_SKIP() << "the file system cannot make a folder unwritable";
    ws.Document().WriteText(ws.Document().FindTag(ws.Document().RootTag(), "鏡ブロック"), "その場", "工事名");
    ws.SetModified(true);
    // The folder takes no new file, so the write goes into the existing file in place and still
    // succeeds.
    ASSERT_TRUE(ws.WriteDocument(file, false)) << prompt.messages.back();
    EXPECT_FALSE(ws.Modified());
    EXPECT_NE(ReadBytes(dir / "real" / "工程.xml").find(Utf8ToCp932("その場")), std::string::npos);
    // The test expects Holds to accept the link's path as well as the target's.
    EXPECT_TRUE(ws.Lock().Holds(file));
}

// Each pass writes an over-large 期間数 into 工程履歴 and opens the file with a fresh workspace. Both a
// value far beyond any integer width and the first value past the limit are refused, and the
// message names 期間数.
TEST_F(Workspace, APeriodCountBeyondTheFormatIsRefused) {
    TXMLTag doc;
    doc.LoadFromFile(file);
    XmlNode history = doc.FindTag(doc.FindTag(doc.RootTag(), "鏡ブロック"), "工程履歴");
    ASSERT_NE(history, nullptr);
    for (const char* count : {"99999999999", "1819"}) {
        doc.WriteText(history, count, "期間数");
        doc.SaveToFile(file);
        TCoEditWorkspace ws(prompt, Config(), &ui);
        EXPECT_FALSE(ws.OpenDocument(file)) << count;
        EXPECT_NE(prompt.messages.back().find("期間数"), std::string::npos) << prompt.messages.back();
    }
    // Pins the limit, so 1819 above is exactly one past it.
    EXPECT_EQ(kMaxPeriodCount, 1818);
}

// Each case fails with its own message and leaves the previously opened document in place. The
// first two fail the schedule-document check; the third carries a format version that is not
// accepted.
TEST_F(Workspace, RefusesWhatIsNoScheduleDocument) {
    TCoEditWorkspace ws(prompt, Config(), &ui);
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
        // After a refused open, the lock and the six rows still belong to file.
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
    // The optional 形式 attribute is spliced into ファイル名 and the optional 雨休率 attribute into 雨休. 工程履歴
    // holds start 4 with V='4', 供用 7 and rate 1.5. 工程実績 holds a period from 5 to 12 with 加算 1 and
    // 雨休 2.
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

// Runs the two checks on documents of each format version and reads back the upgraded values.
// Without 形式, the start reads 5; in every other case it stays 4. 供用 becomes 供用1 = 7 only before
// 2018.00. The rates read 0.5 and 0.7 unless 雨休 carries 雨休率='1' or the format is 2019.01, where
// they stay 1.5 and 1.7. 日数 = 7 appears in 工程実績 in every case except 2019.01.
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
        // Both checks change doc in place. The schedule check runs first and the format upgrade
        // second, as in an open.
        CheckScheduleDocument(doc);
        CheckDocumentFormat(doc);
        XmlNode line = doc.FindTag(doc.RootTag(), {"体系ブロック", "体系"});
        XmlNode current = doc.FindTag(line, "工程履歴");
        EXPECT_EQ(doc.ReadText(doc.FindTag(current, "期間"), "開始"), c.start) << c.format;
        EXPECT_EQ(TXMLTag::ReadAttr(doc.FindTag(current, {"期間", "開始"}), "V"), c.start) << c.format;
        EXPECT_EQ(doc.ReadText(current, "供用1"), c.usage) << c.format;
        EXPECT_EQ(doc.ReadText(current, "雨休率"), c.rate) << c.format;
        EXPECT_EQ(doc.ReadText(doc.FindTag(doc.RootTag(), "鏡ブロック"), "雨休率"), c.coverRate) << c.format;
        // 雨休率考慮日数 stays exactly in the cases whose rate stays 1.5.
        EXPECT_EQ(doc.FindTag(current, "雨休率考慮日数") != nullptr, c.rate == "1.5") << c.format;
        EXPECT_EQ(doc.ReadText(doc.FindTag(line, {"工程実績", "期間"}), "日数"), c.actualDays) << c.format;
    }
}

// Initialise checks its files in a fixed order, and each step adds the file the previous message
// named. The order is: QKZTR.res (a missing or unparsable file gives the same message), then
// SekouNichi.db, 工事区分Ab.dat and 整備局コード.dat. Only with all four present does it load the lists and
// calendar tables.
TEST_F(Workspace, InitialiseNeedsTheFilesBesideTheProgram) {
    TCoEditWorkspace ws(prompt, Config(), &ui);
    const fs::path program = dir / "kivora";
    EXPECT_FALSE(ws.Initialise(program));
    EXPECT_EQ(prompt.messages.back(), "システム設定が正しくありません。");
    std::ofstream(dir / "QKZTR.res") << "<ROOT><ParamInfo>";
    EXPECT_FALSE(ws.Initialise(program));
    EXPECT_EQ(prompt.messages.back(), "システム設定が正しくありません。");
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "QKZTR.res", dir / "QKZTR.res",
                  fs::copy_options::overwrite_existing);
    EXPECT_FALSE(ws.Initialise(program));
    EXPECT_EQ(prompt.messages.back(), "日当り施工量データベース(SekouNichi.db)ファイルが見つかりません。");
    std::ofstream(dir / "SekouNichi.db").put('x');
    EXPECT_FALSE(ws.Initialise(program));
    EXPECT_EQ(prompt.messages.back(),
              "工期判定用工事区分パラメータリスト(工事区分Ab.dat)ファイルが見つかりません。");
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "工事区分Ab.dat", dir / "工事区分Ab.dat");
    EXPECT_FALSE(ws.Initialise(program));
    EXPECT_EQ(prompt.messages.back(), "整備局コード選択用リスト(整備局コード.dat)ファイルが見つかりません。");
    fs::copy_file(fs::path(KIVORA_DATA_DIR) / "整備局コード.dat", dir / "整備局コード.dat");
    EXPECT_TRUE(ws.Initialise(program));
    // Fifteen construction types come from the shipped 工事区分Ab.dat.
    EXPECT_EQ(ws.ConstructionTypes().Count(), 15);
    EXPECT_EQ(ws.ConstructionTypes()[0]->name, "河川工事");
    EXPECT_EQ(ws.Bureaus()[1]->name, "東北地方整備局");
    EXPECT_EQ(ws.Caption(), "Kivora 工程表作成システム");
    EXPECT_GT(ws.CalendarTables().Holidays.Count(), 0);
    EXPECT_GT(ws.CalendarTables().Eras.Count(), 0);
    EXPECT_EQ(ws.Databases().dailyOutputs, dir / "SekouNichi.db");
}

// Each case starts from a clean folder with no settings file and no databases, then writes its
// own. A registration flag stays on only when its database file exists. An assist server in the
// settings counts as having every database.
TEST_F(Workspace, SettingsFlagsComeFromTheSettingsFile) {
    const fs::path program = InstallProgram();
    struct Case {
        std::string ini;                    // empty: no settings file
        std::vector<std::string> databases; // plan and case databases present
        TWorkspaceSettings expected;
    };
    TWorkspaceSettings changed;
    changed.overwriteConfirm = false;
    changed.showFileName = false;
    changed.caseRegistration = true;
    changed.weatherImport = true;
    changed.mailSubmission = true;
    changed.mailTo = "a@example.jp";
    changed.mailBodyFile = "本文.txt";
    TWorkspaceSettings allOn;
    allOn.planRegistration = true;
    allOn.caseRegistration = true;
    TWorkspaceSettings planOnly;
    planOnly.planRegistration = true;
    const std::string registration = "[設定]\r\n工程表登録機能=1\r\n工程事例登録機能=1\r\n";
    TWorkspaceSettings onServer = allOn;
    // The fields are host, port, database and user, in the order that Url() puts them into a
    // postgresql URL.
    onServer.assistServer = {"db.example", "5433", "plans", "kim"};
    const Case cases[] = {
        {"", {}, TWorkspaceSettings{}},
        {"[設定]\r\n上書き確認=0\r\nファイル名表示=0\r\n工程事例登録機能=1\r\n気象データ取込=1\r\n"
         "メール提出機能=1\r\n[メール]\r\n宛先=a@example.jp\r\n本文=本文.txt\r\n",
         {"工程事例データ.db"},
         changed},
        // Registration is forced off when its databases are missing; the plan database is made
        // from its template.
        {registration, {}, TWorkspaceSettings{}},
        {registration, {"工程表標準工事.db"}, planOnly},
        {registration, {"工程表標準工事.db", "工程表アシスト.db", "工程事例データ.db"}, allOn},
        // A server has every database, whatever files lie beside the program.
        {registration + "[工程表アシスト]\r\nHOST=db.example\r\nPORT=5433\r\nDATABASE=plans\r\nUSERID=kim\r\n",
         {},
         onServer},
    };
    for (const auto& c : cases) {
        fs::remove(dir / "QKZTR.ini");
        for (const char* db : {"工程表標準工事.db", "工程表アシスト.db", "工程事例データ.db"})
            fs::remove(dir / db);
        if (!c.ini.empty()) WriteIni(c.ini);
        for (const auto& db : c.databases)
            std::ofstream(dir / db).put('x');
        TCoEditWorkspace ws(prompt, Config(), &ui);
        ASSERT_TRUE(ws.Initialise(program)) << c.ini;
        EXPECT_TRUE(ws.Settings() == c.expected) << c.ini;
        // No case provides a mail template file, so mail is never armed even when mail submission
        // is switched on.
        EXPECT_FALSE(ws.MailArmed()) << c.ini; // no template file
        const TAssistDbPlace place = ws.AssistPlace();
        EXPECT_EQ(place.IsServer(), c.expected.assistServer.Named()) << c.ini;
        if (place.IsServer())
            EXPECT_EQ(place.Url(), "postgresql://kim@db.example:5433/plans");
        else
            EXPECT_EQ(place.FolderPath(), program.parent_path());
    }
}

// The settings name a template in a folder that does not exist, so the workspace falls back to a
// file of the same name beside the program. The body comes back as lines with \r\n stripped and
// the $FILENAME$ placeholder left as written.
TEST_F(Workspace, MailTemplateIsFoundBesideTheProgram) {
    const fs::path program = InstallProgram();
    WriteIni("[メール]\r\n宛先=a@example.jp\r\n本文=" + (dir / "nowhere" / "雛形.txt").string() + "\r\n");
    std::ofstream(dir / "雛形.txt", std::ios::binary) << Utf8ToCp932("件名 $FILENAME$\r\n\r\n本文\r\n");
    TCoEditWorkspace ws(prompt, Config(), &ui);
    ASSERT_TRUE(ws.Initialise(program));
    EXPECT_EQ(ws.MailBody(), (std::vector<std::string>{"件名 $FILENAME$", "", "本文"}));
    EXPECT_TRUE(ws.MailArmed());
}

// Two workspaces in one run each get their own work folder, and every folder from it up to the
// runtime folder is owner-only. Destroying a workspace removes its folder together with anything
// written into it.
TEST_F(Workspace, WorkFolderIsPrivateUniqueAndRemoved) {
    const fs::path program = InstallProgram();
    // Each user's work folders lie in the user's runtime folder, closed to everybody else.
    fs::create_directory(dir / "run");
    ::chmod((dir / "run").c_str(), 0700);
    ::setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
    fs::path first;
    {
        TCoEditWorkspace a(prompt, Config(), &ui);
        TCoEditWorkspace b(prompt, Config(), &ui);
        ASSERT_TRUE(a.Initialise(program));
        ASSERT_TRUE(b.Initialise(program));
        first = a.WorkFolder().Path();
        EXPECT_EQ(first.parent_path(), dir / "run" / "kivora" / "_QKTEMP_");
        EXPECT_EQ(first.filename().string().substr(0, 4), ".QK$");
        // Walks up from the work folder and stops at run, checking that each level is owner-only.
        for (fs::path p = first; p != dir / "run"; p = p.parent_path())
            EXPECT_EQ(fs::status(p).permissions() & fs::perms::all, fs::perms::owner_all) << p;
        EXPECT_NE(first, b.WorkFolder().Path());
        std::ofstream(first / "left.txt") << "x";
    }
    EXPECT_FALSE(fs::exists(first));
    // Without a runtime folder: a folder of the user's own in the temporary folder. A shared
    // "_QKTEMP_" left there by somebody else, open to all, is not used.
    ::unsetenv("XDG_RUNTIME_DIR");
    // A pre-made shared _QKTEMP_ open to everybody (0777) sits in the temporary folder; the
    // workspace must build its own per-user folder instead.
    fs::create_directories(dir / "tmp" / "_QKTEMP_");
    ::chmod((dir / "tmp" / "_QKTEMP_").c_str(), 0777);
    ::setenv("TMPDIR", (dir / "tmp").c_str(), 1);
    {
        TCoEditWorkspace ws(prompt, Config(), &ui);
        ASSERT_TRUE(ws.Initialise(program));
        // Without a runtime folder, the per-user folder is named with the user id, e.g.
        // kivora-1000 for uid 1000.
        const fs::path own = dir / "tmp" / ("kivora-" + std::to_string(::getuid()));
        EXPECT_EQ(ws.WorkFolder().Path().parent_path(), own / "_QKTEMP_");
        EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // A link planted in the folder's place is refused, not followed.
    const fs::path own = dir / "tmp" / ("kivora-" + std::to_string(::getuid()));
    fs::remove_all(own);
    fs::create_directory(dir / "elsewhere");
    // A symbolic link now sits where the per-user folder belongs. Initialise must fail rather than
    // create anything inside the folder the link points to.
    fs::create_directory_symlink(dir / "elsewhere", own);
    TCoEditWorkspace ws(prompt, Config(), &ui);
    EXPECT_FALSE(ws.Initialise(program));
    ::unsetenv("TMPDIR");
    // The failure message names the work folder, and the link's target stays empty.
    EXPECT_NE(prompt.messages.back().find("作業フォルダ("), std::string::npos);
    EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

// The program folder, its parameters and its settings file are all unwritable. Initialise still
// succeeds, and a settings change lands in a per-user copy under the test's config store, leaving
// the installed file untouched.
TEST_F(Workspace, ASystemWideInstallationStartsAndKeepsChangesPerUser) {
    const fs::path program = InstallProgram();
    WriteIni("[基本設定]\r\n日数表示=1\r\n");
    const std::string systemIni = ReadBytes(dir / "QKZTR.ini");
    fs::create_directories(dir / "config");
    {
        testing::Unwritable parameters(dir / "QKZTR.res");
        testing::Unwritable settings(dir / "QKZTR.ini");
        testing::Unwritable folder(dir);
        if (!parameters.ok() || !settings.ok() || !folder.ok())
            GTEST_SKIP() << "the file system cannot make files unwritable";
        TCoEditWorkspace ws(prompt, Config(), &ui);
        // Shows the last message on failure, guarding the empty case so back() is never called on
        // an empty list.
        ASSERT_TRUE(ws.Initialise(program)) << (prompt.messages.empty() ? "" : prompt.messages.back());
        TIniFile ini = ws.SettingsFile();
        ini.WriteString("基本設定", "日数表示", "0");
        EXPECT_NO_THROW(ini.UpdateFile());
    }
    EXPECT_EQ(ReadBytes(dir / "QKZTR.ini"), systemIni);
    const fs::path own = dir / "config" / "OrvexSystem" / "QKZTR.ini";
    // Once the per-user copy exists, it is the settings file found for this program.
    EXPECT_EQ(FindSettingsFile(program, Config()), own);
    EXPECT_EQ(TIniFile(own).ReadString("基本設定", "日数表示"), "0");
}

// ReloadOptions reads the store again rather than keeping the values from start-up. A stored
// folder that still exists is used; once it is gone, the documents folder from XDG_DOCUMENTS_DIR
// is used instead.
TEST_F(Workspace, OptionsAreReadAgainBeforeADialogAndWrittenAtClose) {
    const fs::path program = InstallProgram();
    TCoEditWorkspace ws(prompt, Config(), &ui);
    ASSERT_TRUE(ws.Initialise(program));
    const std::string root = ws.Parameters().SettingsRootKey();
    fs::create_directory(dir / "docs");
    ::setenv("XDG_DOCUMENTS_DIR", (dir / "docs").c_str(), 1);
    // Another run stores a folder: the next dialog starts there.
    fs::create_directory(dir / "elsewhere");
    TOptions other = ws.Options();
    other.defEtcIOFolder = dir / "elsewhere";
    WriteOptions(ws.Store(), root, other);
    EXPECT_EQ(ws.ReloadOptions().defEtcIOFolder, dir / "elsewhere");
    // The folder disappears: the documents folder.
    fs::remove(dir / "elsewhere");
    EXPECT_EQ(ws.ReloadOptions().defEtcIOFolder, dir / "docs");
    ::unsetenv("XDG_DOCUMENTS_DIR");
    // Closing writes what the workspace holds.
    ws.RememberDocumentFolder(dir);
    WriteOptions(ws.Store(), root, other);
    // Closing overwrites whatever another run stored with the folder this workspace remembered.
    ws.WriteOptionsBack();
    EXPECT_EQ(ReadOptions(ws.Store(), root).defEtcIOFolder, dir);
}

// The user's default lists are saved to the store first. Opening a document that lacks the list
// and settings blocks takes those defaults, and the next save writes the blocks into the file.
TEST_F(Workspace, MissingListBlocksTakeTheDefaultsAndSaveCreatesThem) {
    const fs::path program = InstallProgram();
    TCoEditWorkspace ws(prompt, Config(), &ui);
    ASSERT_TRUE(ws.Initialise(program));
    ws.Restrictions().Clear();
    ws.Restrictions().Add("冬期の作業制限", "", "5", true);
    ws.Suppressions().Clear();
    ws.Suppressions().Add("お盆", 8, 14, 8, 16, 2020, 9999, true);
    // The user's defaults, in the store the workspace reads (the fixture's own).
    TRegistryStore defaults(dir / "config");
    // Both lists save under the same root key in the fixture's own store.
    ws.Restrictions().SaveDefaults({&defaults, "Software\\OrvexSystem\\QKZTR"});
    ws.Suppressions().SaveDefaults({&defaults, "Software\\OrvexSystem\\QKZTR"});

    RemoveBlocks(file, {"制限制約ブロック", "休日ブロック", "設定ブロック"});
    ws.Settings().overwriteConfirm = false;
    ASSERT_TRUE(ws.OpenDocument(file));
    // The row puts the text first, the empty second argument as an empty field, then 5, four empty
    // fields, and 1 for true.
    ASSERT_EQ(ws.Restrictions().Rows(), std::vector<std::string>{"冬期の作業制限,,5,,,,,1"});
    // The row order differs from Add's argument order: 8,14 is followed by 2020,9999 and then
    // 8,16, with true written as 1.
    ASSERT_EQ(ws.Suppressions().Rows(), std::vector<std::string>{"お盆,8,14,2020,9999,8,16,1"});
    ws.SaveDocument();
    TXMLTag saved;
    saved.LoadFromFile(file);
    EXPECT_EQ(saved.ReadText(saved.FindTag(saved.RootTag(), "制限制約ブロック"), "制限制約"),
              "冬期の作業制限,,5,,,,,1");
    EXPECT_EQ(saved.ReadText(saved.FindTag(saved.RootTag(), "休日ブロック"), "休日"),
              "お盆,8,14,2020,9999,8,16,1");
    // The newly created 設定ブロック records 0 for 日数表示, matching the day-number display this document
    // opened with.
    EXPECT_EQ(saved.ReadText(saved.FindTag(saved.RootTag(), {"設定ブロック", "基本設定"}), "日数表示"), "0");
}

// The settings file gives the defaults, but a document's saved 設定ブロック wins over it. A document
// without that block always shows day numbers, while colours it does not set still come from the
// file.
TEST_F(Workspace, DisplaySettingsFollowTheDocumentOverTheSettingsFile) {
    const fs::path program = InstallProgram();
    WriteIni("[基本設定]\r\n日数表示=1\r\n[色設定]\r\n文字の色_上段=00ff00\r\n");
    TCoEditWorkspace ws(prompt, Config(), &ui);
    ASSERT_TRUE(ws.Initialise(program));
    EXPECT_EQ(ws.Display().dayDisplay, kCalendarDates);
    // No 設定ブロック: day numbers whatever the file says; the colours come from the file.
    RemoveBlocks(file, {"設定ブロック"});
    ASSERT_TRUE(ws.OpenDocument(file));
    EXPECT_EQ(ws.Display().dayDisplay, kDayNumbers);
    // The file's 00ff00 becomes red 0, green 255, blue 0.
    EXPECT_EQ(ws.Display().ColourInForce(DisplayColour::UpperText), (TRGBColour{0, 255, 0}));
    // What the document was saved with comes back on the next open, over the file.
    ws.Display().dayDisplay = kCalendarDates;
    ws.Display().SetColour(DisplayColour::UpperBar, {1, 2, 3});
    ASSERT_TRUE(ws.WriteDocument(file, false));
    WriteIni("[基本設定]\r\n日数表示=0\r\n");
    // Resetting the display before reopening shows that the restored values come from the saved
    // document.
    ws.Display() = TCoDisplaySettings{};
    ASSERT_TRUE(ws.OpenDocument(file));
    EXPECT_EQ(ws.Display().dayDisplay, kCalendarDates);
    EXPECT_EQ(ws.Display().ColourInForce(DisplayColour::UpperBar), (TRGBColour{1, 2, 3}));
    EXPECT_EQ(ws.Display().ColourInForce(DisplayColour::UpperText), (TRGBColour{0, 255, 0}));
}

// Answers are used up in order: Cancel keeps the window open, No closes without saving, and the
// two Yes answers each try to save. An unmodified document closes without any question.
TEST_F(Workspace, QueryCloseAsksWhenModified) {
    TCoEditWorkspace ws(prompt, Config(), &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    EXPECT_TRUE(ws.QueryClose());
    ws.SetModified(true);
    prompt.answers = {Answer::Cancel, Answer::No, Answer::Yes, Answer::Yes};
    EXPECT_FALSE(ws.QueryClose());
    EXPECT_EQ(prompt.messages.back(), "データは更新されています。保存しますか？");
    EXPECT_TRUE(ws.QueryClose());
    // Yes saves at once: the overwrite question is not put a second time.
    const std::size_t asked = prompt.messages.size();
    EXPECT_TRUE(ws.QueryClose());
    EXPECT_EQ(prompt.messages.size(), asked + 1);
    EXPECT_FALSE(ws.Modified());
    // A save that does not happen (its dialog cancelled) keeps the window open.
    ws.SetModified(true);
    // The test expects that, with the file gone, the save falls to the dialog. The dialog is
    // cancelled because ui.answer is empty, so closing is refused.
    fs::remove(file);
    EXPECT_FALSE(ws.QueryClose());
    EXPECT_EQ(ui.asked, 1);
    EXPECT_TRUE(ws.Modified());
}

// Adopting replaces the open document entirely: the lock is released, the document is marked
// modified and the status text is empty. Each detail line gets a Current variant, using rate 0
// where the line has no 工程履歴 and the document's 雨休率 0.6 where it has one.
TEST_F(Workspace, AdoptGivesEveryDetailLineACurrentSchedule) {
    TXMLTag built;
    built.LoadFromString(
        "<ROOT><鏡ブロック><ファイル名>新規.XML</ファイル名><雨休率>0.6</雨休率></鏡ブロック><体系ブロック>"
        "<体系><レベル>4</レベル><番号>1</番号><名称>準備工</名称></体系>"
        "<体系><レベル>4</レベル><番号>2</番号><名称>掘削</名称><工程履歴 番号='0'>"
        "<期間 番号='1'><開始>1</開始><日数>10</日数></期間></工程履歴></体系></体系ブロック></ROOT>");
    TCoEditWorkspace ws(prompt, Config(), &ui);
    ASSERT_TRUE(ws.OpenDocument(file));
    ASSERT_GT(ws.Summary().cover.directCost, 0);
    ASSERT_EQ(ws.Display().dayDisplay, kCalendarDates); // the sample's
    ws.AdoptDocument(built);
    // The built document has no 設定ブロック, so day numbers replace the sample's calendar dates.
    EXPECT_EQ(ws.Display().dayDisplay, kDayNumbers);
    EXPECT_FALSE(ws.Lock().Held());
    EXPECT_TRUE(ws.Modified());
    EXPECT_EQ(ws.StatusText(), "");
    EXPECT_EQ(ws.Model().FindLine(1)->Variant(Slot::Current).rate, "0");
    EXPECT_EQ(ws.Model().FindLine(2)->Variant(Slot::Current).rate, "0.6");
    // The adopted document is computed at once: its own summary and period ends, not the
    // previous document's.
    EXPECT_EQ(ws.Summary().cover.directCost, 0);
    TDtObj* period = ws.Model().FindLine(2)->Variant(Slot::Current).periods.FindPeriod(1, false);
    ASSERT_NE(period, nullptr);
    EXPECT_FALSE(period->end.empty());
    ui.answer = dir / "新規.xml";
    // ファイル名 holds a bare name with no folder, so saving asks for a path. After the save, the new
    // file exists and is locked.
    ws.SaveDocument(); // no folder in ファイル名: save as
    EXPECT_EQ(ui.asked, 1);
    EXPECT_TRUE(fs::exists(dir / "新規.xml"));
    EXPECT_TRUE(ws.Lock().Held());
}

} // namespace
} // namespace kivora
