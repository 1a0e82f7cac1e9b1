/*
 * Gates the changed and query handlers behind a nesting update counter and two silence flags, and
 * swallows what those handlers throw.
 */
#include "model/change_notifier.h"

#include <exception>

namespace qor {

void TKXChangeNotifier::EndUpdate() {
  if (FUpdateCount > 0) --FUpdateCount;
  // With the count already 0, an unmatched call notifies too.
  if (FUpdateCount == 0) NotifyChanged(kx_ckEndUpdate, 0, -1);
}

bool TKXChangeNotifier::NotifyAllowed(bool Flag) const {
  if (FUpdateCount > 0) return false;
  // NotifyChanged passes FInternalChange and AskQueryChange passes FSuppress, so each obeys only
  // its own flag.
  if (Flag && (FInternalChange || FSuppress)) return false;
  return true;
}

void TKXChangeNotifier::NotifyChanged(int Kind, int A, int B) {
  if (!FOnChanged || !NotifyAllowed(FInternalChange)) return;
  // A failing view must not stop the operation that changed the configuration.
  try {
    FOnChanged(Kind, A, B);
  } catch (const std::exception&) {
  } catch (...) {
  }
}

void TKXChangeNotifier::NotifyChangedAndClear(int Kind, int A, int B) {
  NotifyChanged(Kind, A, B);
  ClearSuppressFlags();
}

bool TKXChangeNotifier::AskQueryChange(int Kind, int A, int B) {
  bool allow = true;
  if (FOnQuery && NotifyAllowed(FSuppress)) {
    try {
      FOnQuery(Kind, A, B, allow);
    } catch (const std::exception&) {
    } catch (...) {
    }
  }
  return allow;
}

void TKXChangeNotifier::DoClear() {
  // Neither the counter nor the flags hold this back, and exceptions pass through.
  if (FOnClear) FOnClear();
}

}  // namespace qor
