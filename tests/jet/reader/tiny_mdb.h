#pragma once
// Builds tiny Jet 4 files byte by byte for tests: a catalog with one user table `T` whose rows
// and long values the test supplies already encoded, so that each test can damage exactly the
// bytes it is about.
//
// Page plan: 0 header, 1 global map, 2 catalog definition, 3 usage maps, 4 catalog rows,
// 5 definition of T, 6 rows of T, 7 long values of T.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jet/jet.h"

namespace tiny {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t kPage = 4096;
inline constexpr std::uint32_t kCatalogDefPage = 2;
inline constexpr std::uint32_t kMapPage = 3;
inline constexpr std::uint32_t kCatalogRowsPage = 4;
inline constexpr std::uint32_t kTableDefPage = 5;
inline constexpr std::uint32_t kTableRowsPage = 6;
inline constexpr std::uint32_t kLongValuePage = 7;
inline constexpr std::uint32_t kPages = 8;

struct TinyColumn {
  std::string name;
  jet::ColumnType type;
  bool compressed = false;
  std::uint16_t textChars = 50;  // Text only
};

// A cell as stored: nullopt is NULL. Fixed types: exactly their bytes; Yes/No: one byte, 0 or 1.
using Cell = std::optional<Bytes>;

class Builder {
 public:
  explicit Builder(std::vector<TinyColumn> columns);

  void addRow(const std::vector<Cell>& cells);
  // Adds a row to the long-value page and returns its row pointer (page << 8 | row).
  std::uint32_t addLongValueRow(const Bytes& row);
  // Stored row count of T; by default the number of rows added.
  void setStoredRowCount(std::uint32_t n) { storedCount_ = n; }

  Bytes build() const;

 private:
  std::vector<TinyColumn> columns_;
  std::vector<Bytes> rows_;
  std::vector<Bytes> longValues_;
  std::optional<std::uint32_t> storedCount_;
};

// Value encoders.
Bytes le16(std::uint16_t v);
Bytes le32(std::uint32_t v);
Bytes le64(std::uint64_t v);
Bytes f64(double v);
Bytes ucs2(const std::u16string& s);
Bytes concat(std::initializer_list<Bytes> parts);
// Long-value headers: inline (data follows), one row, or a chain.
Bytes memoInline(const Bytes& data);
Bytes memoSingle(std::uint32_t length, std::uint32_t pointer);
Bytes memoChain(std::uint32_t length, std::uint32_t pointer);

// Reads and writes little-endian numbers in a built file.
std::uint16_t get16(const Bytes& file, std::size_t at);
void put16(Bytes& file, std::size_t at, std::uint16_t v);
void put32(Bytes& file, std::size_t at, std::uint32_t v);
// Page offset of row `row` on page `page` of a built file.
std::size_t rowOffset(const Bytes& file, std::uint32_t page, unsigned row);

}  // namespace tiny
