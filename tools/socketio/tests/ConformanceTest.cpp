// The engine's Socket.IO client against the npm socket.io v4 server of peer/server.js,
// started as a child process on loopback.
#include "SocketIoClientRecorder.h"
#include "engine/SocketIo.h"
#include "testsupport/RuntimeTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so that the child gets this process's environment; POSIX leaves the
// declaration to the program.
extern char** environ;

namespace {

using engine::SocketIoArgs;
using engine::SocketIoBytes;
using engine::SocketIoValue;

// The build has to define this macro as the directory that holds server.js and its lock file.
const std::filesystem::path kPeerDir = BRINDLE_SOCKETIO_PEER_DIR;

// Installs the peer's packages from its lock file when they are missing.
bool EnsurePeerPackages() {
  // An existing package directory is used as it is, without running npm.
  if (std::filesystem::exists(kPeerDir / "node_modules" / "socket.io")) return true;
  std::string command = "cd '" + kPeerDir.string() + "' && npm ci --no-audit --no-fund";
  return std::system(command.c_str()) == 0;
}

// `node server.js` with its stdin and stdout piped; killed when this object goes.
class NodePeer {
 public:
  // Any failure leaves pid_ at -1, which Started reports and the destructor respects, so the
  // constructor does not throw for it.
  NodePeer() {
    int in[2];
    int out[2];
    if (pipe(in) != 0) return;
    if (pipe(out) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    // The child must not keep the parent's ends: holding the write end of its own stdin, it would
    // never see that stdin end.
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string script = (kPeerDir / "server.js").string();
    // argv takes pointers to mutable characters, hence the array and script.data() instead of
    // literals.
    char node[] = "node";
    char* argv[] = {node, script.data(), nullptr};
    // posix_spawnp returns an error number and may leave the pid unspecified on failure, so it is
    // set back to -1.
    if (posix_spawnp(&pid_, "node", &actions, nullptr, argv, environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    // With the parent's copy of the write end still open, reading stdout would not report an end
    // when the child dies.
    close(in[0]);
    close(out[1]);
    stdin_ = in[1];
    stdout_ = out[0];
  }

  // SIGKILL cannot be ignored, so the wait ends, and waitpid leaves no zombie behind.
  ~NodePeer() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      int status = 0;
      waitpid(pid_, &status, 0);
    }
    if (stdin_ >= 0) close(stdin_);
    if (stdout_ >= 0) close(stdout_);
  }

  NodePeer(const NodePeer&) = delete;
  NodePeer& operator=(const NodePeer&) = delete;

  bool Started() const { return pid_ > 0; }

  // The first line of the child's stdout as a port, waiting at most `timeout`.
  std::optional<int> ReadPort(std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string line;
    // Output may arrive in pieces, so it is collected until a newline. The size limit ends the
    // loop for a child that prints a long line instead of a port.
    while (line.find('\n') == std::string::npos && line.size() < 32) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return std::nullopt;
      pollfd fd{stdout_, POLLIN, 0};
      // A time-out or an interrupted poll goes back to the deadline check, which decides whether
      // to wait on.
      if (poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
      char buffer[32];
      ssize_t n = read(stdout_, buffer, sizeof(buffer));
      if (n <= 0) return std::nullopt;  // the child ended
      line.append(buffer, static_cast<std::size_t>(n));
    }
    // atoi stops at the newline, so "40123\n" gives 40123. Text without a leading number gives 0
    // and is rejected below.
    int port = std::atoi(line.c_str());
    if (port <= 0 || port > 65535) return std::nullopt;
    return port;
  }

 private:
  pid_t pid_ = -1;
  int stdin_ = -1;
  int stdout_ = -1;
};

class ConformanceTest : public testsupport::RuntimeTest {
 protected:
  // The client goes before the base class tears down the runtime.
  void TearDown() override {
    client_.reset();
    RuntimeTest::TearDown();
  }

  // Waits for the first event called `name` after the first `skip` events.
  std::optional<socketio_test::SocketIoClientRecorder::Event> WaitForEvent(const std::string& name, std::size_t skip = 0) {
    std::optional<socketio_test::SocketIoClientRecorder::Event> found;
    // The predicate runs again as events come in. The match is copied out, and `found` stays empty
    // if the wait ends without one.
    PumpUntil([&] {
      const auto& events = recorder_.Events();
      for (std::size_t i = skip; i < events.size(); ++i) {
        if (events[i].name == name) {
          found = events[i];
          return true;
        }
      }
      return false;
    });
    return found;
  }

  // Emits `name` with `args` and waits for its acknowledgement.
  std::optional<SocketIoArgs> Request(const std::string& name, const SocketIoArgs& args) {
    // Shared with the callback, so an acknowledgement that arrives after the wait has given up
    // still writes to live memory.
    auto ack = std::make_shared<std::optional<SocketIoArgs>>();
    if (!client_->Emit(name, args, [ack](const SocketIoArgs& values) { *ack = values; })) return std::nullopt;
    PumpUntil([&] { return ack->has_value(); });
    return *ack;
  }

  // Declared before client_, which takes its handlers from it, and therefore destroyed after it.
  socketio_test::SocketIoClientRecorder recorder_;
  std::unique_ptr<engine::SocketIoClient> client_ = std::make_unique<engine::SocketIoClient>(recorder_.Handlers());
};

// Runs one client through two connections in a fixed order; later checks rely on the events and
// generation recorded by earlier ones.
TEST_F(ConformanceTest, TalksToTheNpmSocketIoServer) {
  ASSERT_TRUE(EnsurePeerPackages()) << "npm ci failed in " << kPeerDir;
  NodePeer peer;
  ASSERT_TRUE(peer.Started()) << "node not found on PATH";
  std::optional<int> port = peer.ReadPort(std::chrono::seconds(20));
  ASSERT_TRUE(port.has_value()) << "the peer printed no port";

  engine::SocketIoClientOptions options;
  options.url = "http://127.0.0.1:" + std::to_string(*port);
  // The space, slash and plus show that escaping on the client matches what the npm server
  // decodes.
  options.query = {{"x-token", "tok en/+"}, {"x-type", "protobuf"}};

  // Handshake: the server sees the query in order, then pushes a binary event.
  std::uint64_t generation = client_->Connect(options);
  ASSERT_TRUE(PumpUntil([&] { return client_->IsConnected(); })) << recorder_.Joined();
  auto handshake = WaitForEvent("handshake");
  ASSERT_TRUE(handshake.has_value());
  ASSERT_EQ(handshake->args.size(), 2u);
  // The client's own EIO and transport parameters are expected after the caller's.
  SocketIoValue::Object expectedQuery{
      {"x-token", "tok en/+"}, {"x-type", "protobuf"}, {"EIO", "4"}, {"transport", "websocket"}};
  EXPECT_EQ(handshake->args[0], SocketIoValue(expectedQuery));
  EXPECT_EQ(handshake->args[1], SocketIoValue(1));
  EXPECT_EQ(handshake->generation, generation);

  auto push = WaitForEvent("/push");
  ASSERT_TRUE(push.has_value());
  // The bytes include zero and values on both sides of 0x7f, which would not survive being treated
  // as text.
  EXPECT_EQ(push->args, (SocketIoArgs{"SPushMessage", SocketIoBytes{0x00, 0x01, 0x7f, 0x80, 0xff}}));

  // Ping/pong: the server (pinging every 100 ms) counts our pongs.
  std::int64_t pongs = 0;
  bool waiting = false;
  ASSERT_TRUE(PumpUntil([&] {
    if (!waiting) {
      waiting = client_->Emit("stats", {}, [&](const SocketIoArgs& ack) {
        waiting = false;
        if (!ack.empty() && ack[0].GetKind() == SocketIoValue::Kind::Integer) pongs = ack[0].AsInteger();
      });
    }
    return pongs >= 2;
  }));

  // A request answered by a binary acknowledgement.
  auto ack = Request("CGetProfile", {SocketIoBytes{1, 2, 3}, true});
  ASSERT_TRUE(ack.has_value());
  // The sent bytes come back behind the prefix "ack:", so the attachment is checked in both
  // directions.
  EXPECT_EQ(*ack, (SocketIoArgs{"0", "ok", SocketIoBytes{'a', 'c', 'k', ':', 1, 2, 3}, true}));

  // Server-side disconnect, then the client's own reconnect.
  ASSERT_TRUE(client_->Emit("drop-me", {}));
  ASSERT_TRUE(PumpUntil([&] { return recorder_.Count("disconnect") == 1; }));
  // The generation ties the disconnect to the first connection, and the reason shows that the
  // server ended it rather than a lost transport.
  EXPECT_EQ(recorder_.Count("disconnect " + std::to_string(generation) + " io server disconnect"), 1u);
  EXPECT_FALSE(client_->IsConnected());

  // Taken before reconnecting so that WaitForEvent skips the first connection's "handshake" event,
  // which has the same name.
  std::size_t seen = recorder_.Events().size();
  std::uint64_t second = client_->Connect(options);
  ASSERT_TRUE(PumpUntil([&] { return client_->IsConnected(); })) << recorder_.Joined();
  auto again = WaitForEvent("handshake", seen);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->generation, second);
  // The peer reported 1 for the first connection, so 2 shows that it saw a new one.
  EXPECT_EQ(again->args.at(1), SocketIoValue(2));
  EXPECT_EQ(recorder_.Count("error"), 0u) << recorder_.Joined();
}

}  // namespace
