// libFuzzer entry: any input either reads or ends in jet::FormatError; every other exception,
// crash, hang or sanitizer report is a fault.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "jet/reader.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  try {
    const jet::Reader reader = jet::Reader::fromBytes(std::vector<std::uint8_t>(data, data + size));
    (void)reader.tableNames();
    for (const std::string& name : reader.allTableNames()) {
      try {
        (void)reader.table(name);
        std::size_t rows = 0;
        reader.forEachRow(name, [&](jet::Row& row) { rows += row.size(); });
      } catch (const jet::FormatError&) {
      }
    }
  } catch (const jet::FormatError&) {
  }
  return 0;
}
