#pragma once

// The common base of the records that live in the configuration's lists.

namespace qor {

class TKXSetupOwner;

// The port index that devices and objects on the virtual (formula) port carry.
inline constexpr int kVirtualPortIndex = 102;

class TBaseType {
 public:
  virtual ~TBaseType() = default;
  // Position in the list that holds the item; set by renumbering.
  int Index = 0;
};

class TBaseObject : public TBaseType {
 public:
  virtual void SetOwner(TKXSetupOwner* Value) { Owner = Value; }
  TKXSetupOwner* GetOwner() const { return Owner; }

 protected:
  TKXSetupOwner* Owner = nullptr;
};

}  // namespace qor
