#include "platform/sessionbus.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace platform {
namespace {

bool IsSocket(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
}

bool IsProgram(const std::filesystem::path& file) {
  struct stat st {};
  return ::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0;
}

}  // namespace

BusEnvironment CurrentBusEnvironment() {
  return {std::getenv("DBUS_SESSION_BUS_ADDRESS"), std::getenv("XDG_RUNTIME_DIR"),
          std::getenv("PATH")};
}

bool SessionBusReachable(const BusEnvironment& environment,
                         const std::filesystem::path& binFolder) {
  // An empty address counts as none: the library then looks for the bus as if it were unset.
  if (environment.address != nullptr && *environment.address != '\0') return true;
  if (environment.runtimeFolder != nullptr && *environment.runtimeFolder != '\0' &&
      IsSocket(std::filesystem::path(environment.runtimeFolder) / "bus")) {
    return true;
  }
  constexpr char kLauncher[] = "dbus-launch";
  if (IsProgram(binFolder / kLauncher)) return true;
  if (environment.searchPath == nullptr) return false;
  std::string_view path(environment.searchPath);
  while (true) {
    const std::size_t end = path.find(':');
    const std::string_view folder = path.substr(0, end);
    // An empty entry is the current folder, as for any program search.
    if (IsProgram((folder.empty() ? std::filesystem::path(".") : std::filesystem::path(folder)) /
                  kLauncher)) {
      return true;
    }
    if (end == std::string_view::npos) return false;
    path.remove_prefix(end + 1);
  }
}

}  // namespace platform
