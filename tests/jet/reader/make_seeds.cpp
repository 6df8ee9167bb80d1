// Writes small sound Jet 4 files into the folder argv[1], as fuzzing seeds beside the large real
// files: a tiny hand-built one (one table with every kind of value), one from our writer (the
// project's two tables, memos inline, in one row and in chains), and a written one with rows
// moved to another page.

#include <filesystem>
#include <fstream>

#include "fixtures.h"
#include "jet/writer.h"
#include "tests/jet/reader/tiny_mdb.h"

namespace {

void save(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::filesystem::path dir = argv[1];
  using jet::ColumnType;
  tiny::Builder b({{"id", ColumnType::Long}, {"title", ColumnType::Text, true}, {"body", ColumnType::Memo},
                   {"when", ColumnType::DateTime}, {"flag", ColumnType::Boolean}, {"blob", ColumnType::Ole}});
  const std::uint32_t tail = b.addLongValueRow(tiny::concat({tiny::le32(0), tiny::Bytes(300, 'z')}));
  const std::uint32_t head = b.addLongValueRow(tiny::concat({tiny::le32(tail), tiny::Bytes(200, 'y')}));
  const std::uint32_t one = b.addLongValueRow(tiny::ucs2(u"a single long-value row"));
  b.addRow({tiny::le32(1), tiny::Bytes{0xFF, 0xFE, 'a', 'b', 'c'}, tiny::memoInline(tiny::ucs2(u"hi")),
            tiny::f64(40000.5), tiny::Bytes{1}, tiny::memoChain(500, head)});
  b.addRow({tiny::le32(2), tiny::ucs2(u"中文"), tiny::memoSingle(46, one), std::nullopt, tiny::Bytes{0}, std::nullopt});
  save(dir / "tiny.mdb", b.build());
  save(dir / "written.mdb", jet::buildDatabase(jet_test::sampleTables()));
  // Rows moved to another page, as Jet leaves them: overflow slots and their moved rows.
  std::vector<std::uint8_t> moved = jet::buildDatabase({jet_test::articleRows(300, 400), jet::classTable()});
  jet_test::moveRows(moved, 3);
  save(dir / "moved.mdb", moved);
  tiny::Builder m({{"id", ColumnType::Long}, {"title", ColumnType::Text}});
  m.addRow({tiny::le32(1), tiny::ucs2(u"old place")});
  m.addRow({tiny::le32(1), tiny::ucs2(u"moved")});
  m.setStoredRowCount(1);
  tiny::Bytes tinyMoved = m.build();
  const std::size_t entries = tiny::kTableRowsPage * tiny::kPage + 0x0E;
  tiny::put16(tinyMoved, entries, static_cast<std::uint16_t>(tiny::get16(tinyMoved, entries) | 0x4000));
  tiny::put16(tinyMoved, entries + 2, static_cast<std::uint16_t>(tiny::get16(tinyMoved, entries + 2) | 0x8000));
  tiny::put32(tinyMoved, tiny::rowOffset(tinyMoved, tiny::kTableRowsPage, 0), tiny::kTableRowsPage << 8 | 1);
  save(dir / "tiny-moved.mdb", tinyMoved);
  return 0;
}
