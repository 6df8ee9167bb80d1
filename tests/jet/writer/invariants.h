#pragma once
// An independent, bounds-checked walk over a written Jet 4 file that checks the structural
// rules of the format (pages, maps, rows, long values, indexes, catalog) and decodes every row.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "jet/jet.h"

namespace jet_test {

struct DecodedTable {
  std::string name;
  std::uint32_t tdefPage = 0;
  std::vector<jet::Column> columns;  // name, type, maxChars, autoNumber, compressed as defined
  std::vector<jet::Row> rows;        // in stored order
  std::uint32_t storedRowCount = 0;  // the definition's row count
  std::int64_t storedAutoNumber = 0;
  std::vector<int> indexDepths;      // levels of each real index tree
  std::size_t definitionPages = 0;   // 1 + continuation pages
};

struct Report {
  std::vector<std::string> problems;  // empty when every rule holds
  std::uint32_t pageCount = 0;
  std::vector<DecodedTable> tables;   // user tables, in catalog order
  // How often each structure occurs in the file, so a test can tell what it exercised.
  std::size_t referenceMaps = 0;
  std::size_t inlineValues = 0, singleValues = 0, chainedValues = 0;
  std::size_t compressedTexts = 0;

  const DecodedTable* table(const std::string& name) const {
    for (const auto& t : tables)
      if (t.name == name) return &t;
    return nullptr;
  }
  std::string problemText() const {
    std::string s;
    for (std::size_t i = 0; i < problems.size() && i < 20; ++i) s += problems[i] + "\n";
    if (problems.size() > 20) s += "... and " + std::to_string(problems.size() - 20) + " more\n";
    return s;
  }
};

Report checkFile(const std::vector<std::uint8_t>& file);

}  // namespace jet_test
