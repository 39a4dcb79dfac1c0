// The program: command line, registration, single instance, the window or
// the headless runner, and the event loop.
#ifndef QV_APP_PROGRAM_H_
#define QV_APP_PROGRAM_H_

namespace qv {

// Runs QVRuraDodud with the process's arguments; returns the exit code
// (0 done, 1 a failure at start, 2 a wrong command line).
int RunQVRuraDodud(int argc, char** argv);

}  // namespace qv

#endif  // QV_APP_PROGRAM_H_
