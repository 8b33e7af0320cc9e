// The authoring side of the plug-in configuration: a plain JSON file enciphered into the
// built-in resource "PluginsConfig", and a resource shown as JSON with its secret values
// (keys, tokens, app and SDK ids) masked unless asked for. Needs a runtime whose resources
// hold the settings (the cipher key). Main thread.
#pragma once

#include <filesystem>
#include <string>

namespace tools {

// Reads the plain JSON at `plainJson`, checks that it loads as a configuration, and writes
// it enciphered to `resource` (through a temporary file renamed into place). False with
// `error` set (naming the file and the fault, never its text) otherwise.
[[nodiscard]] bool EncipherPluginsConfig(const std::filesystem::path& plainJson,
                                         const std::filesystem::path& resource, std::string& error);

// The configuration held by the enciphered `resource`, as JSON; with `showSecrets` false
// every secret value is masked (its first two characters and "****"). False with `error`
// set when the file cannot be read, deciphered or loaded.
[[nodiscard]] bool ShowPluginsConfig(const std::filesystem::path& resource, bool showSecrets, std::string& json,
                                     std::string& error);

}  // namespace tools
