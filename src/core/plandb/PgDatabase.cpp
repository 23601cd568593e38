/*
 * Runs the program's SQLite-style statements on a PostgreSQL server through libpq. PgPlaceholders
 * renumbers each `?` as $n. Query sends numbers typed as int8 or float8 and everything else as
 * untyped text, then wraps the whole fetched result in TPgRecordset, which turns the text values
 * back into numbers by column type. The constructor records the given password and the one in the
 * connection text as secrets_, and Raise strips them from every error message. Transactions are
 * plain "begin" statements, and InTransaction reads libpq's status, which LockTableForUpdate
 * depends on.
 */
#include "core/plandb/PgDatabase.h"

#include <charconv>
#include <fmt/format.h>
#include <libpq-fe.h>

namespace kivora {
namespace {

// Type OIDs of the values read as numbers (pg_type.h, which the client library does not ship).
constexpr Oid kInt8 = 20;
constexpr Oid kInt2 = 21;
constexpr Oid kInt4 = 23;
constexpr Oid kFloat4 = 700;
constexpr Oid kFloat8 = 701;
constexpr Oid kNumeric = 1700;

// Only ASCII A to Z are lowered; every other byte, including those of UTF-8 characters, is kept as
// it is.
std::string LowerAscii(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// libpq's error messages end in a newline, which this drops along with trailing spaces.
std::string TrimEnd(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Each occurrence of each secret becomes "***", so secret "abc" turns "pw=abc abc" into "pw=***
// ***".
std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets) {
    for (const std::string& secret : secrets) {
        // An empty secret would match at every position, so it is skipped.
        if (secret.empty()) continue;
        // The search resumes just past the three inserted characters, so the mask itself is never
        // searched again.
        for (std::size_t at = text.find(secret); at != std::string::npos; at = text.find(secret, at + 3))
            text.replace(at, secret.size(), "***");
    }
    return text;
}

// Lets unique_ptr call PQclear, so a result is freed on every path, including when Raise throws.
struct ResultDeleter {
    void operator()(PGresult* result) const { PQclear(result); }
};
using TPgResult = std::unique_ptr<PGresult, ResultDeleter>;

struct ConninfoDeleter {
    void operator()(PQconninfoOption* options) const { PQconninfoFree(options); }
};

// The keyword values a connection text names (empty for one it does not name).
std::vector<std::pair<std::string, std::string>> ParseConninfo(const std::string& url) {
    // PQconninfoParse takes a URL or "key=value" text. On failure it returns null and an error
    // text, which is freed, and the function returns an empty list.
    char* error = nullptr;
    std::unique_ptr<PQconninfoOption, ConninfoDeleter> options(PQconninfoParse(url.c_str(), &error));
    if (error) PQfreemem(error);
    std::vector<std::pair<std::string, std::string>> out;
    if (!options) return out;
    for (const PQconninfoOption* o = options.get(); o->keyword; ++o)
        if (o->val) out.emplace_back(o->keyword, o->val);
    return out;
}

// Returns the first value stored under key, or an empty text when there is none.
std::string ConninfoValue(const std::vector<std::pair<std::string, std::string>>& values, std::string_view key) {
    for (const auto& [k, v] : values)
        if (k == key) return v;
    return {};
}

// A cursor over a result that libpq has already fetched whole. row_ starts at the first row, and a
// result without tuples counts as zero rows, so it is at EOF at once.
class TPgRecordset : public TDbRecordset {
public:
    explicit TPgRecordset(TPgResult result) : result_(std::move(result)) {
        rows_ = PQresultStatus(result_.get()) == PGRES_TUPLES_OK ? PQntuples(result_.get()) : 0;
    }

    bool EOF_() const override { return row_ >= rows_; }
    void MoveNext() override {
        // Past the last row the cursor stays at rows_ and does not move further.
        if (row_ < rows_) ++row_;
    }
    int FieldCount() const override { return PQnfields(result_.get()); }
    std::string FieldName(int index) const override {
        const char* name = PQfname(result_.get(), index);
        return name ? name : "";
    }
    // SQL null becomes monostate. The integer types become int64 and float or numeric become
    // double; a text that from_chars cannot read leaves 0. Every other type is returned as its raw
    // text.
    TDbValue Value(int index) const override {
        if (EOF_()) throw EDbError("no current record");
        PGresult* r = result_.get();
        if (PQgetisnull(r, row_, index)) return std::monostate{};
        const char* text = PQgetvalue(r, row_, index);
        const std::string_view value(text, static_cast<std::size_t>(PQgetlength(r, row_, index)));
        switch (PQftype(r, index)) {
        case kInt2:
        case kInt4:
        case kInt8: {
            std::int64_t n = 0;
            std::from_chars(value.data(), value.data() + value.size(), n);
            return n;
        }
        case kFloat4:
        case kFloat8:
        case kNumeric: {
            double d = 0;
            std::from_chars(value.data(), value.data() + value.size(), d);
            return d;
        }
        default:
            return std::string(value);
        }
    }

private:
    TPgResult result_;
    int rows_ = 0;
    int row_ = 0;
};

// Installed as the notice processor so that server notices are dropped instead of printed.
void IgnoreNotice(void*, const char*) {
    // "relation already exists, skipping" and the like: nothing the user needs.
}

} // namespace

// For example, "select ? from t where a = '?' and b = ?" becomes "select $1 from t where a = '?'
// and b = $2". copyUntil copies through the closing text, or to the end if there is none, and
// leaves i on its last character for the loop's ++i.
std::string PgPlaceholders(std::string_view sql) {
    std::string out;
    out.reserve(sql.size() + 8);
    int number = 0;
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        auto copyUntil = [&](std::string_view end) {
            const std::size_t stop = sql.find(end, i + 1);
            const std::size_t last = stop == std::string_view::npos ? sql.size() : stop + end.size();
            out.append(sql.substr(i, last - i));
            i = last - 1;
        };
        if (c == '\'' || c == '"') {
            copyUntil(std::string_view(&sql[i], 1)); // a doubled quote reopens at once
        } else if (sql.substr(i, 2) == "--") {
            copyUntil("\n");
        } else if (sql.substr(i, 2) == "/*") {
            copyUntil("*/");
        } else if (c == '?') {
            out += fmt::format("${}", ++number);
        } else {
            out += c;
        }
    }
    return out;
}

std::string PgDisplayUrl(const std::string& url) {
    const auto values = ParseConninfo(url);
    if (values.empty()) return "postgresql://(invalid connection text)";
    const std::string user = ConninfoValue(values, "user");
    std::string host = ConninfoValue(values, "host");
    if (host.empty()) host = ConninfoValue(values, "hostaddr");
    const std::string port = ConninfoValue(values, "port");
    return fmt::format("postgresql://{}{}{}{}/{}", user, user.empty() ? "" : "@", host, port.empty() ? "" : ":" + port,
                       ConninfoValue(values, "dbname"));
}

TPgDatabase::TPgDatabase(const std::string& url, const std::string& password, bool readOnly)
    : TDbDatabase(readOnly) {
    // Both passwords are kept; an empty one is ignored by WithoutSecrets.
    secrets_ = {password, ConninfoValue(ParseConninfo(url), "password")};
    // Later keywords override the ones the URL expands to.
    std::vector<const char*> keys = {"connect_timeout", "dbname", "client_encoding", "application_name"};
    std::vector<const char*> values = {"10", url.c_str(), "UTF8", "kivora"};
    if (!password.empty()) {
        keys.push_back("password");
        values.push_back(password.c_str());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    // With expand_dbname 1, libpq reads the dbname value as a full connection text. The key and
    // value pointers refer to literals, url and password, all of which outlive this call.
    conn_ = PQconnectdbParams(keys.data(), values.data(), 1);
    if (!conn_) throw EDbError("PostgreSQL: out of memory");
    if (PQstatus(conn_) != CONNECTION_OK) {
        const std::string message = TrimEnd(PQerrorMessage(conn_));
        // A constructor that throws runs no destructor, so the connection is closed here by hand.
        PQfinish(conn_);
        conn_ = nullptr;
        throw EDbError(WithoutSecrets(fmt::format("{}: {}", PgDisplayUrl(url), message), secrets_));
    }
    PQsetNoticeProcessor(conn_, IgnoreNotice, nullptr);
    try {
        // The read-only setting applies to every later transaction of the session, so each write
        // statement is refused by the server.
        if (readOnly) Query("set session characteristics as transaction read only", {});
    } catch (...) {
        PQfinish(conn_);
        throw;
    }
}

TPgDatabase::~TPgDatabase() {
    PQfinish(conn_);
}

void TPgDatabase::Raise(std::string_view message) const {
    throw EDbError(WithoutSecrets(TrimEnd(std::string(message)), secrets_));
}

std::unique_ptr<TDbRecordset> TPgDatabase::Query(std::string_view sql, const std::vector<TDbValue>& params) {
    const std::string text = PgPlaceholders(sql);
    std::vector<std::string> texts(params.size());
    std::vector<const char*> values(params.size(), nullptr);
    // Numbers go typed; a text is left for the server to read in the type its place needs, as
    // SQLite accepts "7" for an integer column.
    std::vector<Oid> types(params.size(), 0);
    for (std::size_t i = 0; i < params.size(); ++i) {
        const TDbValue& v = params[i];
        if (std::holds_alternative<std::monostate>(v)) continue;
        if (const auto* n = std::get_if<std::int64_t>(&v)) {
            texts[i] = std::to_string(*n);
            types[i] = kInt8;
        } else if (const auto* d = std::get_if<double>(&v)) {
            texts[i] = fmt::format("{}", *d);
            types[i] = kFloat8;
        } else {
            texts[i] = std::get<std::string>(v);
        }
        values[i] = texts[i].c_str();
    }
    // Null paramFormats sends every value as text, and result format 0 asks for text, which
    // TPgRecordset::Value parses.
    TPgResult result(PQexecParams(conn_, text.c_str(), static_cast<int>(params.size()), types.data(),
                                  values.data(), nullptr, nullptr, 0));
    // A null result means libpq could not produce one, so the reason is read from the connection
    // instead.
    if (!result) Raise(PQerrorMessage(conn_));
    switch (PQresultStatus(result.get())) {
    case PGRES_TUPLES_OK:
    case PGRES_COMMAND_OK:
    case PGRES_EMPTY_QUERY:
        return std::make_unique<TPgRecordset>(std::move(result));
    default:
        // Raise never returns, so nothing follows the switch.
        Raise(PQresultErrorMessage(result.get()));
    }
}

// For example, "Plans" is lowered to "plans" before SqlIdentifier, matching the name the server
// stored for an unquoted identifier.
std::string TPgDatabase::Identifier(std::string_view name) const {
    // The schema's names are written without quotes, which PostgreSQL stores in lower case.
    return SqlIdentifier(LowerAscii(name));
}

void TPgDatabase::Begin() {
    Query("begin", {});
}

// PQTRANS_INERROR counts as open because a failed transaction still has to be ended.
bool TPgDatabase::InTransaction() const {
    const PGTransactionStatusType status = PQtransactionStatus(conn_);
    return status == PQTRANS_INTRANS || status == PQTRANS_INERROR;
}

void TPgDatabase::LockTableForUpdate(std::string_view table) {
    // Conflicts with itself and with every insert, update and delete: a second registration
    // waits here until the first commits. Outside a transaction a lock would end at once.
    if (InTransaction()) Query(fmt::format("lock table {} in share row exclusive mode", Identifier(table)), {});
}

} // namespace kivora
