#include "platform/files.h"

#include <QString>

#include <optional>
#include <string>
#include <system_error>

namespace platform {

namespace fs = std::filesystem;

namespace {

bool sameNoCase(const std::string& a, const std::string& b) {
  return QString::fromUtf8(a.data(), static_cast<qsizetype>(a.size()))
             .compare(QString::fromUtf8(b.data(), static_cast<qsizetype>(b.size())),
                      Qt::CaseInsensitive) == 0;
}

// The name of the entry of folder that matches name without regard to case, if any.
std::optional<std::string> findNoCase(const fs::path& folder, const std::string& name) {
  std::error_code ec;
  fs::directory_iterator it(folder.empty() ? fs::path(".") : folder, ec);
  if (ec) return std::nullopt;
  std::optional<std::string> best;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    std::string candidate = it->path().filename().string();
    if (sameNoCase(candidate, name) && (!best || candidate < *best)) best = std::move(candidate);
  }
  return best;
}

}  // namespace

fs::path ResolvePathNoCase(const fs::path& path) {
  std::error_code ec;
  if (fs::exists(fs::symlink_status(path, ec))) return path;

  fs::path result;
  bool resolving = true;  // once a component is missing, nothing below it can exist
  for (const fs::path& part : path) {
    const std::string name = part.string();
    if (!resolving || part == part.root_name() || part == part.root_directory() ||
        name == "." || name == ".." || name.empty()) {
      result /= part;
      continue;
    }
    fs::path exact = result / part;
    if (fs::exists(fs::symlink_status(exact, ec))) {
      result = std::move(exact);
      continue;
    }
    if (auto found = findNoCase(result, name)) {
      result /= *found;
    } else {
      result = std::move(exact);
      resolving = false;
    }
  }
  return result;
}

}  // namespace platform
