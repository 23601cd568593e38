#pragma once
// A small schedule for the plan and case tests: detail lines under named level-1 to level-3 items
// (a level-1 item may carry a site number), read into a model whose periods the tests then set.
#include "core/schedule/ScheduleModel.h"

#include <string>
#include <vector>

namespace kivora::testing {

struct PlanLine {
    int number;
    std::string j, k, l, m;
    int site = 0; // "施工個所" of the level-1 item; 0 writes none
};

class PlanDocument {
public:
    explicit PlanDocument(const std::vector<PlanLine>& lines, int periodCount = 3,
                          const std::string& cover = "") {
        std::string body;
        const PlanLine* open = nullptr;
        int next = 5000;
        auto item = [&](int level, const std::string& name, int site) {
            std::string attr = site ? " 施工個所=\"" + std::to_string(site) + "\"" : "";
            return "<体系" + attr + "><レベル>" + std::to_string(level) + "</レベル><番号>" +
                   std::to_string(++next) + "</番号><名称>" + name + "</名称>";
        };
        for (const PlanLine& l : lines) {
            int depth = 0; // items that stay open
            if (open && open->j == l.j && open->site == l.site) depth = 1;
            if (depth == 1 && open->k == l.k) depth = 2;
            if (depth == 2 && open->l == l.l) depth = 3;
            if (open)
                for (int d = 3; d > depth; --d)
                    body += "</体系>";
            if (depth < 1) body += item(1, l.j, l.site);
            if (depth < 2) body += item(2, l.k, 0);
            if (depth < 3) body += item(3, l.l, 0);
            body += "<体系><レベル>4</レベル><番号>" + std::to_string(l.number) + "</番号><名称>" + l.m +
                    "</名称><単位>m3</単位></体系>";
            open = &l;
        }
        if (open) body += "</体系></体系></体系>";
        doc.LoadFromString("<ROOT><鏡ブロック><ファイル名>x.xml</ファイル名><工事名>試験工事</工事名>" +
                           cover + "<工程履歴 番号=\"0\"><期間数>" + std::to_string(periodCount) +
                           "</期間数></工程履歴></鏡ブロック><体系ブロック>" + body +
                           "</体系ブロック></ROOT>");
        model.BuildTree();
        model.BuildLines(0);
    }

    TSlObj& Line(int number) { return *model.FindLine(number); }
    TDtObj& Period(int number, int period) {
        return *Line(number).Variant(Slot::Current).periods.FindPeriod(period, true);
    }
    // A placed period: start and end day numbers.
    TDtObj& Place(int number, int period, int start, int end) {
        TDtObj& p = Period(number, period);
        p.start = std::to_string(start);
        p.end = std::to_string(end);
        p.days = std::to_string(end - start + 1);
        return p;
    }

    TXMLTag doc;
    TScheduleModel model{doc};
};

} // namespace kivora::testing
