#pragma once

// The two questions an SSH tool asks about the device's host key, declared here so that the SSH
// jobs can ask the user without a user interface of their own. The Qt program installs its
// message boxes at start-up; until then, and in tests and headless runs, nobody is there to
// trust a key and every question gets the empty answer.
//
// Main thread only. An answer is what the caller types into the waiting tool: "y" trusts the
// key and stores it, "n" connects this once without storing it, "" abandons the connection.

#include <atomic>
#include <functional>
#include <string>

#include "foundation/app_log.h"

namespace qor {

// Kinds of question.
inline constexpr int cHostKeyNew = 1;      // a key the tool has not cached yet
inline constexpr int cHostKeyChanged = 2;  // a key that differs from the cached one

// A tool waits this long for an answer; then the question counts as unanswered.
inline constexpr int cHostKeyAnswerMs = 25000;

class THostKeyQuestions {
 public:
  using TAnswerFn = std::function<void(const std::string& Answer)>;

  virtual ~THostKeyQuestions() = default;
  // A key the tool has not cached yet.
  virtual std::string AskStoreHostKey(const std::string& Fingerprint) = 0;
  // A key that differs from the cached one.
  virtual std::string AskUpdateHostKey(const std::string& Fingerprint) = 0;
  // Asks without making the caller wait: Answer may be called at once or later, on the main
  // thread. The default asks the questions above and answers at once.
  virtual void Ask(int Kind, const std::string& Fingerprint, TAnswerFn Answer) {
    Answer(Kind == cHostKeyChanged ? AskUpdateHostKey(Fingerprint) : AskStoreHostKey(Fingerprint));
  }
};

// Answers for nobody: the connection is abandoned, with a line in the program log.
class THeadlessHostKeyQuestions : public THostKeyQuestions {
 public:
  std::string AskStoreHostKey(const std::string& Fingerprint) override {
    return Refuse("unknown", Fingerprint);
  }
  std::string AskUpdateHostKey(const std::string& Fingerprint) override {
    return Refuse("changed", Fingerprint);
  }

 private:
  static std::string Refuse(const char* What, const std::string& Fingerprint) {
    AppLogFile().LogInfo("SSH host key", std::string("No user to ask about the ") + What +
                                             " host key " + Fingerprint +
                                             ": the connection is abandoned");
    return {};
  }
};

namespace detail {
inline THeadlessHostKeyQuestions gHeadlessHostKeyQuestions;
inline std::atomic<THostKeyQuestions*> gHostKeyQuestions{nullptr};
}  // namespace detail

// The implementation stays owned by the caller and must outlive its use; null restores the
// headless default. Returns the implementation it replaces (null for the default).
inline THostKeyQuestions* SetHostKeyQuestions(THostKeyQuestions* Questions) {
  return detail::gHostKeyQuestions.exchange(Questions);
}

inline THostKeyQuestions& HostKeyQuestions() {
  THostKeyQuestions* questions = detail::gHostKeyQuestions.load();
  return questions != nullptr ? *questions : detail::gHeadlessHostKeyQuestions;
}

inline void AskStoreHostKey(const std::string& Fingerprint, std::string& Answer) {
  Answer = HostKeyQuestions().AskStoreHostKey(Fingerprint);
}

inline void AskUpdateHostKey(const std::string& Fingerprint, std::string& Answer) {
  Answer = HostKeyQuestions().AskUpdateHostKey(Fingerprint);
}

// What an unattended run says of a host key it did not trust: the key, whose it is (UserAtHost,
// when known) and what to do.
std::string UnattendedHostKeyText(int Kind, const std::string& Fingerprint,
                                  const std::string& UserAtHost = {});

// The question of a tool that waits at its prompt. Answer is called exactly once, on the main
// thread: with the installed questions' answer, or with "" when none came within
// cHostKeyAnswerMs of their return (a modal question holds the time while it is open); a later
// answer is ignored. While the program runs unattended nobody is asked: the answer is "" at
// once, and the question goes to standard error and the program log.
void AskHostKey(int Kind, const std::string& Fingerprint, THostKeyQuestions::TAnswerFn Answer,
                const std::string& UserAtHost = {});

}  // namespace qor
