// The breakdown written for the daily-report system and its actual-progress answer read back.
#include "core/exchange/BreakdownExchange.h"

#include "core/schedule/ScheduleModel.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// Two level-4 lines with 工期設定番号 and two without; the second line has level-5 sub-lines.
constexpr std::string_view kDocument = R"(<ROOT>
  <鏡ブロック>
    <工事番号>R8-1</工事番号><工事名>改修工事</工事名><工事地名>東松島市</工事地名>
    <工程履歴 番号="0"><開始日>20260401</開始日><期間数>2</期間数></工程履歴>
  </鏡ブロック>
  <体系ブロック>
    <体系><レベル>1</レベル><番号>1</番号><名称>河川改修</名称><工期設定番号>1</工期設定番号>
      <体系><レベル>2</レベル><番号>2</番号><名称>河川土工</名称><工期設定番号>2</工期設定番号>
        <体系><レベル>3</レベル><番号>3</番号><名称>掘削工</名称>
          <体系><レベル>4</レベル><番号>4</番号><名称>掘削</名称><単位>m3</単位><数量 実績="9">1200</数量>
            <工期設定番号>5</工期設定番号><日報管理番号>N-4</日報管理番号>
            <工程履歴 番号="0"><休日>0</休日></工程履歴>
            <工程実績><期間 番号="1"><開始>1</開始></期間></工程実績>
          </体系>
          <体系><レベル>4</レベル><番号>5</番号><名称>盛土</名称><規格/><数量>300</数量>
            <体系><レベル>5</レベル><番号>6</番号><名称>敷均し</名称></体系>
            <体系><レベル>6</レベル><番号>7</番号><名称>締固め</名称></体系>
          </体系>
        </体系>
      </体系>
    </体系>
  </体系ブロック>
  <休日ブロック><休日>年末年始,12,29,2026,2026,1,3,1</休日></休日ブロック>
  <閉所ブロック><閉所>old</閉所></閉所ブロック>
</ROOT>)";

// Each Docs loads a fresh kDocument, so numbers assigned by one export or merge do not carry into
// the next case.
struct Docs {
    TXMLTag doc;
    Docs() { doc.LoadFromString(kDocument); }
    // Finds a breakdown line by its 名称 among all line elements, nested ones included, and gives
    // null when no line has that name.
    XmlNode Line(std::string_view name) const {
        for (XmlNode e : AllLineElements(doc))
            if (doc.ReadText(e, "名称") == name) return e;
        return nullptr;
    }
};

// The export's lines as "level:順番:名称:工期設定番号" in document order.
std::vector<std::string> ExportOutline(const TXMLTag& out) {
    std::vector<std::string> lines;
    // One string per line lets the whole exported tree be compared in a single vector.
    for (XmlNode e : AllLineElements(out))
        lines.push_back(out.ReadText(e, "レベル") + ":" + out.ReadText(e, "順番") + ":" +
                        out.ReadText(e, "名称") + ":" + out.ReadText(e, "工期設定番号"));
    return lines;
}

TEST(BreakdownExport, AssignsNumbersAfterTheLargestAndLeavesOutSubLines) {
    Docs d;
    TXMLTag out;
    // The document already uses 1, 2 and 5. The two unnumbered lines get numbers after the
    // largest, in document order: 掘削工 gets 6 and 盛土 gets 7.
    EXPECT_EQ(BuildBreakdownExport(d.doc, out, "/tmp/x(工種体系・数量情報).XML"), 2);
    // 順番 counts position among siblings from 1, and the level-5 and level-6 sub-lines under 盛土 are
    // left out.
    EXPECT_EQ(ExportOutline(out), (std::vector<std::string>{"1:1:河川改修:1", "2:1:河川土工:2",
                                                            "3:1:掘削工:6", "4:1:掘削:5", "4:2:盛土:7"}));
    // The numbers given are the document's too: a second export assigns none.
    EXPECT_EQ(d.doc.ReadText(d.Line("盛土"), "工期設定番号"), "7");
    TXMLTag again;
    // On the second export every line already has a number, so none are assigned.
    EXPECT_EQ(BuildBreakdownExport(d.doc, again, "x"), 0);

    // The file-name element carries the kind and format as attributes and the target path as text.
    XmlNode name = out.FindTag(out.RootTag(), {"鏡ブロック", "ファイル名"});
    EXPECT_EQ(TXMLTag::ReadAttr(name, "属性"), "工種体系・数量情報");
    EXPECT_EQ(TXMLTag::ReadAttr(name, "形式"), "2019.01");
    EXPECT_EQ(out.ReadText(name), "/tmp/x(工種体系・数量情報).XML");
    EXPECT_EQ(out.ReadText(out.FindTag(out.RootTag(), "鏡ブロック"), "工事地名"), "東松島市");
    // Index 3 is 掘削, the fourth exported line.
    XmlNode cut = AllLineElements(out)[3];
    // 掘削 gets a 抑制 of 0, while 盛土 at index 4 gets no 抑制 element at all.
    EXPECT_EQ(out.ReadText(cut, "抑制", "(none)"), "0");
    EXPECT_EQ(out.ReadText(cut, "日報管理番号"), "N-4");
    EXPECT_TRUE(out.FindTag(cut, "単位")) << "copied even when empty";
    EXPECT_EQ(out.ReadText(AllLineElements(out)[4], "抑制", "(none)"), "(none)");
    // The 休日ブロック entry is carried over into the export's 抑制期間ブロック.
    EXPECT_EQ(out.ReadText(out.FindTag(out.RootTag(), "抑制期間ブロック"), "休日"),
              "年末年始,12,29,2026,2026,1,3,1");
    // The name is the document's stem plus the fixed suffix and .XML, with the folder dropped.
    EXPECT_EQ(BreakdownExportFileName("/a/b/工事.xml"), "工事(工種体系・数量情報).XML");
}

TEST(BreakdownExport, RefusesToWriteOverTheDocumentsOwnFile) {
    test::TempFolder dir;
    const std::filesystem::path document = dir.Write("工程.xml", kDocument);
    // A hard link and a symlink reach the same file under other names; each must still be
    // recognised as the document.
    std::filesystem::create_hard_link(document, dir / "link.xml");
    std::filesystem::create_symlink(document, dir / "symlink.xml");
    for (const std::filesystem::path& target :
         {document, dir.path() / "." / "工程.xml", dir / "link.xml", dir / "symlink.xml"}) {
        Docs d;
        const std::string before = d.doc.SaveToBytes();
        // Refusal must come before any number is assigned: both the file on disk and the loaded
        // document stay unchanged.
        EXPECT_THROW(WriteBreakdownExport(d.doc, document, target), EExportOverDocument) << target;
        EXPECT_EQ(test::ReadFile(document), kDocument) << target;
        EXPECT_EQ(d.doc.SaveToBytes(), before) << "no numbers assigned: " << target;
    }
    Docs d;
    // Another target succeeds and reports the two numbers it assigned.
    EXPECT_EQ(WriteBreakdownExport(d.doc, document, dir / "ksj.xml"), 2);
    // With no document path there is nothing to protect; this second export on the same d assigns
    // none because 474 already did.
    EXPECT_EQ(WriteBreakdownExport(d.doc, {}, dir / "unsaved.xml"), 0); // a document without a file
    EXPECT_EQ(test::ReadFile(document), kDocument);
}

// Builds an answer file whose kind and format sit in the file-name attributes, whose start date
// goes in the history and whose given lines form the 体系ブロック. Its 閉所 of new makes a merged 閉所ブロック
// visible.
std::string ActualFile(std::string_view kind, std::string_view format, std::string_view lines,
                       std::string_view start = "20260404") {
    return std::string(R"(<ROOT><鏡ブロック><ファイル名 属性=")") + std::string(kind) + R"(" 形式=")" +
           std::string(format) + R"(">n.xml</ファイル名><工程履歴 番号="0"><開始日>)" + std::string(start) +
           R"(</開始日><期間数>4</期間数></工程履歴></鏡ブロック><体系ブロック>)" + std::string(lines) +
           R"(</体系ブロック><閉所ブロック><閉所>new</閉所></閉所ブロック></ROOT>)";
}

TEST(ActualImport, RefusesFilesOfAnotherKindOrAnOlderFormat) {
    struct Case {
        std::string file;
        std::string message; // empty: accepted
    };
    const std::string notActual = "実工程データファイルではありません。";
    // A wrong kind, a missing history or a missing 鏡ブロック means the file is not an actual-progress
    // file. An empty, older or unknown format gets the version message, naming the format in
    // brackets when one is given. 2018.00 and 2019.01 are accepted.
    const std::vector<Case> cases = {
        {ActualFile("工種体系・数量情報", "2019.01", ""), notActual},
        {"<ROOT><鏡ブロック><ファイル名 属性=\"実工程データ\" 形式=\"2019.01\"/></鏡ブロック></ROOT>",
         notActual},
        {"<ROOT><体系ブロック/></ROOT>", notActual},
        {ActualFile("実工程データ", "", ""),
         "この実工程データには対応していません。\r\nプログラムのバージョンをご確認ください。"},
        {ActualFile("実工程データ", "2017.01", ""),
         "この実工程データ[2017.01形式]には対応していません。\r\nプログラムのバージョンをご確認ください。"},
        {ActualFile("実工程データ", "9.9", ""),
         "この実工程データ[9.9形式]には対応していません。\r\nプログラムのバージョンをご確認ください。"},
        {ActualFile("実工程データ", "2018.00", ""), ""},
        {ActualFile("実工程データ", "2019.01", ""), ""},
    };
    for (const Case& c : cases) {
        Docs d;
        const std::string before = d.doc.SaveToBytes();
        TXMLTag file;
        file.LoadFromString(c.file);
        if (c.message.empty()) {
            EXPECT_NO_THROW(MergeActualFile(d.doc, file)) << c.file;
            continue;
        }
        try {
            MergeActualFile(d.doc, file);
            ADD_FAILURE() << "accepted: " << c.file;
        } catch (const EActualImportError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        // A refused file must leave the document exactly as it was.
        EXPECT_EQ(d.doc.SaveToBytes(), before) << "the document must stay unchanged";
    }
}

TEST(ActualImport, MergesByExchangeNumberShiftingDaysAndFoldingRainDays) {
    Docs d;
    TXMLTag file;
    file.LoadFromString(ActualFile("実工程データ", "2019.01", R"(
      <体系><レベル>2</レベル><工期設定番号>2</工期設定番号><日報管理番号>G-2</日報管理番号></体系>
      <体系><レベル>4</レベル><工期設定番号>7</工期設定番号><日報管理番号>N-7</日報管理番号>
        <数量 実績="120.5">300</数量><日報情報><日報>a</日報></日報情報>
        <工程実績><期間 番号="1"><開始>10</開始><日数>5</日数><雨休>2</雨休><終了>12</終了></期間>
          <期間 番号="2"><開始/><日数>0</日数><雨休>0</雨休></期間></工程実績></体系>
      <体系><レベル>4</レベル><工期設定番号>99</工期設定番号></体系>
      <体系><レベル>4</レベル><工期設定番号>abc</工期設定番号></体系>)"));
    // 盛土 gets 7 through the export, as the daily-report system would have received it.
    TXMLTag exported;
    // The export writes 7 into d.doc itself, which is what lets the file's 工期設定番号 7 find 盛土.
    BuildBreakdownExport(d.doc, exported, "x");

    const TActualMergeResult result = MergeActualFile(d.doc, file);
    EXPECT_TRUE(result.merged);
    // Only 盛土 is counted. The level-2 line still takes its 日報管理番号 G-2 at 565 but does not add to
    // the count, and 99 and abc match no line.
    EXPECT_EQ(result.linesMatched, 1);
    EXPECT_EQ(result.unknownNumbers, (std::vector<std::string>{"99", "abc"})); // as the file writes them

    XmlNode fill = d.Line("盛土");
    EXPECT_EQ(d.doc.ReadText(fill, "日報管理番号"), "N-7");
    EXPECT_EQ(TXMLTag::ReadAttr(d.doc.FindTag(fill, "数量"), "実績"), "120.5");
    EXPECT_EQ(d.doc.ReadText(d.doc.FindTag(fill, "日報情報"), "日報"), "a");
    XmlNode period = d.doc.FindTag(fill, {"工程実績", "期間"});
    // The file starts three days after the document.
    EXPECT_EQ(d.doc.ReadText(period, "開始"), "13");
    EXPECT_EQ(d.doc.ReadText(period, "終了"), "15");
    // 雨休 is folded into 日数: 5 plus 2 gives 7, and 雨休 is then left empty.
    EXPECT_EQ(d.doc.ReadText(period, "日数"), "7");
    EXPECT_EQ(d.doc.ReadText(period, "雨休", "(none)"), "");
    XmlNode second = TXMLTag::NextSameTag(period);
    EXPECT_EQ(d.doc.ReadText(second, "開始", "(none)"), "");
    // A period with 0 days keeps its 開始 and 日数 elements, but they are emptied rather than left at
    // 0.
    EXPECT_EQ(d.doc.ReadText(second, "日数", "(none)"), "") << "no days: emptied";

    // A line the file does not name loses its actual schedule, keeps its daily-report number.
    XmlNode cut = d.Line("掘削");
    // 掘削 is not in the file, so its 工程実績 and its 実績 attribute are removed.
    EXPECT_FALSE(d.doc.FindTag(cut, "工程実績"));
    EXPECT_FALSE(TXMLTag::FindAttr(d.doc.FindTag(cut, "数量"), "実績"));
    EXPECT_EQ(d.doc.ReadText(cut, "日報管理番号"), "N-4");
    EXPECT_EQ(d.doc.ReadText(d.Line("河川土工"), "日報管理番号"), "G-2");

    XmlNode root = d.doc.RootTag();
    // The file's 閉所ブロック replaces the document's old one.
    EXPECT_EQ(d.doc.ReadText(d.doc.FindTag(root, "閉所ブロック"), "閉所"), "new");
    // No 抑制期間ブロック is added to the document by the merge.
    EXPECT_FALSE(d.doc.FindTag(root, "抑制期間ブロック"));
    // The header's 期間数 takes the file's 4.
    EXPECT_EQ(d.doc.ReadText(d.doc.FindTag(root, {"鏡ブロック", "工程履歴"}), "期間数"), "4");
}

TEST(ActualImport, WithoutHistoryNothingIsMerged) {
    Docs d;
    TXMLTag file;
    file.LoadFromString(ActualFile("実工程データ", "2019.01",
                                   "<体系><レベル>4</レベル><工期設定番号>5</工期設定番号></体系>"));
    // Without the file's 工程履歴 there is no start date to shift days by, and the merge is expected
    // to report merged false and change nothing.
    file.DeleteTag(file.FindTag(file.RootTag(), "鏡ブロック"), "工程履歴");
    const std::string before = d.doc.SaveToBytes();
    EXPECT_FALSE(MergeActualFile(d.doc, file).merged);
    EXPECT_EQ(d.doc.SaveToBytes(), before);
}

} // namespace
} // namespace kivora
