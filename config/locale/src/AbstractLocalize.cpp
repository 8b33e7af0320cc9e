/*
 * Drives the derived class's Localize: start and a new key run it unconditionally, enabling only
 * while CurrLocalize, which Localize must update, differs from the current locale.
 */
#include "config/AbstractLocalize.h"

#include "config/LocalizationManager.h"

#include <utility>

namespace Quillmoor {

bool AbstractLocalize::NeedChangeLocalize() const {
  return CurrLocalize != LocalizationManager::Instance()->GetCurrentLocale();
}

void AbstractLocalize::SetTerm(std::string term) {
  Term = std::move(term);
  Localize();
}

void AbstractLocalize::OnEnable() {
  if (NeedChangeLocalize()) Localize();
}

void AbstractLocalize::Start() { Localize(); }

}  // namespace Quillmoor
