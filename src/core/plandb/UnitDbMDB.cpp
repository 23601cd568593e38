/*
 * Implements the SQLite side of the database layer: opening files, running statements through a
 * forward-only recordset, reading typed values and finding fields by name. An open file holds a
 * shared flock on its ".ldb" marker, while TDbMDB takes a separate ".ltb" lock file exclusively,
 * with randomised retries, to serialise compaction between instances. Compact holds the lock file,
 * then tries the marker exclusively, and skips the file while any connection still shares it. The
 * last holder of either file deletes it, so every taker checks with fstat and stat that its locked
 * descriptor is still the file at the path, and retries if not.
 */
#include "core/plandb/UnitDbMDB.h"

#include "core/common/NumberText.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <fmt/format.h>
#include <random>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace kivora {
namespace fs = std::filesystem;

namespace {

// One limit for both waits: SQLite's busy timeout takes it as milliseconds, and the constructor
// divides it by 1000 to get 60 seconds for the marker wait.
constexpr int kBusyMilliseconds = 60000;

// replace_extension swaps only the last extension, so "plan.mdb" gives "plan.ldb"; a name without
// an extension gets one appended.
fs::path WithExtension(const fs::path& path, std::string_view ext) {
    fs::path p = path;
    p.replace_extension(std::string(ext));
    return p;
}

// Takes a flock on an open descriptor, retrying for up to `seconds` when it is busy.
bool FlockWithin(int fd, int operation, double seconds) {
    // Each try is non-blocking, and a busy lock sleeps 10 ms before the next. With `seconds` 0 the
    // deadline has already passed after the first refusal, so it tries exactly once.
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (::flock(fd, operation | LOCK_NB) != 0) {
        // Errors other than busy or interrupted give up at once instead of waiting out the time.
        if (errno != EWOULDBLOCK && errno != EINTR) return false;
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// The engine's message for a failed step, with the file and its folder; a file that is no
// database says so and names the way from an Access file.
std::string SqliteError(sqlite3* db, const fs::path& file) {
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    const std::string folder = file.parent_path().string();
    const std::string name = file.filename().string();
    // Masking with 0xff keeps the primary result code, so extended codes still match SQLITE_NOTADB
    // or SQLITE_READONLY.
    if (db && (sqlite3_errcode(db) & 0xff) == SQLITE_NOTADB)
        return fmt::format("{}はデータベースファイルではありません({})。\nフォルダ: {}\n"
                           "Accessのファイルなら kivora-cli db import-mdb で変換してください。",
                           name, message, folder);
    if (db && (sqlite3_errcode(db) & 0xff) == SQLITE_READONLY)
        return fmt::format("データベース{}に書き込めません({})。\nフォルダ: {}\n"
                           "ファイルとフォルダに書き込めるかを確かめてください"
                           "(kivora-cli では --data で書き込めるフォルダを指定できます)。",
                           name, message, folder);
    return fmt::format("データベース{}でエラーが発生しました: {}\nフォルダ: {}", name, message, folder);
}

fs::path DatabaseFile(sqlite3* db) {
    // A missing main database gives null, and a memory or temporary one may give an empty text;
    // both end as an empty path.
    const char* name = db ? sqlite3_db_filename(db, "main") : nullptr;
    return name ? fs::path(name) : fs::path();
}

[[noreturn]] void Raise(sqlite3* db, std::string_view what) {
    const fs::path file = DatabaseFile(db);
    // Without a file name the message cannot name a folder, so only the step and the engine's text
    // are given.
    if (file.empty()) throw EDbError(fmt::format("{}: {}", what, db ? sqlite3_errmsg(db) : "out of memory"));
    throw EDbError(SqliteError(db, file));
}

// The descriptor is still open on the file at the path (not on one deleted meanwhile).
bool SameFile(int fd, const fs::path& path) {
    struct stat held {};
    struct stat now {};
    // Inode and device together identify the file. If the marker was unlinked and made anew, the
    // path names another inode, and the lock held on the old one counts for nothing.
    return ::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
           held.st_dev == now.st_dev;
}

// Opens or makes a marker or lock file. A symbolic link in its place is refused with EDbError:
// following it would make or lock whatever file the link names.
int OpenLockFile(const fs::path& path, int access) {
    // O_NOFOLLOW makes open fail with ELOOP on a link. Other failures return -1 with errno set,
    // for the caller to examine.
    const int fd = ::open(path.c_str(), access | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == ELOOP)
        throw EDbError(fmt::format("{}がシンボリックリンクになっているため、データベースを開けません。\n"
                                   "フォルダ: {}\nリンクを削除してからやり直してください。",
                                   path.filename().string(), path.parent_path().string()));
    return fd;
}

// The marker of an open database with the lock `operation` on it (shared while open, exclusive
// to compact), trying for up to `seconds` while others hold it; -1 when not obtained. The last
// holder deletes the marker when it lets go, so a lock taken on a file no longer at the path is
// dropped and the marker made anew.
int TakeMarker(const fs::path& database, int operation, double seconds) {
    const fs::path path = OpenMarkerPath(database);
    // Each round is lost only when the file it locked was deleted in between; the next open then
    // finds the new file.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = OpenLockFile(path, O_RDWR);
        // A failed open is reported as -1, not raised; the constructor then goes on without a
        // marker.
        if (fd < 0) return -1;
        if (!FlockWithin(fd, operation, seconds)) {
            ::close(fd);
            return -1;
        }
        if (SameFile(fd, path)) return fd;
        ::close(fd);
    }
    return -1;
}

// Lets the marker go; the last holder deletes it, holding it alone while it does so that no one
// else counts on that file.
void ReleaseMarker(int fd, const fs::path& database) {
    if (fd < 0) return;
    const fs::path path = OpenMarkerPath(database);
    // flock on the same descriptor converts the shared lock to exclusive. This succeeds only when
    // no other open descriptor holds the marker, and then this holder is the last and removes the
    // file. Otherwise the close below just drops its share.
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, path)) ::unlink(path.c_str());
    ::close(fd);
}

// The marker taken alone for a compaction; the lock file is let go when taking it fails.
int TakeMarkerOrUnlock(TDbMDB& mdb, const fs::path& file) {
    try {
        // Zero seconds means a file that anyone holds open is skipped at once. An exception from
        // here, such as the symbolic-link refusal, arrives before Compact's guard exists, so the
        // lock file is released in this function.
        return TakeMarker(file, LOCK_EX, 0);
    } catch (...) {
        mdb.Unlock();
        throw;
    }
}

// Only A–Z change; bytes of UTF-8 names pass as they are, so matching ignores case for ASCII
// letters only.
std::string LowerAscii(std::string_view text) {
    std::string s(text);
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

void Bind(sqlite3* db, sqlite3_stmt* stmt, const std::vector<TDbValue>& params) {
    for (std::size_t i = 0; i < params.size(); ++i) {
        // SQLite numbers parameters from 1.
        const int at = static_cast<int>(i) + 1;
        int rc = SQLITE_OK;
        const TDbValue& v = params[i];
        if (std::holds_alternative<std::monostate>(v))
            rc = sqlite3_bind_null(stmt, at);
        else if (const auto* n = std::get_if<std::int64_t>(&v))
            rc = sqlite3_bind_int64(stmt, at, *n);
        else if (const auto* d = std::get_if<double>(&v))
            rc = sqlite3_bind_double(stmt, at, *d);
        else {
            const std::string& t = std::get<std::string>(v);
            // SQLITE_TRANSIENT makes SQLite copy the text, so the parameter vector need not
            // outlive the statement; the explicit length keeps any zero bytes.
            rc = sqlite3_bind_text(stmt, at, t.data(), static_cast<int>(t.size()), SQLITE_TRANSIENT);
        }
        if (rc != SQLITE_OK) Raise(db, "bind");
    }
}

std::string TrimStatement(std::string_view text) {
    // Half-width and full-width spaces, CR and LF (and tabs) around a statement.
    static constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";
    // Trims both ends in rounds until nothing more comes off. Example: a line feed, a full-width
    // space, "select 1", a full-width space and CR LF give "select 1".
    std::size_t b = 0;
    std::size_t e = text.size();
    for (bool moved = true; moved && b < e;) {
        moved = false;
        if (text[b] == ' ' || text[b] == '\r' || text[b] == '\n' || text[b] == '\t') {
            ++b;
            moved = true;
        } else if (text.substr(b).starts_with(kIdeographicSpace)) {
            b += kIdeographicSpace.size();
            moved = true;
        }
    }
    for (bool moved = true; moved && e > b;) {
        moved = false;
        const char c = text[e - 1];
        if (c == ' ' || c == '\r' || c == '\n' || c == '\t') {
            --e;
            moved = true;
        } else if (e - b >= 3 && text.substr(e - 3, 3) == kIdeographicSpace) {
            e -= 3;
            moved = true;
        }
    }
    return std::string(text.substr(b, e - b));
}

} // namespace

std::string SqlIdentifier(std::string_view name) {
    std::string s = "\"";
    for (char c : name) {
        if (c == '"') s += '"';
        s += c;
    }
    return s + "\"";
}

std::string SqlIdentifier(const TDbDatabase& db, std::string_view name) {
    return db.Identifier(name);
}

std::vector<TDbTableInfo> TableInfo(TDbDatabase& db) {
    std::vector<TDbTableInfo> out;
    {
        // The listing is read inside this block, so its statement is finalized before the count
        // queries run.
        auto rs = db.Query(
            "select name from sqlite_schema where type = 'table' and name not like 'sqlite_%' order by name",
            {});
        for (; !rs->EOF_(); rs->MoveNext())
            out.push_back({ValueText(rs->Value(0)), 0});
    }
    for (TDbTableInfo& table : out) {
        // The name is quoted, so tables whose names hold spaces or quotes are still counted.
        auto rs = db.Query("select count(*) from " + SqlIdentifier(table.name), {});
        table.rows = ValueInteger(rs->Value(0));
    }
    return out;
}

TDbValue TextValue(std::string_view text) {
    if (text.empty()) return std::monostate{};
    return std::string(text);
}

fs::path OpenMarkerPath(const fs::path& database) {
    return WithExtension(database, ".ldb");
}
fs::path LockFilePath(const fs::path& database) {
    return WithExtension(database, ".ltb");
}

// --- TSqliteDatabase ---

namespace {

// Forward-only cursor over one prepared statement. The constructor binds and steps once, so the
// first row (or EOF) is current as soon as it exists, and a statement that returns no rows has
// already run.
class TSqliteRecordset : public TDbRecordset {
public:
    TSqliteRecordset(sqlite3* db, std::string_view sql, const std::vector<TDbValue>& params) : db_(db) {
        // Only the first statement of `sql` is prepared; any text after it is ignored.
        if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &stmt_, nullptr) != SQLITE_OK)
            Raise(db, "prepare");
        if (!stmt_) { // a text of comments and blanks alone
            eof_ = true;
            return;
        }
        // A constructor that throws never reaches the destructor, so the statement is finalized
        // here before rethrowing.
        try {
            Bind(db, stmt_, params);
            Step();
        } catch (...) {
            sqlite3_finalize(stmt_);
            throw;
        }
    }
    ~TSqliteRecordset() override { sqlite3_finalize(stmt_); }
    TSqliteRecordset(const TSqliteRecordset&) = delete;
    TSqliteRecordset& operator=(const TSqliteRecordset&) = delete;

    bool EOF_() const override { return eof_; }
    void MoveNext() override {
        if (!eof_) Step();
    }
    int FieldCount() const override { return sqlite3_column_count(stmt_); }
    std::string FieldName(int index) const override {
        const char* name = sqlite3_column_name(stmt_, index);
        return name ? name : "";
    }
    TDbValue Value(int index) const override {
        if (eof_) throw EDbError("no current record");
        switch (sqlite3_column_type(stmt_, index)) {
        case SQLITE_INTEGER:
            return static_cast<std::int64_t>(sqlite3_column_int64(stmt_, index));
        case SQLITE_FLOAT:
            return sqlite3_column_double(stmt_, index);
        case SQLITE_NULL:
            return std::monostate{};
        // Text and blobs both come out as byte strings of sqlite3_column_bytes length; a
        // zero-length value may give a null pointer, which is read as empty.
        default: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
            return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index)));
        }
        }
    }

private:
    void Step() {
        const int rc = sqlite3_step(stmt_);
        if (rc == SQLITE_ROW) return;
        // eof_ is set before raising, so a later MoveNext does not step a failed statement again.
        eof_ = true;
        if (rc != SQLITE_DONE) Raise(db_, "step");
    }
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    bool eof_ = false;
};

} // namespace

TSqliteDatabase::TSqliteDatabase(const fs::path& path, bool readOnly) : TDbDatabase(readOnly), path_(path) {
    std::error_code ec;
    // Opening without SQLITE_OPEN_CREATE would not make the file anyway; this check gives the
    // program's own message.
    if (!fs::is_regular_file(path, ec))
        throw EDbError(fmt::format("MDBファイルが見つかりません。[{}]", path.string()));
    // The marker: a shared claim for as long as the file is open. A folder that cannot take it
    // (a read-only installation) is read without one; nothing compacts files there.
    marker_ = TakeMarker(path, LOCK_SH, kBusyMilliseconds / 1000.0);
    // Read-only opens take the shared marker too, so a reader also keeps compaction away.
    const int flags = readOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE;
    // NOMUTEX leaves the connection without its own mutex, so two threads must not use it at once.
    if (sqlite3_open_v2(path.c_str(), &db_, flags | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        std::string message = db_ ? sqlite3_errmsg(db_) : "out of memory";
        sqlite3_close(db_);
        db_ = nullptr;
        // The destructor will not run after a throwing constructor, so the marker taken above is
        // released here.
        ReleaseMarker(marker_, path);
        throw EDbError(fmt::format("データベース{}を開けません: {}\nフォルダ: {}", path.filename().string(), message,
                                   path.parent_path().string()));
    }
    sqlite3_busy_timeout(db_, kBusyMilliseconds);
}

TSqliteDatabase::~TSqliteDatabase() {
    // The connection closes before the marker is released, so compaction cannot start while this
    // handle still has the file open.
    sqlite3_close_v2(db_);
    ReleaseMarker(marker_, path_);
}

std::unique_ptr<TDbRecordset> TSqliteDatabase::Query(std::string_view sql, const std::vector<TDbValue>& params) {
    return std::make_unique<TSqliteRecordset>(db_, sql, params);
}

std::string TSqliteDatabase::Identifier(std::string_view name) const {
    return SqlIdentifier(name);
}

void TSqliteDatabase::Begin() {
    // The write lock at once: a number chosen inside stays free until commit.
    Query("BEGIN IMMEDIATE", {});
}

// --- typed reading ---

std::string ValueText(const TDbValue& value, std::string_view def) {
    if (std::holds_alternative<std::monostate>(value)) return std::string(def);
    if (const auto* n = std::get_if<std::int64_t>(&value)) return std::to_string(*n);
    if (const auto* d = std::get_if<double>(&value)) return WriteFloat(*d);
    return std::get<std::string>(value);
}

std::int64_t ValueInteger(const TDbValue& value, std::int64_t def) {
    if (std::holds_alternative<std::monostate>(value)) return def;
    if (const auto* n = std::get_if<std::int64_t>(&value)) return *n;
    // A float is truncated toward zero: 2.9 gives 2 and -2.9 gives -2.
    if (const auto* d = std::get_if<double>(&value)) return static_cast<std::int64_t>(*d);
    return ReadInteger(std::get<std::string>(value));
}

double ValueFloat(const TDbValue& value, double def) {
    if (std::holds_alternative<std::monostate>(value)) return def;
    if (const auto* n = std::get_if<std::int64_t>(&value)) return static_cast<double>(*n);
    if (const auto* d = std::get_if<double>(&value)) return *d;
    return ReadNumber(std::get<std::string>(value));
}

// --- TDbFld ---

TDbFld::TDbFld(TDbRecordset& rs) : rs_(rs) {
    for (int i = 0; i < rs.FieldCount(); ++i) {
        std::string name = rs.FieldName(i);
        items_.push_back({name, LowerAscii(name), i});
        byName_.push_back(i);
    }
    // stable_sort keeps equal lower-cased names in field order, so with "ID" and "id" lower_bound
    // finds the first of them.
    std::stable_sort(byName_.begin(), byName_.end(), [this](int a, int b) {
        return items_[static_cast<std::size_t>(a)].lower < items_[static_cast<std::size_t>(b)].lower;
    });
}

const TDbFldItem* TDbFld::Find(std::string_view name, bool raise) const {
    const std::string lower = LowerAscii(name);
    // Fast path for in-order reading: after field 0 was found, a lookup of field 1's name compares
    // only item 1.
    const int next = last_ + 1;
    if (next < Count() && Item(next).lower == lower) {
        last_ = next;
        return &Item(next);
    }
    const auto it = std::lower_bound(byName_.begin(), byName_.end(), lower,
                                     [this](int i, const std::string& key) { return Item(i).lower < key; });
    // A hit through the search also moves last_, so in-order reading resumes on the fast path.
    if (it != byName_.end() && Item(*it).lower == lower) {
        last_ = *it;
        return &Item(*it);
    }
    if (raise) throw EDbError(fmt::format("[{}]が見つかりません", name));
    return nullptr;
}

TDbValue TDbFld::Get(std::string_view name) const {
    // Find raises on a missing name, so the pointer is never null here.
    return rs_.Value(Find(name)->position);
}
std::string TDbFld::GetText(std::string_view name, std::string_view def) const {
    return ValueText(Get(name), def);
}
std::int64_t TDbFld::GetInteger(std::string_view name, std::int64_t def) const {
    return ValueInteger(Get(name), def);
}
double TDbFld::GetFloat(std::string_view name, double def) const {
    return ValueFloat(Get(name), def);
}

// --- TDbMDB ---

TDbMDB::~TDbMDB() {
    Unlock();
}

std::unique_ptr<TDbDatabase> TDbMDB::OpenReadWrite(const fs::path& path) {
    return std::make_unique<TSqliteDatabase>(path, false);
}

std::unique_ptr<TDbDatabase> TDbMDB::OpenReadOnly(const fs::path& path) {
    return std::make_unique<TSqliteDatabase>(path, true);
}

void TDbMDB::Create(const fs::path& path) {
    std::error_code ec;
    // An existing file is refused before opening, because SQLITE_OPEN_CREATE would otherwise open
    // it as it is.
    if (fs::exists(path, ec)) throw EDbError(fmt::format("{}: the file exists", path.string()));
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // An empty file is made only on the first write; a schema read makes it now.
    const int rc2 =
        rc == SQLITE_OK ? sqlite3_exec(db, "PRAGMA user_version = 0", nullptr, nullptr, nullptr) : rc;
    // The message is taken before sqlite3_close frees the handle.
    const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    if (rc != SQLITE_OK || rc2 != SQLITE_OK) throw EDbError(fmt::format("{}: {}", path.string(), message));
}

std::unique_ptr<TDbRecordset> TDbMDB::OpenRecordset(TDbDatabase& db, std::string_view sql,
                                                    const std::vector<TDbValue>& params) {
    return db.Query(sql, params);
}

void TDbMDB::Execute(TDbDatabase& db, std::string_view sql, const std::vector<TDbValue>& params) {
    // Stepping through every row lets a statement that returns rows run to completion before it is
    // finalized.
    auto rs = db.Query(sql, params);
    while (!rs->EOF_())
        rs->MoveNext();
}

// Example: "insert into [a;b] values ('x;y'); select 1" splits only at its third ";", giving two
// statements.
std::vector<std::string> TDbMDB::SplitScript(std::string_view script) {
    std::vector<std::string> out;
    std::size_t start = 0;
    int bracket = 0;
    char quote = 0;
    auto flush = [&](std::size_t end) {
        std::string statement = TrimStatement(script.substr(start, end - start));
        if (!statement.empty()) out.push_back(std::move(statement));
        start = end + 1;
    };
    for (std::size_t i = 0; i < script.size(); ++i) {
        const char c = script[i];
        // A comment runs to the end of its line (or its "*/"); a ";" inside it separates nothing.
        if (!quote && bracket == 0 && script.substr(i, 2) == "--") {
            // i lands on the newline (or the end), and the loop's increment steps past it. The
            // comment text stays in its piece, and a piece that holds only a comment prepares to
            // no statement.
            i = std::min(script.find('\n', i), script.size());
            continue;
        }
        if (!quote && bracket == 0 && script.substr(i, 2) == "/*") {
            const std::size_t end = script.find("*/", i + 2);
            i = end == std::string_view::npos ? script.size() : end + 1;
            continue;
        }
        if (quote) {
            // A doubled quote inside a literal ('it''s') closes and reopens the quote, so it stays
            // in the literal.
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == '[') {
            ++bracket;
        } else if (c == ']') {
            // A stray "]" never drives the depth below zero.
            bracket = std::max(0, bracket - 1);
        } else if (c == ';' && bracket == 0) {
            flush(i);
        }
    }
    flush(script.size());
    return out;
}

void TDbMDB::Execute(TDbDatabase& db, std::string_view script) {
    for (const std::string& statement : SplitScript(script))
        Execute(db, statement, {});
}

std::int64_t TDbMDB::NewSequenceNumber(TDbDatabase& db, std::string_view table, std::string_view column) {
    const std::string c = db.Identifier(column);
    const std::string t = db.Identifier(table);
    db.LockTableForUpdate(table);
    // Nulls are left out of the subquery: one Null would make every "Not In" unknown and hand out 1
    // again.
    const std::string sql = fmt::format(
        "select MIN({0}) as NewSeqNo from {1} where ({0} + 1) Not In (select {0} from {1} where {0} is "
        "not null)",
        c, t);
    // For 1, 2, 4: 3 and 5 are unused, so MIN is 2 and the result is 3. An empty table gives a
    // Null minimum, which is read as 0 and gives 1.
    auto rs = db.Query(sql, {});
    if (rs->EOF_()) return 0;
    TDbFld fields(*rs);
    return fields.GetInteger("NewSeqNo", 0) + 1;
}

bool TDbMDB::Lock(const fs::path& file, const TLockOwner& owner) {
    std::error_code ec;
    if (!fs::is_regular_file(file, ec))
        throw EDbError(fmt::format("MDBファイルが見つかりません。[{}]", file.string()));
    // A lock this object already holds is released first, so each TDbMDB holds at most one lock
    // file.
    Unlock();
    const fs::path path = LockFilePath(file);
    // Seeded on each call, so instances that start together spread their retries apart.
    std::mt19937 random(std::random_device{}());
    const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(lockBudget_);
    for (;;) {
        const int fd = OpenLockFile(path, O_WRONLY);
        if (fd >= 0) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
                // The holder before us deletes the file on release; a lock on a file that is no
                // longer the one at the path holds nothing.
                struct stat held {};
                struct stat now {};
                if (::fstat(fd, &held) == 0 && ::stat(path.c_str(), &now) == 0 && held.st_ino == now.st_ino &&
                    held.st_dev == now.st_dev) {
                    lockFd_ = fd;
                    lockPath_ = path;
                    return true;
                }
            } else if (errno != EWOULDBLOCK && errno != EINTR) {
                const int err = errno;
                ::close(fd);
                if (owner) owner("LockTable Unknown Error.");
                throw EDbError(fmt::format("{}: {}", path.string(), std::strerror(err)));
            }
            ::close(fd);
        } else if (errno != EACCES && errno != ENOENT && errno != EINTR) {
            const int err = errno;
            if (owner) owner("LockTable Unknown Error.");
            throw EDbError(fmt::format("{}: {}", path.string(), std::strerror(err)));
        }
        // Reached on a busy lock, a lock on a replaced file, or an open that failed with EACCES,
        // ENOENT or EINTR; each is retried until the budget is spent.
        if (std::chrono::steady_clock::now() >= end) return false;
        // Waits 100 to 1000 ms in steps of 100, so the deadline can be overrun by up to one wait.
        const int wait = 100 + 100 * static_cast<int>(random() % 10);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait));
    }
}

void TDbMDB::Unlock() {
    if (lockFd_ < 0) return;
    std::error_code ec;
    // The file is removed while it is still locked, then closed. A waiter with a descriptor on the
    // old file then gets the lock, fails the inode check and reopens.
    fs::remove(lockPath_, ec);
    ::close(lockFd_);
    lockFd_ = -1;
    lockPath_.clear();
}

bool TDbMDB::Compact(const fs::path& file) {
    // The lock file comes first and may wait its whole budget; the marker after it is tried only
    // once.
    if (!Lock(file)) return false;
    // Release runs on every exit after this point, exceptions included, letting the marker go
    // before the lock file; a marker of -1 is skipped.
    struct Release {
        TDbMDB& mdb;
        const fs::path& file;
        int marker;
        ~Release() {
            ReleaseMarker(marker, file);
            mdb.Unlock();
        }
    } release{*this, file, TakeMarkerOrUnlock(*this, file)};
    // Anyone holding the file open holds a shared claim on the marker: then it is left alone.
    if (release.marker < 0) return false;

    // A leftover copy is removed first, because VACUUM INTO refuses a target that already holds
    // data.
    const fs::path copy = WithExtension(file, ".$$$");
    std::error_code ec;
    fs::remove(copy, ec);
    sqlite3* db = nullptr;
    // Opened directly rather than through TSqliteDatabase, whose constructor would ask for a
    // shared claim on the marker this call holds exclusively.
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        const std::string message = db ? sqlite3_errmsg(db) : "out of memory";
        sqlite3_close(db);
        throw EDbError(fmt::format("{}: {}", file.string(), message));
    }
    sqlite3_busy_timeout(db, kBusyMilliseconds);
    sqlite3_stmt* stmt = nullptr;
    const std::string target = copy.string();
    // The target path is a bound text, so quotes in the path need no escaping.
    int rc = sqlite3_prepare_v2(db, "VACUUM INTO ?", -1, &stmt, nullptr);
    if (rc == SQLITE_OK) rc = sqlite3_bind_text(stmt, 1, target.c_str(), -1, SQLITE_TRANSIENT);
    if (rc == SQLITE_OK) rc = sqlite3_step(stmt);
    const std::string message = sqlite3_errmsg(db);
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (rc != SQLITE_DONE) {
        fs::remove(copy, ec);
        throw EDbError(fmt::format("{}: {}", file.string(), message));
    }
    // Replaces the original with the compacted copy; a failure here raises
    // std::filesystem::filesystem_error, not EDbError.
    fs::rename(copy, file);
    return true;
}

void TDbMDB::Enqueue(const fs::path& file) {
    std::error_code ec;
    // Missing files and paths that are not regular files are dropped silently.
    if (!fs::is_regular_file(file, ec)) return;
    if (std::find(queue_.begin(), queue_.end(), file) == queue_.end()) queue_.push_back(file);
}

void TDbMDB::CompactQueued() {
    std::vector<fs::path> files;
    // Swapping empties queue_ before the first compaction, so files after one that raises are
    // dropped, not kept for a later call.
    files.swap(queue_);
    // The result of Compact is ignored: a file skipped because it is open or its lock timed out is
    // not retried.
    for (const fs::path& file : files)
        Compact(file);
}

void TMDbFileList::Add(const fs::path& file) {
    // Binary insertion keeps files_ sorted. Paths compare by their text, so two spellings of one
    // file are both kept.
    const auto at = std::lower_bound(files_.begin(), files_.end(), file);
    if (at == files_.end() || *at != file) files_.insert(at, file);
}

std::optional<std::string> TMDbFileList::CompactAll(TDbMDB& mdb) const {
    for (const fs::path& file : files_)
        mdb.Enqueue(file);
    try {
        mdb.CompactQueued();
    } catch (const std::exception& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

// --- TDbTransaction ---

TDbTransaction::TDbTransaction(TDbDatabase& db) : db_(db) {
    db_.Begin();
}

TDbTransaction::~TDbTransaction() {
    // After a successful Commit there is nothing left to roll back.
    if (!open_) return;
    try {
        TDbMDB::Execute(db_, "ROLLBACK", {});
    } catch (const EDbError&) {
        // Nothing more can be done for a connection that cannot roll back.
    }
}

void TDbTransaction::Commit() {
    TDbMDB::Execute(db_, "COMMIT", {});
    // Cleared only after COMMIT succeeds, so after a failed commit the destructor still rolls
    // back.
    open_ = false;
}

} // namespace kivora
