#pragma once

// How the configuration reports structural changes to the user interface: a changed handler
// with a change kind and two numbers, a query handler asked before deletions, a clear handler,
// and the means to hold notifications back during bulk work or silent operations.

#include <cstdint>
#include <functional>

namespace qor {

// Change kinds sent to the changed and query handlers.
enum TKXChangeKind : int {
  kx_ckEndUpdate = 0,
  kx_ckPorts = 7,
  kx_ckDevices = 8,
  kx_ckObjects = 9,
  kx_ckFormulas = 10,
};

class TKXChangeNotifier {
 public:
  using ChangedHandler = std::function<void(int Kind, int A, int B)>;
  // The handler may set `allow` to false to refuse the change.
  using QueryHandler = std::function<void(int Kind, int A, int B, bool& Allow)>;
  using ClearHandler = std::function<void()>;

  void SetOnChanged(ChangedHandler Handler) { FOnChanged = std::move(Handler); }
  void SetOnQueryChange(QueryHandler Handler) { FOnQuery = std::move(Handler); }
  void SetOnClear(ClearHandler Handler) { FOnClear = std::move(Handler); }

  void BeginUpdate() { ++FUpdateCount; }
  // Never below 0; reaching 0 sends the end of the bulk update.
  void EndUpdate();
  int32_t UpdateCount() const { return FUpdateCount; }

  bool NotifyAllowed(bool Flag) const;
  // Calls the changed handler unless held back; an exception it raises is swallowed.
  void NotifyChanged(int Kind, int A, int B);
  void NotifyChangedAndClear(int Kind, int A, int B);
  // True unless the query handler refuses; an exception it raises is swallowed and leaves the
  // answer as the handler last set it.
  bool AskQueryChange(int Kind, int A, int B);

  // The next deletion runs silently and without asking.
  void SuppressNotifications() { FInternalChange = FSuppress = true; }
  void ClearSuppressFlags() { FInternalChange = FSuppress = false; }
  // Set while a silent operation runs: its notifications do not go out.
  void SetInternalChange(bool Value) { FInternalChange = Value; }
  bool InternalChange() const { return FInternalChange; }
  bool Suppressed() const { return FSuppress; }

  void DoClear();

 private:
  int32_t FUpdateCount = 0;
  bool FInternalChange = false;
  bool FSuppress = false;
  ChangedHandler FOnChanged;
  QueryHandler FOnQuery;
  ClearHandler FOnClear;
};

}  // namespace qor
