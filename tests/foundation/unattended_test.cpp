// Questions while nobody watches the program, and the host-key question a waiting tool asks.

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "foundation/host_key_questions.h"
#include "foundation/main_thread.h"
#include "foundation/ui_services.h"
#include "scoped_registration.h"

namespace qor {
namespace {

// Switches the unattended mode on for one scope.
class TUnattendedScope {
 public:
  TUnattendedScope() { SetUnattended(true); }
  // Writes false instead of restoring the earlier state, so two of these must not nest: the inner
  // one's end would switch the mode off for the outer.
  ~TUnattendedScope() { SetUnattended(false); }
};

// Answers IDYES, which no unattended case below expects, so a box that did get through would show
// in the result as well as in Shown.
struct TCountingUi : TUiServices {
  int ShowMessageBox(void*, std::string_view, std::string_view, uint32_t) override {
    ++Shown;
    return mb::IDYES;
  }
  uint32_t ResolveColor(uint32_t Color) override { return Color; }
  int Shown = 0;
};

TEST(Unattended, NoBoxIsShownAndEveryQuestionIsDeclined) {
  using namespace mb;
  struct Case {
    uint32_t Flags;
    int Expected;
  };
  // The button set decides the answer and the default button does not: MB_DEFBUTTON1 still gives
  // IDNO where Yes is the default, and MB_DEFBUTTON3 still gives IDABORT where Ignore is.
  const Case cases[] = {
      {MB_OK | MB_ICONERROR, IDOK},
      {MB_OKCANCEL | MB_ICONWARNING, IDCANCEL},  // write guard, format question
      {MB_YESNO | MB_ICONWARNING, IDNO},
      {MB_YESNOCANCEL | MB_ICONWARNING, IDNO},  // save question: nothing is saved
      {MB_YESNOCANCEL | MB_DEFBUTTON1, IDNO},
      {MB_RETRYCANCEL, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, IDABORT},
  };
  TCountingUi ui;
  test::TScopedRegistration installed(SetUiServices, &ui);
  for (const Case& c : cases) {
    TUnattendedScope unattended;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ShowMessageBox(nullptr, "There are errors\r\nin configuration.", "Errors", c.Flags),
              c.Expected)
        << c.Flags;
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Errors: There are errors in configuration.\n");
  }
  EXPECT_EQ(ui.Shown, 0);
  {
    // A device's text may carry terminal control sequences: none reaches standard error.
    TUnattendedScope unattended;
    testing::internal::CaptureStderr();
    // The escape character, \x07 and the tab each become a space, and the space already standing
    // before the first is kept, hence two in a row after "to".
    ShowMessageBox(nullptr, "File loaded to \x1b]0;x\x07KXP\tat host", "Apply", MB_YESNO);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Apply: File loaded to  ]0;x KXP at host\n");
  }
  // A closing full stop or colon of the caption is dropped before ": " is added, so the three
  // captions give one and the same line.
  for (const char* caption : {"Error.", "Error:", "Error"}) {
    TUnattendedScope unattended;
    testing::internal::CaptureStderr();
    ShowMessageBox(nullptr, "Nothing was written.", caption, MB_ICONERROR);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error: Nothing was written.\n") << caption;
  }
  // Attended again: the installed boxes answer.
  EXPECT_EQ(ShowMessageBox(nullptr, "t", "c", MB_YESNOCANCEL), IDYES);
  EXPECT_EQ(ui.Shown, 1);
}

// Answers at once, later (kept for the test) or never, as the test says.
class TAsker : public THostKeyQuestions {
 public:
  std::string AskStoreHostKey(const std::string&) override { return "modal"; }
  std::string AskUpdateHostKey(const std::string&) override { return "modal"; }
  void Ask(int Kind, const std::string& Fingerprint, TAnswerFn Answer) override {
    Asked.push_back(std::to_string(Kind) + " " + Fingerprint);
    if (Reply) {
      Answer(*Reply);
    } else {
      Later = std::move(Answer);
    }
  }
  std::optional<std::string> Reply;
  TAnswerFn Later;
  std::vector<std::string> Asked;
};

class HostKeyAnswer : public ::testing::Test {
 protected:
  // Main takes its time from Now through the lambda, so the long time limit is tested without
  // waiting. The setter lambda reads the previous service before it sets the new one; the other
  // order would return the new one.
  HostKeyAnswer()
      : Main([this] { return Now; }),
        Installed(
            [](TMainThreadService* service) {
              TMainThreadService* previous = MainThread();
              SetMainThread(service);
              return previous;
            },
            &Main) {}
  // Moves the clock first, then runs what has come due; with the two swapped, a timeout would show
  // one call late.
  void Advance(int Ms) {
    Now += std::chrono::milliseconds(Ms);
    Main.ProcessPending();
  }
  // Returns a copy of the answers so far, so an answer given during the call is already in it and
  // a pending one is not.
  std::vector<std::string> Ask(int Kind) {
    AskHostKey(Kind, "ssh-ed25519 255 SHA256:abc",
               [this](const std::string& answer) { Answers.push_back(answer); });
    return Answers;
  }

  // Declared in the order of use: Main reads Now, and Installed holds the address of Main.
  // Destruction runs backwards, so Installed goes while Main still exists.
  TPumpedMainThread::TTimePoint Now{};
  TPumpedMainThread Main;
  test::TScopedRegistration<TMainThreadService*> Installed;
  std::vector<std::string> Answers;
};

TEST_F(HostKeyAnswer, TheFirstAnswerWithin25SecondsCounts) {
  TAsker asker;
  test::TScopedRegistration questions(SetHostKeyQuestions, &asker);

  asker.Reply = "y";
  EXPECT_EQ(Ask(cHostKeyNew), std::vector<std::string>{"y"});
  Advance(cHostKeyAnswerMs);
  EXPECT_EQ(Answers.size(), 1u);

  // An answer that comes later, within the time.
  Answers.clear();
  asker.Reply.reset();
  EXPECT_TRUE(Ask(cHostKeyChanged).empty());
  // Stops one millisecond short of the limit, so the answer still counts; the last step to the
  // limit must then add no empty answer.
  Advance(cHostKeyAnswerMs - 1);
  asker.Later("n");
  Advance(1);
  EXPECT_EQ(Answers, std::vector<std::string>{"n"});

  // None: the empty answer abandons the connection, and a late one is ignored.
  Answers.clear();
  Ask(cHostKeyNew);
  Advance(cHostKeyAnswerMs - 1);
  EXPECT_TRUE(Answers.empty());
  Advance(1);
  EXPECT_EQ(Answers, std::vector<std::string>{""});
  asker.Later("y");
  EXPECT_EQ(Answers, std::vector<std::string>{""});
  EXPECT_EQ(asker.Asked, (std::vector<std::string>{"1 ssh-ed25519 255 SHA256:abc",
                                                   "2 ssh-ed25519 255 SHA256:abc",
                                                   "1 ssh-ed25519 255 SHA256:abc"}));
}

TEST_F(HostKeyAnswer, ModalQuestionsAnswerAtOnceAndTheHeadlessDefaultTrustsNothing) {
  // Overrides the two blocking questions but not Ask, so the answers show that the inherited Ask
  // passes cHostKeyNew to the store question and cHostKeyChanged to the update question.
  struct TModal : THostKeyQuestions {
    std::string AskStoreHostKey(const std::string& Fp) override { return "store " + Fp; }
    std::string AskUpdateHostKey(const std::string& Fp) override { return "update " + Fp; }
  } modal;
  {
    test::TScopedRegistration questions(SetHostKeyQuestions, &modal);
    Ask(cHostKeyNew);
    Ask(cHostKeyChanged);
  }
  // The registration has ended with its scope. The answer is checked after the full time, so it
  // may come at once or at the limit.
  Ask(cHostKeyNew);
  Advance(cHostKeyAnswerMs);
  EXPECT_EQ(Answers, (std::vector<std::string>{"store ssh-ed25519 255 SHA256:abc",
                                               "update ssh-ed25519 255 SHA256:abc", ""}));
}

TEST_F(HostKeyAnswer, UnattendedNobodyIsAskedAndNoKeyIsTrusted) {
  TAsker asker;
  asker.Reply = "y";
  test::TScopedRegistration questions(SetHostKeyQuestions, &asker);
  TUnattendedScope unattended;
  testing::internal::CaptureStderr();
  EXPECT_EQ(Ask(cHostKeyChanged), std::vector<std::string>{""});
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "SSH host key: Changed host key ssh-ed25519 255 SHA256:abc not trusted; if the "
            "device's key was changed on purpose, update it in PuTTY's cache (connect once with "
            "plink and answer y), then run again\n");
  EXPECT_TRUE(asker.Asked.empty());
}

}  // namespace
}  // namespace qor
