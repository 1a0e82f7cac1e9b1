#include "model/change_notifier.h"

#include <exception>

namespace qor {

void TKXChangeNotifier::EndUpdate() {
  if (updateCount_ > 0) --updateCount_;
  if (updateCount_ == 0) NotifyChanged(kx_ckEndUpdate, 0, -1);
}

bool TKXChangeNotifier::NotifyAllowed(bool flag) const {
  if (updateCount_ > 0) return false;
  if (flag && (internalChange_ || suppress_)) return false;
  return true;
}

void TKXChangeNotifier::NotifyChanged(int kind, int a, int b) {
  if (!onChanged_ || !NotifyAllowed(internalChange_)) return;
  // A failing view must not stop the operation that changed the configuration.
  try {
    onChanged_(kind, a, b);
  } catch (const std::exception&) {
  } catch (...) {
  }
}

void TKXChangeNotifier::NotifyChangedAndClear(int kind, int a, int b) {
  NotifyChanged(kind, a, b);
  ClearSuppressFlags();
}

bool TKXChangeNotifier::AskQueryChange(int kind, int a, int b) {
  bool allow = true;
  if (onQuery_ && NotifyAllowed(suppress_)) {
    try {
      onQuery_(kind, a, b, allow);
    } catch (const std::exception&) {
    } catch (...) {
    }
  }
  return allow;
}

void TKXChangeNotifier::DoClear() {
  if (onClear_) onClear_();
}

}  // namespace qor
