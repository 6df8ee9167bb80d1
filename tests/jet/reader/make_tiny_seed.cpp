// Writes a tiny sound Jet 4 file (catalog and one table with every kind of value) to argv[1]:
// a small seed for the fuzzer next to the large real files.

#include <fstream>

#include "tests/jet/reader/tiny_mdb.h"

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  using jet::ColumnType;
  tiny::Builder b({{"id", ColumnType::Long}, {"title", ColumnType::Text, true}, {"body", ColumnType::Memo},
                   {"when", ColumnType::DateTime}, {"flag", ColumnType::Boolean}, {"blob", ColumnType::Ole}});
  const std::uint32_t tail = b.addLongValueRow(tiny::concat({tiny::le32(0), tiny::Bytes(300, 'z')}));
  const std::uint32_t head = b.addLongValueRow(tiny::concat({tiny::le32(tail), tiny::Bytes(200, 'y')}));
  const std::uint32_t one = b.addLongValueRow(tiny::ucs2(u"a single long-value row"));
  b.addRow({tiny::le32(1), tiny::Bytes{0xFF, 0xFE, 'a', 'b', 'c'}, tiny::memoInline(tiny::ucs2(u"hi")), tiny::f64(40000.5),
            tiny::Bytes{1}, tiny::memoChain(500, head)});
  b.addRow({tiny::le32(2), tiny::ucs2(u"中文"), tiny::memoSingle(46, one), std::nullopt, tiny::Bytes{0}, std::nullopt});
  const tiny::Bytes file = b.build();
  std::ofstream(argv[1], std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                 static_cast<std::streamsize>(file.size()));
  return 0;
}
