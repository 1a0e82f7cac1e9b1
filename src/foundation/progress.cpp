/*
 * Advances a position in fixed steps, capped at 1.0, and passes it to OnProgress.
 */
#include "foundation/progress.h"

#include <algorithm>

namespace qor {

void TProgressUpdater::Start() {
  FState = 1;
  SetPosition(0);
}

void TProgressUpdater::SetStep(int Count, float Span) {
  FStep = Span / static_cast<float>(std::max(Count, 1));
}

void TProgressUpdater::Step() {
  FState = 1;
  SetPosition(FPosition + FStep);
}

void TProgressUpdater::SetPosition(float X) {
  FPosition = X > 1.0f ? 1.0f : X;
  if (OnProgress) OnProgress(this, FPosition);
}

void TProgressUpdater::Finish() {
  // Cleared first, so that OnProgress already finds IsUnfinished false.
  FState = 0;
  SetPosition(0);
}

}  // namespace qor
