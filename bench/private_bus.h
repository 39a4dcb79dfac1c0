// Benchmarks that use the bus run themselves under dbus-run-session, so they
// never touch a desktop's bus.
#ifndef QV_BENCH_PRIVATE_BUS_H_
#define QV_BENCH_PRIVATE_BUS_H_

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

namespace qv {

// On the first start, runs the program again under dbus-run-session and
// does not return (true only when that failed, with the error printed);
// false inside the private bus, where the caller goes on.
inline bool RestartOnPrivateBus(int argc, char** argv) {
  if (std::getenv("QV_BENCH_PRIVATE_BUS") != nullptr) return false;
  setenv("QV_BENCH_PRIVATE_BUS", "1", 1);
  std::vector<char*> args{const_cast<char*>("dbus-run-session"), const_cast<char*>("--")};
  for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
  args.push_back(nullptr);
  execvp("dbus-run-session", args.data());
  std::perror("dbus-run-session");
  return true;
}

}  // namespace qv

#endif  // QV_BENCH_PRIVATE_BUS_H_
