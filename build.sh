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
# g++ (libgcc-12-dev depends on them). python3 runs the include check; ccache keeps a second
# build of unchanged files short. Debian's nodejs and npm are left out on purpose: they
# conflict with the Node.js the machine already has.
PACKAGES=(
  build-essential g++ cmake ninja-build pkg-config git ca-certificates ccache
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
  configure build/release -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLE_TESTS=OFF -DBRINDLE_UNITY=OFF -DBRINDLE_PCH=OFF
  build build/release
  if [[ $# -eq 0 ]]; then
    set -- "${DEFAULT_CLIENT_FLAGS[@]}"
  fi
  exec build/release/app/brindle-client "$@"
}

# The three test builds. ASan+UBSan and ThreadSanitizer are Debug with -O1: sanitizer checks
# and usable stacks, at a speed the suites can live with. Their debug information is line
# tables only (-g1): the sanitizers' stacks keep every frame, inlined ones included, with
# its file and line, and the builds take a quarter less time than with full -g (a debugger
# session that needs local variables configures its own folder with -g). ThreadSanitizer builds only the
# suites that use threads (brindle_tests ... THREADS). The Release folder also compiles the
# benchmarks, so one that stops compiling fails here; bench/compare configures it the same way.
SANITIZED_DEBUG=(-DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-g1 -O1" -DBRINDLE_TESTS=ON)
ASAN_BUILD=("${SANITIZED_DEBUG[@]}" -DBRINDLE_SANITIZE=ON -DBRINDLE_UNITY=ALL -DBRINDLE_PCH=ON)
RELEASE_BUILD=(-DCMAKE_BUILD_TYPE=Release -DBRINDLE_BENCHMARKS=ON -DBRINDLE_TESTS=ON -DBRINDLE_UNITY=TESTS -DBRINDLE_PCH=OFF)
TSAN_BUILD=("${SANITIZED_DEBUG[@]}" -DBRINDLE_TSAN=ON -DBRINDLE_HEADER_CHECK=ON -DBRINDLE_UNITY=ALL -DBRINDLE_PCH=OFF)

# What failed so far; run_tests goes on after a failing suite, build or check, so that one
# run reports every one of them, and fails at the end.
FAILURES=()
# How long each build and each test run took, printed at the end.
TIMINGS=()

# elapsed SINCE: minutes and seconds since SINCE (a `date +%s` value), as "3m07s".
elapsed() {
  local seconds=$(($(date +%s) - $1))
  printf '%dm%02ds' $((seconds / 60)) $((seconds % 60))
}

# build_tree DIR [ninja target...]: builds DIR with every core. Compiles run niced, so that
# the tests of the build before, which run beside it, keep the processor when they need it.
# Returns non-zero when the build failed.
build_tree() {
  local dir="$1" started
  shift
  started=$(date +%s)
  echo "build.sh: building $dir"
  if nice -n 10 cmake --build "$dir" -j"$JOBS" "$@"; then
    TIMINGS+=("$(printf '%-12s build %s' "$dir" "$(elapsed "$started")")")
    return 0
  fi
  TIMINGS+=("$(printf '%-12s build %s (failed)' "$dir" "$(elapsed "$started")")")
  FAILURES+=("the build of $dir")
  return 1
}

# The test runs under way in the background: their build folders and process ids.
SUITE_DIRS=()
SUITE_PIDS=()

# start_suite DIR [VAR=VALUE...]: starts every test of DIR with the given environment in the
# background, its output kept in DIR/Testing/build-sh.log until finish_suites prints it.
start_suite() {
  local dir="$1"
  shift
  echo "build.sh: running the tests of $dir (beside what follows; its output comes when it ends)"
  (
    started=$(date +%s)
    status=0
    env "$@" ctest --test-dir "$dir" -j"$JOBS" --output-on-failure --no-tests=error \
      > "$dir/Testing/build-sh.log" 2>&1 || status=$?
    echo "$(elapsed "$started")" > "$dir/Testing/build-sh.time"
    exit $status
  ) &
  SUITE_DIRS+=("$dir")
  SUITE_PIDS+=("$!")
}

# finish_suites: waits for every test run in the order they started, prints its output and
# records a failing one.
finish_suites() {
  local i dir status
  for i in "${!SUITE_PIDS[@]}"; do
    dir="${SUITE_DIRS[$i]}"
    status=0
    wait "${SUITE_PIDS[$i]}" || status=$?
    echo "build.sh: the tests of $dir:"
    cat "$dir/Testing/build-sh.log"
    TIMINGS+=("$(printf '%-12s tests %s' "$dir" "$(cat "$dir/Testing/build-sh.time")")")
    if [[ $status -ne 0 ]]; then
      FAILURES+=("the tests of $dir")
    fi
  done
}

# Checks of the source tree itself, which need no build. Add each as one command that prints
# what is wrong and exits non-zero, followed by: || FAILURES+=("<what it checks>")
run_checks() {
  echo "build.sh: checking that every include points down the layer order"
  python3 tools/layers/check_includes.py || FAILURES+=("the include layer order (tools/layers/check_includes.py)")
}

# The three builds one after the other, each with every core; the tests of each run while the
# next one compiles. The sanitizer builds compile in unity batches, the Release build its test
# suites only (its libraries file by file, as the client build does); only the
# AddressSanitizer build uses precompiled headers. The ThreadSanitizer build also checks that
# every header of ours compiles alone (`header_check`).
run_tests() {
  local started
  started=$(date +%s)
  run_checks

  # The reference Socket.IO peer of the push-channel conformance test, from its lock file.
  (cd tools/socketio/peer && [ -d node_modules ] || npm ci --no-audit --no-fund)

  configure build/test "${ASAN_BUILD[@]}"
  configure build/bench "${RELEASE_BUILD[@]}"
  configure build/tsan "${TSAN_BUILD[@]}"
  mkdir -p build/test/Testing build/bench/Testing build/tsan/Testing

  if build_tree build/test; then
    start_suite build/test UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"
  fi
  if build_tree build/bench; then
    start_suite build/bench
  fi
  # The suppressions name races inside libraries that are not built with the sanitizer;
  # each has its reason in the file.
  if build_tree build/tsan --target all_tests header_check; then
    start_suite build/tsan \
      TSAN_OPTIONS="suppressions=$PWD/engine/testsupport/tsan/suppressions.txt ${TSAN_OPTIONS:-}"
  fi
  finish_suites

  local timing
  echo "build.sh: times (builds at -j$JOBS; each build's tests ran beside the next build)"
  for timing in "${TIMINGS[@]}"; do
    echo "build.sh:   $timing"
  done
  echo "build.sh:   all          $(elapsed "$started")"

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
