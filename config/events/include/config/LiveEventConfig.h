// What every live-event configuration manager shares: the event's tables loaded from the
// remote configuration the game logic passes, or from the event's built-in file
// "Configs/Events/<Event>/event<event>", into the manager's public row lists. Main thread.
#pragma once

#include "config/EventTables.h"
#include "config/TablePaths.h"
#include "config/TableReader.h"

#include <optional>
#include <string>
#include <string_view>
#include <tuple>

namespace BrindleCore::Config {

// The row lists of a live event, in the fill order. Derived names its event
// (`static constexpr std::string_view kEvent = "BattlePass3";`) and gives its public lists,
// one per table, to the loader through a private `auto Lists() { return std::tie(...); }`
// (befriending LiveEventConfig).
template <class Derived, ConfigRow... Tables>
class LiveEventConfig {
 public:
  // Loads the event's tables (EventTables::InitConfig): from `configJson` when it is an
  // object naming every table, else from the built-in file; no argument, an empty text or
  // "null" take the built-in file. Each list is replaced only when all of them are, as one
  // set from one source; a missing or blank built-in file is logged ("Load " + path +
  // " error!" through DebugUtil.LogError) and changes no list. Throws TableReadError
  // (naming the first failing table in the fill order, no list changed) for a remote text
  // that is no JSON object, a remote object naming every table whose rows do not read,
  // and a built-in text that does not read.
  void InitConfig(std::optional<std::string_view> configJson = std::nullopt) {
    if (!tables_.InitConfig(configJson.value_or(std::string_view()))) return;
    auto lists = static_cast<Derived&>(*this).Lists();
    ((std::get<Table<Tables>&>(lists) = tables_.template Get<Tables>()), ...);
  }

  // True once an InitConfig started, until one loads the built-in file; false before the
  // first InitConfig.
  bool ConfigFromRemote() const { return tables_.ConfigFromRemote(); }

  // "Configs/Events/<Event>/event<event in lower case>".
  static std::string BuiltInPath() { return EventTablesPath(Derived::kEvent); }

 private:
  struct Identity {
    using Rows = RowTypes<Tables...>;
    static std::string Path() { return BuiltInPath(); }
    static void LogLoadError(const std::string& path) { LogLoadErrorToDebugUtil(path); }
  };

  EventTables<Identity> tables_;
};

}  // namespace BrindleCore::Config
