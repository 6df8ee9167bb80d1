#include "store/TermStore.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "platform/files.h"
#include "store/identity.h"

namespace store {

namespace fs = std::filesystem;

fs::path DatabaseFile(const fs::path& programFolder) { return programFolder / "data.mdb"; }

std::string ConnectionString(const fs::path& programFolder) {
  std::string file = (programFolder / "Data.mdb").string();
  // A folder name with a ';' or a quote would otherwise end the value early and add keywords of
  // its own; such a value goes in double quotes, inner ones doubled.
  const bool plain = file.find_first_of(";\"'") == std::string::npos &&
                     file.front() != ' ' && file.back() != ' ';
  if (!plain) {
    std::string quoted = "\"";
    for (char c : file) {
      if (c == '"') quoted += '"';
      quoted += c;
    }
    file = quoted + '"';
  }
  return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=" + file + ";Persist Security Info=False";
}

void PrefetchDatabase(const fs::path& programFolder) {
  const fs::path file = platform::ResolvePathNoCase(DatabaseFile(programFolder));
  std::error_code ec;
  // The statements of the start, in the order the window runs them.
  if (fs::is_regular_file(file, ec)) ado::PrefetchJetTables(file, {kSelectAll, kRefresh, kLoadClasses});
}

bool DiscardDatabaseFile(const fs::path& programFolder, const DatabaseIdentity& used) noexcept {
  try {
    if (!used.known) return true;
    const fs::path file = platform::ResolvePathNoCase(programFolder / "Data.mdb");
    struct stat st {};
    DatabaseIdentity now;
    // Gone already, or since replaced by a file that is someone else's: nothing to do.
    if (!Identify(file, st, now) || now != used) return true;
    std::error_code ec;
    // Only a file goes; an empty folder of that name would otherwise be removed too. The folder
    // stays in the way, so it counts as not removed.
    if (fs::is_directory(fs::symlink_status(file, ec))) return false;
    if (::unlink(file.c_str()) == 0 || errno == ENOENT) return true;
    return false;
  } catch (...) {
    return false;
  }
}

void ReplaceQuery(ado::Query& query, const std::string& statement,
                  std::vector<std::string> parameters) {
  query.close();
  query.clearSql();
  query.setSql(statement);
  query.setParameters(std::move(parameters));
  query.open();
}

std::string LikePattern(std::string_view text) {
  std::string pattern;
  pattern.reserve(text.size() + 2);
  pattern += '%';
  pattern += text;
  pattern += '%';
  return pattern;
}

Categories LoadCategories(ado::Query& categoryQuery) {
  ReplaceQuery(categoryQuery, kLoadClasses);
  Categories categories;
  try {
    const int count = categoryQuery.recordCount();
    const int nameColumn = categoryQuery.fieldIndex("ClassName");
    const int pathColumn = categoryQuery.fieldIndex("ClassIDPath");
    categories.names.reserve(static_cast<std::size_t>(count));
    categories.paths.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      categories.names.push_back(categoryQuery.fieldText(nameColumn));
      categories.paths.push_back(categoryQuery.fieldText(pathColumn));
      if (!categoryQuery.eof()) categoryQuery.next();
    }
  } catch (...) {
    categoryQuery.close();
    throw;
  }
  categoryQuery.close();
  return categories;
}

}  // namespace store
