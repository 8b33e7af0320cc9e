// The base of the components that localise a label: the label's text key, the locale it
// was last localised in, and the lifecycle that localises it when it starts and again
// when it is enabled after a change of locale. Main thread only.
#pragma once

#include "engine/Component.h"

#include <string>
#include <string_view>

namespace Quillmoor {

class AbstractLocalize : public engine::Behaviour {
 public:
  // The text key as authored (it may carry the "&key" prefix).
  std::string Term;
  // The locale the label was last localised in; "" until then.
  std::string CurrLocalize;

  // Whether CurrLocalize differs from the current locale.
  bool NeedChangeLocalize() const;
  // Stores the key and localises the label.
  void SetTerm(std::string term);
  const std::string& GetTerm() const { return Term; }

  // Fills the label with the text of the current locale.
  virtual void Localize() = 0;

  std::string_view TypeName() const override { return "AbstractLocalize"; }

 protected:
  void OnEnable() override;
  void Start() override;
};

}  // namespace Quillmoor
