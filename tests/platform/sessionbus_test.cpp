// Whether a session bus can be reached: the address, the user's bus, dbus-launch.

#include "platform/sessionbus.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// Each test gets its own folder tree under the temporary folder. The bin folder is the one handed
// to SessionBusReachable as its second argument, and a, b and c make up the search path.
class SessionBus : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps concurrent test runs apart, and remove_all clears anything a crashed
    // earlier run with the same id left behind.
    root = fs::temp_directory_path() / ("quorvia-bus-" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* folder : {"bin", "run", "a", "b", "c"}) fs::create_directories(root / folder);
  }
  void TearDown() override {
    // listener is -1 unless makeSocket ran, so only a socket actually made is closed.
    if (listener >= 0) ::close(listener);
    fs::remove_all(root);
  }
  void makeFile(const fs::path& file, bool executable) {
    std::ofstream(file) << "#!/bin/sh\n";
    // With owner_all the file can be run; with owner_read it exists and can be read but not run.
    fs::permissions(file, executable ? fs::perms::owner_all : fs::perms::owner_read);
  }
  void makeSocket(const fs::path& file) {
    listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strcpy also copies the terminating NUL, so the path must be strictly shorter than sun_path.
    ASSERT_LT(file.native().size(), sizeof(address.sun_path));
    std::strcpy(address.sun_path, file.c_str());
    // bind leaves a socket-type file at the path; nothing listens or accepts on it.
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
  }
  // An empty runtime name passes a null runtime folder. runtimeFolder is a named local so the
  // pointer taken from it stays valid for the whole call.
  bool reachable(const char* address, const std::string& runtime, const std::string& path) {
    const std::string runtimeFolder = (root / runtime).string();
    return platform::SessionBusReachable(
        {address, runtime.empty() ? nullptr : runtimeFolder.c_str(), path.c_str()}, root / "bin");
  }
  std::string searchPath() const {
    return (root / "a").string() + ":" + (root / "b").string() + ":" + (root / "c").string();
  }

  fs::path root;
  int listener = -1;
};

TEST_F(SessionBus, NothingToFindItBy) {
  EXPECT_FALSE(reachable(nullptr, "", searchPath()));
  EXPECT_FALSE(reachable(nullptr, "run", searchPath()));
  EXPECT_FALSE(reachable("", "run", searchPath()));  // an empty address is no address
  // A non-empty address is enough on its own, even though nothing exists at that path.
  EXPECT_TRUE(reachable("unix:path=/run/user/1000/bus", "", searchPath()));
}

TEST_F(SessionBus, TheUsersBusInTheRuntimeFolder) {
  makeFile(root / "run" / "bus", true);
  EXPECT_FALSE(reachable(nullptr, "run", searchPath()));  // a file is not a bus
  fs::remove(root / "run" / "bus");
  makeSocket(root / "run" / "bus");
  EXPECT_TRUE(reachable(nullptr, "run", searchPath()));
}

TEST_F(SessionBus, DbusLaunchInstalled) {
  makeFile(root / "b" / "dbus-launch", false);
  EXPECT_FALSE(reachable(nullptr, "", searchPath()));  // not a program
  makeFile(root / "c" / "dbus-launch", true);
  EXPECT_TRUE(reachable(nullptr, "", searchPath()));
  // With only a as the search path, the program in c is not found.
  EXPECT_FALSE(reachable(nullptr, "", (root / "a").string()));
  makeFile(root / "bin" / "dbus-launch", true);
  EXPECT_TRUE(reachable(nullptr, "", (root / "a").string()));
  // Even with a null search path, the program in the bin folder is found.
  EXPECT_TRUE(platform::SessionBusReachable({nullptr, nullptr, nullptr}, root / "bin"));
}

}  // namespace
