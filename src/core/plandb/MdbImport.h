#pragma once
// Copies the tables of an existing Access database (.mdb) into a new SQLite database, with
// mdbtools' libmdb.
#include "core/plandb/UnitDbMDB.h"

#include <filesystem>
#include <string>
#include <vector>

namespace kivora {

// The column type a Jet column type becomes: "INTEGER", "REAL", "TEXT" or "BLOB".
std::string_view SqliteColumnType(int jetType);

// Reads every user table of the Access file and writes it into a new database at out; returns the
// tables with the rows copied. A file that cannot be read raises EDbError with the reason and
// leaves no output; an existing output is refused. password: the database password; a Jet 4 file
// that has one is refused unless it is given (libmdb itself would read the file without it).
std::vector<TDbTableInfo> ImportMdbFile(const std::filesystem::path& mdb, const std::filesystem::path& out,
                                        const std::string& password = {});

} // namespace kivora
