/*
 * Turns the program's arguments into a ClientOptions value, or into an InvalidArgument status with
 * a message for the user. ParseCommandLine walks argv once from left to right; a flag that takes a
 * value pulls the next argument itself, and numbers go through ParseInt. The first error ends
 * parsing, so the caller never gets half-filled options. The one rule that spans several flags,
 * that a run needs a frame count or real-time pacing, is checked after the loop.
 */
#include "app/CommandLine.h"

#include <charconv>
#include <string_view>

namespace app {
namespace {

// Accepts text that is a number from its first character to its last. from_chars stops at the
// first character it cannot use, so "30x" yields 30 but leaves end before the x and is refused.
// Empty text, a leading plus or space, and a number too large for Int are reported through ec.
// After a refusal out may already have changed, as with "30x".
template <class Int>
bool ParseInt(std::string_view text, Int& out) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

}  // namespace

// Adjacent literals join into one string, so each line of the text carries its own newline. Limits
// and defaults are typed here by hand; a change to one in the code must be repeated here.
std::string HelpText() {
  return "usage: brindle-client [flags]\n"
         "\n"
         "Runs the headless game client.\n"
         "\n"
         "  --frames N          run N frames, then quit (as fast as possible unless --realtime)\n"
         "  --realtime          pace frames by the wall clock at the target frame rate;\n"
         "                      without --frames, runs until SIGINT or SIGTERM\n"
         "  --fps F             target frame rate (default 30)\n"
         "  --resources DIR     built-in resources folder (default: $BRINDLE_RESOURCES, else the\n"
         "                      source tree's resources/)\n"
         "  --data-root DIR     folder for the app's data, persistent data, streaming assets and cache\n"
         "                      (default: $XDG_DATA_HOME/Brindle or ~/.local/share/Brindle)\n"
         "  --pref KEY=VALUE    store a text preference before the first frame (repeatable)\n"
         "  --server URL        the game server, http://host[:port] or https://host[:port]\n"
         "                      (default: a local game server started in-process on 127.0.0.1, which\n"
         "                      keeps the players' accounts and profiles in the data folder)\n"
         "  --snapshot FILE     write a PNG of the scene as it stands when the run ends\n"
         "  --resolve server|local\n"
         "                      answer a conflict with the server's profile by taking the server's\n"
         "                      profile or by keeping the local save (default server)\n"
         "  --res-server URL    the resource server, http://host[:port]/ (default: the sample\n"
         "                      resource tree the build packed, served in-process on 127.0.0.1)\n"
         "  --package DIR       the app package: built-in manifest, asset settings, initial package\n"
         "                      (default: the one the build packed from resources/SampleContent)\n"
         "  --print-save        print the save (every save root, as the server profile holds it)\n"
         "                      as one line of JSON at quit\n"
         "  --asset-check       after the resource update, run the asset check against the\n"
         "                      resource server and print its log and verdict\n"
         "  --config-report     after the loads, print each configuration manager's source, tables,\n"
         "                      row counts and one row of each table\n"
         "  --device-language NAME\n"
         "                      the language the device reports (\"German\", \"Chinese (traditional)\";\n"
         "                      default English); a fresh install takes it, a saved locale wins\n"
         "  --help              show this text\n"
         "\n"
         "SIGINT and SIGTERM quit the app as the platform would: the quit hooks run and the\n"
         "preferences are saved.\n"
         "\n"
         "Exit status: 0 after a normal run, 1 when the game server cannot be set up, the\n"
         "preferences could not be saved at quit, the snapshot could not be written or the asset\n"
         "check could not run to its verdict, 2 for a usage error.\n";
}

// A repeated flag overwrites its earlier value, so "--fps 30 --fps 60" gives 60; --pref collects
// its values instead.
engine::StatusOr<ClientOptions> ParseCommandLine(int argc, const char* const* argv) {
  ClientOptions options;
  auto fail = [](std::string message) -> engine::StatusOr<ClientOptions> {
    return engine::Status::InvalidArgument(std::move(message));
  };
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Advances i past the value so that the loop does not read it as a flag. The next argument is
    // taken whatever it looks like, leading dashes included. At the end of argv this returns false
    // and leaves out untouched, which is why the conditions below call it before they look at
    // text.
    auto value = [&](std::string_view& out) {
      if (i + 1 >= argc) return false;
      out = argv[++i];
      return true;
    };
    std::string_view text;
    // Parsing goes on after --help, so a bad flag further along still gives an error.
    if (flag == "--help" || flag == "-h") {
      options.help = true;
    } else if (flag == "--asset-check") {
      options.assetCheck = true;
    } else if (flag == "--print-save") {
      options.printSave = true;
    } else if (flag == "--config-report") {
      options.configReport = true;
    } else if (flag == "--realtime") {
      options.realtime = true;
    } else if (flag == "--frames") {
      // Refusing 0 here lets the check after the loop read a frame count of 0 as "flag not given".
      if (!value(text) || !ParseInt(text, options.frames) || options.frames <= 0) {
        return fail("--frames needs a positive whole number");
      }
    } else if (flag == "--fps") {
      if (!value(text) || !ParseInt(text, options.fps) || options.fps <= 0 || options.fps > 1000) {
        return fail("--fps needs a whole number from 1 to 1000");
      }
    } else if (flag == "--resources") {
      if (!value(text) || text.empty()) return fail("--resources needs a folder");
      options.resourcesRoot = std::string(text);
    } else if (flag == "--data-root") {
      if (!value(text) || text.empty()) return fail("--data-root needs a folder");
      options.dataRoot = std::string(text);
    } else if (flag == "--pref") {
      // A missing argument and a missing '=' both end as npos and share one message. The split is
      // at the first '=': "a=b=c" stores key "a" with value "b=c", and "a=" stores an empty value.
      // Pairs keep their order, duplicates included.
      const std::size_t equals = value(text) ? text.find('=') : std::string_view::npos;
      if (equals == std::string_view::npos || equals == 0) return fail("--pref needs KEY=VALUE");
      options.preferences.emplace_back(std::string(text.substr(0, equals)), std::string(text.substr(equals + 1)));
    } else if (flag == "--server") {
      if (!value(text) || !(text.starts_with("http://") || text.starts_with("https://")) ||
          text.find_first_of(" ?#") != std::string_view::npos) {
        return fail("--server needs a URL http://host[:port] or https://host[:port]");
      }
      // Trailing slashes are dropped, so the stored URL is the same whether or not the user typed
      // one. --res-server below keeps its text as typed.
      options.serverUrl = std::string(text);
      while (options.serverUrl.ends_with('/')) options.serverUrl.pop_back();
    } else if (flag == "--snapshot") {
      if (!value(text) || text.empty()) return fail("--snapshot needs a file");
      options.snapshotFile = std::string(text);
    } else if (flag == "--res-server") {
      if (!value(text) || !(text.starts_with("http://") || text.starts_with("https://")) ||
          text.find_first_of(" ?#") != std::string_view::npos) {
        return fail("--res-server needs a URL http://host[:port]/ or https://host[:port]/");
      }
      options.resServerUrl = std::string(text);
    } else if (flag == "--package") {
      if (!value(text) || text.empty()) return fail("--package needs a folder");
      options.packageRoot = std::string(text);
    } else if (flag == "--device-language") {
      if (!value(text) || text.empty()) return fail("--device-language needs a language name");
      options.deviceLanguage = std::string(text);
    } else if (flag == "--resolve") {
      if (!value(text) || (text != "server" && text != "local")) return fail("--resolve needs server or local");
      // text is one of the two words by now, so false means local.
      options.resolveWithServer = text == "server";
    } else {
      return fail("unknown flag " + std::string(flag) + " (see --help)");
    }
  }
  // Help needs no run and is exempt. With --realtime alone, frames stays 0 and the run has no
  // frame limit.
  if (!options.help && options.frames == 0 && !options.realtime) {
    return fail("give --frames N, --realtime, or both (see --help)");
  }
  return options;
}

}  // namespace app
