# Initial cache of a hardened Release build, as Debian builds its packages:
# scripts/package builds the packages with it, and ./test.sh its Release
# tree, so that the packages' objects are the tested ones (and come from
# the compiler cache).
set(CMAKE_POSITION_INDEPENDENT_CODE ON CACHE BOOL "" FORCE)
set(CMAKE_CXX_FLAGS
  "-D_FORTIFY_SOURCE=2 -fstack-protector-strong -fstack-clash-protection -fcf-protection"
  CACHE STRING "" FORCE)
set(CMAKE_EXE_LINKER_FLAGS "-pie -Wl,-z,relro -Wl,-z,now" CACHE STRING "" FORCE)
