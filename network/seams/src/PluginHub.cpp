#include "network/PluginHub.h"

#include "core/Registered.h"

namespace BrindleCore::Network::API {
namespace {

// The hub before it starts: no plug-ins, Firebase not ready.
class EmptyHub final : public IPluginHub {
 public:
  bool FirebaseInitialized() const override { return false; }
  IFirebasePlugin* firebasePlugin() override { return nullptr; }
  IAdjustPlugin* adjustPlugin() override { return nullptr; }
};

using PluginHubSlot = Registered<IPluginHub, EmptyHub>;

}  // namespace

void SetPluginHub(std::shared_ptr<IPluginHub> hub) { PluginHubSlot::Set(std::move(hub)); }

std::shared_ptr<IPluginHub> GetPluginHub() { return PluginHubSlot::Shared(); }

}  // namespace BrindleCore::Network::API
