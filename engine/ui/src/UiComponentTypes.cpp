/*
 * Binds each UI component class to a text name in the ComponentTypes registry, all from one
 * function that must be called explicitly, as nothing here runs by itself at load time.
 */
#include "engine/ui/UiComponentTypes.h"

#include "engine/ComponentTypes.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/ContentSizeFitter.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/EventTrigger.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/LayoutElement.h"
#include "engine/ui/LayoutGroup.h"
#include "engine/ui/Mask.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/ScrollRect.h"
#include "engine/ui/Selectable.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

namespace engine {

// The names are string literals separate from the classes, so renaming a class leaves its
// registered name as it was. A new component needs both its header above and a line here, since
// the template argument names the class itself. Base classes get no entry merely because a derived
// one has it: Text is listed, but the MaskableGraphic it builds on is not.
void RegisterUiComponentTypes() {
  ComponentTypes::Register<RectTransform>("RectTransform");
  ComponentTypes::Register<Canvas>("Canvas");
  ComponentTypes::Register<CanvasScaler>("CanvasScaler");
  ComponentTypes::Register<GraphicRaycaster>("GraphicRaycaster");
  ComponentTypes::Register<VerticalLayoutGroup>("VerticalLayoutGroup");
  ComponentTypes::Register<HorizontalLayoutGroup>("HorizontalLayoutGroup");
  ComponentTypes::Register<GridLayoutGroup>("GridLayoutGroup");
  ComponentTypes::Register<ContentSizeFitter>("ContentSizeFitter");
  ComponentTypes::Register<LayoutElement>("LayoutElement");
  ComponentTypes::Register<Image>("Image");
  ComponentTypes::Register<RawImage>("RawImage");
  ComponentTypes::Register<Text>("Text");
  ComponentTypes::Register<Mask>("Mask");
  ComponentTypes::Register<RectMask2D>("RectMask2D");
  ComponentTypes::Register<Button>("Button");
  ComponentTypes::Register<Slider>("Slider");
  ComponentTypes::Register<Scrollbar>("Scrollbar");
  ComponentTypes::Register<InputField>("InputField");
  ComponentTypes::Register<Dropdown>("Dropdown");
  ComponentTypes::Register<ScrollRect>("ScrollRect");
  ComponentTypes::Register<EventTrigger>("EventTrigger");
}

}  // namespace engine
