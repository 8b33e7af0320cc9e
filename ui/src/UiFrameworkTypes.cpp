#include "ui/UiFrameworkTypes.h"

#include "engine/ComponentTypes.h"
#include "engine/ui/UiComponentTypes.h"
#include "ui/RaycastReceiver.h"
#include "ui/TzEmptyButton.h"
#include "ui/UiClickListener.h"
#include "ui/UiEventListener.h"

void RegisterUiFrameworkTypes() {
  engine::RegisterUiComponentTypes();
  engine::ComponentTypes::Register<UiEventListener>("UiEventListener");
  engine::ComponentTypes::Register<UiClickListener>("UiClickListener");
  engine::ComponentTypes::Register<TzEmptyButton>("TzEmptyButton");
  engine::ComponentTypes::Register<TzEmptyRaycast>("TzEmptyRaycast");
  engine::ComponentTypes::Register<RaycastReceiver>("RaycastReceiver");
}
