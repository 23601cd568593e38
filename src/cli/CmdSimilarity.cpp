// kivora-cli similarity: the likeness of two texts as the line matching measures it, or the tokens
// a text is compared by.
#include "cli/Command.h"
#include "core/exchange/LibMdlSimilarity.h"

#include <fmt/format.h>
#include <iostream>

namespace kivora::cli {
namespace {

// Filled by CLI11 while parsing and read by Run once parsing is over; flags and chars are used
// only for a score, tokens only for a token listing.
struct SimilarityOptions {
    int flags = 0;
    bool chars = false;
    std::string tokens;
    std::vector<std::string> texts;
};

// tokensOnly comes from whether --tokens was given at all, so an empty --tokens text still lists
// tokens rather than scoring.
void Run(const SimilarityOptions& o, bool tokensOnly) {
    if (tokensOnly) {
        // Positional TEXTS are refused here, because the token listing works on the --tokens text
        // alone.
        if (!o.texts.empty()) throw CLI::ValidationError("--tokens takes one text and no further texts");
        TtList_Words words;
        Tokenize(o.tokens, words);
        std::string line;
        // Joins the tokens' texts with single spaces, with no leading space before the first.
        for (const std::string& text : words.Texts())
            line += (line.empty() ? "" : " ") + text;
        std::cout << line << "\n";
        return;
    }
    if (o.texts.size() != 2) throw CLI::ValidationError("two texts A and B are needed");
    // --char takes priority, and --flags is then ignored; the score is printed with six decimals,
    // e.g. 87.5 as 87.500000.
    const double score = o.chars ? CharScore(o.texts[0], o.texts[1]) : Score(o.flags, o.texts[0], o.texts[1]);
    std::cout << fmt::format("{:.6f}", score) << "\n";
}

const RegisterCommand reg([](CLI::App& app) {
    auto* cmd =
        app.add_subcommand("similarity", "Score the likeness of two texts (0-100) or list a text's tokens");
    // Held in a shared_ptr so that the options outlive this setup lambda and stay reachable from
    // the callback that runs after parsing.
    auto o = std::make_shared<SimilarityOptions>();
    auto* tokens =
        cmd->add_option("--tokens", o->tokens, "Print the comparison texts of the tokens of this text");
    // Values outside 0..7 are refused by CLI11 at parse time, and excludes() makes combining this
    // option with --tokens a usage error.
    cmd->add_option("--flags", o->flags,
                    "Score flags: 1 edit and Jaro-Winkler instead of cosine, 4 no containment")
        ->check(CLI::Range(0, 7))
        ->excludes(tokens);
    cmd->add_flag("--char", o->chars, "Character score (CharScore) instead of the token score")
        ->excludes(tokens);
    cmd->add_option("TEXTS", o->texts, "The two texts A and B");
    // count() tells whether --tokens appeared on the command line, which its string value alone
    // cannot show.
    cmd->callback([o, tokens] { Run(*o, tokens->count() > 0); });
});

} // namespace
} // namespace kivora::cli
