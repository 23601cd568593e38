/*
 * Implements a small formula engine. The constructor registers operators, functions and constants
 * by name. Prepare turns text into classified items, splits them into statements and converts each
 * statement to postfix steps. Evaluate runs those steps on a value stack. Prepare is const and
 * keeps everything in a TRPFormula, so one prepared formula can be evaluated many times. Evaluate
 * resets the last error and result, runs the statements in order and stores each statement's
 * result in its assignment targets in the variable map. Names with no variable go to ResolveName
 * or ResolveReference.
 */
#include "core/sheet/RPCore.h"

#include "core/common/Cp932.h"
#include "core/common/Rounding.h"
#include "core/sheet/HalfWidth.h"

#include <charconv>
#include <cmath>
#include <fmt/format.h>
#include <numbers>

namespace kivora {

namespace {

// Each binary operator binds at priority × 4. A leading minus therefore also wins over "*": in
// -2*3 the minus is emitted before "*", giving (-2)*3.
constexpr int kUnaryBind = 22; // between "*" (5 × 4) and "^" (6 × 4): -2^2 is -(2^2)

bool IsBlankChar(char32_t c) {
    // Only the ASCII space and U+3000 count here. The tokeniser handles a tab on its own, so a tab
    // becomes a blank token by itself and never merges with the spaces that follow it.
    return c == U' ' || c == 0x3000;
}

// 15, 16 or 17 for the marks that open quoted text, else 0.
int QuoteKind(char32_t c) {
    // The same function also finds the closing mark. The tokeniser ends quoted text at the next
    // mark of the same kind, so text opened with ‘ may be closed by ’ or by '.
    switch (c) {
    case U'\'':
    case U'‘':
    case U'’':
        return kRPSingleQuoted;
    case U'"':
    case U'“':
    case U'”':
        return kRPDoubleQuoted;
    case U'#':
    case U'＃':
        return kRPHashQuoted;
    default:
        return 0;
    }
}

bool IsSeparatorChar(char32_t c) {
    // A character in this set ends a word. Outside quotes and blanks it forms a one-character
    // token of its own, which JoinTokens may merge later. Characters missing here, such as
    // letters, digits and ".", run together, so "3√" reads as one word and matches the registered
    // function of that name.
    static constexpr std::u32string_view kSeparators =
        U" 　+-*/(){}[]^=,<>＋－×＊÷／（）｛｝［］＾＝，＜＞≦≧!！'‘’\"“”#＃\t?`&|~\\@:;？゛＆｜￥＠：；";
    return kSeparators.find(c) != std::u32string_view::npos;
}

bool IsOperandKind(int kind) {
    // These are the kinds that push one value in postfix form. A bad number counts as an operand,
    // so its error surfaces at evaluation, through Operand, rather than while the formula is
    // prepared.
    switch (kind) {
    case kRPReference:
    case kRPNumber:
    case kRPIdentifier:
    case kRPConstant:
    case kRPTag:
    case kRPSingleQuoted:
    case kRPDoubleQuoted:
    case kRPHashQuoted:
    case kRPBadNumber:
        return true;
    default:
        return false;
    }
}

bool EndsOperand(int kind) {
    // Split uses these two tests. A line break ends a statement only when the last item can end an
    // operand and the next item can start one, so a line ending in "+" continues onto the next
    // line.
    return IsOperandKind(kind) || kind == kRPClose || kind == kRPIncDec;
}
bool StartsOperand(int kind) {
    return IsOperandKind(kind) || kind == kRPOpen || kind == kRPFunction;
}

// Digits with at most one point ("12", "3.50", ".5", "5.").
bool ReadsAsNumber(const std::string& text, double& value, int& decimals, bool& hasPoint) {
    // decimals counts the digits after the point: "3.50" gives decimals 2 and hasPoint true.
    int digits = 0;
    hasPoint = false;
    decimals = 0;
    for (char c : text) {
        if (c >= '0' && c <= '9') {
            ++digits;
            if (hasPoint) ++decimals;
        } else if (c == '.' && !hasPoint) {
            hasPoint = true;
        } else {
            return false;
        }
    }
    // A lone "." has no digit and fails here. Classify then marks it a bad number because it
    // starts with ".".
    if (digits == 0) return false;
    // Pads a leading point with a zero, so ".5" is parsed as "0.5".
    std::string padded = text.front() == '.' ? "0" + text : text;
    auto [end, ec] =
        std::from_chars(padded.data(), padded.data() + padded.size(), value, std::chars_format::fixed);
    // A digit string too long for a double is not a number. Classify then makes it a bad number,
    // since it starts with a digit.
    if (ec == std::errc::result_out_of_range) return false;
    return ec == std::errc() && end == padded.data() + padded.size();
}

int Finite(double value, TRPValue& out) {
    // Every numeric handler sends its result through here. An overflow to infinity, or a NaN such
    // as pow(-8, 0.5), becomes the math error instead of a stored value.
    if (!std::isfinite(value)) return kRPMathError;
    out = TRPValue::Number(value);
    return 0;
}

// A handler over the numbers of its arguments.
template <typename Fn> TRPHandler Numeric(Fn fn) {
    return [fn](TRPCore&, TRPArgs args, TRPValue& out) -> int {
        double n[3] = {0, 0, 0};
        // The buffer holds three numbers, so more arguments fail here. Apply has already checked
        // the registered limits, and ToNumbers reads empty values as 0.
        if (args.size() > 3) return kRPBadOperator;
        if (int c = TRPCore::ToNumbers(args, n)) return c;
        return fn(n, out);
    };
}

template <typename Fn> TRPHandler Unary(Fn fn) {
    return Numeric([fn](const double* n, TRPValue& out) { return Finite(fn(n[0]), out); });
}

// Comparison of two values: numbers by value, texts by their bytes; a number against a text is
// an operation on text. An empty value is 0 against a number and "" against a text.
template <typename Pred> TRPHandler Compare(Pred pred) {
    return [pred](TRPCore&, TRPArgs args, TRPValue& out) -> int {
        const TRPValue& a = args[0];
        const TRPValue& b = args[1];
        using T = TRPValue::Type;
        // Lists never compare. Two texts compare by std::string::compare on their bytes, so "B"
        // sorts before "a".
        if (a.type == T::List || b.type == T::List) return kRPTextOperand;
        const bool textA = a.type == T::Text;
        const bool textB = b.type == T::Text;
        int order = 0;
        if (textA || textB) {
            if ((textA && b.type == T::Number) || (textB && a.type == T::Number)) return kRPTextOperand;
            const int c = a.text.compare(b.text);
            // The order collapses to -1, 0 or 1, so each predicate tests only the sign. The result
            // is the number 1 or 0.
            order = c < 0 ? -1 : (c > 0 ? 1 : 0);
        } else {
            order = a.number < b.number ? -1 : (a.number > b.number ? 1 : 0);
        }
        out = TRPValue::Number(pred(order) ? 1 : 0);
        return 0;
    };
}

int RoundFn(int mode, const double* n, TRPValue& out) {
    // The digit count is truncated toward zero and bounded to ±100000 before the int cast. So 2.9
    // digits rounds to 2, and a huge count reports the math error instead of an out-of-range
    // conversion. The mode is 1, 2 or 3, as passed by round, rounddown and roundup.
    const double digits = std::trunc(n[1]);
    if (digits < -100000 || digits > 100000) return kRPMathError;
    return Finite(RoundDecimal(mode, static_cast<int>(digits), n[0]), out);
}

} // namespace

// A token before classification.
struct TRPCore::Token {
    std::string source;
    // The source with full-width ASCII folded and letters lowered. It is the key used to look up
    // registered names and variables.
    std::string lower;
    // The number of code points before the token on its line.
    int column = 0;
    // Set for a one-character separator token.
    bool separator = false;
    // Set for a run of spaces or a single tab; Tokenize drops these tokens after joining.
    bool blank = false;
    int presetKind = 0; // quoted texts and tags
};

TRPCore::TRPCore() {
    RegisterCore();
}
TRPCore::~TRPCore() = default;

TRPFunc& TRPCore::Register(const std::string& name, int kind, int priority, int minArgs, int maxArgs,
                           TRPHandler handler) {
    // An existing name updates the same TRPFunc in place. Pointers already held by prepared items
    // or byName_ stay valid and see the new kind, priority and handler; pair is left unchanged.
    // funcs_ owns every entry.
    auto it = byName_.find(name);
    TRPFunc* f = nullptr;
    if (it != byName_.end()) {
        f = it->second;
    } else {
        funcs_.push_back(std::make_unique<TRPFunc>());
        f = funcs_.back().get();
        byName_[name] = f;
    }
    f->name = name;
    f->kind = kind;
    f->priority = priority;
    // "*" at priority 5 binds at 20 and "^" at priority 6 binds at 24. ToPostfix compares only
    // these bind values.
    f->bind = priority * 4;
    f->minArgs = minArgs;
    f->maxArgs = maxArgs;
    f->handler = std::move(handler);
    f->owner = this;
    return *f;
}

void TRPCore::SetHandler(const std::string& name, int minArgs, int maxArgs, TRPHandler handler) {
    // Unknown names are ignored. Kind, priority and bind are kept; only the argument limits and
    // the handler change.
    auto it = byName_.find(name);
    if (it == byName_.end()) return;
    it->second->minArgs = minArgs;
    it->second->maxArgs = maxArgs;
    it->second->handler = std::move(handler);
}

const TRPFunc* TRPCore::FindFunc(std::string_view name) const {
    // Lookup is exact on the key, so callers must pass the folded lower-case text, as Classify
    // does with item.text.
    auto it = byName_.find(std::string(name));
    return it == byName_.end() ? nullptr : it->second;
}

int TRPCore::ToNumbers(TRPArgs args, double* out) {
    // Writes args.size() numbers into out, so out must hold at least that many. A text or list
    // anywhere fails with the text-operand code; any other non-number, such as an empty value,
    // reads as 0.
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i].type == TRPValue::Type::Text || args[i].type == TRPValue::Type::List)
            return kRPTextOperand;
        out[i] = args[i].type == TRPValue::Type::Number ? args[i].number : 0.0;
    }
    return 0;
}

void TRPCore::RegisterCore() {
    // Registering "=" makes Classify mark it as an assignment. Split then turns every "=" that is
    // not an assignment into an equality comparison.
    Register("=", kRPAssign, 0, 0, 0, nullptr);
    const char* pairs[][2] = {{"(", ")"}, {"{", "}"}, {"[", "]"}};
    for (auto& p : pairs) {
        // A bracket's bind never matters, because ToPostfix stops popping at any bracket. pair
        // lets ToPostfix check that "(" is closed by ")" and not by "]".
        Register(p[0], kRPOpen, 10, 0, 0, nullptr).pair = p[1];
        Register(p[1], kRPClose, 1, 0, 0, nullptr).pair = p[0];
    }
    // A bracketed list "(a, b)" outside a call: no meaning here (TRPModule makes it a value list).
    Register(",", kRPSeparator, 2, 0, -1, [](TRPCore&, TRPArgs, TRPValue&) { return int(kRPBadOperator); });

    auto binary = [this](const char* name, int priority, auto fn) {
        // Binding strengths are + and - 12, comparisons 16, * and / 20, and ^ 24. So 2*3^2
        // computes 3^2 first and gives 18.
        Register(name, kRPOperator, priority, 2, 2, Numeric(fn));
    };
    auto add = [](const double* n, TRPValue& o) { return Finite(n[0] + n[1], o); };
    auto sub = [](const double* n, TRPValue& o) { return Finite(n[0] - n[1], o); };
    auto mul = [](const double* n, TRPValue& o) { return Finite(n[0] * n[1], o); };
    auto div = [](const double* n, TRPValue& o) {
        // Division by exactly zero returns the division code before Finite ever sees the infinity.
        return n[1] == 0 ? int(kRPDivZero) : Finite(n[0] / n[1], o);
    };
    auto pow = [](const double* n, TRPValue& o) { return Finite(std::pow(n[0], n[1]), o); };
    binary("+", 3, add);
    binary("-", 3, sub);
    binary("*", 5, mul);
    binary("×", 5, mul);
    binary("/", 5, div);
    binary("÷", 5, div);
    // "^" also groups from the left: 2^3^2 is (2^3)^2 = 64.
    binary("^", 6, pow);

    auto compare = [this](const char* name, auto pred) {
        Register(name, kRPCompare, 4, 2, 2, Compare(pred));
    };
    compare("==", [](int o) { return o == 0; });
    compare("<", [](int o) { return o < 0; });
    compare(">", [](int o) { return o > 0; });
    compare("<=", [](int o) { return o <= 0; });
    compare("≦", [](int o) { return o <= 0; });
    compare(">=", [](int o) { return o >= 0; });
    compare("≧", [](int o) { return o >= 0; });
    compare("<>", [](int o) { return o != 0; });
    compare("!=", [](int o) { return o != 0; });

    // These have no handler. Apply computes the new value itself and writes it back to the
    // variable.
    Register("++", kRPIncDec, 7, 1, 1, nullptr);
    Register("--", kRPIncDec, 7, 1, 1, nullptr);

    // Functions bind at 32, above every operator, so "sin 0 + 1" without brackets applies sin to 0
    // alone.
    auto fn1 = [this](const char* name, auto fn) { Register(name, kRPFunction, 8, 1, 1, Unary(fn)); };
    auto guarded = [this](const char* name, auto ok, auto fn) {
        // An argument outside the domain gives the math error before fn is called: sqrt(-1),
        // log(0) and arcsin(2) all fail here.
        Register(name, kRPFunction, 8, 1, 1, Numeric([ok, fn](const double* n, TRPValue& o) {
                     return ok(n[0]) ? Finite(fn(n[0]), o) : int(kRPMathError);
                 }));
    };
    auto nonNegative = [](double x) { return x >= 0; };
    auto positive = [](double x) { return x > 0; };
    auto unit = [](double x) { return x >= -1 && x <= 1; };
    guarded("sqrt", nonNegative, [](double x) { return std::sqrt(x); });
    guarded("√", nonNegative, [](double x) { return std::sqrt(x); });
    fn1("cbr", [](double x) { return std::cbrt(x); });
    fn1("3√", [](double x) { return std::cbrt(x); });
    guarded("log", positive, [](double x) { return std::log10(x); });
    guarded("log10", positive, [](double x) { return std::log10(x); });
    guarded("ln", positive, [](double x) { return std::log(x); });
    fn1("exp", [](double x) { return std::exp(x); });
    fn1("sin", [](double x) { return std::sin(x); });
    fn1("cos", [](double x) { return std::cos(x); });
    fn1("tan", [](double x) { return std::tan(x); });
    guarded("arcsin", unit, [](double x) { return std::asin(x); });
    guarded("arccos", unit, [](double x) { return std::acos(x); });
    fn1("arctan", [](double x) { return std::atan(x); });
    fn1("sinh", [](double x) { return std::sinh(x); });
    fn1("cosh", [](double x) { return std::cosh(x); });
    fn1("tanh", [](double x) { return std::tanh(x); });
    fn1("arcsinh", [](double x) { return std::asinh(x); });
    guarded(
        "arccosh", [](double x) { return x >= 1; }, [](double x) { return std::acosh(x); });
    guarded(
        "arctanh", [](double x) { return x > -1 && x < 1; }, [](double x) { return std::atanh(x); });
    // deg and grad take radians to their unit; rad takes degrees to radians.
    fn1("deg", [](double x) { return x * 180.0 / std::numbers::pi; });
    fn1("rad", [](double x) { return x * std::numbers::pi / 180.0; });
    fn1("grad", [](double x) { return x * 200.0 / std::numbers::pi; });
    // int floors and fix truncates: int(-2.5) is -3, fix(-2.5) is -2.
    fn1("int", [](double x) { return std::floor(x); });
    fn1("fix", [](double x) { return std::trunc(x); });
    fn1("abs", [](double x) { return std::fabs(x); });
    Register("mod", kRPFunction, 8, 2, 2, Numeric([](const double* n, TRPValue& o) {
                 // The remainder takes the sign of the dividend: mod(-7, 3) = -7 - 3 ×
                 // trunc(-2.33) = -7 + 6 = -1.
                 return n[1] == 0 ? int(kRPDivZero) : Finite(n[0] - n[1] * std::trunc(n[0] / n[1]), o);
             }));
    Register("round", kRPFunction, 8, 2, 2,
             Numeric([](const double* n, TRPValue& o) { return RoundFn(1, n, o); }));
    Register("rounddown", kRPFunction, 8, 2, 2,
             Numeric([](const double* n, TRPValue& o) { return RoundFn(2, n, o); }));
    Register("roundup", kRPFunction, 8, 2, 2,
             Numeric([](const double* n, TRPValue& o) { return RoundFn(3, n, o); }));
    Register("max", kRPFunction, 8, 2, 2,
             Numeric([](const double* n, TRPValue& o) { return Finite(std::max(n[0], n[1]), o); }));
    Register("min", kRPFunction, 8, 2, 2,
             Numeric([](const double* n, TRPValue& o) { return Finite(std::min(n[0], n[1]), o); }));
    Register("if", kRPFunction, 8, 3, 3, [](TRPCore&, TRPArgs args, TRPValue& out) -> int {
        // All three arguments are evaluated before the handler runs. Only the first must be
        // numeric, and the chosen value is copied as it is, so it may be text.
        double cond = 0;
        if (int c = ToNumbers(args.first(1), &cond)) return c;
        out = cond != 0 ? args[1] : args[2];
        return 0;
    });
    auto pi = [](TRPCore&, TRPArgs, TRPValue& out) {
        out = TRPValue::Number(std::numbers::pi);
        return 0;
    };
    // A constant is an operand kind; Operand calls this handler with no arguments.
    Register("pai", kRPConstant, 9, 0, 0, pi);
    Register("π", kRPConstant, 9, 0, 0, pi);
}

// ---- tokenising ----

TRPItems TRPCore::Tokenize(const std::vector<std::string>& lines) const {
    TRPItems items;
    for (std::size_t li = 0; li < lines.size(); ++li) {
        const std::string_view line = lines[li];
        std::vector<Token> raw;
        std::size_t pos = 0;
        int col = 0;
        // Each pass makes one raw token. col counts code points, so a full-width character
        // advances it by one, like an ASCII one.
        while (pos < line.size()) {
            const std::size_t start = pos;
            Token t;
            t.column = col;
            const char32_t c = NextCodePoint(line, pos);
            ++col;
            // The token keeps only the text between the marks, plus its quote kind. An unclosed
            // quote takes the rest of the line.
            if (const int q = QuoteKind(c)) {
                // Quoted text runs to the closing mark of its kind or to the end of the line.
                const std::size_t contentStart = pos;
                std::size_t contentEnd = line.size();
                while (pos < line.size()) {
                    const std::size_t before = pos;
                    const char32_t d = NextCodePoint(line, pos);
                    ++col;
                    if (QuoteKind(d) == q) {
                        contentEnd = before;
                        break;
                    }
                }
                t.source = std::string(line.substr(contentStart, contentEnd - contentStart));
                t.presetKind = q;
            } else if (IsBlankChar(c) || c == U'\t') {
                // A space or U+3000 swallows the blanks that follow it. A tab stays alone.
                if (c != U'\t') {
                    while (pos < line.size()) {
                        std::size_t next = pos;
                        if (!IsBlankChar(NextCodePoint(line, next))) break;
                        pos = next;
                        ++col;
                    }
                }
                t.blank = true;
            } else if (IsSeparatorChar(c)) {
                t.separator = true;
            } else {
                // A word runs to the next separator, so "abc+1" gives "abc", "+", "1". "1.5e3"
                // stays one word, which Classify marks as a bad number.
                while (pos < line.size()) {
                    std::size_t next = pos;
                    const char32_t d = NextCodePoint(line, next);
                    if (IsSeparatorChar(d)) break;
                    pos = next;
                    ++col;
                }
            }
            // Only unquoted tokens take the raw slice; a quoted token keeps its inner text.
            if (t.presetKind == 0) t.source = std::string(line.substr(start, pos - start));
            // Quoted tokens get a lowered copy too. Their value is built from source, so they keep
            // their case.
            t.lower = sheet_detail::HalfWidthLower(t.source);
            raw.push_back(std::move(t));
        }
        // Joining runs while blanks are still present, so "< =" with a space stays two tokens and
        // fails as an operator pair.
        JoinTokens(raw);
        for (Token& t : raw) {
            if (t.blank) continue;
            TRPItem item;
            item.source = std::move(t.source);
            item.text = std::move(t.lower);
            item.column = t.column;
            item.line = static_cast<int>(li);
            if (t.presetKind) {
                item.kind = t.presetKind;
                // Quoted text and tags skip Classify and carry their source as a text value; a tag
                // keeps its angle marks.
                item.value = TRPValue::Text(item.source);
            } else {
                Classify(item);
            }
            items.push_back(std::move(item));
        }
        // Every line, even an empty one, ends with this item. Split uses it to find line breaks,
        // and its column is the line's length in code points.
        TRPItem eol;
        eol.kind = kRPEndOfLine;
        eol.line = static_cast<int>(li);
        eol.column = col;
        items.push_back(std::move(eol));
    }
    FoldRanges(items);
    return items;
}

// Joins ">=", "<=", "<>", "!=", "==", tags "<x>", references "name!name" and "!name", and "++"/"--"
// written right after a variable at the end of an operand.
void TRPCore::JoinTokens(std::vector<Token>& raw) const {
    std::vector<Token> out;
    out.reserve(raw.size());
    // Only unquoted, non-blank tokens take part. lowerAt gives "" past the end or for other
    // tokens, so comparisons against it simply fail.
    auto plain = [&](std::size_t i) { return i < raw.size() && raw[i].presetKind == 0 && !raw[i].blank; };
    auto word = [&](std::size_t i) { return plain(i) && !raw[i].separator; };
    auto lowerAt = [&](std::size_t i) -> std::string_view {
        return plain(i) ? std::string_view(raw[i].lower) : "";
    };
    for (std::size_t i = 0; i < raw.size(); ++i) {
        Token& t = raw[i];
        if (!plain(i)) {
            out.push_back(std::move(t));
            continue;
        }
        const std::string_view cur = t.lower;
        const std::string_view next = lowerAt(i + 1);
        // Appends the next count tokens to t and skips past them.
        auto absorb = [&](std::size_t count) {
            for (std::size_t k = 1; k <= count; ++k) {
                t.source += raw[i + k].source;
                t.lower += raw[i + k].lower;
            }
            i += count;
        };
        // "<", any one-character token, then ">" becomes a tag such as "<a>". This test runs
        // before the "<>" test.
        if (cur == "<" && i + 2 < raw.size() && plain(i + 1) &&
            sheet_detail::CodePointCount(raw[i + 1].source) == 1 && lowerAt(i + 2) == ">") {
            absorb(2);
            t.presetKind = kRPTag;
            t.separator = false;
        } else if (((cur == ">" || cur == "<" || cur == "!" || cur == "=") && next == "=") ||
                   (cur == "<" && next == ">")) {
            // Comparison is on the folded text, so "＞＝" joins as ">=" while source keeps the
            // full-width marks.
            absorb(1);
        } else if (cur == "!" && word(i + 1)) {
            // In "sheet1!a1", "!" absorbs "a1" and then merges into the word before it, giving one
            // token "sheet1!a1". With no word before it, "!a1" stays on its own.
            absorb(1);
            t.separator = false;
            if (!out.empty() && out.back().presetKind == 0 && !out.back().blank && !out.back().separator) {
                out.back().source += t.source;
                out.back().lower += t.lower;
                continue;
            }
        } else if ((cur == "+" || cur == "-") && next == cur && !out.empty() && out.back().presetKind == 0 &&
                   !out.back().separator && !out.back().blank &&
                   (i + 2 >= raw.size() || raw[i + 2].blank || lowerAt(i + 2) == ")" ||
                    lowerAt(i + 2) == ",")) {
            // "i++" joins because nothing follows it. "a++b" stays "+", "+" and reads as a+(+b).
            // "a ++" does not join either, because the blank token is the previous output.
            absorb(1);
        }
        out.push_back(std::move(t));
    }
    raw = std::move(out);
}

void TRPCore::Classify(TRPItem& item) const {
    // Registered names win over every other reading. "SIN" and "ｓｉｎ" fold to "sin" and become the
    // function, and any "=" becomes an assignment.
    if (const TRPFunc* f = FindFunc(item.text)) {
        item.kind = f->kind;
        item.func = f;
        return;
    }
    double value = 0;
    int decimals = 0;
    bool hasPoint = false;
    if (ReadsAsNumber(item.text, value, decimals, hasPoint)) {
        item.kind = kRPNumber;
        item.value = TRPValue::Number(value);
        item.isNumber = true;
        item.hasDecimals = hasPoint;
        item.decimals = decimals;
    } else if (!item.text.empty() && (item.text[0] == '.' || (item.text[0] >= '0' && item.text[0] <= '9'))) {
        // Starts like a number but is not one, such as "1.2.3" or "12abc".
        item.kind = kRPBadNumber;
    } else if (item.text.find('!') != std::string::npos) {
        // Any "!" left inside a word, from "name!name" or "!name", marks a reference.
        item.kind = kRPReference;
    } else {
        item.kind = kRPIdentifier;
    }
}

// With ":" registered (TRPXls), "name:name" becomes one range reference item.
void TRPCore::FoldRanges(TRPItems& items) const {
    const TRPFunc* colon = FindFunc(":");
    // Without a registered ":" the items stay as they are.
    if (!colon) return;
    auto isName = [](const TRPItem& it) { return it.kind == kRPIdentifier || it.kind == kRPReference; };
    TRPItems out;
    out.reserve(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].func == colon && !out.empty() && isName(out.back()) && i + 1 < items.size() &&
            isName(items[i + 1]) && out.back().subKind == 0) {
            TRPItem& start = out.back();
            // text joins the lowered names with ":", while source keeps the colon as typed, which
            // may be the full-width "：".
            start.text += ":" + items[i + 1].text;
            start.source += items[i].source + items[i + 1].source;
            start.kind = kRPReference;
            start.subKind = kRPSubRange;
            ++i;
            continue;
        }
        out.push_back(std::move(items[i]));
    }
    items = std::move(out);
}

// ---- statements and postfix form ----

TRPFormula TRPCore::Prepare(std::string_view text) const {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t nl = text.find('\n', start);
        std::string_view line =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        // Strips one trailing "\r" from each line. An empty text still gives one empty line, which
        // Split reports as empty.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.emplace_back(line);
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    return Prepare(lines);
}

TRPFormula TRPCore::Prepare(const std::vector<std::string>& lines) const {
    TRPFormula f;
    f.items = Tokenize(lines);
    Split(f);
    return f;
}

namespace {
void Fail(TRPFormula& f, int code, int item) {
    if (f.code != 0) return;
    f.code = code;
    f.errorItem = item;
    if (item >= 0) f.items[static_cast<std::size_t>(item)].code = code;
}
} // namespace

void TRPCore::Split(TRPFormula& f) const {
    std::vector<std::vector<int>> statements;
    std::vector<int> current;
    bool lineBreak = false;
    for (std::size_t i = 0; i < f.items.size(); ++i) {
        const int kind = f.items[i].kind;
        if (kind == kRPEndOfLine) {
            lineBreak = true;
            continue;
        }
        // A line break ends a statement only between a finished operand and a new one. "a = 1" and
        // "b = 2" on two lines are two statements, but "1 +" continues onto the next line.
        if (lineBreak && !current.empty() &&
            EndsOperand(f.items[static_cast<std::size_t>(current.back())].kind) && StartsOperand(kind)) {
            statements.push_back(std::move(current));
            current.clear();
        }
        lineBreak = false;
        current.push_back(static_cast<int>(i));
    }
    if (!current.empty()) statements.push_back(std::move(current));
    if (statements.empty()) {
        Fail(f, kRPEmpty, -1);
        return;
    }
    const TRPFunc* equal = FindFunc("==");
    for (const auto& tokens : statements) {
        TRPLinks st;
        std::size_t k = 0;
        // Leading "name =" pairs are targets: "a = b = 1+2" assigns 3 to both a and b. A range
        // cannot be a target.
        while (k + 1 < tokens.size() && f.items[static_cast<std::size_t>(tokens[k + 1])].kind == kRPAssign) {
            const TRPItem& target = f.items[static_cast<std::size_t>(tokens[k])];
            if (target.kind == kRPIdentifier || (target.kind == kRPReference && target.subKind == 0)) {
                st.targets.push_back(tokens[k]);
                k += 2;
                continue;
            }
            // "sin = 1" fails as a reserved word. Other non-targets, as in "1 = 1", break out
            // here, so that "=" becomes a comparison below and the formula evaluates to 1.
            if (target.kind == kRPFunction || target.kind == kRPConstant)
                return Fail(f, kRPReserved, tokens[k]);
            break;
        }
        // A statement starting with "=" has no target.
        if (k == 0 && f.items[static_cast<std::size_t>(tokens[0])].kind == kRPAssign)
            return Fail(f, kRPNoTarget, tokens[0]);
        // "a =" with nothing after it fails on its last item.
        if (k >= tokens.size()) return Fail(f, kRPBadOperator, tokens.back());
        for (std::size_t j = k; j < tokens.size(); ++j) {
            TRPItem& it = f.items[static_cast<std::size_t>(tokens[j])];
            if (it.kind == kRPAssign) {
                it.kind = kRPCompare;
                it.func = equal;
            }
        }
        ToPostfix(f, st, std::span<const int>(tokens).subspan(k));
        // The first failing statement stops preparation, and its lines stay out of f.lines.
        if (f.code != 0) return;
        f.lines.push_back(std::move(st));
    }
}

void TRPCore::ToPostfix(TRPFormula& f, TRPLinks& st, std::span<const int> tokens) const {
    // Converts one statement to postfix by the shunting-yard method. ops holds pending brackets
    // and operators; out receives operand, call, unary, binary, list and increment steps.
    enum class Type { Bracket, Func, Unary, Binary };
    struct Pending {
        int item;
        Type type;
        int bind;
        // The number of commas seen directly inside a bracket.
        int commas = 0;
    };
    std::vector<Pending> ops;
    auto& out = st.postfix;
    auto emit = [&](const Pending& p) {
        using Op = TRPStep::Op;
        if (p.type == Type::Func) out.push_back({Op::Call, p.item, 1});
        if (p.type == Type::Unary) out.push_back({Op::Unary, p.item, 1});
        if (p.type == Type::Binary) out.push_back({Op::Binary, p.item, 2});
    };
    bool expect = true; // an operand is expected next
    int prev = -1;
    for (const int idx : tokens) {
        const TRPItem& t = f.items[static_cast<std::size_t>(idx)];
        if (IsOperandKind(t.kind)) {
            if (!expect) return Fail(f, kRPBadOperator, idx);
            out.push_back({TRPStep::Op::Operand, idx, 0});
            expect = false;
        } else if (t.kind == kRPOpen || t.kind == kRPFunction) {
            if (!expect) return Fail(f, kRPBadOperator, idx);
            // A function waits at bind 32. A following bracket turns it into a call with that
            // bracket's argument count; without a bracket, emit gives it one argument.
            ops.push_back({idx, t.kind == kRPOpen ? Type::Bracket : Type::Func, t.func->bind});
        } else if (t.kind == kRPClose) {
            // An empty "()" is accepted only right after its open bracket. "f()" calls f with no
            // arguments, while a bare "()" fails below.
            const bool empty = prev >= 0 && f.items[static_cast<std::size_t>(prev)].kind == kRPOpen;
            if (expect && !empty) return Fail(f, kRPBadOperator, idx);
            while (!ops.empty() && ops.back().type != Type::Bracket) {
                emit(ops.back());
                ops.pop_back();
            }
            if (ops.empty()) return Fail(f, kRPBracketCount, idx);
            const Pending bracket = ops.back();
            ops.pop_back();
            // "(1]" fails with the bracket-pair code.
            if (f.items[static_cast<std::size_t>(bracket.item)].func->pair != t.func->name)
                return Fail(f, kRPBracketPair, idx);
            // "max(1, 2)" has one comma, so argc is 2.
            const int argc = empty ? 0 : bracket.commas + 1;
            if (!ops.empty() && ops.back().type == Type::Func) {
                out.push_back({TRPStep::Op::Call, ops.back().item, argc});
                ops.pop_back();
            } else if (argc == 0) {
                // A bare "()" with no function before it fails here.
                return Fail(f, kRPBadOperator, idx);
            } else if (argc > 1) {
                // "(1, 2)" without a function becomes a List step with two values. "(x)" adds no
                // step, and its brackets only group.
                out.push_back({TRPStep::Op::List, idx, argc});
            }
            expect = false;
        } else if (t.kind == kRPSeparator) {
            if (expect) return Fail(f, kRPBadOperator, idx);
            // A comma pops pending operators back to the nearest bracket and counts as one more
            // argument there. A comma outside brackets fails.
            while (!ops.empty() && ops.back().type != Type::Bracket) {
                emit(ops.back());
                ops.pop_back();
            }
            if (ops.empty()) return Fail(f, kRPBadOperator, idx);
            ++ops.back().commas;
            expect = true;
        } else if (t.kind == kRPOperator || t.kind == kRPCompare) {
            if (expect) {
                // Only "+" and "-", including their folded full-width forms, may stand where an
                // operand is expected, so "*3" fails.
                if (t.text != "+" && t.text != "-") return Fail(f, kRPBadOperator, idx);
                ops.push_back({idx, Type::Unary, kUnaryBind});
            } else {
                // Operators of equal strength group from the left.
                while (!ops.empty() && ops.back().type != Type::Bracket && ops.back().bind >= t.func->bind) {
                    emit(ops.back());
                    ops.pop_back();
                }
                ops.push_back({idx, Type::Binary, t.func->bind});
                expect = true;
            }
        } else if (t.kind == kRPIncDec) {
            // "++" must directly follow an identifier, so "1++" fails. The step stores that
            // identifier's item index in its argc field, so Apply can write the variable back.
            if (expect || prev < 0 || f.items[static_cast<std::size_t>(prev)].kind != kRPIdentifier)
                return Fail(f, kRPNoTarget, idx);
            // expect stays false because the step replaces the identifier's value on the stack.
            // "i++" therefore yields the new value.
            out.push_back({TRPStep::Op::IncDec, idx, prev});
        } else {
            return Fail(f, kRPBadOperator, idx);
        }
        prev = idx;
    }
    // A statement ending where an operand is expected, such as "1 +", fails on its last item.
    if (expect) return Fail(f, kRPBadOperator, tokens.empty() ? -1 : tokens.back());
    while (!ops.empty()) {
        // An open bracket left over, as in "(1+2", fails with the bracket-count code on that
        // bracket.
        if (ops.back().type == Type::Bracket) return Fail(f, kRPBracketCount, ops.back().item);
        emit(ops.back());
        ops.pop_back();
    }
}

// ---- evaluation ----

int TRPCore::Calc(std::string_view text) {
    return Evaluate(Prepare(text));
}

int TRPCore::Evaluate(const TRPFormula& f) {
    // Each run starts clean. Variables are kept across runs and across statements.
    code_ = 0;
    errorLine_ = 0;
    result_ = TRPValue();
    // Lines are reported from 1. No item gives 0, which ErrorText leaves out.
    auto lineOf = [&](int item) { return item >= 0 ? f.items[static_cast<std::size_t>(item)].line + 1 : 0; };
    if (f.code != 0) {
        code_ = f.code;
        errorLine_ = lineOf(f.errorItem);
        return code_;
    }
    for (const TRPLinks& st : f.lines) {
        int failing = -1;
        if (const int code = RunStatement(f, st, failing)) {
            code_ = code;
            errorLine_ = lineOf(failing);
            // Statements before the failing one have already stored their targets; those
            // assignments are kept.
            stack_.clear();
            return code_;
        }
    }
    return 0;
}

int TRPCore::RunStatement(const TRPFormula& f, const TRPLinks& st, int& failing) {
    stack_.clear();
    for (const TRPStep& step : st.postfix) {
        failing = step.item;
        if (const int code = Apply(f, step, failing)) return code;
    }
    // Anything other than exactly one value left on the stack is a syntax error.
    if (stack_.size() != 1) return kRPSyntax;
    result_ = std::move(stack_.back());
    stack_.clear();
    // Targets are stored under their folded lower-case text. After the last statement, result_
    // holds its value.
    for (const int target : st.targets)
        variables_[f.items[static_cast<std::size_t>(target)].text] = result_;
    return 0;
}

int TRPCore::Operand(const TRPFormula&, const TRPItem& item, TRPValue& out) {
    switch (item.kind) {
    case kRPNumber:
    case kRPSingleQuoted:
    case kRPDoubleQuoted:
    case kRPHashQuoted:
    case kRPTag:
        out = item.value;
        return 0;
    case kRPBadNumber:
        return kRPBadFormat;
    case kRPConstant:
        return item.func->handler(*this, TRPArgs(), out);
    default:
        break;
    }
    // Operands a host bound to its own objects (cells) are not shadowed by variables.
    if (item.hostRef < 0 && !variables_.empty()) {
        if (auto it = variables_.find(item.text); it != variables_.end()) {
            out = it->second;
            return 0;
        }
    }
    return item.kind == kRPReference ? ResolveReference(item, out) : ResolveName(item, out);
}

int TRPCore::Apply(const TRPFormula& f, const TRPStep& step, int& failing) {
    const TRPItem& item = f.items[static_cast<std::size_t>(step.item)];
    using Op = TRPStep::Op;
    if (step.op == Op::Operand) {
        TRPValue v;
        if (const int code = Operand(f, item, v)) return code;
        stack_.push_back(std::move(v));
        return 0;
    }
    // An IncDec step keeps an item index in argc, so it always pops exactly one value.
    const auto argc = static_cast<std::size_t>(step.op == Op::IncDec ? 1 : step.argc);
    if (stack_.size() < argc) return kRPSyntax;
    // args views the top argc stack values in push order, so for 7 - 2, args[0] is 7.
    TRPArgs args(stack_.data() + stack_.size() - argc, argc);
    TRPValue result;
    if (step.op == Op::Unary || step.op == Op::IncDec) {
        double n = 0;
        if (const int code = ToNumbers(args, &n)) return code;
        if (step.op == Op::Unary) {
            // A unary plus keeps the number but still turns an empty value into 0 and rejects
            // text.
            result = TRPValue::Number(item.text == "-" ? -n : n);
        } else {
            // "i--" on 5 pushes 4 and stores 4 in i.
            result = TRPValue::Number(item.text == "++" ? n + 1 : n - 1);
            variables_[f.items[static_cast<std::size_t>(step.argc)].text] = result;
        }
    } else {
        // A List step has the close bracket as its item, so it uses the "," handler. That handler
        // reports the bad-operator code here.
        const TRPFunc* func = step.op == Op::List ? FindFunc(",") : item.func;
        if (!func || !func->handler) return kRPBadOperator;
        // A maxArgs below zero means no upper limit, as registered for ",".
        if (argc < static_cast<std::size_t>(func->minArgs) ||
            (func->maxArgs >= 0 && argc > static_cast<std::size_t>(func->maxArgs)))
            return kRPBadOperator;
        if (const int code = func->handler(*this, args, result)) return code;
    }
    failing = -1;
    stack_.resize(stack_.size() - argc);
    stack_.push_back(std::move(result));
    return 0;
}

int TRPCore::ResolveName(const TRPItem&, TRPValue&) {
    // Every name without a variable ends here and yields the not-defined code.
    return kRPNotDefined;
}
int TRPCore::ResolveReference(const TRPItem&, TRPValue&) {
    // Every reference without a variable ends here and yields the not-defined code.
    return kRPNotDefined;
}

void TRPCore::SetVariable(const std::string& name, TRPValue value) {
    // Names are folded the way Tokenize folds formula text, so SetVariable("ＡＢ") is seen by a
    // formula's "ab".
    variables_[sheet_detail::HalfWidthLower(name)] = std::move(value);
}

const TRPValue* TRPCore::Variable(const std::string& name) const {
    auto it = variables_.find(sheet_detail::HalfWidthLower(name));
    return it == variables_.end() ? nullptr : &it->second;
}

std::string TRPCore::ErrorText(int code, int line) {
    // Maps each code to a fixed message. Codes -1 to -13 get the line appended when it is
    // positive, -14 to -16 never do, and an unknown code's message includes the number itself.
    std::string text;
    switch (code) {
    case 0:
        return "";
    case -1:
        text = "未定義異常";
        break;
    case -2:
    case -3:
    case -4:
        text = "算式異常";
        break;
    case -5:
        text = "変数未定義";
        break;
    case -6:
        text = "演算異常(文字列)";
        break;
    case -7:
    case -8:
        text = "括弧不整合";
        break;
    case -9:
        text = "ゼロ除算";
        break;
    case -10:
        text = "演算異常";
        break;
    case -11:
        text = "代入先未設定";
        break;
    case -12:
        text = "予約語使用";
        break;
    case -13:
        text = "無効な文字列";
        break;
    case -14:
        text = "算式未入力";
        break;
    case -15:
        text = "答え未設定";
        break;
    case -16:
        text = "単位数量未設定";
        break;
    default:
        return fmt::format("未定義異常({})", code);
    }
    if (code >= -13 && code <= -1 && line > 0) text += fmt::format("({}行目)", line);
    return text;
}

} // namespace kivora
