#!/usr/bin/env bash
# Set-up and build entry point, for a Debian bookworm machine, run as root or with sudo:
#   ./build.sh client [client flags...]  install what is missing, build build/release, run the client
#   ./build.sh test                      install what is missing, build and run the tests under
#                                        ASan+UBSan (build/test), then compile the benchmarks
#                                        in Release (build/bench) without running them
# Both modes are safe to repeat: packages are checked before anything is installed, each build
# folder is configured once, and later runs build incrementally.
set -euo pipefail

cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"

# The Debian packages the project builds, tests and benchmarks with. Boost is the 1.81 series
# (Boost.JSON is not in the default 1.74). Debian's nodejs and npm are left out on purpose: they
# conflict with the Node.js the machine already has.
PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git ca-certificates
  libprotobuf-dev protobuf-compiler libsimdjson-dev libboost1.81-dev
  libboost-json1.81-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libsqlite3-dev
  liblua5.4-dev libbox2d-dev libimgui-dev libfmt-dev libgtest-dev libgmock-dev
  googletest libbenchmark-dev libcpp-httplib-dev tzdata
)

# Flags the client gets when none are given: a short headless demo run.
DEFAULT_CLIENT_FLAGS=(--frames 300)

JOBS="$(nproc)"

usage() {
  cat <<'EOF'
usage: ./build.sh client [client flags...]   build build/release and run the client
       ./build.sh test                      build and run the tests, then compile the benchmarks
Run as root or with sudo; missing Debian packages are installed first.
EOF
}

# Runs a command as root: directly when we are root, through sudo otherwise.
as_root() {
  if [[ "$(id -u)" -eq 0 ]]; then
    "$@"
  elif command -v sudo >/dev/null 2>&1; then
    sudo "$@"
  else
    echo "build.sh: packages are missing and this is not root; run it with sudo" >&2
    exit 1
  fi
}

# Installs the packages of PACKAGES that dpkg does not report as installed. When none are
# missing this touches neither apt nor sudo.
install_missing_packages() {
  local missing=() package status
  for package in "${PACKAGES[@]}"; do
    status="$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)"
    if [[ "$status" != "install ok installed"* ]]; then
      missing+=("$package")
    fi
  done
  if [[ ${#missing[@]} -eq 0 ]]; then
    return 0
  fi
  echo "build.sh: installing ${missing[*]}"
  # env carries DEBIAN_FRONTEND through sudo, which resets the environment.
  as_root env DEBIAN_FRONTEND=noninteractive apt-get update
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y --no-install-recommends "${missing[@]}"
}

# configure DIR [cmake options...]: configures DIR once. Later runs leave it to ninja, which
# re-runs cmake by itself when a CMakeLists.txt or a globbed folder changes.
configure() {
  local dir="$1"
  shift
  if [[ ! -f "$dir/build.ninja" ]]; then
    cmake -S . -B "$dir" -G Ninja -DCMAKE_CXX_COMPILER=g++ "$@"
  fi
}

build() {
  cmake --build "$1" -j"$JOBS" "${@:2}"
}

run_client() {
  configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_TESTS=OFF
  build build/release
  if [[ $# -eq 0 ]]; then
    set -- "${DEFAULT_CLIENT_FLAGS[@]}"
  fi
  exec build/release/app/brindle-client "$@"
}

run_tests() {
  # Debug with -O1: sanitizer checks and usable stacks, at a speed the test suite can live with.
  configure build/test -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" \
    -DBRINDLE_SANITIZE=ON -DBRINDLE_TESTS=ON
  build build/test
  # The reference Socket.IO peer of the push-channel conformance test, from its lock file.
  (cd tools/socketio/peer && [ -d node_modules ] || npm ci --no-audit --no-fund)
  UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}" \
    ctest --test-dir build/test -j"$JOBS" --output-on-failure --no-tests=error

  # The benchmarks are compiled on every test run, so one that stops compiling fails here.
  # bench/compare configures the same folder the same way.
  configure build/bench -DCMAKE_BUILD_TYPE=Release -DBRINDLE_BENCHMARKS=ON -DBRINDLE_TESTS=OFF
  build build/bench --target brindle_bench
}

main() {
  local mode="${1:-}"
  case "$mode" in
    client)
      shift
      install_missing_packages
      run_client "$@"
      ;;
    test)
      shift
      if [[ $# -ne 0 ]]; then
        echo "build.sh: 'test' takes no arguments (got: $*)" >&2
        exit 2
      fi
      install_missing_packages
      run_tests
      ;;
    -h | --help)
      usage
      ;;
    *)
      usage >&2
      exit 2
      ;;
  esac
}

main "$@"
