/*
 * Registers the UI component types with the engine under string names, the engine's own UI types
 * first and then the ones from this library. A new component type here needs its own line in this
 * function to be known by name.
 */
#include "ui/UiFrameworkTypes.h"

#include "engine/ComponentTypes.h"
#include "engine/ui/UiComponentTypes.h"
#include "ui/RaycastReceiver.h"
#include "ui/ScrollRectNavigation.h"
#include "ui/TzScrollView.h"
#include "ui/TzEmptyButton.h"
#include "ui/UiClickListener.h"
#include "ui/UiEventListener.h"
#include "ui/UIPageable.h"
#include "ui/UIReuseable.h"
#include "ui/UIUpgradeScroll.h"

void RegisterUiFrameworkTypes() {
  engine::RegisterUiComponentTypes();
  engine::ComponentTypes::Register<UiEventListener>("UiEventListener");
  engine::ComponentTypes::Register<UiClickListener>("UiClickListener");
  engine::ComponentTypes::Register<TzEmptyButton>("TzEmptyButton");
  engine::ComponentTypes::Register<TzEmptyRaycast>("TzEmptyRaycast");
  engine::ComponentTypes::Register<RaycastReceiver>("RaycastReceiver");
  engine::ComponentTypes::Register<TzScrollView>("TzScrollView");
  engine::ComponentTypes::Register<UIPageable>("UIPageable");
  engine::ComponentTypes::Register<UIReuseable>("UIReuseable");
  engine::ComponentTypes::Register<UIUpgradeScroll>("UIUpgradeScroll");
  // The name leaves out the ADTask namespace, so it must differ from the other registered names by
  // itself.
  engine::ComponentTypes::Register<ADTask::ScrollRectNavigation>("ScrollRectNavigation");
}
