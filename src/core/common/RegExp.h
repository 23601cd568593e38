#pragma once
// Regular expressions with the options and results the program's searches use: ignore-case, global
// (off = first match only), multi-line; find-all with positions counted in bytes of the CP932 form of
// the text, test, and replace with $1-style group references.
#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unicode/uversion.h>
#include <vector>

U_NAMESPACE_BEGIN
class RegexPattern;
U_NAMESPACE_END

namespace kivora {

// A pattern the engine rejects, or a search the engine cannot finish; the message is "検索条件："
// followed by the pattern.
class ERegExpError : public std::runtime_error {
public:
    explicit ERegExpError(std::string_view pattern);
};

struct TRegExpOptions {
    bool ignoreCase = false;
    bool global = false;    // all matches; off gives at most the first one
    bool multiLine = false; // ^ and $ also match at line breaks inside the text
};

struct TRegExpMatch {
    std::string text;
    std::size_t position = 0;     // 0-based byte offset in the CP932 form of the searched text
    std::size_t length = 0;       // byte length in the CP932 form
    std::size_t utf8Position = 0; // the same span in the UTF-8 text that was searched
    std::size_t utf8Length = 0;
    std::vector<std::string> groups; // capture groups 1..n; a group that took no part is empty
};

class TRegExp {
public:
    // Throws ERegExpError when the pattern is not a valid expression.
    explicit TRegExp(std::string_view pattern, TRegExpOptions options = {});
    ~TRegExp();
    TRegExp(TRegExp&&) noexcept;
    TRegExp& operator=(TRegExp&&) noexcept;

    const std::string& Pattern() const { return pattern_; }
    const TRegExpOptions& Options() const { return options_; }

    // The matches in order of position: all of them when global, else at most the first.
    std::vector<TRegExpMatch> Execute(std::string_view text) const;
    bool Test(std::string_view text) const;
    // Replaces the matches (all when global, else the first). In the replacement "$1".."$99" stand for
    // a group (two digits only when that group exists; a reference to a missing group stays as written),
    // "$&" for the match, "$`" and "$'" for the text before and after it, "$$" for one "$".
    std::string Replace(std::string_view text, std::string_view replacement) const;

    // The text as a pattern that matches exactly that text (every special character escaped), for
    // searching a text taken from a document, a file or a user.
    static std::string Escape(std::string_view text);

private:
    std::string pattern_;
    TRegExpOptions options_;
    std::unique_ptr<icu::RegexPattern> compiled_;
};

} // namespace kivora
