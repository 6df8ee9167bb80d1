#pragma once
// Which file a name leads to, shared by the store's file functions.

#include <sys/stat.h>

#include <filesystem>

#include "store/TermStore.h"

namespace store {

// What the name leads to (links followed), without opening it.
inline bool Identify(const std::filesystem::path& file, struct stat& st, DatabaseIdentity& identity) {
  if (::stat(file.c_str(), &st) != 0) return false;
  identity = {true, static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
  return true;
}

}  // namespace store
