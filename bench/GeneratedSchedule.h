#pragma once
// A generated schedule document for the benchmarks: types × kinds × items detail lines, each with
// `periods` periods chained within the line, written once to a temporary Shift_JIS file that is
// removed when the program ends; and a prompt that takes every default.
#include "core/common/Prompt.h"
#include "core/document/UnitXMLTag.h"

#include <filesystem>
#include <fmt/format.h>
#include <string>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace kivora::bench {

struct TScheduleShape {
    int types = 20;
    int kinds = 50;
    int items = 10;
    int periods = 5;
    // Each detail line's first period also follows the last period of the line before it in its
    // kind, and the document carries suppression periods (one across the year end).
    bool crossLinks = false;
    bool suppressions = false;
};

class SilentPrompt : public IPrompt {
public:
    Answer Ask(std::string_view, Answer a, bool, MessageKind) override { return a; }
    void Inform(std::string_view) override {}
    void Warn(std::string_view) override {}
    void Error(std::string_view) override {}
    int Choose(std::string_view, const std::vector<std::string>&, int d) override { return d; }
};

inline std::string GeneratedPeriod(const TScheduleShape& shape, int line, int n, int start, int item = 0) {
    std::string links;
    if (n > 1) links += fmt::format("<接続>{},{}</接続>", line, n - 1);
    if (shape.crossLinks && n == 1 && item > 0)
        links += fmt::format("<接続>{},{}</接続>", line - 1, shape.periods);
    if (n < shape.periods) links += fmt::format("<接続子>{},{}</接続子>", line, n + 1);
    if (shape.crossLinks && n == shape.periods && item + 1 < shape.items)
        links += fmt::format("<接続子>{},1</接続子>", line + 1);
    return fmt::format(
        "<期間 番号=\"{0}\"><開始 V=\"{1}\">{1}</開始><日数 V=\"5\">5</日数><加算/><班数>1</班数>"
        "<クリ>*</クリ><日補/><雨休 N=\"2\">2</雨休><他/><終了>{2}</終了><接続点>1</接続点>"
        "<接続日>1</接続日>{3}</期間>",
        n, start, start + 6, links);
}

inline std::string GeneratedLine(const TScheduleShape& shape, int number, int item) {
    std::string periods;
    for (int n = 1; n <= shape.periods; ++n)
        periods += GeneratedPeriod(shape, number, n, 1 + (item + n) * 8, item);
    return fmt::format(
        "<体系><レベル>4</レベル><番号>{0}</番号><名称>細別{1}</名称><規格>規格{1}</規格><単位>m3</単位>"
        "<数量>{2}</数量><工程履歴 番号=\"0\"><金額>1000000</金額><日当り作業量>120</日当り作業量>"
        "<標準作業日数>5</標準作業日数><雨休 雨休率=\"0.7\">2</雨休><設定残日数/><雨休率>0.7</雨休率>"
        "<休日>1</休日><供用1/><供用2/><供用3/><摘要>備考</摘要>{3}</工程履歴></体系>",
        number, item, 100 + item, periods);
}

inline std::string GeneratedScheduleXml(const TScheduleShape& shape) {
    std::string xml = fmt::format(
        "<ROOT><鏡ブロック><ファイル名 形式=\"2019.01\">x.XML</ファイル名><工事名>ベンチマーク工事</工事名>"
        "<工期自>20260401</工期自><工期至>20270331</工期至><雨休率>0.7</雨休率>"
        "<工程履歴 番号=\"0\"><期間数>{}</期間数></工程履歴></鏡ブロック><体系ブロック>",
        shape.periods);
    int number = 0;
    for (int t = 0; t < shape.types; ++t) {
        xml += fmt::format("<体系><レベル>2</レベル><番号>{}</番号><名称>工種{}</名称>", ++number, t);
        for (int k = 0; k < shape.kinds; ++k) {
            xml += fmt::format("<体系><レベル>3</レベル><番号>{}</番号><名称>種別{}</名称>", ++number, k);
            for (int i = 0; i < shape.items; ++i)
                xml += GeneratedLine(shape, ++number, i);
            xml += "</体系>";
        }
        xml += "</体系>";
    }
    xml += "</体系ブロック>";
    if (shape.suppressions)
        xml += "<休日ブロック><休日>夏季休暇,8,13,2026,9999,8,15,1</"
               "休日><休日>年末年始,12,29,2026,9999,1,3,1</休日>"
               "</休日ブロック>";
    return xml + "</ROOT>";
}

// A temporary file of that name (with the process id), removed when the program ends.
inline std::filesystem::path TemporaryFile(std::string_view stem) {
    struct Files {
        std::vector<std::filesystem::path> paths;
        ~Files() {
            for (const auto& p : paths)
                std::filesystem::remove(p);
        }
    };
    static Files files;
    auto path = std::filesystem::temp_directory_path() / fmt::format("{}_{}.xml", stem, ::getpid());
    files.paths.push_back(path);
    return path;
}

// The generated document saved as an indented Shift_JIS file.
inline std::filesystem::path WriteGeneratedSchedule(const TScheduleShape& shape, std::string_view stem) {
    TXMLTag doc;
    doc.LoadFromString(GeneratedScheduleXml(shape));
    doc.SetIndent(true);
    const auto file = TemporaryFile(stem);
    doc.SaveToFile(file);
    return file;
}

} // namespace kivora::bench
