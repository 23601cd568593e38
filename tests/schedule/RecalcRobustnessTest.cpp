// Stored documents come from other people: cycles in the stored links, references to lines that
// are gone, missing cover values and texts that are no numbers must not stop the computation.
#include "core/common/NumberText.h"
#include "core/schedule/Links.h"
#include "core/schedule/ScheduleModel.h"
#include "core/schedule/ScheduleRecalc.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// Each period holds crews abc and addition -x, neither of them a number, plus the given links.
std::string Period(int n, const std::string& start, const std::string& days, const std::string& links) {
    return "<期間 番号=\"" + std::to_string(n) + "\"><開始>" + start + "</開始><日数>" + days +
           "</日数><班数>abc</班数><加算>-x</加算>" + links + "</期間>";
}

// A level-4 line with a full-width quantity and a NaN rain rate.
std::string Line(int number, const std::string& periods) {
    return "<体系><レベル>4</レベル><番号>" + std::to_string(number) + "</番号><名称>L" +
           std::to_string(number) +
           "</名称><単位>m3</単位><数量>１００</数量><工程履歴 "
           "番号=\"0\"><日当り作業量>0</日当り作業量><雨休率>"
           "NaN</雨休率>" +
           periods + "</工程履歴></体系>";
}

TEST(RecalcRobustness, HostileStoredValues) {
    TXMLTag doc;
    doc.LoadFromString(
        "<ROOT><鏡ブロック><工期自>2024/02/30</工期自><工期至>abc</工期至><直接工事費>-5</直接工事費>"
        "<対象工事区分 A=\"x\"/><工程履歴 番号=\"0\"><期間数>2</期間数></工程履歴></鏡ブロック><体系ブロック>"
        "<体系><レベル>1</レベル><番号>1</番号><名称>a</名称><体系><レベル>2</レベル><番号>2</番号><名称>b</"
        "名称>"
        "<体系><レベル>3</レベル><番号>3</番号><名称>c</名称>" +
        Line(10,
             Period(1, "5", "3", "<接続>11,1</接続><接続>99,1</接続>") + Period(2, "1e9", "9999.99", "")) +
        Line(11, Period(1, "1", "2", "<接続>12,1</接続><接続>11,1</接続>")) +
        Line(12, Period(1, "-40", "x", "<接続>10,1</接続><接続>10,7</接続><接続>,</接続>")) +
        "</体系></体系></体系></体系ブロック></ROOT>");
    TScheduleModel model(doc);
    model.BuildTree();
    model.BuildLines(0);
    TDocumentLists lists;
    // Lists with unreadable fields, a month 13, an empty row and a row covering every day.
    lists.SetRows({"x,abc,,,,,,1", ",,,"}, {"y,13,40,0,0,0,0,1", "", "全日,1,1,1,9999,12,31,1"});

    const TScheduleSummary first = RecalcSchedule(model, lists); // before any link check
    EXPECT_FALSE(first.cover.contractStart);
    EXPECT_FALSE(first.formulaDays && *first.formulaDays < 0);

    SyncLinks(model);
    EXPECT_EQ(CutCycles(model), 1);
    const TScheduleSummary again = RecalcSchedule(model, lists);
    // Even with a start of 1e9, every end stays within kMaxDayNumber.
    for (const TSlObj* line : model.Rows())
        for (const auto& p : line->Variant(Slot::Current).periods)
            EXPECT_LE(std::abs(ReadInteger(p->end)), kMaxDayNumber);
    EXPECT_EQ(model.FindLine(10)->Variant(Slot::Current).periods.FindPeriod(1, false)->predecessors.Count(),
              1);
    EXPECT_FALSE(again.span.latestEnd); // no contract start: no dates
}

} // namespace
} // namespace kivora
