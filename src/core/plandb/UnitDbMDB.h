#pragma once
// The database layer: SQLite files beside the program, or a PostgreSQL server, opened, queried with
// bound parameters and written through `TDbMDB`; the fields of a result row found by name through `TDbFld`; the program's
// own lock file (".ltb") that serialises compaction between instances, and the compaction queue.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kivora {

class EDbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A value read from or bound into a statement. Null is std::monostate; blobs are byte strings.
using TDbValue = std::variant<std::monostate, std::int64_t, double, std::string>;

// The value a written text becomes: an empty text is stored as Null.
TDbValue TextValue(std::string_view text);

enum class TDbEngine { SQLite, PostgreSQL };

// The rows of one query, read forward: EOF, MoveNext and the values of the current row.
class TDbRecordset {
public:
    virtual ~TDbRecordset() = default;
    virtual bool EOF_() const = 0;
    virtual void MoveNext() = 0;
    virtual int FieldCount() const = 0;
    virtual std::string FieldName(int index) const = 0;
    virtual TDbValue Value(int index) const = 0;
};

// An open database: a SQLite file or a PostgreSQL connection. Statements are written with `?`
// for their values on both.
class TDbDatabase {
public:
    virtual ~TDbDatabase() = default;
    TDbDatabase(const TDbDatabase&) = delete;
    TDbDatabase& operator=(const TDbDatabase&) = delete;

    virtual TDbEngine Engine() const = 0;
    bool ReadOnly() const { return readOnly_; }
    // Runs one statement and returns its rows.
    virtual std::unique_ptr<TDbRecordset> Query(std::string_view sql, const std::vector<TDbValue>& params) = 0;
    // A table or column name written into SQL as a quoted identifier that finds the name the
    // schema gave without quotes.
    virtual std::string Identifier(std::string_view name) const = 0;
    // Begins a transaction that holds the writes of others back until it ends.
    virtual void Begin() = 0;
    // Inside a transaction, keeps every other writer of the table waiting until it ends, so that a
    // free number chosen now stays free. Nothing to do where Begin already holds the whole file.
    virtual void LockTableForUpdate(std::string_view table) = 0;

protected:
    explicit TDbDatabase(bool readOnly) : readOnly_(readOnly) {}

private:
    bool readOnly_;
};

// An open SQLite file. While it is open the process holds a shared claim on the file's ".ldb"
// marker, which tells compaction in any instance that the file is in use; the last closes it away.
class TSqliteDatabase : public TDbDatabase {
public:
    TSqliteDatabase(const std::filesystem::path& path, bool readOnly);
    ~TSqliteDatabase() override;

    TDbEngine Engine() const override { return TDbEngine::SQLite; }
    std::unique_ptr<TDbRecordset> Query(std::string_view sql, const std::vector<TDbValue>& params) override;
    std::string Identifier(std::string_view name) const override;
    void Begin() override;
    void LockTableForUpdate(std::string_view) override {}

    sqlite3* Handle() const { return db_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
    sqlite3* db_ = nullptr;
    int marker_ = -1;
};

struct TDbFldItem {
    std::string name;
    std::string lower;
    int position = 0;
};

// The fields of a recordset in its order, found by name (case-insensitive). Reading the fields in
// their order costs no search: the item after the last one found is tried first.
class TDbFld {
public:
    explicit TDbFld(TDbRecordset& rs);

    int Count() const { return static_cast<int>(items_.size()); }
    const TDbFldItem& Item(int index) const { return items_[static_cast<std::size_t>(index)]; }
    // The field of that name; with raise a missing one raises "[%s]が見つかりません", else nullptr.
    const TDbFldItem* Find(std::string_view name, bool raise = true) const;

    TDbValue Get(std::string_view name) const;
    std::string GetText(std::string_view name, std::string_view def = {}) const;
    std::int64_t GetInteger(std::string_view name, std::int64_t def = 0) const;
    double GetFloat(std::string_view name, double def = 0) const;

private:
    TDbRecordset& rs_;
    std::vector<TDbFldItem> items_;
    std::vector<int> byName_; // indexes of items_ sorted by lower-cased name
    mutable int last_ = -1;
};

// Typed reading of one value: Null gives the default.
std::string ValueText(const TDbValue& value, std::string_view def = {});
std::int64_t ValueInteger(const TDbValue& value, std::int64_t def = 0);
double ValueFloat(const TDbValue& value, double def = 0);

// Receives "LockTable Unknown Error." when the lock file fails in an unexpected way.
using TLockOwner = std::function<void(std::string_view)>;

class TDbMDB {
public:
    TDbMDB() = default;
    ~TDbMDB();
    TDbMDB(const TDbMDB&) = delete;
    TDbMDB& operator=(const TDbMDB&) = delete;

    // SQLite files.
    static std::unique_ptr<TDbDatabase> OpenReadWrite(const std::filesystem::path& path);
    static std::unique_ptr<TDbDatabase> OpenReadOnly(const std::filesystem::path& path);
    // Makes a new empty database file; raises when the file exists or cannot be made.
    static void Create(const std::filesystem::path& path);
    static std::unique_ptr<TDbRecordset> OpenRecordset(TDbDatabase& db, std::string_view sql,
                                                       const std::vector<TDbValue>& params = {});

    // Runs one statement with its parameters.
    static void Execute(TDbDatabase& db, std::string_view sql, const std::vector<TDbValue>& params);
    // Runs a script: statements split at ";" outside square brackets, quotes and comments, each
    // trimmed of half-width and full-width spaces, CR and LF, empty ones skipped.
    static void Execute(TDbDatabase& db, std::string_view script);
    static std::vector<std::string> SplitScript(std::string_view script);

    // A free key: one above the smallest used number whose successor is unused (1, 2, 4 give 3);
    // 1 for an empty table. Table and column are names the program gives, written as quoted
    // identifiers. Inside a transaction the table is held against other writers until it ends,
    // so two people registering at once get different numbers.
    static std::int64_t NewSequenceNumber(TDbDatabase& db, std::string_view table, std::string_view column);

    // The program's lock file beside the database ("name.ltb"), held with others denied for up
    // to 60 seconds of randomised retries. Raises "MDBファイルが見つかりません。[%s]" when the
    // database is missing; false when the budget ran out.
    bool Lock(const std::filesystem::path& file, const TLockOwner& owner = {});
    void Unlock();
    bool Locked() const { return lockFd_ >= 0; }
    // Seconds Lock keeps trying (60); tests shorten it.
    void SetLockBudget(double seconds) { lockBudget_ = seconds; }

    // Copies the database into "name.$$$" and renames the copy over it, under the lock file;
    // skipped (false) while any program has the database open, or when the lock is not obtained.
    bool Compact(const std::filesystem::path& file);
    // Queues an existing file once; CompactQueued compacts them in order and empties the queue,
    // an error stopping the rest.
    void Enqueue(const std::filesystem::path& file);
    void CompactQueued();
    const std::vector<std::filesystem::path>& Queue() const { return queue_; }

private:
    std::filesystem::path lockPath_;
    int lockFd_ = -1;
    double lockBudget_ = 60;
    std::vector<std::filesystem::path> queue_;
};

// A transaction on a database: begun when made, rolled back when destroyed uncommitted. On
// SQLite the write lock is taken at once, so that a number chosen inside stays free until commit;
// on PostgreSQL NewSequenceNumber locks its table.
class TDbTransaction {
public:
    explicit TDbTransaction(TDbDatabase& db);
    ~TDbTransaction();
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;
    void Commit();

private:
    TDbDatabase& db_;
    bool open_ = true;
};

// The databases written during the run, each once and sorted by name: compacted when the
// program ends.
class TMDbFileList {
public:
    void Add(const std::filesystem::path& file);
    const std::vector<std::filesystem::path>& Files() const { return files_; }
    bool Empty() const { return files_.empty(); }
    // Enqueues every recorded file that still exists and compacts the queue in order. The first
    // error stops the rest, which stay as they are; its message is returned.
    std::optional<std::string> CompactAll(TDbMDB& mdb) const;

private:
    std::vector<std::filesystem::path> files_;
};

// A name written into SQL as a quoted identifier ("a""b" for a"b): for table and column names,
// which cannot be bound parameters. The first form keeps the name as it is (SQLite); the second
// writes it as the database's engine stores an unquoted name (PostgreSQL folds to lower case).
std::string SqlIdentifier(std::string_view name);
std::string SqlIdentifier(const TDbDatabase& db, std::string_view name);

struct TDbTableInfo {
    std::string name;
    std::int64_t rows = 0;
};
// The tables of a SQLite database with their row counts, by name.
std::vector<TDbTableInfo> TableInfo(TDbDatabase& db);

// The marker file that shows a database open ("name.ldb"); gone when no one has it open.
std::filesystem::path OpenMarkerPath(const std::filesystem::path& database);
// The lock file of compaction ("name.ltb").
std::filesystem::path LockFilePath(const std::filesystem::path& database);

} // namespace kivora
