#pragma once
// File names as the program expects them: matched without regard to case, as on the system the
// database file was made for, also where the file system itself tells cases apart.

#include <filesystem>

namespace platform {

// The path of the entry on disk that the given path names when letter case is ignored. Each
// component that does not exist with exactly that spelling is looked up among the entries of its
// folder without regard to case (an exact spelling wins; among several others the first by name).
// Components nothing matches are kept as given, so a missing file resolves to the path asked for.
std::filesystem::path ResolvePathNoCase(const std::filesystem::path& path);

}  // namespace platform
