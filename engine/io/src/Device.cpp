/*
 * Describes the host from Linux system calls, /etc/machine-id and /proc/cpuinfo. FromHost asks
 * each source in turn, and one that fails costs only the fields it feeds, so the caller gets a
 * DeviceInfo with gaps rather than an error. The helpers return empty text for what they cannot
 * read, which lets FromHost go on without special cases.
 */
#include "engine/Device.h"

#include "engine/Text.h"

#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string_view>
#include <thread>

namespace engine {
namespace {

// The whole file, or "" when it cannot be read.
std::string ReadFile(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The value of the first "key : value" line of /proc/cpuinfo-style text, or "".
std::string CpuInfoField(std::string_view text, std::string_view key) {
  while (!text.empty()) {
    const auto end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    // A last line without a newline gives npos: the line above then takes the rest, and the empty
    // view ends the loop.
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    const auto colon = line.find(':');
    // The whole name must match, so a "model" line is not taken for "model name".
    if (colon != std::string_view::npos && Trim(line.substr(0, colon)) == key) {
      return std::string(Trim(line.substr(colon + 1)));
    }
  }
  return {};
}

// FNV-1a over 128 bits: a stable, well-spread digest of a short seed without a crypto
// library. The raw machine id never leaves the process, only this digest.
std::string Hash128Hex(std::string_view seed) {
  using U128 = unsigned __int128;
  // The 128-bit FNV prime, 2^88 + 0x13B, built by a shift because C++ has no 128-bit literals. The
  // products below wrap modulo 2^128, as FNV requires. Changing either constant changes every
  // device identifier.
  const U128 prime = (U128{1} << 88) | 0x13B;
  U128 hash = (U128{0x6c62272e07bb0142ULL} << 64) | 0x62b821756295c58dULL;
  for (unsigned char byte : seed) {
    hash ^= byte;
    hash *= prime;
  }
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string hex(32, '0');
  // Fills from the right, lowest four bits first, so the text reads from the highest digit and
  // keeps its leading zeros.
  for (int i = 31; i >= 0; --i) {
    hex[static_cast<std::size_t>(i)] = kDigits[static_cast<unsigned>(hash & 0xF)];
    hash >>= 4;
  }
  return hex;
}

std::string HostName() {
  // gethostname may leave a cut name unterminated; the last zero byte, held back from the size
  // passed, ends it.
  char name[256] = {};
  if (::gethostname(name, sizeof name - 1) != 0) return {};
  return name;
}

}  // namespace

DeviceInfo DeviceInfo::FromHost() {
  DeviceInfo info;

  std::string seed(Trim(ReadFile("/etc/machine-id")));
  // With the host name as seed, renaming the host changes the identifier, and hosts of the same
  // name share it.
  if (seed.empty()) seed = HostName();
  info.deviceUniqueIdentifier = Hash128Hex(seed);

  struct utsname names {};
  if (::uname(&names) == 0) {
    info.deviceModel = std::string(names.machine) + " " + names.sysname;
    info.operatingSystem = std::string(names.sysname) + " " + names.release + " (" + names.version + ")";
  }

  struct sysinfo memory {};
  if (::sysinfo(&memory) == 0) {
    // totalram counts units of mem_unit bytes. It is widened before multiplying so that a 32-bit
    // count cannot overflow; 17179869184 bytes come out as 16384 below.
    const std::uint64_t bytes = static_cast<std::uint64_t>(memory.totalram) * memory.mem_unit;
    info.systemMemorySize = static_cast<int>(bytes / (1024 * 1024));
  }

  const std::string cpuInfo = ReadFile("/proc/cpuinfo");
  info.processorType = CpuInfoField(cpuInfo, "model name");
  const std::string megahertz = CpuInfoField(cpuInfo, "cpu MHz");
  double value = 0;
  const char* end = megahertz.data() + megahertz.size();
  // from_chars ignores the locale, so the decimal point is read the same everywhere. An empty
  // field fails to parse, and the upper bound keeps the rounded value within int: "2400.123" gives
  // 2400.
  if (auto [last, error] = std::from_chars(megahertz.data(), end, value);
      error == std::errc{} && value > 0 && value < 1e6) {
    info.processorFrequency = static_cast<int>(std::lround(value));
  }  // otherwise unknown (0), as the field allows

  // The standard lets this be 0 when the count cannot be determined.
  info.processorCount = static_cast<int>(std::thread::hardware_concurrency());
  return info;
}

std::string ScreenInfo::CurrentResolutionText() const {
  return std::to_string(width) + " x " + std::to_string(height) + " @ " + std::to_string(refreshRate) + "Hz";
}

}  // namespace engine
