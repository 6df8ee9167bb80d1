/*
 * These helpers are shared by the writer tests. They provide a per-process scratch folder for
 * output files and a whole-file reader. They also map column types to mdb-reader's names and
 * compare an oracle's tables, column by column and value by value, with the tables that were
 * written.
 */
#pragma once
// Helpers shared by the writer test files.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "jet/writer.h"
#include "oracles.h"

namespace jet_test {

// A file name in a folder of this test process; the folder goes when the process ends.
inline std::filesystem::path tempFile(const std::string& name) {
  // The folder is created on the first call and removed by its static destructor when the process
  // exits. The process id keeps parallel test processes apart.
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("quorvia-jet-writer-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path / name;
}

inline std::vector<std::uint8_t> readAll(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  // A file that cannot be opened yields an empty vector, not an error.
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

inline std::string readerTypeName(jet::ColumnType t) {
  switch (t) {
    case jet::ColumnType::Boolean: return "boolean";
    case jet::ColumnType::Byte: return "byte";
    case jet::ColumnType::Integer: return "integer";
    case jet::ColumnType::Long: return "long";
    case jet::ColumnType::Currency: return "currency";
    case jet::ColumnType::Single: return "float";
    case jet::ColumnType::Double: return "double";
    case jet::ColumnType::DateTime: return "datetime";
    case jet::ColumnType::Text: return "text";
    case jet::ColumnType::Memo: return "memo";
    // Any other type becomes "?", which never equals a name the oracle reports, so the column-type
    // check fails.
    default: return "?";
  }
}

// Checks that an oracle read exactly the tables, columns and values that were written.
// `render` turns a written value into the oracle's text; `typeName` a column type into its name.
template <typename Render, typename TypeName>
void expectSameTables(const std::vector<jet::Table>& written, const std::vector<OracleTable>& read, Render render,
                      TypeName typeName, const std::string& oracle) {
  std::vector<std::string> wantNames, gotNames;
  for (const auto& t : written) wantNames.push_back(t.name);
  for (const auto& t : read) gotNames.push_back(t.name);
  // Tables are paired by position below, so a different list stops the check here.
  ASSERT_EQ(gotNames, wantNames) << oracle << ": table list";
  for (std::size_t i = 0; i < written.size(); ++i) {
    const jet::Table& w = written[i];
    const OracleTable& r = read[i];
    std::vector<std::string> names, types;
    for (const auto& c : w.columns) {
      names.push_back(c.name);
      types.push_back(typeName(c.type));
    }
    EXPECT_EQ(r.columnNames, names) << oracle << ": columns of " << w.name;
    EXPECT_EQ(r.columnTypes, types) << oracle << ": column types of " << w.name;
    // `k` indexes the oracle's rows as well, so the counts must match before the loop.
    ASSERT_EQ(r.rows.size(), w.rows.size()) << oracle << ": rows of " << w.name;
    std::size_t mismatches = 0;
    for (std::size_t k = 0; k < w.rows.size(); ++k)
      for (std::size_t c = 0; c < w.columns.size() && c < r.rows[k].size(); ++c) {
        const std::string want = render(w.rows[k][c]);
        // Every mismatch is counted, but only the first five are reported in detail, to keep a
        // large failure readable.
        if (r.rows[k][c] != want && ++mismatches <= 5)
          ADD_FAILURE() << oracle << ": " << w.name << " row " << k << " column " << w.columns[c].name << ": got \""
                        << r.rows[k][c].substr(0, 120) << "\" (" << r.rows[k][c].size() << " bytes), want \"" << want.substr(0, 120)
                        << "\" (" << want.size() << " bytes)";
      }
    EXPECT_EQ(mismatches, 0u) << oracle << ": values of " << w.name;
  }
}

}  // namespace jet_test
