/*
 * Returns the node's click listener, adding one if needed.
 */
#include "ui/UiClickListener.h"

#include "core/ComponentExtensions.h"

UiClickListener* UiClickListener::Get(engine::SceneNode* go) { return SceneNode_Behaviour::GetOrCreateComponent<UiClickListener>(go); }
