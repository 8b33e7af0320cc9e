/*
 * Runs the protoc program on a byte string and returns the text it prints. The bytes go into a
 * file in a temporary folder, protoc is started with its three standard streams bound to files
 * there, and after it has exited the output file is read back. Failing to start and exiting with
 * an error both become exceptions, the latter with protoc's own error text.
 */
#include "ProtocDecode.h"

#include "testsupport/TempDir.h"

#include <google/protobuf/descriptor.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

extern char** environ;

namespace {

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The schema that declares the type (protoc reads its imports itself), known from the
// generated descriptors when the type is linked in; otherwise every schema of the folder,
// sorted, and protoc finds the type wherever it is declared.
std::vector<std::string> SchemaFiles(const std::filesystem::path& dir, std::string_view messageFullName) {
  const google::protobuf::Descriptor* type =
      google::protobuf::DescriptorPool::generated_pool()->FindMessageTypeByName(std::string(messageFullName));
  if (type != nullptr) return {(dir / type->file()->name()).string()};
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    if (entry.path().extension() == ".proto") files.push_back(entry.path().string());
  }
  // A directory is listed in no fixed order, so sorting keeps protoc's command line the same from
  // run to run.
  std::sort(files.begin(), files.end());
  if (files.empty()) throw std::runtime_error("no .proto files in " + dir.string());
  return files;
}

}  // namespace

std::string ProtocDecode(std::string_view messageFullName, std::string_view bytes) {
  const std::filesystem::path schemaDir = BRINDLE_PROTOCOL_SCHEMAS_DIR;
  testsupport::TempDir temp;
  const std::filesystem::path input = temp / "input.bin";
  const std::filesystem::path output = temp / "output.txt";
  const std::filesystem::path errors = temp / "errors.txt";
  {
    // The block closes the stream, and so flushes it, before protoc opens the file.
    std::ofstream out(input, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + input.string());
  }

  std::vector<std::string> args = {BRINDLE_PROTOC, "--decode=" + std::string(messageFullName), "-I",
                                   schemaDir.string()};
  for (std::string& file : SchemaFiles(schemaDir, messageFullName)) args.push_back(std::move(file));
  // These pointers refer into the strings of args, so args must not change from here until the
  // process has been started. The list must end with a null pointer.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);

  // With files instead of pipes, protoc can never block on a full pipe while this side is waiting
  // for it to exit.
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  // Returns the error number itself instead of setting errno. The program path is used as given,
  // without a search of PATH.
  const int spawnError = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawnError != 0) {
    throw std::runtime_error(std::string("cannot start ") + BRINDLE_PROTOC + ": " +
                             std::strerror(spawnError));
  }
  int status = 0;
  // A signal may interrupt the wait, which is then simply repeated.
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed for protoc");
  }
  // The first test covers a protoc ended by a signal, which has no exit code to read.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("protoc --decode=" + std::string(messageFullName) +
                             " failed: " + ReadWhole(errors));
  }
  return ReadWhole(output);
}
