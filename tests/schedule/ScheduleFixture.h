#pragma once
// A small schedule built in memory: a cover and detail lines under level-1 to level-3 items, read
// into a model whose line values the tests then set directly.
#include "core/schedule/ScheduleModel.h"

#include <string>
#include <vector>

namespace kivora::testing {

struct LineDef {
    int number;
    std::string name = "掘削";
    std::string unit = "m3";
    std::string workType = "土工"; // level-2 item; consecutive lines with the same name share it
};

using Lines = std::vector<LineDef>;

class ScheduleFixture {
public:
    explicit ScheduleFixture(const Lines& lines, const std::string& cover = "", int periodCount = 1) {
        std::string body;
        int next = 1000;
        std::string openType;
        for (const LineDef& l : lines) {
            if (l.workType != openType) {
                if (!openType.empty()) body += "</体系></体系>";
                next += 2;
                body += Item(2, next - 1, l.workType) + Item(3, next, l.workType + "工");
                openType = l.workType;
            }
            body += Item(4, l.number, l.name) + "<単位>" + l.unit + "</単位></体系>";
        }
        if (!openType.empty()) body += "</体系></体系>";
        doc.LoadFromString("<ROOT><鏡ブロック><ファイル名>x.xml</ファイル名><工事名>試験工事</工事名>" +
                           cover + "<工程履歴 番号=\"0\"><期間数>" + std::to_string(periodCount) +
                           "</期間数></工程履歴></鏡ブロック><体系ブロック>" + Item(1, 999, "工事") + body +
                           "</体系></体系ブロック></ROOT>");
        model.BuildTree();
        model.BuildLines(0);
    }

    TSlObj& Line(int number) { return *model.FindLine(number); }
    TTlObj& Values(int number, Slot slot = Slot::Current) { return Line(number).Variant(slot); }
    TDtObj& Period(int number, int period, Slot slot = Slot::Current) {
        return *Values(number, slot).periods.FindPeriod(period, true);
    }
    // Sets start, days and crews of a period.
    TDtObj& Set(int number, int period, std::string start, std::string days, Slot slot = Slot::Current) {
        TDtObj& p = Period(number, period, slot);
        p.start = std::move(start);
        p.days = std::move(days);
        return p;
    }

    TXMLTag doc;
    TScheduleModel model{doc};

private:
    static std::string Item(int level, int number, const std::string& name) {
        return "<体系><レベル>" + std::to_string(level) + "</レベル><番号>" + std::to_string(number) +
               "</番号><名称>" + name + "</名称>";
    }
};

} // namespace kivora::testing
