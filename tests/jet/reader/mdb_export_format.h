#pragma once
// Running mdbtools from tests, and printing our values the way mdb-export prints them.

#include <filesystem>
#include <string>
#include <vector>

#include "jet/reader.h"

namespace jettest {

// Column and row separators passed to mdb-export; no sample value contains them.
inline constexpr char kColumnSeparator = '\x1f';
inline constexpr char kRowSeparator = '\x1e';

bool haveMdbTools();
// Runs a shell command and returns its standard output; fails the test when it exits non-zero.
std::string runCommand(const std::string& command);
std::string shellQuote(const std::string& s);

// Table names as `mdb-tables -1` lists them (with `-S`: system tables too).
std::vector<std::string> mdbTables(const std::filesystem::path& file, bool includeSystem);
// One string per row: mdb-export's output with our separators, binary in hex, dates as
// "%Y-%m-%d %H:%M:%S".
std::vector<std::string> mdbExport(const std::filesystem::path& file, const std::string& table);

std::string formatLikeMdbExport(const jet::TableInfo& table, const jet::Row& row);
std::string formatValue(jet::ColumnType type, const jet::Value& value);
std::string formatDate(double days);

}  // namespace jettest
