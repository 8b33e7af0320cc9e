// Registers every component type of the UI layer by its name (its TypeName()), so that
// scene templates can name them: RectTransform, Canvas, CanvasScaler, GraphicRaycaster,
// the layout components, the graphics and widgets, masks, ScrollRect, EventTrigger.
// Call once at start-up, on the main thread, before templates are instantiated.
#pragma once

namespace engine {

void RegisterUiComponentTypes();

}  // namespace engine
