/*
 * Adds the `info` command. It opens a schedule document in the workspace and prints its contract
 * name, format, change count, number of lines and number of periods, as text or as JSON. The
 * format is read from the document after it is opened, not from the stored file. Periods are
 * counted in the slot being edited. Both the counted periods and the model's number of period
 * columns are printed.
 */
#include "cli/CliPrompt.h"
#include "cli/Command.h"
#include "core/app/CoEditWorkspace.h"
#include "core/document/ScheduleSchema.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

void PrintInfo(const std::string& file, bool json) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    ws.Settings().showFileName = true;
    // A document that does not open ends the command with the prompt's refusal for FILE.
    if (!ws.OpenDocument(file)) throw prompt.Refusal(file + " を開けません。");
    TXMLTag& doc = ws.Document();
    XmlNode cover = doc.FindTag(doc.RootTag(), tag::Cover);
    const std::string name = doc.ReadText(cover, tag::ContractName);
    const std::string format = TXMLTag::ReadAttr(doc.FindTag(cover, tag::FileName), tag::AttrFormat);
    std::size_t periods = 0;
    const Slot slot = EditedSlot(ws.Model().View());
    // Only periods whose number is within the model's period count are counted. For example, with
    // 5 columns, periods numbered 2 and 6 count as 1.
    for (const TSlObj* line : ws.Model().Rows())
        for (const auto& p : line->Variant(slot).periods)
            if (p->number <= ws.Model().PeriodCount()) ++periods;
    if (json) {
        nlohmann::json out{{"contract", name},
                           {"format", format},
                           {"changeCount", ws.ChangeCount()},
                           {"lines", ws.Model().Rows().size()},
                           {"periods", periods},
                           {"periodColumns", ws.Model().PeriodCount()}};
        std::cout << out.dump(2) << "\n";
        return;
    }
    std::cout << "工事名: " << name << "\n"
              << "形式: " << format << "\n"
              << "変更回数: " << ws.ChangeCount() << "\n"
              << "明細行: " << ws.Model().Rows().size() << "\n"
              << "期間: " << periods << " (期間数 " << ws.Model().PeriodCount() << ")\n";
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd = app.add_subcommand("info", "Print a schedule document's contract, format and size");
    auto file = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("FILE", *file, "Schedule document (*.xml)")->required();
    cmd->add_flag("--json", *json, "Print as JSON");
    cmd->callback([file, json] { PrintInfo(*file, *json); });
});

} // namespace
} // namespace kivora::cli
