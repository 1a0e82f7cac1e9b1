// The SSH jobs ask the program's host-key questions (the dialogs the editor installs) and type
// the answer into plink.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "comm/ssh_session.h"
#include "foundation/host_key_questions.h"
#include "ssh_fixture.h"

namespace qor {
namespace {

// Answers through the two overrides that return the reply directly, and records the kind of
// question together with its fingerprint, so one list shows which question came and how often. An
// empty Reply stands for a user who gives no answer.
class TRecordedQuestions : public THostKeyQuestions {
 public:
  std::string AskStoreHostKey(const std::string& Fingerprint) override {
    Asked.push_back("store " + Fingerprint);
    return Reply;
  }
  std::string AskUpdateHostKey(const std::string& Fingerprint) override {
    Asked.push_back("update " + Fingerprint);
    return Reply;
  }
  std::string Reply;
  std::vector<std::string> Asked;
};

// A missing file reads as an empty string, so a cache that does not exist yet can be compared with
// a later one.
std::string ReadCacheFile(const std::string& Name) {
  std::ifstream in(Name, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

using SshHostKeyService = test::TSshDeviceTest;

TEST_F(SshHostKeyService, TheUsersAnswerReachesPlink) {
  struct Case {
    bool Changed;
    std::string Reply;
    bool Read;
    bool Cached;
  };
  // Read and Cached differ for "n": the connection goes on and the configuration is read, but the
  // key is not stored. An empty reply ends the road with neither.
  const Case cases[] = {
      {false, "y", true, true}, {false, "n", true, false}, {false, "", false, false},
      {true, "y", true, true},  {true, "n", true, false},  {true, "", false, false},
  };
  const std::string cache = Device().Folder() + "/putty/sshhostkeys";
  for (const Case& c : cases) {
    Device().ForgetHostKeys();
    if (c.Changed) {
      Device().TrustHostKey();
      Device().StopServer();
      Device().StartServer(true);
    }
    // Taken after the old key was cached and the server changed its key, so in the Changed rows a
    // difference means the cached key was replaced.
    const std::string before = ReadCacheFile(cache);
    TRecordedQuestions questions;
    questions.Reply = c.Reply;
    THostKeyQuestions* previous = SetHostKeyQuestions(&questions);
    {
      TPuttySSHComX ssh(&Settings());
      test::TRoadListener road(ssh);
      ssh.Archive().Verify = 0;
      ssh.ReadConfiguration();
      ASSERT_TRUE(Pump([&] { return road.Ended() && !ssh.Archive().IsBusy(); }));
      EXPECT_EQ(road.Has("11 6 "), c.Read) << c.Changed << " " << c.Reply;
      if (!c.Read) {
        EXPECT_TRUE(road.Has("3 4 #Error: check log"));
      }
    }
    // Restored only after the session's block has closed, since the session may ask through the
    // local object until then.
    SetHostKeyQuestions(previous);
    ASSERT_EQ(questions.Asked.size(), 1u);
    EXPECT_TRUE(questions.Asked[0].starts_with(c.Changed ? "update ssh-ed25519 255 SHA256:"
                                                         : "store ssh-ed25519 255 SHA256:"))
        << questions.Asked[0];
    EXPECT_EQ(ReadCacheFile(cache) != before, c.Cached) << c.Changed << " " << c.Reply;
  }
}

}  // namespace
}  // namespace qor
