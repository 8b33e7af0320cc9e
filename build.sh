#!/usr/bin/env bash
# Set-up and build entry point, for a Debian bookworm machine, run as root or with sudo:
#   ./build.sh client [client flags...]  install what is missing, build build/release, run the client
#   ./build.sh test                      install what is missing, then build and run the tests
#                                        in three builds: all of them under ASan+UBSan
#                                        (build/test), all of them in Release beside the
#                                        compiled benchmarks (build/bench), and the suites
#                                        that use threads under ThreadSanitizer (build/tsan)
# Both modes are safe to repeat: packages are checked before anything is installed, each build
# folder is configured once (again only when its options change), and later runs build
# incrementally.
set -euo pipefail

cd "$(dirname "$(readlink -f "${BASH_SOURCE[0]}")")"

# The Debian packages the project builds, tests and benchmarks with. Boost is the 1.81 series
# (Boost.JSON is not in the default 1.74). The sanitizer runtimes (ASan, UBSan, TSan) come with
# g++ (libgcc-12-dev depends on them). python3 runs the include check. Debian's nodejs and npm
# are left out on purpose: they conflict with the Node.js the machine already has.
PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git ca-certificates
  libprotobuf-dev protobuf-compiler libsimdjson-dev libboost1.81-dev
  libboost-json1.81-dev libcurl4-openssl-dev libssl-dev zlib1g-dev libpng-dev libsqlite3-dev
  liblua5.4-dev libbox2d-dev libimgui-dev libfmt-dev libgtest-dev libgmock-dev
  googletest libbenchmark-dev libcpp-httplib-dev tzdata python3
)

# Flags the client gets when none are given: a short headless demo run.
DEFAULT_CLIENT_FLAGS=(--frames 300)

JOBS="${JOBS:-$(nproc)}"  # JOBS=N in the environment sets the parallel jobs

usage() {
  cat <<'EOF'
usage: ./build.sh client [client flags...]   build build/release and run the client
       ./build.sh test                      build and run the tests (ASan+UBSan, Release,
                                            ThreadSanitizer) and compile the benchmarks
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

# configure DIR [-DNAME=VALUE...]: configures DIR when it has no build files yet, or when its
# cache holds another value for one of the given options (say, a folder that an older
# build.sh configured otherwise). Later runs leave it to ninja, which re-runs cmake by itself
# when a CMakeLists.txt or a globbed folder changes.
configure() {
  local dir="$1" option name value
  shift
  local stale=0
  if [[ ! -f "$dir/build.ninja" || ! -f "$dir/CMakeCache.txt" ]]; then
    stale=1
  else
    for option in "$@"; do
      name="${option#-D}"
      value="${name#*=}"
      name="${name%%=*}"
      if [[ "$(sed -n "s/^${name}:[A-Z]*=//p" "$dir/CMakeCache.txt")" != "$value" ]]; then
        stale=1
      fi
    done
  fi
  if [[ $stale -eq 1 ]]; then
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

# The three test builds. ASan+UBSan and ThreadSanitizer are Debug with -O1: sanitizer checks
# and usable stacks, at a speed the suites can live with. ThreadSanitizer builds only the
# suites that use threads (brindle_tests ... THREADS). The Release folder also compiles the
# benchmarks, so one that stops compiling fails here; bench/compare configures it the same way.
SANITIZED_DEBUG=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g -O1" -DBRINDLE_TESTS=ON)
ASAN_BUILD=("${SANITIZED_DEBUG[@]}" -DBRINDLE_SANITIZE=ON)
RELEASE_BUILD=(-DCMAKE_BUILD_TYPE=Release -DBRINDLE_BENCHMARKS=ON -DBRINDLE_TESTS=ON)
TSAN_BUILD=("${SANITIZED_DEBUG[@]}" -DBRINDLE_TSAN=ON)

# What failed so far; run_tests goes on after a failing suite or check, so that one run
# reports every one of them, and fails at the end.
FAILURES=()

# run_suite DIR [VAR=VALUE...]: runs every test of DIR with the given environment.
run_suite() {
  local dir="$1"
  shift
  echo "build.sh: running the tests of $dir"
  if ! env "$@" ctest --test-dir "$dir" -j"$JOBS" --output-on-failure --no-tests=error; then
    FAILURES+=("the tests of $dir")
  fi
}

# Checks of the source tree itself, which need no build. Add each as one command that prints
# what is wrong and exits non-zero, followed by: || FAILURES+=("<what it checks>")
run_checks() {
  echo "build.sh: checking that every include points down the layer order"
  python3 tools/layers/check_includes.py || FAILURES+=("the include layer order (tools/layers/check_includes.py)")
}

run_tests() {
  run_checks

  # The reference Socket.IO peer of the push-channel conformance test, from its lock file.
  (cd tools/socketio/peer && [ -d node_modules ] || npm ci --no-audit --no-fund)

  configure build/test "${ASAN_BUILD[@]}"
  configure build/bench "${RELEASE_BUILD[@]}"
  configure build/tsan "${TSAN_BUILD[@]}"

  build build/test
  run_suite build/test UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

  build build/bench
  run_suite build/bench

  # The suppressions name races inside libraries that are not built with the sanitizer;
  # each has its reason in the file.
  build build/tsan --target all_tests
  run_suite build/tsan \
    TSAN_OPTIONS="suppressions=$PWD/engine/testsupport/tsan/suppressions.txt ${TSAN_OPTIONS:-}"

  if [[ ${#FAILURES[@]} -ne 0 ]]; then
    local failure
    for failure in "${FAILURES[@]}"; do
      echo "build.sh: failed: $failure" >&2
    done
    exit 1
  fi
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
