/*
 * Trims table texts before they are parsed and turns the JSON reader's failure messages into
 * errors that say where the fault lies. The header's templates call TableBody first; on a failure
 * they either throw through ThrowReadError or, for several tables, ask FailingTable which one to
 * leave out of the next pass. The remaining functions fetch the text resource and log failed
 * loads.
 */
#include "config/TableReader.h"

#include "config/ConfigRow.h"
#include "core/DebugUtil.h"
#include "core/TableManager.h"
#include "core/TextResourceLoader.h"
#include "engine/Log.h"
#include "engine/Text.h"

#include <cctype>

namespace BrindleCore::Config {
namespace internal {

std::string_view TableBody(std::string_view text) {
  // The mark goes before the blanks, since it would stop the trimming loop at once. A mark that
  // follows leading blanks is kept.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

bool IsJsonNull(std::string_view body) { return body == "null"; }

namespace {

// The table a multi-table reader message starts with ("bpgift[2].Id: ..." or "bpgift: ..."),
// as its index in `tables`, or tables.size().
std::size_t TableOfMessage(std::span<const std::string_view> tables, std::string_view message) {
  for (std::size_t i = 0; i < tables.size(); ++i) {
    const std::string_view name = tables[i];
    // The character after the name must match too, so a table "bp" does not claim a message that
    // starts with "bpgift[2]".
    if (message.starts_with(name) && message.size() > name.size() &&
        (message[name.size()] == '[' || message[name.size()] == ':')) {
      return i;
    }
  }
  return tables.size();
}

}  // namespace

std::size_t FailingTable(std::span<const std::string_view> tables, const engine::Status& result) {
  return TableOfMessage(tables, result.Message());
}

// Cuts the message from the left, piece by piece. For the single table "level", "[2].Id: expected
// an integer" yields row "2", then column "Id", and leaves ": expected an integer". The row number
// is the reader's own index, counted from zero.
TableReadError ReadError(std::string_view path, std::span<const std::string_view> tables, bool multi,
                         const engine::Status& result) {
  const std::string& message = result.Message();
  std::string_view rest = message;
  std::string_view table;
  if (!multi) {
    table = tables.front();
  } else if (const std::size_t index = TableOfMessage(tables, rest); index < tables.size()) {
    table = tables[index];
    rest.remove_prefix(table.size());
  }
  std::string text(path);
  text += ": ";
  // No table was recognised, so the reader's message follows the path unchanged.
  if (table.empty()) return TableReadError(text + message);
  text += "table '";
  text += table;
  text += '\'';
  if (rest.starts_with('[')) {
    const std::size_t close = rest.find(']');
    if (close != std::string_view::npos) {
      text += ", row ";
      text += rest.substr(1, close - 1);
      rest.remove_prefix(close + 1);
      if (rest.starts_with('.')) {
        // The column runs up to the first ": ", so a deeper path stays whole: ".Ids[3]: x" gives
        // column 'Ids[3]'.
        const std::size_t end = rest.find(": ");
        text += ", column '";
        text += rest.substr(1, end == std::string_view::npos ? rest.size() - 1 : end - 1);
        text += '\'';
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end);
      }
    }
  }
  if (rest.starts_with(": ")) rest.remove_prefix(2);
  text += ": ";
  text += rest;
  return TableReadError(text);
}

void ThrowReadError(std::string_view path, std::span<const std::string_view> tables, bool multi,
                    const engine::Status& result) {
  throw ReadError(path, tables, multi, result);
}

// Lowers ASCII letters only: the class name "AbEntity" gives the table name "abentity".
std::string TableNameOf(std::string_view className) { return engine::LowerAscii(className); }

}  // namespace internal

std::shared_ptr<engine::TextAsset> LoadTableText(const std::string& path, bool useCache) {
  return GetTextResourceLoader().LoadTextResource(path, false, useCache);
}

std::string LoadErrorLine(std::string_view path) { return "Load " + std::string(path) + " error!"; }

void LogLoadErrorToDebugUtil(const std::string& path) { DebugUtil::LogError("{0}", LoadErrorLine(path)); }

void LogLoadErrorToEngine(const std::string& path) { engine::Log::Error(LoadErrorLine(path)); }

}  // namespace BrindleCore::Config
