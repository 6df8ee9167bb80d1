#pragma once
// The two independent readers the writer's output is checked against: libmdb (mdbtools, through
// its C API) and the npm package mdb-reader (through tests/oracle/dump.js).

#include <string>
#include <vector>

#include "jet/jet.h"

namespace jet_test {

// One user table as an oracle sees it; values rendered as text in the oracle's own way.
struct OracleTable {
  std::string name;
  std::vector<std::string> columnNames;
  std::vector<std::string> columnTypes;
  std::vector<std::vector<std::string>> rows;
  long long rowCount = -1;  // the count the oracle reports from the definition (mdb-reader only)
};

// libmdb: every user table (catalog order), values as mdb-export prints them: NULL and empty
// both as "", dates as "%Y-%m-%d %H:%M:%S", Yes/No as 1/0. Column types as libmdb's numbers.
std::vector<OracleTable> readWithLibmdb(const std::string& file);

// mdb-reader: every user table (getTableNames order) with values as JSON texts: null, numbers,
// true/false, "text" (JSON-quoted), dates as {"date":"<ISO>"}. Column types as mdb-reader's names.
// Returns an empty list and sets `error` when node or the package cannot run.
std::vector<OracleTable> readWithMdbReader(const std::string& file, std::string& error);

// The value as each oracle renders it.
std::string libmdbText(const jet::Value& v);
std::string mdbReaderText(const jet::Value& v);

}  // namespace jet_test
