/*
 * Runs the engine over a scene template or a built-in demo for a number of frames and writes the
 * screen to a PNG file. The RunSnapshot that takes arguments parses them into SnapshotOptions and
 * calls the one that takes options. That one creates the Runtime, registers the UI framework's
 * types, lets one of three scene functions build and step the scene, and writes the picture while
 * the Runtime is still alive. Every step is 1/60 s whatever the real time, so the frame count
 * alone sets how far animations get.
 */
#include "tools/SnapshotTool.h"

#include "engine/Runtime.h"
#include "engine/SceneTemplate.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Snapshot.h"
#include "engine/ui/Text.h"
#include "ui/UIList.h"
#include "ui/UIPageable.h"
#include "ui/UiFrameworkTypes.h"

#include <charconv>
#include <cstdlib>
#include <memory>
#include <ostream>

namespace tools {
namespace {

// The datum behind one row; RunListDemo numbers them from 0 to 9999.
struct DemoRow {
  int id = 0;
};

// A row of the list demo: its label shows the datum.
class DemoRowView : public UIListItem<DemoRow> {
 public:
  // The label is looked up once and kept, so that binding a row needs no search; OnBindData tests
  // it for null before use.
  void InitUI(Framework::Wrapper::UISceneNodeWrapper* go) override { label_ = go->TryGetItem<engine::Text>("Label"); }
  void OnDispose() override {}
  void OnBindData(const DemoRow& row) override {
    if (label_ != nullptr) label_->SetText("Row " + std::to_string(row.id));
  }
  void OnSelected(bool) override {}

 private:
  engine::Text* label_ = nullptr;
};

// Calls the list's Update once a frame, as its owner does.
class ListDriver : public engine::Behaviour {
 public:
  // Keeps the list alive after RunListDemo returns and drops its own pointer, as the snapshot is
  // taken only then.
  std::shared_ptr<UIList<DemoRowView, DemoRow>> list;

 protected:
  void Update() override {
    if (list) list->Update();
  }
};

// True only when the whole text is a number that fits: "60" passes, while "", "+60", "60px" and an
// overflowing number fail. A minus sign is accepted, so the range is the caller's to check, and
// value may have been written even when the result is false.
bool ParseInt(std::string_view text, int& value) {
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  return ec == std::errc() && end == text.data() + text.size();
}

// Reports a missing template itself, so the callers only test for null and return false.
std::shared_ptr<engine::SceneTemplate> LoadTemplate(engine::Runtime& runtime, const std::string& path, std::ostream& err) {
  auto tmpl = runtime.GetResources().Load<engine::SceneTemplate>(path);
  if (tmpl == nullptr) err << "brindle-snapshot: no scene template at '" << path << "'\n";
  return tmpl;
}

// The list demo: 10 000 rows; a quick upward drag in the first frames, then inertia.
bool RunListDemo(engine::Runtime& runtime, const SnapshotOptions& options, std::ostream& err) {
  auto tmpl = LoadTemplate(runtime, "Prefabs/Demo/ListView", err);
  if (tmpl == nullptr) return false;
  engine::SceneNode* canvas = engine::CreateCanvasNode();
  engine::SceneNode* view = runtime.Instantiate(*tmpl, canvas);
  // At the default screen of 1080 x 1920 this gives 648 x 1152.
  engine::RectTransform::Of(view)->SetSizeDelta(
      {static_cast<float>(options.width) * 0.6f, static_cast<float>(options.height) * 0.6f});
  auto list = std::make_shared<UIList<DemoRowView, DemoRow>>(view, "Viewport/Content/Item", UIListLayout::Vertical, std::any{});
  std::vector<DemoRow> rows;
  for (int i = 0; i < 10000; ++i) rows.push_back({i});
  list->SetDatas(std::move(rows));
  // The list is no component itself; without the driver nothing in this tool would call its
  // Update.
  canvas->AddComponent<ListDriver>()->list = list;
  const float x = static_cast<float>(options.width) * 0.5f;
  const float y = static_cast<float>(options.height) * 0.5f;
  engine::InputState& input = runtime.Input();
  // The press is set up before the first step, so frame 0 sees the pointer down at its starting
  // point and the movement begins in frame 1.
  input.SetPointer({x, y - 300});
  input.PressPointer(0);
  for (int frame = 0; frame < options.frames; ++frame) {
    // Moves 80 pixels a frame for six frames: at a height of 1920, y starts at 660, is 740 in
    // frame 1 and 1140 in frame 6. The release waits for frame 7, so a run of seven frames or
    // fewer ends with the pointer still down.
    if (frame >= 1 && frame <= 6) input.SetPointer({x, y - 300 + 80.0f * static_cast<float>(frame)});
    if (frame == 7) input.ReleasePointer(0);
    runtime.Step(1.0f / 60.0f);
  }
  return true;
}

// The pager demo: five pages, animating to the third.
bool RunPagerDemo(engine::Runtime& runtime, const SnapshotOptions& options, std::ostream& err) {
  auto tmpl = LoadTemplate(runtime, "Prefabs/Demo/PagerView", err);
  if (tmpl == nullptr) return false;
  engine::SceneNode* view = runtime.Instantiate(*tmpl, engine::CreateCanvasNode());
  // This is the first of the requested frames, which is why the loop below starts at 1: of 60
  // frames, one runs here and 59 after GotoPage.
  runtime.Step(1.0f / 60.0f);
  auto* pager = view->GetComponent<UIPageable>();
  pager->Init(view->GetComponent<engine::ScrollRect>(), 5, 0);
  // Pages count from 0, so 2 is the third of the five.
  pager->GotoPage(2, -1);
  for (int frame = 1; frame < options.frames; ++frame) runtime.Step(1.0f / 60.0f);
  return true;
}

// Shows the template as it stands after the frames; with 0 frames no step is run and the picture
// is of the scene as instantiated.
bool RunTemplate(engine::Runtime& runtime, const SnapshotOptions& options, std::ostream& err) {
  auto tmpl = LoadTemplate(runtime, options.templatePath, err);
  if (tmpl == nullptr) return false;
  // A template that is a canvas stands alone; anything else goes under one.
  bool isCanvas = false;
  // Only the components of the root node count. A canvas deeper in the template does not prevent a
  // new one above it.
  for (const engine::TemplateComponent& component : tmpl->Root().components) isCanvas |= component.type == "Canvas";
  runtime.Instantiate(*tmpl, isCanvas ? nullptr : engine::CreateCanvasNode());
  for (int frame = 0; frame < options.frames; ++frame) runtime.Step(1.0f / 60.0f);
  return true;
}

}  // namespace

std::string SnapshotHelpText() {
  return "usage: brindle-snapshot (--template PATH | --demo list|pager) --out FILE.png\n"
         "                        [--frames N] [--width W] [--height H] [--resources DIR]\n"
         "  --template PATH   a scene template of the resources (under a canvas unless it is one)\n"
         "  --demo NAME       list: 10 000 rows flung by a drag; pager: five pages turning to the third\n"
         "  --frames N        frames of 1/60 s to run before the snapshot (default 60)\n"
         "  --width, --height the screen in pixels (default 1080 x 1920)\n"
         "  --resources DIR   the built-in resources (default: $BRINDLE_RESOURCES, else the repository's)\n";
}

// Returns true when the options are complete or when help is set, else false with error filled.
// Help returns at once and skips the checks at the end, so a caller must test help before it uses
// the options. When a flag is repeated, the last value stands.
bool ParseSnapshotArgs(const std::vector<std::string_view>& args, SnapshotOptions& options, bool& help,
                       std::string& error) {
  help = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view flag = args[i];
    if (flag == "--help" || flag == "-h") {
      help = true;
      return true;
    }
    // Every flag other than help takes a value, so one in last place is an error. A last word
    // without "--" is called an unknown argument instead, as asking for its value would mislead.
    if (i + 1 >= args.size()) {
      error = std::string(flag) + " needs a value";
      if (flag.substr(0, 2) != "--") error = "unknown argument " + std::string(flag);
      return false;
    }
    const std::string_view value = args[++i];
    if (flag == "--template") {
      options.templatePath = std::string(value);
    } else if (flag == "--demo") {
      options.demo = std::string(value);
    } else if (flag == "--out") {
      options.output = std::string(value);
    } else if (flag == "--resources") {
      options.resourcesRoot = std::string(value);
    } else if (flag == "--frames" || flag == "--width" || flag == "--height") {
      int number = 0;
      const int max = flag == "--frames" ? 100000 : 16384;
      // ParseInt lets negative numbers through, so they are caught here. No frames at all is a
      // valid request, but a side of the screen needs at least one pixel.
      if (!ParseInt(value, number) || number < (flag == "--frames" ? 0 : 1) || number > max) {
        error = std::string(flag) + " takes a whole number up to " + std::to_string(max);
        return false;
      }
      (flag == "--frames" ? options.frames : flag == "--width" ? options.width : options.height) = number;
    } else {
      error = "unknown flag " + std::string(flag);
      return false;
    }
  }
  // Both are empty when neither flag was given and both filled when the two were, so one
  // comparison refuses both cases. Past this point exactly one is set.
  if (options.templatePath.empty() == options.demo.empty()) {
    error = "give either --template or --demo";
    return false;
  }
  if (!options.demo.empty() && options.demo != "list" && options.demo != "pager") {
    error = "--demo is list or pager";
    return false;
  }
  if (options.output.empty()) {
    error = "--out is needed";
    return false;
  }
  return true;
}

int RunSnapshot(const SnapshotOptions& options, std::ostream& out, std::ostream& err) {
  engine::RuntimeOptions runtimeOptions;
  runtimeOptions.resourcesRoot = options.resourcesRoot;
  // The compiled-in folder is the last resort: it is used only when neither --resources nor the
  // environment variable is there. With the variable set, the root stays empty here.
  if (runtimeOptions.resourcesRoot.empty() && std::getenv("BRINDLE_RESOURCES") == nullptr) {
    runtimeOptions.resourcesRoot = BRINDLE_DEFAULT_RESOURCES;
  }
  runtimeOptions.inMemoryPreferences = true;
  runtimeOptions.dataRoot = std::filesystem::temp_directory_path() / "brindle-snapshot";
  runtimeOptions.screen.width = options.width;
  runtimeOptions.screen.height = options.height;
  // The safe area covers the whole screen, so no layout is inset as it would be for a notch.
  runtimeOptions.screen.safeArea = {0, 0, static_cast<float>(options.width), static_cast<float>(options.height)};
  engine::Runtime runtime(std::move(runtimeOptions));
  // Has to come before the scene functions, which instantiate templates holding these types;
  // RunPagerDemo uses the UIPageable of its view without a test.
  RegisterUiFrameworkTypes();
  // An empty demo name means a template. ParseSnapshotArgs has refused unknown names, but options
  // filled in directly with one would end in RunTemplate too.
  const bool ran = options.demo == "list"    ? RunListDemo(runtime, options, err)
                   : options.demo == "pager" ? RunPagerDemo(runtime, options, err)
                                             : RunTemplate(runtime, options, err);
  // The scene function has already written the reason to err.
  if (!ran) return 1;
  std::string error;
  if (!engine::WriteSnapshotPng(options.output, error)) {
    err << "brindle-snapshot: " << error << '\n';
    return 1;
  }
  out << "brindle-snapshot: " << options.width << " x " << options.height << " after " << options.frames
      << " frames written to " << options.output.string() << '\n';
  return 0;
}

// Bad arguments give 2 with the help on err, while requested help goes to out with 0. Otherwise
// the status is that of the run: 1 when the template is missing or the picture cannot be written.
int RunSnapshot(const std::vector<std::string_view>& args, std::ostream& out, std::ostream& err) {
  SnapshotOptions options;
  bool help = false;
  std::string error;
  if (!ParseSnapshotArgs(args, options, help, error)) {
    err << "brindle-snapshot: " << error << '\n' << SnapshotHelpText();
    return 2;
  }
  if (help) {
    out << SnapshotHelpText();
    return 0;
  }
  return RunSnapshot(options, out, err);
}

}  // namespace tools
