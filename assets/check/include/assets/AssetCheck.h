// The asset check: a screen for testers that throws the downloaded bundles away, copies
// the initial package out of the app again, downloads every bundle of the remote manifest,
// then loads every bundle, every asset and every scene template (instantiating each once),
// listing each problem in red in a scrolling log and ending with a green "success!!!" or a
// red "fail!!!". It runs in a scene of its own, the template "AssetCheck" of the bundle
// that the built-in resource "Android/AssetCheck" holds; `EnterAssetCheck`, two hidden
// buttons on a game screen, opens it. Main thread.
#pragma once

#include "assets/VersionInfo.h"
#include "engine/Component.h"
#include "engine/FieldReader.h"
#include "engine/References.h"
#include "engine/Routine.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Text.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace BrindleCore::Asset {

// The hidden gesture: each of the two buttons tapped exactly `tapCount` times, in any
// order, in each of `rounds` rounds. Both are serialised fields of the component.
class EnterAssetCheck : public engine::Behaviour {
 public:
  int tapCount = 5;
  int rounds = 2;

  int leftCnt = 0;
  int rightCnt = 0;
  int loopTime = 0;  // rounds still to complete after the current one
  bool enter = false;

  void LeftOnClick();
  void RightOnClick();

  void Awake() override;
  void ReadFields(engine::FieldReader& reader);
  std::string_view TypeName() const override { return "EnterAssetCheck"; }

 private:
  void Enter();
};

class AssetCheck : public engine::Behaviour {
 public:
  static constexpr std::string_view kSceneResource = "Android/AssetCheck";
  static constexpr std::string_view kSceneName = "AssetCheck";

  // Opens the check scene in place of the current one: tells the game logic to shut down
  // (AssetCheckClearEvent), empties the resources manager, reads the scene's bundle from
  // the built-in resource and loads its template. Without that resource the confirm window
  // says "Not supported on the current platform" and nothing changes. False then.
  static bool CheckStart();

  engine::ComponentRef<engine::ScrollRect> scrollControl;
  engine::ComponentRef<engine::Text> text;
  std::string logValue;
  int lastIndex = 0;
  int lastLength = 0;
  bool lastRefreshEndLine = false;
  std::shared_ptr<VersionInfo> localVersion;
  std::shared_ptr<VersionInfo> remoteVersion;
  bool fail = false;

  // A line of the log; a line written with `refreshEndLine` replaces the line before it
  // when that one was written so too (a progress line overwritten by the next one).
  void Log(std::string_view value, bool refreshEndLine = false);
  void Fail(std::string_view value);
  void Warning(std::string_view value);
  void Result();
  // True once the verdict is in the log.
  bool Finished() const { return finished_; }

  engine::Routine Check();
  engine::Routine InitVersion();
  engine::Routine CheckInitPackage();
  engine::Routine DownLoadAllAsset();
  engine::Routine CheckAllAsset();
  engine::Routine CheckAsset(std::vector<std::string> bundleNames);

  void Start() override;
  void ReadFields(engine::FieldReader& reader);
  void VisitReferences(engine::ReferenceVisitor& visitor) override;
  std::string_view TypeName() const override { return "AssetCheck"; }

 private:
  engine::Routine Bottom();
  void Progress(std::string_view format, double percent);

  bool finished_ = false;
};

// Registers both components by name for scene templates.
void RegisterAssetCheckComponents();

}  // namespace BrindleCore::Asset
