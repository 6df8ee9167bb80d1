/*
 * Assembles an eight-page Jet 4 file in memory for reader tests. encodeRow turns cells into row
 * bytes using the fixed offsets and variable indexes that layoutOf derives from the column list,
 * and tableDef uses that same layout so the column descriptors agree with the row bytes. Builder
 * collects encoded rows and long-value rows, and build places the header, usage maps, catalog
 * rows, T's definition and T's data at the fixed page numbers given in the header. The
 * little-endian helpers encode cell values and let tests patch a built file in place.
 */
#include "tests/jet/reader/tiny_mdb.h"

#include <cstring>
#include <stdexcept>

namespace tiny {
namespace {

using jet::ColumnType;

// Gives each type's byte width in the fixed part of a row. Boolean takes no bytes because its
// value lives in the null mask, and 0 for any other type marks it as variable length.
std::size_t widthOf(ColumnType t) {
  switch (t) {
    case ColumnType::Boolean: return 0;
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single: return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    default: return 0;
  }
}

// Boolean needs its own test because its width of 0 would otherwise class it as variable.
bool isFixed(ColumnType t) { return t == ColumnType::Boolean || widthOf(t) != 0; }

void append(Bytes& out, const Bytes& b) { out.insert(out.end(), b.begin(), b.end()); }

// For each column, fixedOffset is its start in the fixed area and varIndex is its number among the
// variable columns; fixedSize and vars are the totals. For example, Long, Text, Double gives
// offsets 0, 4, 4, a fixedSize of 12 and 1 var.
struct Layout {
  std::vector<std::uint16_t> fixedOffset;
  std::vector<std::uint16_t> varIndex;
  std::size_t fixedSize = 0;
  std::size_t vars = 0;
};

Layout layoutOf(const std::vector<TinyColumn>& cols) {
  Layout l;
  for (const TinyColumn& c : cols) {
    l.fixedOffset.push_back(static_cast<std::uint16_t>(l.fixedSize));
    l.varIndex.push_back(static_cast<std::uint16_t>(isFixed(c.type) ? l.vars : l.vars));
    if (isFixed(c.type)) {
      l.fixedSize += widthOf(c.type);
    } else {
      ++l.vars;
    }
  }
  return l;
}

// The row is laid out as the column count, the fixed area and the variable data. If the row has
// variable columns, the end-of-data offset, the variable offsets in reverse order and the variable
// count follow. The null mask comes last, and a set bit means present, or true for Boolean.
Bytes encodeRow(const std::vector<TinyColumn>& cols, const std::vector<Cell>& cells) {
  if (cells.size() != cols.size()) throw std::logic_error("row has the wrong number of cells");
  const Layout l = layoutOf(cols);
  Bytes row = le16(static_cast<std::uint16_t>(cols.size()));
  Bytes fixed(l.fixedSize, 0);
  Bytes mask((cols.size() + 7) / 8, 0);
  std::vector<std::uint16_t> offsets;
  Bytes varData;
  for (std::size_t i = 0; i < cols.size(); ++i) {
    const bool present = cells[i].has_value();
    if (cols[i].type == ColumnType::Boolean) {
      // A Boolean bit is set only for a present, non-empty cell whose first byte is nonzero, so a
      // NULL Boolean stores the same as false.
      if (present && !cells[i]->empty() && (*cells[i])[0] != 0) mask[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
      continue;
    }
    if (present) mask[i / 8] |= static_cast<std::uint8_t>(1u << (i % 8));
    if (isFixed(cols[i].type)) {
      // A fixed cell copies exactly the column width, so the cell must hold at least that many
      // bytes. A NULL fixed cell stays zeroed.
      if (present) std::memcpy(fixed.data() + l.fixedOffset[i], cells[i]->data(), widthOf(cols[i].type));
    } else {
      // Offsets count from the row start and include the 2-byte column count. A NULL variable cell
      // adds no bytes, so its offset equals the next one. For example, Long then Text "AB" (4
      // UCS-2 bytes) gives offset 2+4=6 and an end of data at 10.
      offsets.push_back(static_cast<std::uint16_t>(2 + l.fixedSize + varData.size()));
      if (present) append(varData, *cells[i]);
    }
  }
  append(row, fixed);
  append(row, varData);
  if (l.vars > 0) {
    append(row, le16(static_cast<std::uint16_t>(2 + l.fixedSize + varData.size())));  // eod
    // The offsets are emitted last first, each as a 16-bit value.
    for (std::size_t j = offsets.size(); j-- > 0;) append(row, le16(offsets[j]));
    append(row, le16(static_cast<std::uint16_t>(l.vars)));
  }
  append(row, mask);
  return row;
}

// Produces a one-page table definition. It holds a fixed header with the row count, kind byte and
// usage-map pointers, one 25-byte descriptor per column, then the length-prefixed UCS-2 names and
// an FF FF end marker. The used length goes at 0x08 and the free space at 0x02, both written only
// after everything is appended.
Bytes tableDef(const std::vector<TinyColumn>& cols, std::uint32_t rowCount, std::uint8_t kind,
               std::uint32_t ownedMap, std::uint32_t freeMap) {
  const Layout l = layoutOf(cols);
  Bytes d(0x3F, 0);
  d[0] = 0x02;
  d[1] = 0x01;
  std::memcpy(d.data() + 0x0C, le32(0x659).data(), 4);
  std::memcpy(d.data() + 0x10, le32(rowCount).data(), 4);
  d[0x18] = 1;
  d[0x28] = kind;
  std::memcpy(d.data() + 0x29, le16(static_cast<std::uint16_t>(cols.size())).data(), 2);
  std::memcpy(d.data() + 0x2B, le16(static_cast<std::uint16_t>(l.vars)).data(), 2);
  std::memcpy(d.data() + 0x2D, le16(static_cast<std::uint16_t>(cols.size())).data(), 2);
  std::memcpy(d.data() + 0x37, le32(ownedMap).data(), 4);
  std::memcpy(d.data() + 0x3B, le32(freeMap).data(), 4);
  for (std::size_t i = 0; i < cols.size(); ++i) {
    Bytes c(25, 0);
    c[0] = static_cast<std::uint8_t>(cols[i].type);
    std::memcpy(c.data() + 1, le32(0x659).data(), 4);
    std::memcpy(c.data() + 5, le16(static_cast<std::uint16_t>(i)).data(), 2);
    std::memcpy(c.data() + 7, le16(l.varIndex[i]).data(), 2);
    std::memcpy(c.data() + 9, le16(static_cast<std::uint16_t>(i)).data(), 2);
    const bool text = cols[i].type == ColumnType::Text || cols[i].type == ColumnType::Memo;
    if (text) std::memcpy(c.data() + 11, le16(0x0409).data(), 2);
    // Byte 15 tells fixed from variable columns, and byte 16 carries the column's compressed flag.
    c[15] = static_cast<std::uint8_t>(isFixed(cols[i].type) ? 0x03 : 0x02);
    c[16] = cols[i].compressed ? 0x01 : 0x00;
    std::memcpy(c.data() + 21, le16(isFixed(cols[i].type) ? l.fixedOffset[i] : 0).data(), 2);
    std::uint16_t len = static_cast<std::uint16_t>(widthOf(cols[i].type));
    // The declared lengths are 1 for Boolean even though it uses no row bytes, two bytes per
    // character for Text, and 255 for Binary.
    if (cols[i].type == ColumnType::Boolean) len = 1;
    if (cols[i].type == ColumnType::Text) len = static_cast<std::uint16_t>(2 * cols[i].textChars);
    if (cols[i].type == ColumnType::Binary) len = 255;
    std::memcpy(c.data() + 23, le16(len).data(), 2);
    append(d, c);
  }
  for (const TinyColumn& c : cols) {
    // Widening each char to char16_t gives correct UCS-2 only for ASCII names.
    const std::u16string name(c.name.begin(), c.name.end());  // ASCII names in tests
    append(d, le16(static_cast<std::uint16_t>(2 * name.size())));
    append(d, ucs2(name));
  }
  append(d, {0xFF, 0xFF});
  std::memcpy(d.data() + 0x08, le32(static_cast<std::uint32_t>(d.size())).data(), 4);
  // Free space is kPage minus the definition length. A definition longer than one page throws
  // rather than being cut off.
  std::memcpy(d.data() + 0x02, le16(static_cast<std::uint16_t>(kPage - d.size())).data(), 2);
  if (d.size() > kPage) throw std::logic_error("table definition does not fit one page");
  d.resize(kPage, 0);
  return d;
}

// A data page holding the given rows, packed from the end.
Bytes dataPage(const std::vector<Bytes>& rows, const Bytes& owner) {
  // Rows are placed back to back downward from the page end, with the first row highest, while the
  // offset table grows upward from 0x0E. Either check throws once the two would meet.
  Bytes p(kPage, 0);
  p[0] = 0x01;
  p[1] = 0x01;
  std::memcpy(p.data() + 4, owner.data(), 4);
  std::memcpy(p.data() + 0x0C, le16(static_cast<std::uint16_t>(rows.size())).data(), 2);
  std::size_t end = kPage;
  std::size_t used = 0;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (rows[i].size() > end) throw std::logic_error("rows do not fit one page");
    end -= rows[i].size();
    if (end < 0x0E + 2 * rows.size()) throw std::logic_error("rows do not fit one page");
    std::memcpy(p.data() + end, rows[i].data(), rows[i].size());
    std::memcpy(p.data() + 0x0E + 2 * i, le16(static_cast<std::uint16_t>(end)).data(), 2);
    used += rows[i].size();
  }
  // Free space is the page minus the 14-byte header, a 2-byte offset per row, and the row bytes.
  // For example, one 20-byte row leaves 4096-14-2-20 = 4060.
  std::memcpy(p.data() + 2, le16(static_cast<std::uint16_t>(kPage - 14 - 2 * rows.size() - used)).data(), 2);
  return p;
}

// The first five bytes stay zero and the bitmap starts at byte 5, where bit p%8 of byte 5+p/8
// marks page p. For example, page 6 sets bit 6 of byte 5.
Bytes inlineMap(std::initializer_list<std::uint32_t> pages) {
  Bytes m(69, 0);
  for (std::uint32_t p : pages) m[5 + p / 8] |= static_cast<std::uint8_t>(1u << (p % 8));
  return m;
}

// The catalog schema is shared by every catalog row and built once as a function-local static.
const std::vector<TinyColumn>& catalogColumns() {
  static const std::vector<TinyColumn> cols = {
      {"Id", ColumnType::Long}, {"Name", ColumnType::Text, false, 255}, {"Type", ColumnType::Integer},
      {"Flags", ColumnType::Long}};
  return cols;
}

// Here id is the page of the table's definition, as build passes it.
Bytes catalogRow(std::uint32_t id, const std::u16string& name, std::uint16_t type, std::uint32_t flags) {
  return encodeRow(catalogColumns(), {le32(id), ucs2(name), le16(type), le32(flags)});
}

}  // namespace

// Stores the low byte first; le32 and le64 extend the same order.
Bytes le16(std::uint16_t v) { return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8)}; }
Bytes le32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}
Bytes le64(std::uint64_t v) {
  Bytes b = le32(static_cast<std::uint32_t>(v));
  append(b, le32(static_cast<std::uint32_t>(v >> 32)));
  return b;
}
Bytes f64(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return le64(bits);
}
Bytes ucs2(const std::u16string& s) {
  Bytes b;
  for (char16_t c : s) append(b, le16(static_cast<std::uint16_t>(c)));
  return b;
}
Bytes concat(std::initializer_list<Bytes> parts) {
  Bytes b;
  for (const Bytes& p : parts) append(b, p);
  return b;
}
// The inline header is the length with the top bit set and two zero words, followed by the data
// itself inside the row.
Bytes memoInline(const Bytes& data) {
  return concat({le32(static_cast<std::uint32_t>(data.size()) | 0x80000000u), le32(0), le32(0), data});
}
// memoSingle sets bit 30 and memoChain sets neither bit. Both point to a long-value row as page <<
// 8 | row.
Bytes memoSingle(std::uint32_t length, std::uint32_t pointer) {
  return concat({le32(length | 0x40000000u), le32(pointer), le32(0)});
}
Bytes memoChain(std::uint32_t length, std::uint32_t pointer) { return concat({le32(length), le32(pointer), le32(0)}); }

std::uint16_t get16(const Bytes& file, std::size_t at) {
  return static_cast<std::uint16_t>(file.at(at) | (file.at(at + 1) << 8));
}
void put16(Bytes& file, std::size_t at, std::uint16_t v) {
  file.at(at) = static_cast<std::uint8_t>(v);
  file.at(at + 1) = static_cast<std::uint8_t>(v >> 8);
}
void put32(Bytes& file, std::size_t at, std::uint32_t v) {
  put16(file, at, static_cast<std::uint16_t>(v));
  put16(file, at + 2, static_cast<std::uint16_t>(v >> 16));
}
// Keeps only the low 13 bits of the offset entry, so a test can set the top bits of an entry and
// still locate the row. The result is an absolute position in the file.
std::size_t rowOffset(const Bytes& file, std::uint32_t page, unsigned row) {
  return page * kPage + (get16(file, page * kPage + 0x0E + 2 * row) & 0x1FFF);
}

Builder::Builder(std::vector<TinyColumn> columns) : columns_(std::move(columns)) {}

void Builder::addRow(const std::vector<Cell>& cells) { rows_.push_back(encodeRow(columns_, cells)); }

// Long values live on kLongValuePage, so the pointer is that page shifted left 8 plus the row
// index. For example, the second row added gives 0x702.
std::uint32_t Builder::addLongValueRow(const Bytes& row) {
  longValues_.push_back(row);
  return kLongValuePage << 8 | static_cast<std::uint32_t>(longValues_.size() - 1);
}

// Each page goes to a fixed number. Usage-map page 3 holds three rows: row 0 lists the catalog
// rows page, row 1 lists T's rows page, and row 2 is empty. Both definitions point to these rows
// as page << 8 | row, and both use row 2 as their second map.
Bytes Builder::build() const {
  Bytes file(kPages * kPage, 0);
  auto putPage = [&](std::uint32_t n, const Bytes& p) { std::memcpy(file.data() + n * kPage, p.data(), kPage); };

  // Header: magic, engine name, version 1, and the masked area of which only the database key
  // (0x3E, stored XOR the key stream FB 8A BC 4E) matters here.
  const char engine[] = "Standard Jet DB";
  file[1] = 0x01;
  std::memcpy(file.data() + 4, engine, sizeof engine);
  file[0x14] = 0x01;
  const std::uint8_t keyStream[4] = {0xFB, 0x8A, 0xBC, 0x4E};
  std::memcpy(file.data() + 0x3E, keyStream, 4);

  // Page 1 holds two 69-byte rows: an inline map with no pages set and an all-zero row.
  putPage(1, dataPage({inlineMap({}), Bytes(69, 0)}, le32(1)));
  putPage(kCatalogDefPage,
          tableDef(catalogColumns(), 2, 0x53, kMapPage << 8 | 0, kMapPage << 8 | 2));
  putPage(kMapPage, dataPage({inlineMap({kCatalogRowsPage}), inlineMap({kTableRowsPage}), inlineMap({})}, le32(0)));
  putPage(kCatalogRowsPage, dataPage({catalogRow(kCatalogDefPage, u"MSysObjects", 1, 0x80000000u),
                                      catalogRow(kTableDefPage, u"T", 1, 0)},
                                     le32(kCatalogDefPage)));
  // T's stored row count defaults to the number of rows added, but setStoredRowCount can make it
  // differ from the rows actually on page 6.
  putPage(kTableDefPage, tableDef(columns_, storedCount_.value_or(static_cast<std::uint32_t>(rows_.size())), 0x4E,
                                  kMapPage << 8 | 1, kMapPage << 8 | 2));
  putPage(kTableRowsPage, dataPage(rows_, le32(kTableDefPage)));
  // The owner field of the long-value page holds four ASCII letters instead of a definition page
  // number.
  putPage(kLongValuePage, dataPage(longValues_, {'L', 'V', 'A', 'L'}));
  return file;
}

}  // namespace tiny
