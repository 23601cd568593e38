// kivora-cli import-weather: JMA hourly observations into a schedule document's 気象ブロック.
#include "cli/Command.h"
#include "core/app/DocumentFormat.h"
#include "core/document/UnitXMLTag.h"
#include "core/settings/IniFile.h"
#include "core/settings/SettingsPaths.h"
#include "core/weather/CoWeather.h"
#include "core/weather/WeatherImportForm.h"

#include <iostream>
#include <optional>
#include <string>
#include <vector>

namespace kivora::cli {
namespace {

// Questions are answered yes (running the command is the consent); information goes to stdout;
// every warning is kept so that a refusal reports all of its messages.
class ImportPrompt : public IPrompt {
public:
    Answer Ask(std::string_view, Answer, bool, MessageKind) override { return Answer::Yes; }
    // Information is kept until the document has been saved: a report of success must not come
    // before a save that fails.
    void Inform(std::string_view message) override { informed_.emplace_back(message); }
    void Warn(std::string_view message) override { Keep(message); }
    void Error(std::string_view message) override { Keep(message); }
    int Choose(std::string_view, const std::vector<std::string>&, int defaultIndex) override {
        return defaultIndex;
    }

    // Every warning kept, or fallback when there was none.
    std::string MessagesOr(std::string_view fallback) const {
        return messages_.empty() ? std::string(fallback) : messages_;
    }
    void PrintInformed() const {
        for (const auto& message : informed_)
            std::cout << message << '\n';
    }

private:
    void Keep(std::string_view message) {
        if (!messages_.empty()) messages_ += '\n';
        messages_ += message;
    }
    std::string messages_;
    std::vector<std::string> informed_;
};

// "9,12,15": one to three distinct hours 0..23; nothing when the text is not such a list.
std::optional<TWHHList> ParseHours(const std::string& text) {
    TWHHList hours;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = text.find(',', start);
        const std::string piece = text.substr(start, comma == text.npos ? text.npos : comma - start);
        if (piece.empty() || piece.size() > 2 || piece.find_first_not_of("0123456789") != piece.npos)
            return std::nullopt;
        const int hour = std::stoi(piece);
        if (hour >= kWeatherHourCount || hours.Checked(hour)) return std::nullopt;
        hours.SetChecked(hour, true);
        if (comma == text.npos) break;
        start = comma + 1;
    }
    if (hours.CheckedCount() > kWeatherMaxHours) return std::nullopt;
    return hours;
}

std::string CheckHours(const std::string& text) {
    if (ParseHours(text)) return {};
    return "0〜23 の時刻を 1〜3 個、コンマで区切って指定してください (例 9,12,15)";
}

void LoadDocument(TXMLTag& doc, const std::string& file) {
    try {
        doc.LoadFromFile(file);
        CheckScheduleDocument(doc);
        CheckDocumentFormat(doc);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
}

struct ImportOptions {
    std::string document;
    std::string weatherFile;
    std::string hours; // empty: the hours kept in the settings file
    std::string output;
};

void RunImport(const ImportOptions& options) {
    TXMLTag doc;
    LoadDocument(doc, options.document);
    ImportPrompt prompt;
    TFrmCoWeather form(options.weatherFile, prompt, nullptr);
    const TWHHList hours =
        options.hours.empty() ? ReadWeatherHours(TIniFile(FindSettingsFile())) : *ParseHours(options.hours);
    for (int h = 0; h < kWeatherHourCount; ++h)
        form.SetChecked(h, hours.Checked(h));
    if (!form.CanImport()) throw CommandError("取得する時間帯を --hours で指定してください。");
    if (!form.Confirm()) throw CommandError(prompt.MessagesOr("the import was not confirmed; nothing saved"));
    int count = 0;
    try {
        count = ImportWeatherAndReport(form, doc, prompt);
    } catch (const EWeatherFileError& e) {
        throw CommandError(e.what());
    }
    if (count == 0) throw CommandError(prompt.MessagesOr("no observation was imported; nothing saved"));
    try {
        doc.SetIndent(true); // documents are saved indented with two spaces
        doc.SaveToFile(options.output);
    } catch (const std::exception& e) {
        throw CommandError(e.what());
    }
    prompt.PrintInformed();
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("import-weather", "Import JMA hourly observations into a schedule document");
    auto options = std::make_shared<ImportOptions>();
    cmd->add_option("FILE", options->document, "Schedule document (*.xml)")->required();
    cmd->add_option("JMA", options->weatherFile, "JMA observation file (*.csv, CP932)")->required();
    cmd->add_option("--hours", options->hours,
                    "Hours of the day to store, at most three (default: the settings file)")
        ->check(CLI::Validator(CheckHours, "H,H,H"));
    cmd->add_option("-o,--output", options->output, "Document to write")->required();
    cmd->callback([options] { RunImport(*options); });
});

} // namespace
} // namespace kivora::cli
