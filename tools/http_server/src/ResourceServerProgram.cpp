/*
 * Runs a folder server as a command-line program until a signal or a time limit ends it. The
 * arguments fill one options struct, the folder is checked, and the server starts with SIGINT and
 * SIGTERM blocked so that a single loop can wait for them. That loop wakes about once a second to
 * test the lifetime and idle limits, then the server is stopped and its counters are printed. The
 * exit status is 2 for bad arguments, 1 for a bad folder or a failed start, and 0 otherwise.
 */
#include "tools/ResourceServerProgram.h"

#include "tools/ResourceServer.h"

#include <signal.h>

#include <ctime>
#include <ostream>

namespace tools {
namespace {

constexpr std::string_view kProgram = "brindle-resource-server";

}  // namespace

std::string ResourceServerHelp() {
  return "usage: brindle-resource-server [flags]\n"
         "Serves the files below a folder on 127.0.0.1 (GET and HEAD, byte ranges, ETags).\n"
         "  --root DIR      the folder to serve (default: the current folder)\n"
         "  --port N        listen on port N (default: an ephemeral port)\n"
         "  --lifetime S    stop after S seconds (default 3600)\n"
         "  --idle S        stop after S seconds without a connection or request (default: never)\n"
         "  --help          this text\n";
}

// An empty result means success and any other text is the usage error. Parsing stops at the first
// error, so `options` may then be partly filled.
std::string ParseResourceServerArgs(std::span<const std::string_view> args, ResourceServerProgramOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    const bool hasValue = i + 1 < args.size();
    // No value means the flag is not one of the shared ones and falls through to --root; an empty
    // string means it was accepted; other text is its error.
    if (std::optional<std::string> usage = ParseServerFlag(args, i, options)) {
      if (!usage->empty()) return *usage;
    } else if (flag == "--root") {
      if (!hasValue || args[i + 1].empty()) return "--root needs a folder";
      // Stepping `i` past the value keeps the loop from reading the folder name as a flag.
      options.root = std::string(args[++i]);
    } else {
      return "unknown argument " + std::string(flag) + " (see --help)";
    }
  }
  return {};
}

int RunResourceServer(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  ResourceServerProgramOptions options;
  if (std::string usage = ParseResourceServerArgs(args, options); !usage.empty()) {
    err << kProgram << ": " << usage << '\n';
    return 2;
  }
  if (options.help) {
    out << ResourceServerHelp();
    return 0;
  }
  std::error_code error;
  // The overload with an error code does not throw, so a missing or unreadable path also ends up
  // here as "not a folder".
  if (!std::filesystem::is_directory(options.root, error)) {
    err << kProgram << ": " << options.root.string() << " is not a folder\n";
    return 1;
  }
  // SIGINT and SIGTERM are blocked before the server's threads exist, so that they all
  // inherit the mask and only the wait below takes the signals.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &signals, &previous);
  ResourceServer server(std::filesystem::absolute(options.root));
  if (std::string why; !server.Start(options.port, &why)) {
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    err << kProgram << ": " << why << '\n';
    return 1;
  }
  out << "serving " << server.Root().string() << " on " << server.Url() << std::endl;
  const auto started = std::chrono::steady_clock::now();
  std::string reason;
  for (;;) {
    const timespec second{1, 0};
    // A timeout returns -1, which matches neither signal, so the limits below are tested. A
    // lifetime of 0 therefore still lasts until the first wait ends.
    const int signal = sigtimedwait(&signals, nullptr, &second);
    if (signal == SIGINT || signal == SIGTERM) {
      reason = signal == SIGINT ? "SIGINT" : "SIGTERM";
      break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - started >= options.lifetime) {
      reason = "lifetime over";
      break;
    }
    // An idle limit of zero turns this check off.
    if (options.idle.count() > 0 && now - server.LastActivity() >= options.idle) {
      reason = "idle";
      break;
    }
  }
  server.Stop();
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  // Read after Stop, so the summary covers the whole run.
  const ResourceServerCounters counters = server.Counters();
  out << "stopped (" << reason << "): " << counters.requests << " requests, " << counters.bodyBytes
      << " body bytes, " << counters.ranges << " ranges, at most " << counters.mostTransfersInFlight
      << " transfers at once" << std::endl;
  return 0;
}

}  // namespace tools
