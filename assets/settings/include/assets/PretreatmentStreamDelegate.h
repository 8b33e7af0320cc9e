// The hook type a project can plug into the asset settings; nothing in the SDK calls it.
#pragma once

namespace BrindleCore::Asset {

class PretreatmentStreamDelegate {
 public:
  virtual ~PretreatmentStreamDelegate() = default;
  // The base only logs the error "PretreatmentStreamDelegate.ExecutePretreatment".
  virtual void ExecutePretreatment();
};

}  // namespace BrindleCore::Asset
