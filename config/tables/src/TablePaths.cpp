/*
 * Builds resource paths by plain joining; the parts are not checked and no file extension is
 * added.
 */
#include "config/TablePaths.h"

#include "engine/Text.h"

namespace BrindleCore::Config {

std::string FeatureTablePath(std::string_view feature, std::string_view table) {
  std::string path = "Configs/Fetures/";
  path += feature;
  path += '_';
  path += table;
  return path;
}

std::string EventTablesPath(std::string_view event) {
  std::string path = "Configs/Events/";
  path += event;
  path += "/event";
  // Only this second use is lowered: "SaveDog" gives "Configs/Events/SaveDog/eventsavedog".
  path += engine::LowerAscii(event);
  return path;
}

std::string UserGroupTablesPath(std::string_view module) { return "Configs/UserGroup/" + std::string(module); }

}  // namespace BrindleCore::Config
