// Writes the test database that the store tests carry as their resource.

#include <cstdio>
#include <exception>

#include "fixture.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <file.mdb>\n", argv[0]);
    return 2;
  }
  try {
    jet::writeDatabase(argv[1], fixture::Tables());
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", argv[1], e.what());
    return 1;
  }
  return 0;
}
