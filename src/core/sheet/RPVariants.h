#pragma once
// Variants of the formula engine and the cache of prepared formulas.
#include "core/sheet/RPCore.h"

#include <list>
#include <string>
#include <unordered_map>

namespace kivora {

// Spreadsheet-style engine: ":" ranges ("a1:b3", one reference item resolved by the host into a
// value list), "isblank", "sum", "counta" and "pi".
class TRPXls : public TRPCore {
public:
    TRPXls();
};

// The program's own set: "if" with an optional else (0), "round", "roundup" and "rounddown" with
// optional digits (0), "max" and "min" over any number of values and ranges, "int", "fix", "abs".
class TRPQK : public TRPCore {
public:
    TRPQK();
};

// Condition engine: logical "&" and "|", value lists "(1, 2, 3)" (TRPMultiLst), and comparisons
// against a list: "=" "<" ">" ... hold when they hold for some member, "<>" "!=" when they hold for
// every member (the value is in none).
class TRPModule : public TRPCore {
public:
    TRPModule();
};

// Prepared formulas by text, for texts evaluated again and again. Holds at most `capacity`
// formulas and forgets the least recently used one beyond that.
class TRPCache {
public:
    explicit TRPCache(TRPCore& engine, std::size_t capacity = 1024);
    // Prepares the text once, then evaluates it; returns the engine's code.
    int Calc(const std::string& text);
    const TRPFormula& Prepared(const std::string& text);
    TRPCore& Engine() { return engine_; }
    std::size_t Size() const { return map_.size(); }
    void Clear();

private:
    using Order = std::list<std::string>;
    struct Entry {
        TRPFormula formula;
        Order::iterator order;
    };
    TRPCore& engine_;
    std::size_t capacity_;
    Order order_;
    std::unordered_map<std::string, Entry> map_;
};

} // namespace kivora
