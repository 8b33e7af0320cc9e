/*
 * Finds the text of a configuration table and prepares it for the typed reader. A row type's full
 * name is reduced to a table name, which FindText turns into a file of the development folder or
 * into a path for the text resource loader in effect. TableDocument then tells the header's
 * templates which form the text has, and their reader errors come back through
 * ThrowTableReadError. Until InitLocation runs both folders are empty, so a lookup without a
 * location asks the resources for the bare table name.
 */
#include "core/TableManager.h"

#include "core/TextResourceLoader.h"
#include "engine/Application.h"
#include "engine/Text.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace BrindleCore::Config {
namespace internal {

TableText TableDocument(std::string_view json) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (json.starts_with(kBom)) json.remove_prefix(kBom.size());
  // The form is told by the first character that is not JSON white space, so that an
  // object after a blank or a line break is not read as a list.
  constexpr std::string_view kWhiteSpace = " \t\r\n";
  const std::size_t first = json.find_first_not_of(kWhiteSpace);
  // Empty or blank text counts as the list form, so the JSON reader judges it instead of it
  // passing for a table without rows.
  if (first == std::string_view::npos) return {json};
  const std::size_t last = json.find_last_not_of(kWhiteSpace);
  // Only the comparison is trimmed: " null\n" is recognised as null, while the white space stays
  // in json for the reader to skip.
  return {json, json[first] == '{', json.substr(first, last - first + 1) == "null"};
}

void ThrowTableReadError(const std::string& tableName, const std::string& readerError) {
  // The reader names the member path inside the wrapper: "v[2].id: ..." is row 2.
  std::string message = "table '" + tableName + "'";
  std::string_view rest = readerError;
  // For "v[2].id: expected an integer" close is 3, so the row is "2" and the rest, without its
  // dot, is "id: expected an integer". An error about the whole row, "v[2]: ...", loses ": "
  // instead.
  const std::size_t close = rest.find(']');
  if (rest.starts_with("v[") && close != std::string_view::npos) {
    message += ", row " + std::string(rest.substr(2, close - 2));
    rest.remove_prefix(close + 1);
    if (rest.starts_with('.')) rest.remove_prefix(1);
    if (rest.starts_with(": ")) rest.remove_prefix(2);
  } else if (rest.starts_with("v: ")) {
    // The fault lies in the list itself, so there is no index to give. An error with neither
    // prefix is passed on whole.
    message += ", rows";
    rest.remove_prefix(3);
  }
  message.append(": ").append(rest);
  throw TableReadError(message);
}

}  // namespace internal

namespace {

std::string JoinResourcePath(const std::string& folder, const std::string& name) {
  // "Tables" and "Tables/" give the same path, and an empty folder adds no leading slash.
  if (folder.empty() || folder.back() == '/' || folder.back() == '\\') return folder + name;
  return folder + "/" + name;
}

std::shared_ptr<engine::TextAsset> ReadTableFile(const std::filesystem::path& file, const std::string& name) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    // The stream does not say why it failed to open, so the file's existence decides the reported
    // code.
    const std::error_code code = std::filesystem::exists(file)
                                     ? std::make_error_code(std::errc::permission_denied)
                                     : std::make_error_code(std::errc::no_such_file_or_directory);
    throw std::filesystem::filesystem_error("cannot read table file", file, code);
  }
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) {
    throw std::filesystem::filesystem_error("cannot read table file", file,
                                            std::make_error_code(std::errc::io_error));
  }
  return std::make_shared<engine::TextAsset>(name, std::move(bytes));
}

}  // namespace

void TableManager::InitLocation(const std::string& path) {
  _tableLocation = path;
  // Whether the folder exists is checked at each lookup, so one created later is still picked up.
  _testConfigPath = (engine::Application::PersistentDataPath() / "TestConfig").string();
}

std::shared_ptr<engine::TextAsset> TableManager::FindText(const std::string& name,
                                                          const std::string& overrideFolder,
                                                          const std::string& resourceFolder) {
  // With an error code is_directory does not throw; a failed check counts as no folder and leads
  // to the resource.
  std::error_code ignored;
  if (engine::Application::IsDevelopmentBuild() && !overrideFolder.empty() &&
      std::filesystem::is_directory(overrideFolder, ignored)) {
    return ReadTableFile(std::filesystem::path(overrideFolder) / (name + ".json"), name);
  }
  return GetTextResourceLoader().LoadTextResource(JoinResourcePath(resourceFolder, name),
                                                  /*forceBundle=*/false,
                                                  /*useCache=*/true);
}

std::string TableManager::TableName(std::string_view fullTypeName) {
  const std::string lower = engine::LowerAscii(fullTypeName);
  constexpr std::string_view kWord = "table";
  std::string name;
  name.reserve(lower.size());
  for (std::size_t i = 0; i < lower.size();) {
    // A single pass: text joined by a removal is not searched again, so "tatableble" becomes
    // "table".
    if (std::string_view(lower).substr(i, kWord.size()) == kWord) {
      i += kWord.size();
    } else {
      name += lower[i++];
    }
  }
  return name;
}

}  // namespace BrindleCore::Config
