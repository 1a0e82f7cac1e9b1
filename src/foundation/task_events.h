#pragma once

// The two callbacks of a console-program run, and the holder that lets several objects report
// through one shared set of them.

#include <functional>
#include <string>
#include <utility>

namespace qor {

class TDosThread;

// Output kinds handed to TDosOutputEvent.
inline constexpr int cDosOutputText = 1;
inline constexpr int cDosOutputCommandLine = 2;

// Called on the main thread with a piece of output (Windows-1252 text), whoever started the run
// (an opaque reference handed back unchanged) and the output kind.
using TDosOutputEvent =
    std::function<void(TDosThread* thread, const std::string& text, void* container, int kind)>;
// Called on the main thread once the run has ended, with an empty text and the exit code.
using TDosDoneEvent =
    std::function<void(TDosThread* thread, const std::string& text, int exitCode)>;

class TTaskEvents {
 public:
  TDosDoneEvent OnDone;
  TDosOutputEvent OnOutput;

  void SetOnOutput(TDosOutputEvent handler) { OnOutput = std::move(handler); }
  void SetOnDone(TDosDoneEvent handler) { OnDone = std::move(handler); }
};

class TTaskEventsI {
 public:
  TTaskEventsI() = default;
  virtual ~TTaskEventsI() = default;
  // The current set may point at the own one: a copy would point into its source.
  TTaskEventsI(const TTaskEventsI&) = delete;
  TTaskEventsI& operator=(const TTaskEventsI&) = delete;

  // Makes `events` (not owned) current; nullptr restores the own set.
  void SetEvents(TTaskEvents* events) { events_ = events ? events : &ownEvents_; }
  TTaskEvents* GetEvents() const { return events_; }
  TTaskEvents& OwnEvents() { return ownEvents_; }

 private:
  TTaskEvents ownEvents_;
  TTaskEvents* events_ = &ownEvents_;
};

}  // namespace qor
