// What the start-up installs of the localisation: the localised label registered by name
// for scene templates, and the localisation service as the text source of the game
// utilities (UtilsProject::GetString, config/LocalizedTextSource.h). Call once at start-up,
// on the main thread.
#pragma once

// Registers LocalizeTextUi under its name with engine::ComponentTypes.
void RegisterLocalizeTypes();

namespace Quillmoor {

// Makes LocalizationManager the source of UtilsProject::GetString.
void RegisterLocalizedTextSource();

}  // namespace Quillmoor
