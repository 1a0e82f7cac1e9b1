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
    std::function<void(TDosThread* Thread, const std::string& Text, void* Container, int Kind)>;
// Called on the main thread once the run has ended, with an empty text and the exit code.
using TDosDoneEvent =
    std::function<void(TDosThread* Thread, const std::string& Text, int ExitCode)>;

class TTaskEvents {
 public:
  TDosDoneEvent OnDone;
  TDosOutputEvent OnOutput;

  void SetOnOutput(TDosOutputEvent Handler) { OnOutput = std::move(Handler); }
  void SetOnDone(TDosDoneEvent Handler) { OnDone = std::move(Handler); }
};

class TTaskEventsI {
 public:
  TTaskEventsI() = default;
  virtual ~TTaskEventsI() = default;
  // The current set may point at the own one: a copy would point into its source.
  TTaskEventsI(const TTaskEventsI&) = delete;
  TTaskEventsI& operator=(const TTaskEventsI&) = delete;

  // Makes `Events` (not owned) current; nullptr restores the own set.
  void SetEvents(TTaskEvents* Events) { FEvents = Events ? Events : &FOwnEvents; }
  TTaskEvents* GetEvents() const { return FEvents; }
  TTaskEvents& OwnEvents() { return FOwnEvents; }

 private:
  TTaskEvents FOwnEvents;
  TTaskEvents* FEvents = &FOwnEvents;
};

}  // namespace qor
