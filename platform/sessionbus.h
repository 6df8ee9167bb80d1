#pragma once
// Whether a D-Bus session bus can be reached, as the bus library looks for one.

#include <filesystem>

namespace platform {

// The values of the environment the bus library reads (null: unset).
struct BusEnvironment {
  const char* address = nullptr;        // DBUS_SESSION_BUS_ADDRESS
  const char* runtimeFolder = nullptr;  // XDG_RUNTIME_DIR
  const char* searchPath = nullptr;     // PATH
};

// The running process's values.
BusEnvironment CurrentBusEnvironment();

// Whether the bus library could find a session bus: its address is given (not empty), the user's
// bus listens in the runtime folder ("bus"), or dbus-launch, which finds or starts the bus of the
// display, is in binFolder or on the search path. Where none of these holds, asking for the
// bus ends in failure, after the library has forked the program to look for dbus-launch.
bool SessionBusReachable(const BusEnvironment& environment,
                         const std::filesystem::path& binFolder = "/usr/bin");

}  // namespace platform
