#include "core/plandb/DailyOutputs.h"

#include "core/common/NumberText.h"
#include "core/common/Rounding.h"
#include "core/common/TextUtil.h"
#include "core/document/ScheduleSchema.h"
#include "core/sheet/RPVariants.h"

#include <fmt/format.h>

namespace kivora {
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPreparation = "準備工";
constexpr std::string_view kDayUnit = "日";

std::optional<double> Divide(double a, double b) {
    if (b == 0) return std::nullopt;
    return a / b;
}

XmlNode ChildWithNumber(TXMLTag& doc, XmlNode parent, std::string_view name, std::int64_t number) {
    for (XmlNode e = doc.FindTag(parent, name); e; e = TXMLTag::NextSameTag(e))
        if (TXMLTag::ReadAttrInt(e, tag::AttrNumber, -1) == number) return e;
    return nullptr;
}

XmlNode EnsureChildWithNumber(TXMLTag& doc, XmlNode parent, std::string_view name, std::int64_t number,
                              bool* created = nullptr) {
    XmlNode e = ChildWithNumber(doc, parent, name, number);
    if (created) *created = !e;
    if (!e) {
        e = doc.AddTag(parent, name);
        TXMLTag::WriteAttrInt(e, number, tag::AttrNumber);
    }
    return e;
}

std::vector<XmlNode> SubLines(XmlNode line) {
    std::vector<XmlNode> out;
    for (XmlNode e = TXMLTag::FirstChildTag(line); e; e = TXMLTag::NextSiblingTag(e))
        if (TXMLTag::TagName(e) == tag::Line) out.push_back(e);
    return out;
}

bool HasText(const TXMLTag& doc, XmlNode line, std::string_view name) {
    return !doc.ReadText(line, name).empty();
}

// Numbers of the document: the number rule, an empty text reading 0.
double Number(const TXMLTag& doc, XmlNode line, std::string_view name) {
    return ReadNumber(doc.ReadText(line, name));
}

class DailyOutputFill {
public:
    DailyOutputFill(TXMLTag& doc, TDbDatabase* db, TMDbCacheList& cache)
        : doc_(doc), db_(db), cache_(cache) {}

    void Walk(XmlNode parent, XmlNode item) {
        for (XmlNode line : SubLines(parent)) {
            const std::int64_t level = doc_.ReadTextInt(line, tag::Level);
            XmlNode ownItem = level == 4 ? line : item;
            Walk(line, ownItem);
            if (level == 6) {
                if (db_) LookUp(line);
                DeriveWorkDays(line, item);
            } else if (level == 4) {
                FillItem(line);
            }
        }
    }

private:
    void LookUp(XmlNode line) {
        const std::string code = doc_.ReadText(line, tag::ElementCode);
        const std::string date = LookupDate(doc_.ReadText(line, tag::OutputSince));
        const TtNSList& rows = DailyOutputRows(*db_, cache_, code, date);
        SetAnswers(line);
        for (const TtNSItem& row : rows) {
            if (Matches(row.vJyoken)) {
                doc_.WriteText(line, WriteFloat(row.dSagyouRyou), tag::DailyOutput);
                return;
            }
        }
        doc_.DeleteTag(line, tag::DailyOutput);
    }

    // The answered questions become variables of the condition engine.
    void SetAnswers(XmlNode line) {
        engine_.ClearVariables();
        for (XmlNode c = doc_.FindTag(line, tag::Condition); c; c = TXMLTag::NextSameTag(c)) {
            const std::string question = StripSpaces(doc_.ReadText(c, tag::Question));
            const std::string answer = StripSpaces(doc_.ReadText(c, tag::Reply));
            if (question.empty() || answer.empty()) continue;
            const bool numeric = answer.find_first_not_of("0123456789.+-") == std::string::npos;
            engine_.SetVariable(question,
                                numeric ? TRPValue::Number(ReadNumber(answer)) : TRPValue::Text(answer));
        }
    }

    bool Matches(const std::string& condition) {
        const std::string text = StripSpaces(condition);
        if (text.empty()) return true;
        if (conditions_.Calc(text) != 0) return false;
        const TRPValue& result = engine_.Result();
        return result.IsNumber() && result.number != 0;
    }

    void DeriveWorkDays(XmlNode line, XmlNode item) {
        const double perUnit =
            item
                ? Divide(Number(doc_, item, tag::Quantity), Number(doc_, item, tag::UnitQuantity)).value_or(0)
                : 0;
        const bool perUnitFails = !item || Number(doc_, item, tag::UnitQuantity) == 0;
        const double quantity = Number(doc_, line, tag::Quantity);
        std::optional<double> days;
        if (!perUnitFails) days = Divide(perUnit * quantity, Number(doc_, line, tag::DailyOutput));
        if (days)
            doc_.WriteText(line, WriteFloat(*days), tag::WorkDays);
        else
            doc_.DeleteTag(line, tag::WorkDays);
        if (doc_.ReadText(line, tag::Unit) == kDayUnit && !HasText(doc_, line, tag::WorkDays)) {
            if (perUnitFails)
                doc_.DeleteTag(line, tag::WorkDays);
            else
                doc_.WriteText(line, WriteFloat(perUnit * quantity), tag::WorkDays);
        }
    }

    std::optional<double> DailyWorkAmount(XmlNode item, const std::vector<XmlNode>& subs) const {
        const std::string unit = ToHalfWidthLower(doc_.ReadText(item, tag::Unit));
        int withDays = 0;
        double sumDays = 0;
        for (XmlNode s : subs) {
            if (ToHalfWidthLower(doc_.ReadText(s, tag::Unit)) != unit) return std::nullopt;
            if (HasText(doc_, s, tag::WorkDays)) {
                ++withDays;
                sumDays += Number(doc_, s, tag::WorkDays);
            }
        }
        if (withDays == 0) return std::nullopt;
        std::optional<double> amount;
        if (withDays == 1) {
            XmlNode s = subs.back();
            const double unitQuantity = Number(doc_, item, tag::UnitQuantity);
            amount = Divide(unitQuantity, Number(doc_, s, tag::Quantity));
            if (amount && !(doc_.ReadText(s, tag::Unit) == kDayUnit && !HasText(doc_, s, tag::DailyOutput)))
                *amount *= Number(doc_, s, tag::DailyOutput);
        } else {
            amount = Divide(Number(doc_, item, tag::Quantity), sumDays);
        }
        return RoundDecimal(1, 3, amount.value_or(0));
    }

    void FillItem(XmlNode item) {
        XmlNode history = EnsureChildWithNumber(doc_, item, tag::VariantHistory, 0);
        const std::vector<XmlNode> subs = SubLines(item);
        if (const auto amount = DailyWorkAmount(item, subs)) {
            XmlNode daily = doc_.FindOrAddTag(history, tag::DailyWork);
            const std::string text = WriteFloat(*amount);
            TXMLTag::WriteAttr(daily, text, tag::AttrStandard);
            if (doc_.ReadText(daily).empty()) doc_.WriteText(daily, text);
        } else if (XmlNode daily = doc_.FindTag(history, tag::DailyWork)) {
            TXMLTag::RemoveAttr(daily, tag::AttrStandard);
        }

        bool created = false;
        XmlNode period = EnsureChildWithNumber(doc_, history, tag::Period, 1, &created);
        if (created) {
            XmlNode start = doc_.WriteText(period, "1", tag::Start);
            if (doc_.ReadText(item, tag::LineName) != kPreparation)
                TXMLTag::WriteAttr(start, "1", tag::AttrUnplaced);
        }
        FillDays(item, history, period, subs);
        if (created) doc_.WriteText(period, "1", tag::Crews);
        for (std::string_view name : {tag::Start, tag::Days, tag::Crews}) {
            XmlNode e = doc_.FindTag(period, name);
            if (!e) continue;
            TXMLTag::WriteAttrOrRemove(e, doc_.ReadText(e), tag::AttrStandard);
        }
    }

    void FillDays(XmlNode item, XmlNode history, XmlNode period, const std::vector<XmlNode>& subs) {
        XmlNode days = doc_.FindOrAddTag(period, tag::Days);
        if (const std::string standard = doc_.ReadText(history, tag::StandardDays); !standard.empty()) {
            doc_.WriteText(days, standard);
        } else if (const auto d =
                       Divide(Number(doc_, item, tag::Quantity), Number(doc_, history, tag::DailyWork))) {
            doc_.WriteText(days, WriteFloat(RoundDecimal(1, 2, *d)));
        }
        if (ReadNumber(doc_.ReadText(days)) > 0) return;
        doc_.WriteText(days, "");
        double sum = 0;
        for (XmlNode s : subs)
            sum += RoundDecimal(1, 2, Number(doc_, s, tag::WorkDays));
        if (sum > 0) doc_.WriteText(days, WriteFloat(sum));
    }

    TXMLTag& doc_;
    TDbDatabase* db_;
    TMDbCacheList& cache_;
    TRPModule engine_;
    TRPCache conditions_{engine_};
};

} // namespace

void TMDbCacheList::CheckAge(const fs::path& database) {
    std::error_code ec;
    const auto age = fs::last_write_time(database, ec);
    if (ec) return;
    if (age_ && *age_ == age) return;
    rows_.clear();
    age_ = age;
}

const TtNSList* TMDbCacheList::Find(const std::string& key) const {
    const auto it = rows_.find(key);
    return it == rows_.end() ? nullptr : &it->second;
}

const TtNSList& TMDbCacheList::Store(const std::string& key, TtNSList rows) {
    return rows_[key] = std::move(rows);
}

std::string LookupDate(std::string_view appliedFrom) {
    if (appliedFrom.empty()) return {};
    const std::string text(appliedFrom);
    auto part = [&](std::size_t at, std::size_t n) {
        return at < text.size() ? text.substr(at, n) : std::string();
    };
    std::string day = part(6, 2);
    if (day.empty()) day = "01";
    return part(0, 4) + part(4, 2) + day;
}

const TtNSList& DailyOutputRows(TDbDatabase& db, TMDbCacheList& cache, const std::string& code,
                                const std::string& date) {
    static const std::string sql =
        fmt::format("select * from {} {} order by cBugaCd, cSymd, vJyoken", kDailyOutputTable,
                    "where (cBugaCd = ?) and (cSymd <= ?) and (cEymd >= ?)");
    // The key holds the query and its values; a separator that no text holds keeps them apart.
    const std::string key = code + '\x1f' + date;
    if (const TtNSList* rows = cache.Find(key)) return *rows;
    cache.CountQuery();
    TtNSList rows;
    auto rs = TDbMDB::OpenRecordset(db, sql, {code, date, date});
    TDbFld fields(*rs);
    for (; !rs->EOF_(); rs->MoveNext()) {
        TtNSItem row;
        row.cBugaCd = fields.GetText("cBugaCd");
        row.cSymd = fields.GetText("cSymd");
        row.vJyoken = fields.GetText("vJyoken");
        row.dSagyouRyou = fields.GetFloat("dSagyouRyou");
        row.cNymd = fields.Find("cNymd", false) ? fields.GetText("cNymd") : std::string();
        row.cYymd = fields.Find("cYymd", false) ? fields.GetText("cYymd") : std::string();
        rows.push_back(std::move(row));
    }
    return cache.Store(key, std::move(rows));
}

void FillDailyOutputs(TXMLTag& doc, bool lookUp, const fs::path& database, TMDbCacheList& cache) {
    std::unique_ptr<TDbDatabase> db;
    if (lookUp) {
        cache.CheckAge(database);
        db = TDbMDB::OpenReadOnly(database);
    }
    DailyOutputFill fill(doc, db.get(), cache);
    fill.Walk(doc.FindTag(doc.RootTag(), tag::Breakdown), nullptr);
}

} // namespace kivora
