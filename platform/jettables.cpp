#include <system_error>

#include "jet/reader.h"
#include "platform/ado.h"

namespace ado {

void ReadJetTables(const std::filesystem::path& file, TableSink& sink) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (!fs::exists(status)) throw Error("the file does not exist");
  if (fs::is_directory(status)) throw Error("it is a folder, not a file");
  if (fs::is_regular_file(status) && fs::file_size(file, ec) == 0 && !ec) {
    throw Error("the file is empty, not a Jet 4 database");
  }
  const jet::Reader reader(file);
  for (const std::string& name : reader.tableNames()) {
    sink.beginTable(name, reader.table(name).columns);
    reader.forEachRow(name, [&sink](jet::Row& row) { sink.row(row); });
  }
}

}  // namespace ado
