// The database file written from the copy the executable carries (a Qt resource).

#include <sys/stat.h>

#include <stdexcept>

#include "platform/files.h"
#include "store/TermStore.h"
#include "store/identity.h"
#include "store/res.h"

namespace store {

namespace fs = std::filesystem;

void EnsureDatabaseFile(const fs::path& programFolder, DatabaseIdentity* used) {
  // The name matches whatever case the file was left in; the test follows links.
  const fs::path file = platform::ResolvePathNoCase(DatabaseFile(programFolder));
  DatabaseIdentity identity;
  struct stat st {};
  if (Identify(file, st, identity)) {
    if (used != nullptr) *used = identity;
    // Opening a fifo or a device could wait for ever; such a name is no database at all.
    if (!S_ISREG(st.st_mode)) {
      throw std::runtime_error("\"" + file.string() + "\" is not a regular file");
    }
    return;
  }
  ExtractRes("data", "mdb", file);
  if (Identify(file, st, identity) && used != nullptr) *used = identity;
}

}  // namespace store
