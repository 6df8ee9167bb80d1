// Writes small sound Jet 4 files into the folder argv[1], as fuzzing seeds beside the large real
// files: a tiny hand-built one (one table with every kind of value) and one from our writer
// (the project's two tables, memos inline, in one row and in chains).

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
  return 0;
}
