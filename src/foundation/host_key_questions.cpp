/*
 * Puts a host key question to the installed asker, or in an unattended run reports it and answers
 * with empty text at once. Otherwise the asker's answer and a single-shot timer share one state,
 * and whichever comes first reaches the caller.
 */
#include "foundation/host_key_questions.h"

#include <memory>
#include <utility>

#include "foundation/main_thread.h"
#include "foundation/ui_services.h"

namespace qor {

std::string UnattendedHostKeyText(int Kind, const std::string& Fingerprint,
                                  const std::string& UserAtHost) {
  // Any kind other than cHostKeyChanged gets the wording for an unknown key.
  const bool changed = Kind == cHostKeyChanged;
  std::string text = std::string(changed ? "Changed" : "Unknown") + " host key " + Fingerprint;
  if (!UserAtHost.empty()) text += " of " + UserAtHost;
  text += changed ? " not trusted; if the device's key was changed on purpose, update"
                  : " not trusted; if it is the device's key, store";
  text += " it in PuTTY's cache (connect once with plink";
  if (!UserAtHost.empty()) text += " " + UserAtHost;
  text += " and answer y), then run again";
  return text;
}

void AskHostKey(int Kind, const std::string& Fingerprint, THostKeyQuestions::TAnswerFn Answer,
                const std::string& UserAtHost) {
  if (IsUnattended()) {
    // Nobody may trust a key for the user.
    ReportUnattended("SSH host key", UnattendedHostKeyText(Kind, Fingerprint, UserAtHost));
    Answer({});
    return;
  }
  struct TPending {
    THostKeyQuestions::TAnswerFn Answer;
    bool Answered = false;
    TMainThreadService* Service = nullptr;
    std::shared_ptr<TMainThreadLink> Link;
    TMainThreadService::TTimerId Timer = 0;
  };
  // Shared ownership keeps the state alive after this function returns, for as long as the asker
  // or the timer holds a copy of the answer function.
  auto pending = std::make_shared<TPending>();
  pending->Answer = std::move(Answer);
  // The first answer counts: the asker's, or the empty one of the time-out.
  auto answer = [pending](const std::string& Text) {
    if (pending->Answered) return;
    pending->Answered = true;
    // Timer stays 0 while Ask runs, so an immediate answer never touches the still empty Link and
    // Service.
    if (pending->Timer != 0 && !pending->Link->Ended()) pending->Service->StopTimer(pending->Timer);
    pending->Timer = 0;
    const THostKeyQuestions::TAnswerFn call = std::move(pending->Answer);
    call(Text);
  };
  HostKeyQuestions().Ask(Kind, Fingerprint, answer);
  // An asker that answered before returning needs no timer.
  if (pending->Answered) return;
  TMainThreadService* service = MainThread();
  if (service == nullptr) return;
  pending->Service = service;
  pending->Link = service->Link();
  pending->Timer = service->StartSingleShot(cHostKeyAnswerMs, [answer] { answer({}); });
}

}  // namespace qor
