/*
 * Runs the game server as a command-line program. The arguments become options, the options yield
 * an API secret, and RunGameServer then builds a runtime on a temporary data folder, loads the
 * fixtures and starts the server. The server works on its own thread while the calling thread
 * waits in an io_context for a signal, the lifetime or the idle limit. The helpers hand failures
 * back as text, and RunGameServer prints them and picks the exit code: 2 for a bad command line, 1
 * for a failed setup, 0 for the help text or a normal stop.
 */
#include "tools/GameServerProgram.h"

#include "core/ConfigurationController.h"
#include "engine/Resources.h"
#include "engine/Runtime.h"
#include "tools/ApiSecret.h"
#include "tools/GameServer.h"

#include <boost/asio/io_context.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/steady_timer.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <ostream>

namespace tools {
namespace {

// Prefix of the error lines. The help text spells the name out itself, so a rename has to change
// both.
constexpr std::string_view kProgram = "brindle-game-server";

}  // namespace

std::filesystem::path DefaultFixtureFile() { return BRINDLE_GAME_SERVER_FIXTURES; }

// Flags and defaults are plain text here, so a flag added to the parser or a changed default has
// to be carried over by hand.
std::string GameServerHelp() {
  return "usage: brindle-game-server [flags]\n"
         "Serves the client's API protocol on 127.0.0.1.\n"
         "  --port N            listen on port N (default: an ephemeral port)\n"
         "  --secret-file PATH  read the API secret from the file PATH, best one only you can\n"
         "                      read (line breaks at its end are dropped)\n"
         "  --secret-env VAR    read the API secret from the environment variable VAR\n"
         "                      (without either: the client's secret, from the settings file)\n"
         "  --resources DIR     built-in resources (default: $BRINDLE_RESOURCES, else resources/)\n"
         "  --profiles FILE     keep the players' profiles in FILE across runs (default: in\n"
         "                      memory only)\n"
         "  --accounts FILE     keep the players' accounts and login sessions in FILE across\n"
         "                      runs (default: in memory only)\n"
         "  --session-lifetime S  a login session lasts S seconds (default 7200)\n"
         "  --fixtures FILE     the A/B tests, segmented modules, test groups and client\n"
         "                      configurations to serve (default: the repository's\n"
         "                      tools/game_server/fixtures/targeting.json)\n"
         "  --lifetime S        stop after S seconds (default 3600)\n"
         "  --idle S            stop after S seconds without a connection or request\n"
         "                      (default: never)\n"
         "  --help              this text\n"
         "The secret is never taken on the command line, where other local users can read it.\n";
}

// Returns an empty string when all arguments were accepted, else the message to print; `options`
// may be partly filled by then. In the branches below a repeated flag overwrites its earlier
// value, so the last one wins.
std::string ParseGameServerArgs(std::span<const std::string_view> args, GameServerProgramOptions& options) {
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    const bool hasValue = i + 1 < args.size();
    std::int64_t number = 0;
    // Three results: no value means the flag is not one of the shared ones and the branches below
    // try it, an empty text means it was accepted, and any other text is the error to return.
    if (std::optional<std::string> usage = ParseServerFlag(args, i, options)) {
      if (!usage->empty()) return *usage;
    } else if (PassesSecretOnCommandLine(flag)) {
      // Refused before its value is read, which is never echoed.
      return "--secret is not accepted: other local users can read the command line. Put the secret in a "
             "file given by --secret-file PATH or in an environment variable named by --secret-env VAR";
    } else if (flag == "--secret-file") {
      // The test comes before the index moves, so args[i + 1] is never read past the end. The ++i
      // below steps onto the value and the loop's own ++i past it: with the flag at 0 the value is
      // read at 1 and the next flag at 2.
      if (!hasValue || args[i + 1].empty()) return "--secret-file needs a file";
      options.secretFile = std::filesystem::path(args[++i]);
    } else if (flag == "--secret-env") {
      if (!hasValue || args[i + 1].empty()) return "--secret-env needs an environment variable name";
      options.secretVariable = std::string(args[++i]);
    } else if (flag == "--resources") {
      if (!hasValue || args[i + 1].empty()) return "--resources needs a folder";
      options.resources = std::string(args[++i]);
    } else if (flag == "--profiles") {
      if (!hasValue || args[i + 1].empty()) return "--profiles needs a file";
      options.profilesFile = std::filesystem::path(args[++i]);
    } else if (flag == "--accounts") {
      if (!hasValue || args[i + 1].empty()) return "--accounts needs a file";
      options.accountsFile = std::filesystem::path(args[++i]);
    } else if (flag == "--session-lifetime") {
      // The || stops at a missing value, so args[++i] is evaluated only when there is one. The
      // upper bound is 86400 * 365 = 31536000 seconds, the figure the message repeats.
      if (!hasValue || !ParseFlagNumber(args[++i], 1, 86400 * 365, number))
        return "--session-lifetime needs seconds from 1 to 31536000";
      options.sessionLifetime = std::chrono::seconds(number);
    } else if (flag == "--fixtures") {
      if (!hasValue || args[i + 1].empty()) return "--fixtures needs a file";
      options.fixturesFile = std::filesystem::path(args[++i]);
    } else {
      return "unknown argument " + std::string(flag) + " (see --help)";
    }
  }
  // Checked after the loop, so the conflict is found in whichever order the two flags came.
  if (options.secretFile && options.secretVariable) return "give --secret-file or --secret-env, not both";
  return {};
}

// Writes `secret` only on success and `error` only on failure. Settings that cannot be loaded and
// settings without a secret give different messages.
bool LoadSettingsSecret(const std::filesystem::path& resources, std::string& secret, std::string& error) {
  engine::Resources loader(resources);
  const auto settings =
      loader.Load<ConfigurationController>(ConfigurationController::ConfigurationControllerPath);
  if (settings == nullptr) {
    error = "cannot read the settings '" + std::string(ConfigurationController::ConfigurationControllerPath) +
            "' under " + resources.string();
    return false;
  }
  if (settings->APIServerSecret().empty()) {
    error = "the settings under " + resources.string() + " hold no API secret for their environment";
    return false;
  }
  secret = settings->APIServerSecret();
  return true;
}

// The file comes first, then the variable, then the settings. A source that was named but fails is
// an error and does not fall back to the settings, so the server cannot start with a secret other
// than the one asked for.
bool ChooseSecret(const GameServerProgramOptions& options,
                  const std::function<std::optional<std::string>(std::string_view)>& getEnv,
                  std::string& secret, std::string& error) {
  if (options.secretFile) return ReadSecretFile(*options.secretFile, secret, error);
  if (options.secretVariable) {
    std::optional<std::string> value = getEnv(*options.secretVariable);
    // A variable that is set but empty is refused like one that is not set.
    if (!value || value->empty()) {
      error = "the environment variable " + *options.secretVariable + " is not set or empty";
      return false;
    }
    secret = std::move(*value);
    return true;
  }
  return LoadSettingsSecret(options.resources, secret, error);
}

int RunGameServer(std::span<const std::string_view> args, std::ostream& out, std::ostream& err) {
  GameServerProgramOptions options;
  if (std::string usage = ParseGameServerArgs(args, options); !usage.empty()) {
    err << kProgram << ": " << usage << '\n';
    return 2;
  }
  if (options.help) {
    out << GameServerHelp();
    return 0;
  }
  // The flag wins over the environment, and an empty variable counts as unset. The last resort is
  // a relative path, so it depends on the working directory.
  if (options.resources.empty()) {
    const char* fromEnvironment = std::getenv("BRINDLE_RESOURCES");
    options.resources =
        fromEnvironment != nullptr && *fromEnvironment != '\0' ? fromEnvironment : "resources";
  }
  GameServerOptions serverOptions;
  serverOptions.port = options.port;
  serverOptions.profilesFile = options.profilesFile;
  serverOptions.accountsFile = options.accountsFile;
  // Seconds become milliseconds: 7200 turns into 7200000. The longest lifetime accepted gives
  // 31536000000, which does not fit in 32 bits.
  serverOptions.accounts.sessionLifetimeMs =
      static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(options.sessionLifetime).count());
  serverOptions.checkSessions = true;
  const auto getEnv = [](std::string_view name) -> std::optional<std::string> {
    // getenv needs a terminated string, which a string_view does not promise, hence the temporary
    // copy.
    const char* value = std::getenv(std::string(name).c_str());
    return value != nullptr ? std::optional<std::string>(value) : std::nullopt;
  };
  if (std::string error; !ChooseSecret(options, getEnv, serverOptions.secret, error)) {
    err << kProgram << ": no secret: " << error << '\n';
    return 1;
  }

  // The route table reads its settings through the runtime's resources: a runtime of the
  // program's own, with its data folders in a temporary folder removed at the end.
  std::string dataTemplate = (std::filesystem::temp_directory_path() / "brindle-game-server-XXXXXX").string();
  // mkdtemp writes the name it chose over the six X in place, so it needs the string's own buffer,
  // and the path may be taken from dataTemplate only afterwards.
  if (mkdtemp(dataTemplate.data()) == nullptr) {
    err << kProgram << ": cannot create a temporary folder under " << std::filesystem::temp_directory_path()
        << '\n';
    return 1;
  }
  const std::filesystem::path dataRoot = dataTemplate;
  // Declared before the runtime and the server, so it is destroyed after them, on the early
  // returns below too: the folder goes once nothing uses it. The error_code overload reports a
  // failed removal through `ignored` rather than by throwing out of a destructor.
  struct RemoveAtEnd {
    std::filesystem::path path;
    ~RemoveAtEnd() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  } removeDataRoot{dataRoot};
  engine::RuntimeOptions runtimeOptions;
  runtimeOptions.resourcesRoot = options.resources;
  runtimeOptions.dataRoot = dataRoot;
  runtimeOptions.inMemoryPreferences = true;
  engine::Runtime runtime(std::move(runtimeOptions));

  // Signals are caught before the server thread exists, so that thread never sees them.
  boost::asio::io_context io;
  // From here on a signal is queued even though nobody waits for it yet, so one that arrives
  // during the setup below is delivered once io.run() starts.
  boost::asio::signal_set signals(io, SIGINT, SIGTERM);
  GameServer server(std::move(serverOptions));
  // One line per analytics batch, on the server's thread while the main thread only waits:
  // counts by kind, never contents.
  server.Events().SetBatchListener(
      [&out](const SinkBatch& batch) { out << "analytics batch: " << EventSink::Summary(batch) << std::endl; });
  // Loaded before Start, so the first request already finds the fixtures. A failed load ends the
  // program, for the default file as well.
  const std::filesystem::path fixtures = options.fixturesFile.empty() ? DefaultFixtureFile() : options.fixturesFile;
  if (std::string error; !server.LoadFixtureFile(fixtures, error)) {
    err << kProgram << ": " << error << '\n';
    return 1;
  }
  if (std::string error; !server.Start(error)) {
    err << kProgram << ": " << error << '\n';
    return 1;
  }
  // Printed after Start, when the port is settled, and flushed by endl so that a process reading
  // through a pipe gets the address at once.
  out << "listening on " << server.Url() << std::endl;

  // A steady clock, so setting the system time neither shortens nor extends the run. The lifetime
  // counts from here, not from the start of the setup.
  const auto started = std::chrono::steady_clock::now();
  std::string reason;
  signals.async_wait([&](boost::system::error_code error, int signal) {
    if (error) return;
    reason = signal == SIGINT ? "SIGINT" : "SIGTERM";
    io.stop();
  });
  boost::asio::steady_timer tick(io);
  // A std::function, because the lambda has to name itself to arm the next tick. The handlers
  // refer to it and to the other locals, all of which outlive io.run(). Limits are looked at once
  // a second, so an idle limit may be noticed up to about a second late; with a lifetime of 5 the
  // fifth tick sees at least 5 seconds and stops.
  std::function<void()> check = [&] {
    tick.expires_after(std::chrono::seconds(1));
    tick.async_wait([&](boost::system::error_code error) {
      if (error) return;
      const auto now = std::chrono::steady_clock::now();
      // The lifetime is tested first, so it is the reason given when both limits are reached in
      // the same tick. An idle value of 0 turns the idle test off.
      if (now - started >= options.lifetime) {
        reason = "lifetime over";
      } else if (options.idle.count() > 0 && now - server.LastActivity() >= options.idle) {
        reason = "idle";
      } else {
        // Arms the timer and returns at once, so the calls do not pile up on the stack.
        return check();
      }
      io.stop();
    });
  };
  check();
  // Blocks until a handler calls io.stop(); each handler that does so sets `reason` first, which
  // the last line prints.
  io.run();
  server.Stop();
  out << "stopped (" << reason << ")" << std::endl;
  return 0;
}

}  // namespace tools
