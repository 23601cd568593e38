// kivora-cli calc: evaluates formula lines with the program's own function set.
#include "cli/Command.h"
#include "core/common/NumberText.h"
#include "core/sheet/RPVariants.h"

#include <iostream>
#include <nlohmann/json.hpp>

namespace kivora::cli {
namespace {

struct CalcOptions {
    std::vector<std::string> lines;
    bool json = false;
};

// Maps a result to JSON recursively: a list becomes an array of its members' values. Empty, the
// only case left after the switch, becomes null.
nlohmann::json ValueJson(const TRPValue& value) {
    switch (value.type) {
    case TRPValue::Type::Number:
        return value.number;
    case TRPValue::Type::Text:
        return value.text;
    case TRPValue::Type::List: {
        nlohmann::json list = nlohmann::json::array();
        for (const TRPValue& m : value.list)
            list.push_back(ValueJson(m));
        return list;
    }
    case TRPValue::Type::Empty:
        break;
    }
    return nullptr;
}

// The plain-text form of a result; a list or Empty prints as an empty line.
std::string ValueText(const TRPValue& value) {
    switch (value.type) {
    case TRPValue::Type::Number:
        return WriteFloat(value.number);
    case TRPValue::Type::Text:
        return value.text;
    default:
        return "";
    }
}

// Prepare turns the lines into the engine's input. Evaluate returns 0 on success, else a code
// whose text Message gives.
void Run(const CalcOptions& options) {
    TRPQK engine;
    const int code = engine.Evaluate(engine.Prepare(options.lines));
    if (options.json) {
        nlohmann::json out;
        if (code != 0) {
            out["error"] = engine.Message();
            out["code"] = code;
        } else {
            out["value"] = ValueJson(engine.Result());
        }
        std::cout << out.dump() << '\n';
        // With --json the error object is printed to stdout and the command still fails, so the
        // exit status matches the output.
        if (code != 0) throw CommandError(engine.Message());
        return;
    }
    if (code != 0) throw CommandError(engine.Message());
    std::cout << ValueText(engine.Result()) << '\n';
}

// The options live in a shared_ptr, so the callback, which runs after parsing, still sees the
// values CLI11 wrote.
const RegisterCommand reg([](CLI::App& app) {
    auto options = std::make_shared<CalcOptions>();
    auto* cmd = app.add_subcommand("calc", "Evaluate a formula; each argument is one line of it");
    cmd->add_option("EXPR", options->lines, "Formula lines, e.g. \"a=2\" \"round(a*1.005,2)\"")->required();
    cmd->add_flag("--json", options->json, "Print {\"value\": ...} or {\"error\": \"...\", \"code\": n}");
    cmd->callback([options] { Run(*options); });
});

} // namespace
} // namespace kivora::cli
