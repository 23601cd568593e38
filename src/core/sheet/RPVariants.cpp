/*
 * Three engine variants fill in or replace function-table handlers in their constructors, and a
 * cache keeps prepared formulas by text. Helpers in the anonymous namespace turn arguments into
 * numbers, test blankness and turn infinite or NaN results into kRPMathError, so every variant
 * treats texts, empty values and overflow alike. TRPModule wraps the comparison handlers already
 * in the table, so a list on either side is compared member by member. TRPCache keys entries by
 * text and keeps a recency list whose front is the most recently used text; each entry holds an
 * iterator to its own key in that list.
 */
#include "core/sheet/RPVariants.h"

#include "core/common/Rounding.h"

#include <cmath>
#include <numbers>

namespace kivora {

namespace {

using T = TRPValue::Type;

// Every number of the arguments, lists flattened; texts inside lists are skipped (as a
// spreadsheet's sum does), a text argument is an operation on text.
int CollectNumbers(TRPArgs args, std::vector<double>& out) {
    // A number argument adds itself and list members that are numbers add themselves, while empty
    // values and non-number members are skipped. A text argument ends the call with kRPTextOperand
    // even after numbers were collected. Example: sum(1, a1:a2) with a1 = 2 and a2 = "x" collects
    // 1 and 2.
    for (const TRPValue& v : args) {
        if (v.type == T::Number) out.push_back(v.number);
        if (v.type == T::Text) return kRPTextOperand;
        if (v.type == T::List)
            for (const TRPValue& m : v.list)
                if (m.type == T::Number) out.push_back(m.number);
    }
    return 0;
}

// Recursive: a list is blank only when every member is blank, so an empty list counts as blank. An
// empty text counts as blank, like an empty cell.
bool IsBlank(const TRPValue& v) {
    if (v.type == T::List) {
        for (const TRPValue& m : v.list)
            if (!IsBlank(m)) return false;
        return true;
    }
    return v.type == T::Empty || (v.type == T::Text && v.text.empty());
}

// Returns kRPMathError instead of storing infinity or NaN, so sum(1e308, 1e308) is an error and
// not an infinite value.
int Finite(double value, TRPValue& out) {
    if (!std::isfinite(value)) return kRPMathError;
    out = TRPValue::Number(value);
    return 0;
}

// Registered with minArgs 1, so the digits argument may be missing; n[1] then keeps its initial 0
// and the number is rounded to whole units.
TRPHandler RoundHandler(int mode) {
    return [mode](TRPCore&, TRPArgs args, TRPValue& out) -> int {
        double n[2] = {0, 0};
        if (int c = TRPCore::ToNumbers(args, n)) return c;
        // Digits are truncated toward zero (2.7 gives 2, -1.5 gives -1) and bounded before the int
        // cast, so a huge digits value cannot overflow the cast.
        const double digits = std::trunc(n[1]);
        if (digits < -100000 || digits > 100000) return kRPMathError;
        return Finite(RoundDecimal(mode, static_cast<int>(digits), n[0]), out);
    };
}

// Folds pick pairwise, starting from the first collected number. When a range holds no numbers at
// all, max and min give kRPBadOperator, unlike sum, which gives 0.
template <typename Pick> TRPHandler Extreme(Pick pick) {
    return [pick](TRPCore&, TRPArgs args, TRPValue& out) -> int {
        std::vector<double> values;
        if (int c = CollectNumbers(args, values)) return c;
        if (values.empty()) return kRPBadOperator;
        double best = values.front();
        for (double v : values)
            best = pick(best, v);
        out = TRPValue::Number(best);
        return 0;
    };
}

// Only a nonzero number is true; an empty value is false.
bool Truth(const TRPValue& v) {
    return v.type == T::Number && v.number != 0;
}

} // namespace

TRPXls::TRPXls() {
    // The range operator only joins two names; between other operands it is an operator error.
    Register(":", kRPOperator, 9, 2, 2, [](TRPCore&, TRPArgs, TRPValue&) { return int(kRPBadOperator); });
    // Adds every collected number in argument order; a range with no numbers sums to 0.
    Register("sum", kRPFunction, 8, 1, -1, [](TRPCore&, TRPArgs args, TRPValue& out) -> int {
        std::vector<double> values;
        if (int c = CollectNumbers(args, values)) return c;
        double total = 0;
        for (double v : values)
            total += v;
        return Finite(total, out);
    });
    // Counts every value that is not blank, texts included. Range members are counted one by one;
    // any other argument counts as one value.
    Register("counta", kRPFunction, 8, 1, -1, [](TRPCore&, TRPArgs args, TRPValue& out) -> int {
        double count = 0;
        for (const TRPValue& v : args) {
            if (v.type == T::List) {
                for (const TRPValue& m : v.list)
                    count += IsBlank(m) ? 0 : 1;
            } else {
                count += IsBlank(v) ? 0 : 1;
            }
        }
        out = TRPValue::Number(count);
        return 0;
    });
    // On a range this is 1 only when every cell of it is blank.
    Register("isblank", kRPFunction, 8, 1, 1, [](TRPCore&, TRPArgs args, TRPValue& out) -> int {
        out = TRPValue::Number(IsBlank(args[0]) ? 1 : 0);
        return 0;
    });
    Register("pi", kRPFunction, 8, 0, 0, [](TRPCore&, TRPArgs, TRPValue& out) -> int {
        out = TRPValue::Number(std::numbers::pi);
        return 0;
    });
}

TRPQK::TRPQK() {
    // Only the condition goes through ToNumbers, so a text condition is an error, but either
    // branch may be a text or a list. Example: if(0, 5) has no else and gives 0.
    SetHandler("if", 2, 3, [](TRPCore&, TRPArgs args, TRPValue& out) -> int {
        double cond = 0;
        if (int c = ToNumbers(args.first(1), &cond)) return c;
        if (cond != 0)
            out = args[1];
        else
            out = args.size() > 2 ? args[2] : TRPValue::Number(0);
        return 0;
    });
    SetHandler("round", 1, 2, RoundHandler(kRoundHalfUp));
    SetHandler("roundup", 1, 2, RoundHandler(kRoundUp));
    SetHandler("rounddown", 1, 2, RoundHandler(kRoundDown));
    SetHandler("max", 1, -1, Extreme([](double a, double b) { return std::max(a, b); }));
    SetHandler("min", 1, -1, Extreme([](double a, double b) { return std::min(a, b); }));
    // Wraps a one-argument math function: ToNumbers reads the single argument, and Finite rejects
    // a non-finite result.
    auto unary = [](double (*fn)(double)) {
        return [fn](TRPCore&, TRPArgs args, TRPValue& out) -> int {
            double n = 0;
            if (int c = ToNumbers(args, &n)) return c;
            return Finite(fn(n), out);
        };
    };
    SetHandler("int", 1, 1, unary([](double x) { return std::floor(x); }));
    SetHandler("fix", 1, 1, unary([](double x) { return std::trunc(x); }));
    SetHandler("abs", 1, 1, unary([](double x) { return std::fabs(x); }));
}

TRPModule::TRPModule() {
    // Registers "&" or "|" as a comparison-kind entry and then overrides its bind; Register
    // replaces any entry of the same name.
    auto logical = [this](const char* name, int bind, bool isAnd) {
        TRPFunc& f =
            Register(name, kRPCompare, 4, 2, 2, [isAnd](TRPCore&, TRPArgs args, TRPValue& out) -> int {
                // Both operands are checked before either is read, so a text on the right fails
                // even when the left is false.
                for (const TRPValue& v : args)
                    if (v.type == T::Text || v.type == T::List) return kRPTextOperand;
                const bool a = Truth(args[0]);
                const bool b = Truth(args[1]);
                out = TRPValue::Number((isAnd ? (a && b) : (a || b)) ? 1 : 0);
                return 0;
            });
        // Looser than the comparisons and the arithmetic, so "a>1 & b<2" needs no brackets.
        f.bind = bind;
    };
    logical("&", 10, true);
    logical("|", 9, false);
    // Flattens one level: a list argument has its members spliced in, so "(1, 2), 3" gives a
    // three-member list.
    SetHandler(",", 2, -1, [](TRPCore&, TRPArgs args, TRPValue& out) -> int {
        out = TRPValue();
        out.type = T::List;
        for (const TRPValue& v : args) {
            if (v.type == T::List)
                out.list.insert(out.list.end(), v.list.begin(), v.list.end());
            else
                out.list.push_back(v);
        }
        return 0;
    });
    // Each comparison keeps its plain handler for two single values.
    for (const char* name : {"==", "<", ">", "<=", "≦", ">=", "≧", "<>", "!="}) {
        // The plain handler is captured before SetHandler replaces it, so the wrapper calls the
        // old comparison and not itself.
        const TRPFunc* f = FindFunc(name);
        const bool negated = std::string_view(name) == "<>" || std::string_view(name) == "!=";
        TRPHandler single = f->handler;
        SetHandler(name, 2, 2, [single, negated](TRPCore& engine, TRPArgs args, TRPValue& out) -> int {
            // With a list on one side, each member in turn takes that side's place in the pair and
            // the other side stays as it is.
            if (args[0].type != T::List && args[1].type != T::List) return single(engine, args, out);
            const bool leftList = args[0].type == T::List;
            const TRPMultiLst& members = leftList ? args[0].list : args[1].list;
            TRPValue pair[2] = {args[0], args[1]};
            bool any = false;
            bool all = true;
            for (const TRPValue& m : members) {
                pair[leftList ? 0 : 1] = m;
                TRPValue r;
                if (int c = single(engine, TRPArgs(pair, 2), r)) return c;
                any = any || r.number != 0;
                all = all && r.number != 0;
            }
            // "==" and the orderings hold when some member matches; "<>" and "!=" hold only when
            // every member differs. Example: 2 == (1, 2, 3) gives 1, 2 <> (1, 2, 3) gives 0. An
            // empty list gives 0 for the first group and 1 for the second.
            out = TRPValue::Number((negated ? all : any) ? 1 : 0);
            return 0;
        });
    }
}

// A capacity of 0 is raised to 1, so the cache can always hold the formula it has just prepared.
TRPCache::TRPCache(TRPCore& engine, std::size_t capacity)
    : engine_(engine), capacity_(capacity ? capacity : 1) {}

const TRPFormula& TRPCache::Prepared(const std::string& text) {
    // On a hit, splice moves the key to the front without invalidating the iterator stored in the
    // entry.
    if (auto it = map_.find(text); it != map_.end()) {
        order_.splice(order_.begin(), order_, it->second.order);
        return it->second.formula;
    }
    // The least recently used text sits at the back of the list and is evicted before the new one
    // is added.
    if (map_.size() >= capacity_) {
        map_.erase(order_.back());
        order_.pop_back();
    }
    order_.push_front(text);
    // The formula is prepared by engine_ and belongs to it; the returned reference stays valid
    // until this entry is evicted or the cache is cleared.
    auto [it, inserted] = map_.emplace(text, Entry{engine_.Prepare(text), order_.begin()});
    return it->second.formula;
}

int TRPCache::Calc(const std::string& text) {
    return engine_.Evaluate(Prepared(text));
}

void TRPCache::Clear() {
    map_.clear();
    order_.clear();
}

} // namespace kivora
