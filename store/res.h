#pragma once
// Resources carried inside the executable.

#include <filesystem>
#include <string>

// Writes the resource of the running executable with the given name and type to file, replacing
// any file of that name. The bytes go under a temporary name in the same folder first and are
// renamed into place when whole, so the file never exists half written. Name and type are matched
// without regard to case. Every failure (no such resource, a file that cannot be created or
// written) is thrown as std::runtime_error, and leaves nothing behind.
void ExtractRes(const std::string& name, const std::string& type, const std::filesystem::path& file);
