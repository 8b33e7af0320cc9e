// Registers the UI toolkit's component types by name for scene templates (and the
// engine's UI types with them): UiEventListener, UiClickListener, TzEmptyButton,
// TzEmptyRaycast, RaycastReceiver, TzScrollView, UIPageable, UIReuseable,
// UIUpgradeScroll, ScrollRectNavigation. Call once at start-up, on the main thread.
#pragma once

void RegisterUiFrameworkTypes();
