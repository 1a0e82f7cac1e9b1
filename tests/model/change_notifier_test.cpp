/*
 * Checks when a change notifier calls its handlers and when it holds them back: in nested bulk
 * updates, under suppression, under the internal-change flag, and when a handler throws. The
 * fixture's handlers append their arguments to two lists, so a test can drive the notifier and
 * compare what arrived. The query handler reads its answer at call time, so a test may change it
 * midway.
 */
#include "model/change_notifier.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

namespace qor {
namespace {

struct Sent {
  int kind, a, b;
  bool operator==(const Sent&) const = default;
};

class ChangeNotifierTest : public ::testing::Test {
 protected:
  void SetUp() override {
    n.SetOnChanged([this](int kind, int a, int b) { sent.push_back({kind, a, b}); });
    n.SetOnQueryChange([this](int kind, int a, int b, bool& allow) {
      asked.push_back({kind, a, b});
      allow = answer;
    });
  }
  TKXChangeNotifier n;
  std::vector<Sent> sent;
  std::vector<Sent> asked;
  bool answer = true;
};

TEST_F(ChangeNotifierTest, BulkUpdateHoldsEverythingBackAndEndsWithKindZero) {
  n.BeginUpdate();
  n.BeginUpdate();
  n.NotifyChanged(kx_ckPorts, 3, -1);
  answer = false;
  EXPECT_TRUE(n.AskQueryChange(kx_ckPorts, 0, 1));  // not asked, so it goes ahead
  // Takes the nesting from 2 to 1, so nothing may be sent yet.
  n.EndUpdate();
  EXPECT_TRUE(sent.empty());
  n.EndUpdate();
  n.EndUpdate();  // without a matching BeginUpdate: stays at 0 and still sends
  EXPECT_EQ(n.UpdateCount(), 0);
  // One entry comes from the outermost EndUpdate, one from the unmatched call; the ports change
  // itself is not replayed.
  EXPECT_EQ(sent, (std::vector<Sent>{{0, 0, -1}, {0, 0, -1}}));
  EXPECT_TRUE(asked.empty());
}

TEST_F(ChangeNotifierTest, QueryCanRefuseUnlessSuppressed) {
  answer = false;
  EXPECT_FALSE(n.AskQueryChange(kx_ckDevices, 2, 1));
  // The 8 is the value of kx_ckDevices, written out so that renumbering the kind fails here.
  EXPECT_EQ(asked, (std::vector<Sent>{{8, 2, 1}}));
  n.SuppressNotifications();
  EXPECT_TRUE(n.AskQueryChange(kx_ckDevices, 2, 1));
  n.NotifyChangedAndClear(kx_ckDevices, 2, -1);  // silent, then the flags clear
  EXPECT_TRUE(sent.empty());
  EXPECT_FALSE(n.Suppressed());
  EXPECT_FALSE(n.InternalChange());
  n.NotifyChanged(kx_ckDevices, 2, -1);
  EXPECT_EQ(sent, (std::vector<Sent>{{8, 2, -1}}));
}

TEST_F(ChangeNotifierTest, InternalChangeSilencesNotificationsButStillAsks) {
  n.SetInternalChange(true);
  n.NotifyChanged(kx_ckObjects, 0, 0);
  EXPECT_TRUE(sent.empty());
  answer = false;
  // Unlike suppression, this flag leaves the refusal in force.
  EXPECT_FALSE(n.AskQueryChange(kx_ckObjects, 0, 1));
}

TEST_F(ChangeNotifierTest, HandlersThatRaiseDoNotStopTheOperation) {
  n.SetOnChanged([](int, int, int) { throw std::runtime_error("view failed"); });
  EXPECT_NO_THROW(n.NotifyChanged(kx_ckPorts, 0, -1));
  n.SetOnQueryChange([](int, int, int, bool& allow) {
    // Set before the throw: the refusal must survive the exception.
    allow = false;
    throw std::runtime_error("dialog failed");
  });
  EXPECT_FALSE(n.AskQueryChange(kx_ckPorts, 0, 1));
  int cleared = 0;
  n.SetOnClear([&] { ++cleared; });
  n.DoClear();
  EXPECT_EQ(cleared, 1);
}

}  // namespace
}  // namespace qor
