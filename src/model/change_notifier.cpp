#include "model/change_notifier.h"

#include <exception>

namespace qor {

void TKXChangeNotifier::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  if (FUpdateCount == 0) NotifyChanged(kx_ckEndUpdate, 0, -1);
}

bool TKXChangeNotifier::NotifyAllowed(bool flag) const {
  if (FUpdateCount > 0) return false;
  if (flag && (FInternalChange || FSuppress)) return false;
  return true;
}

void TKXChangeNotifier::NotifyChanged(int kind, int a, int b) {
  if (!FOnChanged || !NotifyAllowed(FInternalChange)) return;
  // A failing view must not stop the operation that changed the configuration.
  try {
    FOnChanged(kind, a, b);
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
  if (FOnQuery && NotifyAllowed(FSuppress)) {
    try {
      FOnQuery(kind, a, b, allow);
    } catch (const std::exception&) {
    } catch (...) {
    }
  }
  return allow;
}

void TKXChangeNotifier::DoClear() {
  if (FOnClear) FOnClear();
}

}  // namespace qor
