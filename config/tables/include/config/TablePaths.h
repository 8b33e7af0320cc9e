// The resource paths of the configuration files under "Configs/": feature tables, live-event
// files and segmented modules. Any thread.
#pragma once

#include <string>
#include <string_view>

namespace BrindleCore::Config {

// "Configs/Fetures/<feature>_<table>" (the folder's spelling is the game's): one table of a
// feature ("activitybase", "career", "savedog").
std::string FeatureTablePath(std::string_view feature, std::string_view table);
// "Configs/Events/<Event>/event<event in lower case>": the tables of a live event
// ("BattlePass" -> "Configs/Events/BattlePass/eventbattlepass").
std::string EventTablesPath(std::string_view event);
// "Configs/UserGroup/<module>": the built-in tables of a segmented module ("ad").
std::string UserGroupTablesPath(std::string_view module);

}  // namespace BrindleCore::Config
