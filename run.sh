#!/usr/bin/env bash
# Runs the main job on the embedded default: installs what is missing,
# builds (Release) and starts what exists of the system.
set -euo pipefail
cd "$(dirname "$0")"

scripts/install-deps
cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/release -j "$(nproc)"

if [ -x build/release/app/qvruradodud ]; then
  exec build/release/app/qvruradodud "$@"
fi

cat <<'MSG'
Built the layers that exist so far (the directive language and time values).
Not there yet: the server program (qvruradodud), the setup and acquisition
stand-ins and the sample installation; ./run.sh starts them once they exist.
Run ./test.sh to run every test.
MSG
