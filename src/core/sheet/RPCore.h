#pragma once
// The formula (算式) engine: tokenises lines of formula text, turns them into postfix (reverse
// Polish) form and evaluates them with a stack. Every operator and function is a handler in the
// function table, so the variants (RPVariants.h) add or replace functions.
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kivora {

// Token kinds.
enum TRPKind : int {
    kRPReference = 1, // contains "!" (resolved by the host)
    kRPAssign = 2,    // "="
    kRPOperator = 3,  // two-operand operator
    kRPIncDec = 4,    // "++" "--"
    kRPOpen = 5,      // opening bracket
    kRPClose = 6,     // closing bracket
    kRPFunction = 7,
    kRPCompare = 8, // comparison or logical operator
    kRPNumber = 9,
    kRPIdentifier = 10, // variable name
    kRPConstant = 12,
    kRPSeparator = 13, // ","
    kRPTag = 14,       // "<x>"
    kRPSingleQuoted = 15,
    kRPDoubleQuoted = 16,
    kRPHashQuoted = 17, // "#...#"
    kRPEndOfLine = 18,
    kRPBadNumber = 20, // begins like a number but is none
};

// Secondary kind of a reference item that covers a range "a1:b3".
constexpr int kRPSubRange = 1;

// Error codes of the engine (0 = none).
enum TRPCode : int {
    kRPUndefined = -1,
    kRPSyntax = -2,
    kRPBadOperator = -3,
    kRPBadFormat = -4,
    kRPNotDefined = -5,
    kRPTextOperand = -6,
    kRPBracketCount = -7,
    kRPBracketPair = -8,
    kRPDivZero = -9,
    kRPMathError = -10,
    kRPNoTarget = -11,
    kRPReserved = -12,
    kRPInvalidText = -13,
    kRPEmpty = -14,
    kRPNoAnswer = -15,
    kRPNoUnitQuantity = -16,
};

// A value on the evaluation stack: nothing (an empty cell), a number, a text or a list of values
// (a cell range or a value list).
struct TRPValue {
    enum class Type : std::uint8_t { Empty, Number, Text, List };
    Type type = Type::Empty;
    double number = 0;
    std::string text;
    std::vector<TRPValue> list;

    static TRPValue Number(double v) {
        TRPValue r;
        r.type = Type::Number;
        r.number = v;
        return r;
    }
    static TRPValue Text(std::string v) {
        TRPValue r;
        r.type = Type::Text;
        r.text = std::move(v);
        return r;
    }
    bool IsNumber() const { return type == Type::Number; }
};
// A value list (cell range or the values of a multi-value comparison).
using TRPMultiLst = std::vector<TRPValue>;

class TRPCore;
using TRPArgs = std::span<TRPValue>;
// Computes result from the operands (the last pushed is the last argument); returns 0 or a code.
using TRPHandler = std::function<int(TRPCore& engine, TRPArgs args, TRPValue& result)>;

// One operator, bracket, constant or function of the table.
struct TRPFunc {
    std::string name;
    int priority = 0; // higher binds tighter
    std::string pair; // the matching bracket
    std::string text2;
    int argFlag = 1;
    int kind = 0;
    TRPHandler handler;
    TRPCore* owner = nullptr;
    int bind = 0;    // binding strength in postfix conversion: priority * 4 unless refined
    int minArgs = 0; // argument count a call accepts
    int maxArgs = 0; // -1: any number
};

// One token, or one intermediate value.
struct TRPItem {
    std::string text;   // half-width lower case
    std::string source; // as written
    bool hasDecimals = false;
    int decimals = 0;
    int column = 0; // character offset in its line
    int line = 0;   // line index
    TRPValue value;
    bool isNumber = false;
    bool inUse = false;
    int code = 0;
    int kind = 0;
    int subKind = 0;
    const TRPFunc* func = nullptr;
    int hostRef = -1; // set by a host that binds operands to its own objects
};
using TRPItems = std::vector<TRPItem>;

// One step of a postfix sequence.
struct TRPStep {
    enum class Op : std::uint8_t { Operand, Binary, Unary, Call, List, IncDec };
    Op op = Op::Operand;
    int item = 0; // index into the formula's items
    int argc = 0;
};

// One statement: its assignment targets (item indices) and its postfix sequence.
struct TRPLinks {
    std::vector<int> targets;
    std::vector<TRPStep> postfix;
};
using TRPLines = std::vector<TRPLinks>;

// A prepared formula: items and statements. Belongs to the engine that prepared it (the items
// point into its function table).
struct TRPFormula {
    TRPItems items;
    TRPLines lines;
    int code = 0;       // preparation error
    int errorItem = -1; // item where it was found
};

class TRPCore {
public:
    TRPCore();
    virtual ~TRPCore();
    TRPCore(const TRPCore&) = delete;
    TRPCore& operator=(const TRPCore&) = delete;

    // Tokenises the lines: one item per token, an end-of-line item after every line.
    TRPItems Tokenize(const std::vector<std::string>& lines) const;
    // Tokenise, split into statements, convert to postfix. Lines are separated by "\n".
    TRPFormula Prepare(std::string_view text) const;
    TRPFormula Prepare(const std::vector<std::string>& lines) const;
    // Runs every statement in order; the last one's value is the result. Returns the code.
    int Evaluate(const TRPFormula& formula);
    // Prepare and evaluate.
    int Calc(std::string_view text);

    const TRPValue& Result() const { return result_; }
    int Code() const { return code_; }
    // 1-based line of the item where the error arose; 0 when unknown.
    int ErrorLine() const { return errorLine_; }
    // The message of the last code, with "(%d行目)" where the line is known.
    std::string Message() const { return ErrorText(code_, errorLine_); }
    // The message of a code; "(%d行目)" is appended for codes -13 to -1 when line > 0.
    static std::string ErrorText(int code, int line = 0);

    void SetVariable(const std::string& name, TRPValue value);
    const TRPValue* Variable(const std::string& name) const;
    void ClearVariables() { variables_.clear(); }

    const TRPFunc* FindFunc(std::string_view name) const;
    // Adds a table entry or replaces the one of the same name.
    TRPFunc& Register(const std::string& name, int kind, int priority, int minArgs, int maxArgs,
                      TRPHandler handler);
    // Replaces the handler (and argument counts) of a registered entry.
    void SetHandler(const std::string& name, int minArgs, int maxArgs, TRPHandler handler);

    // Numbers of the arguments (an empty value counts 0); kRPTextOperand for a text or list.
    static int ToNumbers(TRPArgs args, double* out);

protected:
    // An identifier that is no variable; default: not defined.
    virtual int ResolveName(const TRPItem& item, TRPValue& out);
    // A reference (kind 1) or a range item; default: not defined.
    virtual int ResolveReference(const TRPItem& item, TRPValue& out);

private:
    struct Token;
    void RegisterCore();
    void JoinTokens(std::vector<Token>& raw) const;
    void Classify(TRPItem& item) const;
    void FoldRanges(TRPItems& items) const;
    void Split(TRPFormula& f) const;
    void ToPostfix(TRPFormula& f, TRPLinks& st, std::span<const int> tokens) const;
    int Operand(const TRPFormula& f, const TRPItem& item, TRPValue& out);
    int RunStatement(const TRPFormula& f, const TRPLinks& st, int& failing);
    int Apply(const TRPFormula& f, const TRPStep& step, int& failing);

    std::vector<std::unique_ptr<TRPFunc>> funcs_;
    std::unordered_map<std::string, TRPFunc*> byName_;
    std::unordered_map<std::string, TRPValue> variables_;
    std::vector<TRPValue> stack_;
    std::vector<TRPValue> args_;
    TRPValue result_;
    int code_ = 0;
    int errorLine_ = 0;
};

} // namespace kivora
