// The performance-tuner plug-in: starts the Android performance tuner once and hands it to
// the game logic, which reports its quality level and annotations through it. Main thread.
#pragma once

#include "platform/Providers.h"
#include "vendor/PerformanceTuner.h"

#include <memory>
#include <string>

namespace Ferrule {

// The tuner's app-specific messages.
namespace APT {
enum class Scene { Invalid = 0, AssetsScenesInitscene = 1 };
enum class State {
  Invalid = 0,
  Launch = 1,
  Login = 2,
  Decoration = 3,
  Kettlework = 4,
  Dress = 5,
  Activity = 6,
  Cg = 7,
  Chaptermap = 8,
  Transition = 9
};
// W1..W10 are 1..10.
enum class WorldId { Invalid = 0, W1 = 1, W10 = 10, Max = 11 };
// M1..M35 are 1..35.
enum class MapId { Invalid = 0, M1 = 1, M35 = 35 };

struct FidelityParams {
  int level = 0;
};
struct Annotation {
  Scene scene = Scene::Invalid;
  State state = State::Invalid;
  WorldId worldid = WorldId::Invalid;
  MapId mapid = MapId::Invalid;
};

// The tuner typed by those messages.
class Tuner {
 public:
  vendor::TunerErrorCode SetFidelityParameters(const FidelityParams& params) {
    return tuner_.SetFidelityParameters(params.level);
  }
  vendor::TunerErrorCode SetCurrentAnnotation(const Annotation& annotation) {
    return tuner_.SetCurrentAnnotation(static_cast<int>(annotation.scene), static_cast<int>(annotation.state),
                                       static_cast<int>(annotation.worldid), static_cast<int>(annotation.mapid));
  }
  vendor::PerformanceTuner& Native() { return tuner_; }

 private:
  vendor::PerformanceTuner tuner_;
};
}  // namespace APT

class APTPlugin final : public IServiceProvider {
 public:
  APTPlugin();

  // Once: starts the tuner, logs "[APTPlugin] Android Performance Tuner started with code: "
  // and the code's name, and logs each telemetry upload's request name.
  void Initialize();
  APT::Tuner& Tuner() { return *tuner; }
  bool Started() const { return init; }
  vendor::TunerErrorCode StartCode() const { return startCode_; }
  // Not supported: throws std::logic_error.
  void DisposePlugin(const std::string& pluginName) override;

  bool init = false;
  std::unique_ptr<APT::Tuner> tuner;

 private:
  vendor::TunerErrorCode startCode_ = vendor::TunerErrorCode::Ok;
};

}  // namespace Ferrule
