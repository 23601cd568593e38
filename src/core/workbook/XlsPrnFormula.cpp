/*
 * Works out the value of a cell formula so a printed sheet can show it. TEvaluator is a
 * recursive-descent parser that computes as it reads, with no syntax tree: comparison calls
 * concatenation, which calls sum, then product, unary and primary, so each level binds tighter
 * than the one above. Errors travel upward as TValue error texts, and references stay unresolved
 * ranges until a function or Scalar needs their cells. A referenced cell with its own formula is
 * evaluated through Evaluate with offset zero and one more level of depth. XlsFormulaValue is the
 * entry point, and XlsIsTrue judges the truth of a result.
 */
#include "core/workbook/XlsPrnFormula.h"

#include "core/common/Rounding.h"
#include "core/workbook/XlsAddress.h"
#include "core/workbook/XlsBook.h"
#include "core/workbook/XlsxFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <optional>
#include <vector>

namespace kivora {

namespace {

// Past this depth CellValue stops recursing and returns "#REF!" text, which also ends a cell
// referring to itself, such as A1 holding =A1.
constexpr int kMaxDepth = 64; // formulas referring to formulas, as deep as a sane sheet goes

// A value while evaluating: a plain value, an error text, or a range of cells (function arguments).
struct TValue {
    XlsValue value;
    std::string error; // "#VALUE!" ...; set means the value is an error
    // When set, the TValue is a reference whose cells are read lazily; value is then unused, and
    // Scalar takes the range's first cell.
    std::optional<XlsRect> range;
};

// Only error is set, so callers test error.empty() to tell failure from a value.
TValue Error(const char* text) {
    TValue v;
    v.error = text;
    return v;
}

// Days since 1970-01-01 of a civil date (proleptic Gregorian).
long DaysFromCivil(long y, long m, long d) {
    // Years are counted from March so that the leap day falls last; January and February belong to
    // the previous year.
    y -= m <= 2;
    // Counts 400-year cycles of 146097 days, rounding toward minus infinity for negative years.
    const long era = (y >= 0 ? y : y - 399) / 400;
    const long yoe = y - era * 400;
    const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // Worked example for 1970-01-01: y=1969, era=4, yoe=369, doy=306, doe=135080, and
    // 4*146097+135080-719468 = 0.
    return era * 146097 + doe - 719468;
}

// The inverse of DaysFromCivil: turns a day count since 1970-01-01 back into year, month and day.
void CivilFromDays(long z, long& y, long& m, long& d) {
    z += 719468;
    const long era = (z >= 0 ? z : z - 146096) / 146097;
    const long doe = z - era * 146097;
    const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    // mp counts months from March (0..11), so 10 and 11 are January and February of the next year.
    m = mp < 10 ? mp + 3 : mp - 9;
    y = yoe + era * 400 + (m <= 2);
}

// The serial a month count later, the day kept or cut to the month's last day (Excel's EDATE).
double AddMonths(double serial, long months) {
    // Serial 0 maps to 1899-12-30, so a serial's day count since 1970 is serial + epoch.
    const long epoch = DaysFromCivil(1899, 12, 30);
    long y = 0, m = 0, d = 0;
    CivilFromDays(static_cast<long>(std::floor(serial)) + epoch, y, m, d);
    // The month is counted from year 0 so that adding months carries into the year through the
    // division below.
    long index = y * 12 + (m - 1) + months;
    const long ny = index / 12, nm = index % 12 + 1;
    const long last =
        DaysFromCivil(nm == 12 ? ny + 1 : ny, nm == 12 ? 1 : nm + 1, 1) - DaysFromCivil(ny, nm, 1);
    // Example: 2024-01-31 plus 1 month gives February 2024, whose last day is 29, so the day is
    // cut to 2024-02-29; any time fraction was dropped by the floor.
    return static_cast<double>(DaysFromCivil(ny, nm, std::min(d, last)) - epoch);
}

// Declared ahead because CellValue evaluates the formulas of referenced cells.
XlsValue Evaluate(const XlsWorkbook& book, const XlsSheetData& sheet, std::string_view formula, int dCol,
                  int dRow, int depth);

// One evaluator per formula: at_ is the read position in text_, and every parsing method advances
// it past what it consumed.
class TEvaluator {
public:
    TEvaluator(const XlsWorkbook& book, const XlsSheetData& sheet, std::string_view text, int dCol, int dRow,
               int depth)
        : book_(book), sheet_(sheet), text_(text), dCol_(dCol), dRow_(dRow), depth_(depth) {}

    // The whole text must be consumed; leftovers, as in "1 2", give #NAME?.
    TValue Run() {
        TValue v = Comparison();
        Blanks();
        if (at_ < text_.size()) return Error("#NAME?");
        return v;
    }

    // A range used as a single value stands for its first cell.
    XlsValue Scalar(const TValue& v) { return v.range ? CellValue(v.range->col1, v.range->row1) : v.value; }

private:
    // --- grammar: comparison > concatenation > sum > product > unary > primary ---

    TValue Comparison() {
        // Left-associative: "1<2=TRUE" compares the result of 1<2 with TRUE.
        TValue left = Concatenation();
        for (;;) {
            Blanks();
            std::string op;
            // Two-character operators are tried first so that "<=" is not read as "<" followed by
            // "=".
            for (const char* candidate : {"<>", "<=", ">=", "=", "<", ">"})
                if (text_.substr(at_, std::char_traits<char>::length(candidate)) == candidate) {
                    op = candidate;
                    break;
                }
            if (op.empty()) return left;
            at_ += op.size();
            const TValue right = Concatenation();
            left = Compare(left, right, op);
        }
    }

    TValue Concatenation() {
        TValue left = Sum();
        while (Take('&')) {
            const TValue right = Sum();
            // The first error met wins, and the rest of the chain is still parsed but ignored.
            if (!left.error.empty()) return left;
            if (!right.error.empty()) return right;
            // Ranges reduce to their first cell and numbers use the General format, so 1&2 gives
            // "12".
            left = Plain(Text(Scalar(left)) + Text(Scalar(right)));
        }
        return left;
    }

    TValue Sum() {
        TValue left = Product();
        for (;;) {
            Blanks();
            // '\0' marks the end of the text; it matches no operator.
            const char op = at_ < text_.size() ? text_[at_] : '\0';
            if (op != '+' && op != '-') return left;
            ++at_;
            // Operands are folded left to right, so "8-2-1" is (8-2)-1 = 5.
            left = Arithmetic(left, Product(), op);
        }
    }

    TValue Product() {
        TValue left = Unary();
        for (;;) {
            Blanks();
            const char op = at_ < text_.size() ? text_[at_] : '\0';
            if (op != '*' && op != '/') return left;
            ++at_;
            left = Arithmetic(left, Unary(), op);
        }
    }

    TValue Unary() {
        // Negation is 0 minus the operand; because Product calls Unary, "2*-3" and "--1" also
        // parse.
        if (Take('-')) return Arithmetic(Plain(0.0), Unary(), '-');
        if (Take('+')) return Unary();
        return Primary();
    }

    TValue Primary() {
        Blanks();
        // A missing operand, as in "1+", gives #VALUE!.
        if (at_ >= text_.size()) return Error("#VALUE!");
        const char c = text_[at_];
        if (c == '(') {
            ++at_;
            TValue v = Comparison();
            // An unclosed parenthesis gives #NAME?.
            return Take(')') ? v : Error("#NAME?");
        }
        if (c == '"') return QuotedText();
        // A leading point starts a number too, so ".5" reads as 0.5.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '.') return Number();
        std::string word;
        // A word may hold letters, digits, "$", "_" and ".", covering function names as well as
        // references.
        while (at_ < text_.size() && (std::isalnum(static_cast<unsigned char>(text_[at_])) ||
                                      text_[at_] == '$' || text_[at_] == '_' || text_[at_] == '.'))
            word += text_[at_++];
        if (word.empty()) return Error("#NAME?");
        // A word followed by "(" is a function call; names are matched case-insensitively.
        if (Take('(')) return Function(Upper(word));
        const std::string upper = Upper(word);
        if (upper == "TRUE" || upper == "FALSE") return Plain(upper == "TRUE");
        // Any other word must be an A1 reference, so unknown names give #NAME?.
        std::optional<XlsCellRef> first = Reference(word);
        if (!first) return Error("#NAME?");
        XlsCellRef last = *first;
        if (Take(':')) {
            std::string second;
            Blanks();
            // The part after ":" takes only letters, digits and "$".
            while (at_ < text_.size() &&
                   (std::isalnum(static_cast<unsigned char>(text_[at_])) || text_[at_] == '$'))
                second += text_[at_++];
            const auto end = Reference(second);
            if (!end) return Error("#REF!");
            last = *end;
        }
        TValue v;
        // Corners are put in order, so B3:A1 becomes the rectangle A1:B3.
        v.range = XlsRect{std::min(first->col, last.col), std::min(first->row, last.row),
                          std::max(first->col, last.col), std::max(first->row, last.row)};
        return v;
    }

    TValue QuotedText() {
        std::string out;
        for (++at_; at_ < text_.size(); ++at_) {
            if (text_[at_] != '"') {
                out += text_[at_];
                continue;
            }
            // A doubled quote inside the text stands for one quote: "a""b" gives a"b.
            if (at_ + 1 < text_.size() && text_[at_ + 1] == '"') {
                out += '"';
                ++at_;
                continue;
            }
            ++at_;
            return Plain(out);
        }
        // Text with no closing quote gives #NAME?.
        return Error("#NAME?");
    }

    TValue Number() {
        const std::size_t start = at_;
        while (at_ < text_.size() &&
               (std::isdigit(static_cast<unsigned char>(text_[at_])) || text_[at_] == '.'))
            ++at_;
        // An optional exponent with a sign, as in 1.5E-3.
        if (at_ < text_.size() && (text_[at_] == 'E' || text_[at_] == 'e')) {
            ++at_;
            if (at_ < text_.size() && (text_[at_] == '+' || text_[at_] == '-')) ++at_;
            while (at_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[at_])))
                ++at_;
        }
        double number = 0;
        // Text that XlsReadsAsNumber rejects gives #NAME?.
        if (!XlsReadsAsNumber(std::string(text_.substr(start, at_ - start)), &number)) return Error("#NAME?");
        return Plain(number);
    }

    // A1-style reference with optional "$" marks; the relative parts move by the offset.
    std::optional<XlsCellRef> Reference(const std::string& word) const {
        std::size_t i = 0;
        // A "$" before the letters fixes the column, so the offset leaves it alone.
        const bool absCol = i < word.size() && word[i] == '$';
        if (absCol) ++i;
        std::string letters;
        while (i < word.size() && std::isalpha(static_cast<unsigned char>(word[i])))
            letters += static_cast<char>(std::toupper(static_cast<unsigned char>(word[i++])));
        // A "$" before the digits fixes the row.
        const bool absRow = i < word.size() && word[i] == '$';
        if (absRow) ++i;
        std::string digits = word.substr(i);
        // Anything but 1 to 3 letters followed only by digits is not a reference.
        if (letters.empty() || letters.size() > 3 || digits.empty() ||
            !std::all_of(digits.begin(), digits.end(),
                         [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
            return std::nullopt;
        const XlsCellRef ref = XlsParseRange(letters + digits).first;
        // A non-positive column or row is not a reference.
        if (ref.col <= 0 || ref.row <= 0) return std::nullopt;
        // Example with dCol=1, dRow=2: B2 becomes C4, $B2 becomes B4, and $B$2 stays B2.
        return XlsCellRef{ref.col + (absCol ? 0 : dCol_), ref.row + (absRow ? 0 : dRow_)};
    }

    TValue Function(const std::string& name) {
        std::vector<TValue> args;
        Blanks();
        // An empty argument list, as in "F()", is allowed.
        if (!Take(')')) {
            do
                args.push_back(Comparison());
            while (Take(','));
            if (!Take(')')) return Error("#NAME?");
        }
        // An erroneous argument is returned before the function runs, so errors pass through every
        // call.
        for (const TValue& a : args)
            if (!a.error.empty()) return a;
        if (name == "SUM") return SumOf(args);
        if (name == "SUMIF" && (args.size() == 2 || args.size() == 3)) return SumIf(args);
        if (name == "ROUND" && args.size() == 2) {
            const auto [x, digits] = std::pair{NumberOf(args[0]), NumberOf(args[1])};
            if (!x || !digits) return Error("#VALUE!");
            // The digit count is truncated toward zero, and rounding uses the half-up mode.
            return Plain(RoundDecimal(kRoundHalfUp, static_cast<int>(std::trunc(*digits)), *x));
        }
        if (name == "EDATE" && args.size() == 2) {
            const auto [start, months] = std::pair{NumberOf(args[0]), NumberOf(args[1])};
            if (!start || !months) return Error("#VALUE!");
            // The month count is truncated, so 1.9 adds one month.
            return Plain(AddMonths(*start, static_cast<long>(std::trunc(*months))));
        }
        if (name == "TEXT" && args.size() == 2)
            return Plain(XlsDisplayText(Scalar(args[0]), Text(Scalar(args[1]))));
        if (name == "RIGHT" && (args.size() == 1 || args.size() == 2)) {
            const std::string s = Text(Scalar(args[0]));
            // Without a count one character is taken; a negative count or one that is not a number
            // gives #VALUE!.
            const auto n = args.size() == 2 ? NumberOf(args[1]) : std::optional<double>(1);
            if (!n || *n < 0) return Error("#VALUE!");
            return Plain(RightChars(s, static_cast<std::size_t>(*n)));
        }
        // An unknown name or a wrong argument count gives #NAME?.
        return Error("#NAME?");
    }

    TValue SumOf(const std::vector<TValue>& args) {
        double total = 0;
        for (const TValue& a : args) {
            // Inside a range only number cells add up, while direct arguments go through NumberOf,
            // so SUM("3",TRUE) gives 4.
            if (a.range) {
                for (const XlsValue& v : Cells(*a.range))
                    if (const auto* d = std::get_if<double>(&v)) total += *d;
                continue;
            }
            const auto n = NumberOf(a);
            if (!n) return Error("#VALUE!");
            total += *n;
        }
        return Plain(total);
    }

    // SUMIF(range, criterion[, sum range]) with a criterion of equality: a number or a text, ""
    // meaning an empty cell.
    TValue SumIf(const std::vector<TValue>& args) {
        // The first argument must be a reference; a plain value gives #VALUE!.
        if (!args[0].range) return Error("#VALUE!");
        const XlsRect where = *args[0].range;
        // Only the top-left of the sum range counts: it is given the criteria range's shape, so
        // SUMIF(A1:A3,"x",C5) sums within C5:C7.
        const XlsRect what = args.size() == 3 && args[2].range ? *args[2].range : where;
        const XlsValue criterion = Scalar(args[1]);
        double total = 0;
        for (int r = where.row1; r <= where.row2; ++r)
            for (int c = where.col1; c <= where.col2; ++c) {
                // Cells that don't match are skipped, and matched cells holding anything but a
                // number add nothing.
                if (!Matches(CellValue(c, r), criterion)) continue;
                const XlsValue v = CellValue(what.col1 + c - where.col1, what.row1 + r - where.row1);
                if (const auto* d = std::get_if<double>(&v)) total += *d;
            }
        return Plain(total);
    }

    static bool Matches(const XlsValue& cell, const XlsValue& criterion) {
        // A text criterion: "" matches an empty cell or empty text; a numeric text matches only
        // equal numbers, not the text "5"; any other text matches text regardless of case.
        if (const auto* text = std::get_if<std::string>(&criterion)) {
            if (text->empty())
                return std::holds_alternative<std::monostate>(cell) ||
                       (std::holds_alternative<std::string>(cell) && std::get<std::string>(cell).empty());
            double number = 0;
            if (XlsReadsAsNumber(*text, &number))
                return std::holds_alternative<double>(cell) && std::get<double>(cell) == number;
            return std::holds_alternative<std::string>(cell) &&
                   Upper(std::get<std::string>(cell)) == Upper(*text);
        }
        // Other criteria use the variant's equality, so the number 5 matches only a number cell
        // equal to 5.
        return cell == criterion;
    }

    // --- values ---

    XlsValue CellValue(int col, int row) {
        // A cell that isn't stored reads as empty.
        const XlsCellData* cell = sheet_.Find(col, row);
        if (!cell) return {};
        if (cell->formula.empty()) return cell->value;
        // At the limit the result is the text "#REF!" held as a value, not an error, so callers
        // treat it as ordinary text.
        if (depth_ >= kMaxDepth) return std::string("#REF!");
        // The referenced cell's formula is read as written, with no offset.
        return Evaluate(book_, sheet_, cell->formula, 0, 0, depth_ + 1);
    }

    // Values are listed row by row, left to right.
    std::vector<XlsValue> Cells(const XlsRect& r) {
        std::vector<XlsValue> out;
        for (int row = r.row1; row <= r.row2; ++row)
            for (int col = r.col1; col <= r.col2; ++col)
                out.push_back(CellValue(col, row));
        return out;
    }

    std::optional<double> NumberOf(const TValue& v) {
        const XlsValue s = Scalar(v);
        // Empty reads as 0, TRUE as 1, FALSE as 0, and text only when it reads as a number.
        if (std::holds_alternative<std::monostate>(s)) return 0.0;
        if (const auto* d = std::get_if<double>(&s)) return *d;
        if (const auto* b = std::get_if<bool>(&s)) return *b ? 1.0 : 0.0;
        double number = 0;
        if (XlsReadsAsNumber(std::get<std::string>(s), &number)) return number;
        return std::nullopt;
    }

    // Numbers use the General format, booleans become TRUE or FALSE, and empty becomes "".
    static std::string Text(const XlsValue& v) {
        if (const auto* s = std::get_if<std::string>(&v)) return *s;
        if (const auto* d = std::get_if<double>(&v)) return XlsDisplayText(*d, "General");
        if (const auto* b = std::get_if<bool>(&v)) return *b ? "TRUE" : "FALSE";
        return {};
    }

    TValue Arithmetic(const TValue& left, const TValue& right, char op) {
        if (!left.error.empty()) return left;
        if (!right.error.empty()) return right;
        const auto a = NumberOf(left), b = NumberOf(right);
        if (!a || !b) return Error("#VALUE!");
        switch (op) {
        case '+':
            return Plain(*a + *b);
        case '-':
            return Plain(*a - *b);
        case '*':
            return Plain(*a * *b);
        default:
            // Division by zero gives #DIV/0! rather than infinity.
            return *b == 0 ? Error("#DIV/0!") : Plain(*a / *b);
        }
    }

    TValue Compare(const TValue& left, const TValue& right, const std::string& op) {
        if (!left.error.empty()) return left;
        if (!right.error.empty()) return right;
        const XlsValue a = Scalar(left), b = Scalar(right);
        int order = 0;
        const auto* sa = std::get_if<std::string>(&a);
        const auto* sb = std::get_if<std::string>(&b);
        if (sa || sb) {
            // Texts compare without case; a text ranks above any number.
            if (sa && sb)
                order = Upper(*sa).compare(Upper(*sb));
            else
                order = sa ? 1 : -1;
        } else {
            // Neither side is text here, so both read as numbers; TRUE=1 and an empty cell =0 are
            // therefore both true.
            const double x = *NumberOf(left), y = *NumberOf(right);
            order = x < y ? -1 : x > y ? 1 : 0;
        }
        const bool result = op == "="    ? order == 0
                            : op == "<>" ? order != 0
                            : op == "<"  ? order < 0
                            : op == ">"  ? order > 0
                            : op == "<=" ? order <= 0
                                         : order >= 0;
        return Plain(result);
    }

    // The last n characters of a UTF-8 text.
    static std::string RightChars(const std::string& s, std::size_t n) {
        // Steps back n characters, skipping UTF-8 continuation bytes (10xxxxxx); a count past the
        // start returns the whole text.
        std::size_t at = s.size();
        for (std::size_t taken = 0; taken < n && at > 0; ++taken) {
            --at;
            while (at > 0 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80)
                --at;
        }
        return s.substr(at);
    }

    // Uppercases byte by byte with std::toupper.
    static std::string Upper(std::string s) {
        for (char& c : s)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return s;
    }

    static TValue Plain(XlsValue v) {
        TValue t;
        t.value = std::move(v);
        return t;
    }

    // Only spaces are skipped; any other white space ends a token.
    void Blanks() {
        while (at_ < text_.size() && text_[at_] == ' ')
            ++at_;
    }
    bool Take(char c) {
        Blanks();
        if (at_ < text_.size() && text_[at_] == c) {
            ++at_;
            return true;
        }
        return false;
    }

    const XlsWorkbook& book_;
    const XlsSheetData& sheet_;
    // A view into the caller's formula text, which must outlive the evaluator.
    std::string_view text_;
    std::size_t at_ = 0;
    int dCol_, dRow_, depth_;
};

XlsValue Evaluate(const XlsWorkbook& book, const XlsSheetData& sheet, std::string_view formula, int dCol,
                  int dRow, int depth) {
    TEvaluator evaluator(book, sheet, formula, dCol, dRow, depth);
    TValue v = evaluator.Run();
    // An error becomes its own text as the value, and a bare range such as =A1:B2 gives the value
    // of A1.
    if (!v.error.empty()) return v.error;
    return v.range ? evaluator.Scalar(v) : v.value;
}

} // namespace

// dCol and dRow move only this formula's relative references; nested cell formulas are read
// without offset.
XlsValue XlsFormulaValue(const XlsWorkbook& book, const XlsSheetData& sheet, const std::string& formula,
                         int dCol, int dRow) {
    return Evaluate(book, sheet, formula, dCol, dRow, 0);
}

// Only TRUE and non-zero numbers are true; texts, error texts included, and empty values are
// false.
bool XlsIsTrue(const XlsValue& value) {
    if (const auto* b = std::get_if<bool>(&value)) return *b;
    if (const auto* d = std::get_if<double>(&value)) return *d != 0;
    return false;
}

} // namespace kivora
