// The UI layer against plain loops doing the same work: the recycling list's Update
// against the same window test over a vector of positions, SetDatas with the layout pass
// against instantiating and placing the same slots by hand, and RaycastAll over 1 000
// graphics against a loop of the same rectangle tests.
#include "engine/Runtime.h"
#include "engine/SceneTemplate.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasUpdateRegistry.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "ui/SceneNodeFactory.h"
#include "ui/UIList.h"
#include "ui/UiFrameworkTypes.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

namespace {

struct BenchRow {
  int id = 0;
};

// OnBindData stores one int and the other hooks are empty, so the cost of binding a row is close
// to nothing and the timings show the list's own work.
class BenchRowView : public UIListItem<BenchRow> {
 public:
  int bound = 0;
  void InitUI(Framework::Wrapper::UISceneNodeWrapper*) override {}
  void OnDispose() override {}
  void OnBindData(const BenchRow& row) override { bound = row.id; }
  void OnSelected(bool) override {}
};

using BenchList = UIList<BenchRowView, BenchRow>;

// Slot i has its centre at -(10 + 120 * i + 50): -60 for slot 0, -180 for slot 1. The plain loops
// below use this formula, so a change to the template's row height or spacing has to be repeated
// here.
constexpr float kRowStep = 120;  // the ListView template: rows of 100 with 20 between
constexpr float kPadding = 10;
constexpr float kViewHeight = 500;

// The UI framework's types are registered before the runtime is handed out, so callers can load
// templates straight away.
std::unique_ptr<engine::Runtime> MakeRuntime() {
  engine::RuntimeOptions options;
  options.dataRoot = std::filesystem::temp_directory_path() / "brindle-bench";
  options.resourcesRoot = BRINDLE_BENCH_RESOURCES;
  options.inMemoryPreferences = true;
  auto runtime = std::make_unique<engine::Runtime>(std::move(options));
  RegisterUiFrameworkTypes();
  return runtime;
}

// Returns null when the template does not load, so the prefab must be present under the resources
// root set in MakeRuntime.
engine::SceneNode* LoadListView(engine::Runtime& runtime, engine::SceneNode* canvas) {
  auto tmpl = runtime.GetResources().Load<engine::SceneTemplate>("Prefabs/Demo/ListView");
  return tmpl != nullptr ? runtime.Instantiate(*tmpl, canvas) : nullptr;
}

// Ids equal indices: Rows(3) holds 0, 1, 2. The count must not be negative, since the cast to
// size_t would turn it into a huge length.
std::vector<BenchRow> Rows(int count) {
  std::vector<BenchRow> rows(static_cast<std::size_t>(count));
  for (int i = 0; i < count; ++i) rows[static_cast<std::size_t>(i)].id = i;
  return rows;
}

// A list of `count` rows, laid out, with its first views placed.
struct ListFixture {
  // Declared first so that it is built before the members that need it and destroyed after the
  // list.
  std::unique_ptr<engine::Runtime> runtime = MakeRuntime();
  engine::SceneNode* view = nullptr;
  std::unique_ptr<BenchList> list;
  engine::SceneNode* content = nullptr;

  // The order matters: the list is built on a loaded view, gets its rows, and one frame runs
  // before Update, so the window test sees slots that have been laid out. The benchmarks then
  // start from a settled list and do not time this first placement.
  explicit ListFixture(int count) {
    view = LoadListView(*runtime, engine::CreateCanvasNode());
    list = std::make_unique<BenchList>(view, "Viewport/Content/Item", UIListLayout::Vertical, std::any{});
    list->SetDatas(Rows(count));
    runtime->Step(1.0f / 60);
    list->Update();
    content = view->Find("Viewport/Content");
  }
};

void BM_UIList_UpdateAtRest(benchmark::State& state) {
  ListFixture fixture(static_cast<int>(state.range(0)));
  for (auto _ : state) fixture.list->Update();
  // Counting rows rather than calls gives a rate per row, which can be compared across list sizes
  // and with the plain loops.
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
// Runs with 100, 1 000, 10 000 and 100 000 rows.
BENCHMARK(BM_UIList_UpdateAtRest)->RangeMultiplier(10)->Range(100, 100000);

void BM_UIList_UpdateScrolling(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  ListFixture fixture(count);
  // Stops the scroll short of the end of the list: 100 rows give start rows 0 to 89. The lower
  // bound of 1 keeps the range from being empty for lists of ten rows or fewer.
  const int rows = std::max(1, count - 10);
  int row = 0;
  for (auto _ : state) {
    // Moves one row per iteration, starting with row 1, and wraps to 0 after the last. The wrap is
    // a jump over nearly the whole list, unlike the other steps.
    row = row + 1 < rows ? row + 1 : 0;
    fixture.content->SetLocalPosition({0, kRowStep * static_cast<float>(row), 0});
    fixture.list->Update();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UIList_UpdateScrolling)->RangeMultiplier(10)->Range(100, 100000);

// The same window test and percent over plain vectors: slot positions, the view flags.
struct PlainList {
  std::vector<float> slotY;
  std::vector<char> hasView;
  std::vector<float> percent;

  // No slot has a view at first, so the first Update turns on those in the show window.
  explicit PlainList(int count) {
    for (int i = 0; i < count; ++i) slotY.push_back(-(kPadding + kRowStep * static_cast<float>(i) + 50));
    hasView.assign(slotY.size(), 0);
    percent.assign(slotY.size(), 0);
  }
  // Kept out of line so that the loop is not merged into the benchmark's own loop and optimised
  // together with it.
  [[gnu::noinline]] void Update(float contentY) {
    const UIListWindows windows = ComputeUIListWindows(kViewHeight, contentY, kPadding, 100, 20, 1);
    for (std::size_t i = 0; i < slotY.size(); ++i) {
      const auto index = static_cast<std::int64_t>(i);
      // A slot with a view is tested against the keep window, one without against the show window.
      // A slot inside the keep window but outside the show window therefore stays as it was, and
      // the outcome depends on earlier calls.
      if (hasView[i] && !windows.InKeep(index)) {
        hasView[i] = 0;
      } else if (!hasView[i] && windows.InShow(index)) {
        hasView[i] = 1;
      }
      // Runs after the flag is settled: a slot that has just gained a view gets its value in the
      // same call, while one that has just lost it keeps its old number.
      if (hasView[i]) percent[i] = 1 - 0.5f * std::fabs(slotY[i] - contentY) / 600;
    }
  }
};

void BM_PlainWindowLoop_AtRest(benchmark::State& state) {
  PlainList list(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    list.Update(0);
    benchmark::DoNotOptimize(list.percent.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainWindowLoop_AtRest)->RangeMultiplier(10)->Range(100, 100000);

void BM_PlainWindowLoop_Scrolling(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  PlainList list(count);
  const int rows = std::max(1, count - 10);
  int row = 0;
  for (auto _ : state) {
    // The same walk as in BM_UIList_UpdateScrolling, so for equal counts both see the same
    // sequence of offsets.
    row = row + 1 < rows ? row + 1 : 0;
    list.Update(kRowStep * static_cast<float>(row));
    benchmark::DoNotOptimize(list.percent.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PlainWindowLoop_Scrolling)->RangeMultiplier(10)->Range(100, 100000);

// SetDatas(n) on a new list and the layout pass that places the n slots.
void BM_UIList_SetDatasAndLayout(benchmark::State& state) {
  auto runtime = MakeRuntime();
  engine::SceneNode* canvas = engine::CreateCanvasNode();
  const std::vector<BenchRow> rows = Rows(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    // Loading the view and building the list stay outside the timing, as does the teardown below.
    state.PauseTiming();
    engine::SceneNode* view = LoadListView(*runtime, canvas);
    auto list = std::make_unique<BenchList>(view, "Viewport/Content/Item", UIListLayout::Vertical, std::any{});
    auto* content = engine::RectTransform::Of(view->Find("Viewport/Content"));
    state.ResumeTiming();
    list->SetDatas(rows);
    // Forces the layout now instead of leaving it to a later frame, so that its cost falls inside
    // the timed part.
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
    state.PauseTiming();
    // The list is disposed while its nodes still exist; then the view is destroyed and one untimed
    // frame runs before the next iteration.
    list->Dispose();
    engine::DestroyImmediate(view);
    runtime->Step(1.0f / 60);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_UIList_SetDatasAndLayout)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same n slots instantiated from the same slot template and placed by a plain loop.
void BM_InstantiateAndPlaceSlots(benchmark::State& state) {
  auto runtime = MakeRuntime();
  engine::SceneNode* canvas = engine::CreateCanvasNode();
  const int count = static_cast<int>(state.range(0));
  for (auto _ : state) {
    state.PauseTiming();
    engine::SceneNode* view = LoadListView(*runtime, canvas);
    engine::SceneNode* item = view->Find("Viewport/Content/Item");
    // The template is built and the original item switched off while the clock is paused; cloning,
    // activating and placing the slots are what is timed.
    engine::SceneNode* slotTemplate = BuildSlotTemplate(item);
    item->SetActive(false);
    state.ResumeTiming();
    std::vector<engine::RectTransform*> slots;
    slots.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
      engine::SceneNode* slot = Framework::SceneNodeFactory::Clone(slotTemplate);
      slot->SetActive(true);
      slots.push_back(engine::RectTransform::Of(slot));
    }
    for (int i = 0; i < count; ++i) {
      engine::RectTransform* slot = slots[static_cast<std::size_t>(i)];
      // With both anchors on the parent's top left corner, the size delta is the slot's size
      // itself and the position is measured from that corner. The x of 300 is half the width of
      // 600.
      slot->SetAnchorMin({0, 1});
      slot->SetAnchorMax({0, 1});
      slot->SetSizeDelta({600, 100});
      slot->SetAnchoredPosition({300, -(kPadding + kRowStep * static_cast<float>(i) + 50)});
    }
    state.PauseTiming();
    engine::DestroyImmediate(view);
    runtime->Step(1.0f / 60);
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_InstantiateAndPlaceSlots)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// 1 000 images of 20 x 20 in a grid of 40 x 25 under one panel on the canvas.
struct GraphicsFixture {
  std::unique_ptr<engine::Runtime> runtime = MakeRuntime();
  std::vector<engine::Image*> images;

  // Cells touch without overlapping: 40 columns of 20 fill the panel's 800 and 25 rows of 20 its
  // 500. Cell 0 is centred at (-390, -240) and cell 999, column 39 of row 24, at (390, 240). The
  // panel itself carries no image.
  GraphicsFixture() {
    engine::SceneNode* canvas = engine::CreateCanvasNode();
    engine::SceneNode* panel = engine::SceneNode::Create("Panel");
    panel->SetParent(canvas, false);
    panel->AddComponent<engine::RectTransform>()->SetSizeDelta({800, 500});
    for (int i = 0; i < 1000; ++i) {
      engine::SceneNode* node = engine::SceneNode::Create("Cell");
      node->SetParent(panel, false);
      auto* rect = node->AddComponent<engine::RectTransform>();
      rect->SetSizeDelta({20, 20});
      rect->SetAnchoredPosition({-390.0f + 20.0f * static_cast<float>(i % 40), -240.0f + 20.0f * static_cast<float>(i / 40)});
      images.push_back(node->AddComponent<engine::Image>());
    }
    runtime->Step(1.0f / 60);
  }
};

// With the panel centred on (540, 960) at scale 1, the probe lies in column 20, row 12, which is
// image 500. The offset of 5 keeps it off the edge at x = 0 that columns 19 and 20 share, so it
// hits a single image.
const engine::Vector2 kProbe{540 + 5, 960 + 3};

void BM_RaycastAll_1000Graphics(benchmark::State& state) {
  GraphicsFixture fixture;
  // Fetched after the fixture is built, because the fixture creates the runtime.
  engine::EventSystem& events = engine::EventSystem::Current();
  engine::PointerEventData data(&events);
  data.position = kProbe;
  std::vector<engine::RaycastResult> results;
  for (auto _ : state) {
    events.RaycastAll(data, results);
    benchmark::DoNotOptimize(results.data());
  }
  // Checks the last raycast, so a run whose probe missed the grid or hit several images reports an
  // error instead of a misleading time.
  if (results.size() != 1) state.SkipWithError("expected one hit");
}
BENCHMARK(BM_RaycastAll_1000Graphics);

void BM_PlainRectTests_1000Graphics(benchmark::State& state) {
  GraphicsFixture fixture;
  std::vector<engine::Image*> hits;
  for (auto _ : state) {
    // Clearing keeps the vector's capacity, so later iterations need no new allocation for the
    // same hits.
    hits.clear();
    for (engine::Image* image : fixture.images) {
      // Tests every image without stopping at the first hit, since the result is the full list of
      // hits.
      if (engine::RectTransform::RectangleContainsScreenPoint(image->GetRectTransform(), kProbe)) hits.push_back(image);
    }
    std::reverse(hits.begin(), hits.end());  // topmost first
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_PlainRectTests_1000Graphics);

}  // namespace
