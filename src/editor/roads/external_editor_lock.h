#pragma once

// Whether an external editor (the PLC editor, the formula tool) works on the configuration:
// while one does, nothing may edit the configuration or replace it under it. The session owns
// the lock; the roads that run the editors set it, and whoever shows controls that edit or
// replace the configuration follows it.

#include <functional>
#include <utility>
#include <vector>

namespace qor {

class TExternalEditorLock {
 public:
  using TFollower = std::function<void(bool Locked)>;

  bool IsLocked() const { return FLocked; }
  // Every follower is told, also when the state stays: controls enabled since follow it again.
  void SetLocked(bool Locked) {
    FLocked = Locked;
    for (const TFollower& follower : FFollowers) follower(Locked);
  }
  // Followers are told in the order they were added; none is told when added.
  void AddFollower(TFollower Follower) { FFollowers.push_back(std::move(Follower)); }

 private:
  bool FLocked = false;
  std::vector<TFollower> FFollowers;
};

}  // namespace qor
