// kivora-cli check, upgrade, change-design and reference-copy: a schedule document opened as the
// editor opens it, checked, or changed and saved under another name.
#include "cli/CliWorkspace.h"
#include "core/app/CoEditSession.h"
#include "core/app/DocumentFormat.h"
#include "core/document/FormatVersion.h"
#include "core/document/ScheduleSchema.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

using nlohmann::ordered_json;

// The 形式 text of a document as stored, before any upgrade.
std::string StoredFormat(const std::string& file) {
    // The raw XML is loaded on its own because opening in the workspace may upgrade the document.
    // Reading it here gives the 形式 exactly as stored.
    TXMLTag doc;
    try {
        doc.LoadFromFile(file);
    } catch (const std::exception&) {
        return {}; // the open below reports why
    }
    // The format is the AttrFormat attribute of the FileName tag under Cover; a missing tag or
    // attribute gives whatever ReadAttr returns for it.
    return TXMLTag::ReadAttr(doc.FindTag(doc.RootTag(), {tag::Cover, tag::FileName}), tag::AttrFormat);
}

// Counts the periods of every line in the slot being edited, but only those whose number is within
// the model's period count. For example, with 5 period columns, a line holding periods numbered 3
// and 7 adds 1.
std::size_t PeriodCount(TCoEditWorkspace& ws) {
    std::size_t periods = 0;
    const Slot slot = EditedSlot(ws.Model().View());
    for (const TSlObj* line : ws.Model().Rows())
        for (const auto& p : line->Variant(slot).periods)
            if (p->number <= ws.Model().PeriodCount()) ++periods;
    return periods;
}

void Check(const std::string& file, bool json) {
    const std::string format = StoredFormat(file);
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, file);
    // A format that is empty or unknown gives no version, and then 0 is passed to FormatUpgrades.
    const auto version = FindFormatVersion(format);
    const std::vector<std::string_view> upgrades = FormatUpgrades(version ? version->number : 0);
    const std::size_t lines = ws.Model().Rows().size();
    const std::size_t periods = PeriodCount(ws);
    if (json) {
        // An empty stored format becomes JSON null rather than "", which tells a missing format
        // apart from a named one.
        ordered_json out{{"format", format.empty() ? ordered_json() : ordered_json(format)},
                         {"current", std::string(CurrentFormatVersion().name)},
                         {"upgrades", upgrades},
                         {"changeCount", ws.ChangeCount()},
                         {"lines", lines},
                         {"periods", periods}};
        std::cout << out.dump(2) << "\n";
        return;
    }
    std::cout << "形式: " << (format.empty() ? "(なし)" : format) << "\n";
    if (upgrades.empty()) std::cout << "更新: なし\n";
    for (std::string_view upgrade : upgrades)
        std::cout << "更新: " << upgrade << "\n";
    std::cout << "変更回数: " << ws.ChangeCount() << "\n"
              << "明細行: " << lines << "\n"
              << "期間: " << periods << "\n";
}

// Opening recomputed applies whatever upgrades the open performs, and SaveTo then writes the
// result to `out`; FILE itself is left as it was.
void Upgrade(const std::string& file, const std::string& out) {
    CliPrompt prompt;
    TCoEditWorkspace ws(prompt, UserConfigHome());
    OpenRecomputed(ws, prompt, file);
    SaveTo(ws, prompt, out);
}

void ChangeDesign(const std::string& file, const std::string& out) {
    CliPrompt prompt(true);
    TCoEditWorkspace ws(prompt, UserConfigHome());
    TCoEditSession session(ws, prompt);
    // The document is opened through TCoEditSession rather than OpenRecomputed, because the change
    // design is made by the session. A refused open reports the prompt's last message.
    if (!session.Open(file)) throw CommandError(prompt.LastMessage());
    // CreateChangeDesign is only attempted when the document opened in order mode.
    if (!IsOrderMode(ws.Model().View()))
        throw CommandError("変更設計書の作成は発注工程で行います: 文書が発注工程で開きませんでした");
    if (!session.CreateChangeDesign(nullptr)) throw CommandError("変更設計書を作成できませんでした");
    SaveTo(ws, prompt, out);
}

// Answers the question which order schedule to copy from with the --from choice.
class ReferencePrompt : public CliPrompt {
public:
    // Every Choose call returns the fixed choice, whatever the question, options or default: 1 for
    // --from 当初, 0 for 今回.
    explicit ReferencePrompt(int choice) : CliPrompt(true), choice_(choice) {}
    int Choose(std::string_view, const std::vector<std::string>&, int) override { return choice_; }

private:
    int choice_;
};

void ReferenceCopy(const std::string& file, const std::string& to, const std::string& from,
                   const std::string& out) {
    const bool actual = to == "実績";
    ReferencePrompt prompt(from == "当初" ? 1 : 0);
    TCoEditWorkspace ws(prompt, UserConfigHome());
    TCoEditSession session(ws, prompt);
    if (!session.Open(file)) throw CommandError(prompt.LastMessage());
    // With --from 当初, the document must have at least one change; a document with change count 0
    // is rejected before any mode switch.
    if (from == "当初" && ws.ChangeCount() < 1)
        throw CommandError("--from 当初: 当初の発注工程は変更設計の後にだけあります");
    const Slot target = actual ? Slot::Actual : Slot::Implementation;
    // Entering an empty schedule seeds it on entry; one that holds data is seeded afresh.
    const bool hadData = ws.Model().HasVariantData(target);
    // These values follow the view modes in the excel command's --mode help: 3 is implementation,
    // and 5 is one of the actual modes 4–6.
    const std::uint8_t mode = actual ? 5 : 3;
    // The mode is only switched when the document did not already open in it.
    if (ws.Model().View().mode != mode && !session.SelectViewMode(mode))
        throw CommandError("この文書ではその工程を開けません");
    // The copy runs when the target held data before entry (it is seeded afresh), or when it is
    // still empty after entry. An empty schedule that entry already seeded is not copied twice.
    if ((hadData || !ws.Model().HasVariantData(target)) && !session.ReferenceCopy())
        throw CommandError("参考複製できませんでした");
    SaveTo(ws, prompt, out);
}

const RegisterCommand check([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("check", "Check a schedule document as it is opened: format, upgrades, size");
    auto file = std::make_shared<std::string>();
    auto json = std::make_shared<bool>(false);
    cmd->add_option("FILE", *file, "Schedule document (*.xml)")->required();
    cmd->add_flag("--json", *json, "Print as JSON");
    cmd->callback([file, json] { Check(*file, *json); });
});

const RegisterCommand upgrade([](CLI::App& app) {
    auto* cmd = app.add_subcommand("upgrade",
                                   "Open a schedule document, upgrade it and save it in the current format");
    auto file = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", *out, "Document to write")->required();
    cmd->callback([file, out] { Upgrade(*file, *out); });
});

const RegisterCommand changeDesign([](CLI::App& app) {
    auto* cmd = app.add_subcommand("change-design",
                                   "Start the next change design (変更 第n回) of a schedule document");
    auto file = std::make_shared<std::string>();
    auto out = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "Schedule document (*.xml)")->required();
    cmd->add_option("-o,--output", *out, "Document to write")->required();
    cmd->callback([file, out] { ChangeDesign(*file, *out); });
});

const RegisterCommand referenceCopy([](CLI::App& app) {
    auto* cmd = app.add_subcommand(
        "reference-copy", "Seed the implementation (実施) or actual (実績) schedule from the order schedule");
    auto file = std::make_shared<std::string>();
    auto to = std::make_shared<std::string>();
    // --from defaults to 今回; capture_default_str shows that default in the help.
    auto from = std::make_shared<std::string>("今回");
    auto out = std::make_shared<std::string>();
    cmd->add_option("FILE", *file, "Schedule document (*.xml)")->required();
    cmd->add_option("--to", *to, "Schedule to seed: 実施 or 実績")
        ->required()
        ->check(CLI::IsMember({"実施", "実績"}));
    cmd->add_option("--from", *from, "Order schedule to copy: 今回 or 当初")
        ->check(CLI::IsMember({"今回", "当初"}))
        ->capture_default_str();
    cmd->add_option("-o,--output", *out, "Document to write")->required();
    cmd->callback([file, to, from, out] { ReferenceCopy(*file, *to, *from, *out); });
});

} // namespace
} // namespace kivora::cli
