// qvruradodud: the data storage server of the Quvanet family.
#include <cstdio>
#include <cstring>

#include "app/program.h"

int main(int argc, char** argv) {
  // Answered before anything starts: no display, bus or setup is needed.
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("qvruradodud %s\n", QV_PRODUCT_VERSION);
    return 0;
  }
  return qv::RunQVRuraDodud(argc, argv);
}
