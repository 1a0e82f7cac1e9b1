#pragma once

// The progress reporter of long operations (reading and writing files, transfers).

#include <functional>

namespace qor {

class TProgressUpdater {
 public:
  std::function<void(TProgressUpdater* Sender, float Position)> OnProgress;

  void Start();
  // Step := Span / Count, a Count below 1 taken as 1.
  void SetStep(int Count, float Span);
  void Step();
  // Position := X, at most 1.0; fires OnProgress.
  void SetPosition(float X);
  void Finish();
  // True from creation or Start until Finish: a writer that did not finish failed.
  bool IsUnfinished() const { return FState == 1; }
  float Position() const { return FPosition; }
  float StepSize() const { return FStep; }

 private:
  int FState = 1;
  float FStep = 0;
  float FPosition = 0;
};

}  // namespace qor
