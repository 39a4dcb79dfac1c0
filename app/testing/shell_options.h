// The shell's default options for tests, on the storage services given.
#ifndef QV_APP_TESTING_SHELL_OPTIONS_H_
#define QV_APP_TESTING_SHELL_OPTIONS_H_

#include "app/app_shell.h"

namespace qv {

inline TShellOptions ShellOptionsOn(TStorageServices services) {
  TShellOptions options;
  options.Services = services;
  return options;
}

}  // namespace qv

#endif  // QV_APP_TESTING_SHELL_OPTIONS_H_
