/*
 * Replays recorded plink and pscp output through TSshOutputLines and compares the result with
 * expected lists. Parse feeds pieces of output and collects the typed lines, and Events shrinks
 * those to short strings with ClassifyToolLine. The same recordings are then fed in two pieces and
 * byte by byte, where the typed lines themselves must match those of the uncut output. The other
 * tests use short literal inputs for prompts, runner lines, the classifier, the log text and
 * failure causes.
 */
#include "comm/ssh_parsers.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "ssh_recorded_output.h"

namespace qor {
namespace {

constexpr std::string_view cFingerprint =
    "ssh-ed25519 255 SHA256:rTCSex5jPMY9b67aig4is1OdxX1iQwV/f2etuDTmV9M";

// What a road sees of a run: prompts, fingerprints and the lines a tool line means something in.
std::vector<std::string> Events(const std::vector<TSshLine>& Lines) {
  std::vector<std::string> events;
  for (const TSshLine& line : Lines) {
    switch (line.Kind) {
      case TSshLineKind::Fingerprint:
        events.push_back("fingerprint " + line.Text);
        break;
      case TSshLineKind::StoreKeyPrompt:
        events.push_back("store? " + line.Text);
        break;
      case TSshLineKind::UpdateKeyPrompt:
        events.push_back("update? " + line.Text);
        break;
      case TSshLineKind::PasswordPrompt:
        events.push_back("password? " + line.Text);
        break;
      case TSshLineKind::LoginPrompt:
        events.push_back("login?");
        break;
      case TSshLineKind::Line: {
        // Lines the classifier gives no kind are dropped, so an extra chatty line in a recording
        // does not fail the event comparison. The cut tests still compare it.
        const TSshToolLine tool = ClassifyToolLine(line.Text);
        if (tool.Kind != TSshToolLineKind::None) {
          // The kind goes in as its number, then a space, then the text. A kind without text
          // leaves the space at the end, as Kind() does.
          events.push_back(std::to_string(static_cast<int>(tool.Kind)) + " " + tool.Text);
        }
        break;
      }
    }
  }
  return events;
}

std::vector<TSshLine> Parse(const std::vector<std::string_view>& Pieces) {
  TSshOutputLines parser(0, "root@127.0.0.1");
  std::vector<TSshLine> all;
  for (std::string_view piece : Pieces) {
    for (auto& line : parser.Feed(piece)) all.push_back(std::move(line));
  }
  // Finish hands out a last line that never got its line end; without it such a line would be
  // missing from the result.
  for (auto& line : parser.Finish()) all.push_back(std::move(line));
  return all;
}

// Writes an expected event the way Events does, so the two must change together.
std::string Kind(TSshToolLineKind Kind, std::string_view Text = {}) {
  return std::to_string(static_cast<int>(Kind)) + " " + std::string(Text);
}

using K = TSshToolLineKind;
const std::string cFp = "fingerprint " + std::string(cFingerprint);

struct TRecording {
  const char* Name;
  std::string_view Output;
  std::vector<std::string> Events;
};

const std::vector<TRecording>& Recordings() {
  // Built on the first call from a running test, when cFp has already been initialised.
  static const std::vector<TRecording> recordings = {
      {"new key, y typed ahead",
       test::cPlinkNewKeyAnsweredY,
       {Kind(K::Connecting), cFp, cFp,
        "store? Store key in cache? (y/n, Return cancels connection, i for more info)",
        Kind(K::Connected), Kind(K::Closed)}},
      {"download",
       test::cPscpDownload,
       {Kind(K::Connecting), cFp, Kind(K::Connected),
        Kind(K::Progress, "dl.bin                    | 32 kB |  32.0 kB/s | ETA: 00:00:02 |  32%"),
        Kind(K::Progress, "dl.bin                    | 97 kB |  97.7 kB/s | ETA: 00:00:00 | 100%"),
        Kind(K::TransferEnded), Kind(K::Closed)}},
      {"missing remote file",
       test::cPscpMissingFile,
       {Kind(K::Connecting), cFp, Kind(K::Connected), Kind(K::Closed)}},
      {"refused port",
       test::cPlinkRefused,
       {Kind(K::Connecting), Kind(K::Failed, "Failed to connect to 127.0.0.1: Connection refused"),
        Kind(K::Failed, "FATAL ERROR: Connection refused")}},
      {"wrong password",
       test::cPlinkWrongPassword,
       {Kind(K::Connecting), cFp, Kind(K::WrongPassword), Kind(K::WrongPassword)}},
      {"new key refused",
       test::cPlinkNewKeyRefused,
       {Kind(K::Connecting), cFp, cFp,
        "store? Store key in cache? (y/n, Return cancels connection, i for more info)",
        Kind(K::Aborted, "Connection abandoned."),
        Kind(K::Aborted, "User aborted at host key verification")}},
      {"changed key refused",
       test::cPlinkChangedKeyRefused,
       {Kind(K::Connecting), cFp, cFp,
        "update? Update cached key? (y/n, Return cancels connection, i for more info)",
        Kind(K::Aborted, "Connection abandoned."),
        Kind(K::Aborted, "User aborted at host key verification")}},
      {"no password",
       test::cPlinkNoPassword,
       {Kind(K::Connecting), cFp, "password? root@127.0.0.1's password:",
        Kind(K::Aborted, "User aborted at password prompt")}},
      {"unknown host",
       test::cPlinkUnknownHost,
       {Kind(K::Connecting), Kind(K::Failed, "Unable to open connection:")}},
  };
  return recordings;
}

TEST(SshOutputLines, RecordedOutputMeansWhatTheRoadsExpect) {
  for (const TRecording& recording : Recordings()) {
    EXPECT_EQ(Events(Parse({recording.Output})), recording.Events) << recording.Name;
  }
}

// The runner cuts its reads anywhere: every cut, and a runner line between the two pieces,
// must give the same lines as the whole output.
TEST(SshOutputLines, AnyCutGivesTheSameLines) {
  for (const TRecording& recording : Recordings()) {
    const std::vector<TSshLine> whole = Parse({recording.Output});
    // The cut runs from 0 up to and including the size, so at both ends one piece is empty and
    // must change nothing. An output of 1000 bytes takes 1001 cuts with two parses each.
    for (std::size_t cut = 0; cut <= recording.Output.size(); ++cut) {
      const std::string_view head = recording.Output.substr(0, cut);
      const std::string_view tail = recording.Output.substr(cut);
      ASSERT_EQ(Parse({head, tail}), whole) << recording.Name << " cut at " << cut;
      // The runner's line is a piece of its own, often in the middle of an unfinished line. It
      // must vanish without ending that line, so that head and tail still join.
      ASSERT_EQ(Parse({head, "Thread 4711 end\r\n", tail}), whole)
          << recording.Name << " cut at " << cut;
    }
  }
}

TEST(SshOutputLines, OneByteAPieceGivesTheSameLines) {
  for (const TRecording& recording : Recordings()) {
    std::vector<std::string_view> bytes;
    for (std::size_t i = 0; i < recording.Output.size(); ++i) {
      // No prompt or CR LF pair is ever complete within one piece, so the parser has to carry its
      // state from one call to the next.
      bytes.push_back(recording.Output.substr(i, 1));
    }
    EXPECT_EQ(Parse(bytes), Parse({recording.Output})) << recording.Name;
  }
}

TEST(SshOutputLines, PromptIsTakenBeforeItsLineEndsAndOnlyOnce) {
  TSshOutputLines parser(0, "root@10.0.0.1");
  const auto first = parser.Feed(
      "Looking up host\nStore key in cache? (y/n, Return cancels connection, i for more info) ");
  // The finished host line comes first, then the prompt, although no line end has followed it.
  ASSERT_EQ(first.size(), 2u);
  EXPECT_EQ(first[1].Kind, TSshLineKind::StoreKeyPrompt);
  // What plink writes after the answer is a line of its own.
  const auto second = parser.Feed("Connection abandoned.\n");
  ASSERT_EQ(second.size(), 1u);
  EXPECT_EQ(second[0], (TSshLine{TSshLineKind::Line, "Connection abandoned."}));
  // Nothing is left: the prompt was already given out and must not come again as an unfinished
  // line.
  EXPECT_TRUE(parser.Finish().empty());

  // Another user's prompt is no password prompt for this run.
  TSshOutputLines other(0, "admin@10.0.0.1");
  // Feed gives nothing, since the text has neither a line end nor this run's login; Finish then
  // hands it out as an ordinary line.
  EXPECT_TRUE(other.Feed("root@10.0.0.1's password: ").empty());
  EXPECT_EQ(other.Finish()[0].Kind, TSshLineKind::Line);
}

TEST(SshOutputLines, RunnerLinesOfTheRunAreSkippedOthersKept) {
  // The parser belongs to thread 12 and has no login. A piece that is just a runner line of thread
  // 12 disappears, while the same wording with 13 is kept, without its CR LF.
  TSshOutputLines parser(12, {});
  EXPECT_TRUE(parser.Feed("Thread 12 start\r\n").empty());
  EXPECT_TRUE(parser.Feed("Thread 12 exception: (std::runtime_error) x\r\n").empty());
  const auto kept = parser.Feed("Thread 13 end\r\n");
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].Text, "Thread 13 end");
  // Inside a larger piece it is the program's own output.
  EXPECT_EQ(parser.Feed("x\nThread 12 end\r\n").size(), 2u);
}

TEST(SshToolLines, Classified) {
  struct Case {
    std::string_view Line;
    // An empty Expected means the line has no kind. Some rows mark limits: exit status 0 ends a
    // transfer but 1 does not, and "FS 1234" yields "1234" only with a path behind the number.
    TSshToolLine Expected;
  };
  const Case cases[] = {
      {"md5sum ok", {K::Md5Ok, {}}},
      {"md5sum error", {K::Md5Error, {}}},
      {"md5sum NA", {K::Md5NA, {}}},
      {"/x/setup.new.tar.xz.tmp: OK", {}},
      {"Opened channel for session", {K::Connected, {}}},
      {"Sent EOF message", {K::TransferEnded, {}}},
      {"Session sent command exit status 0", {K::TransferEnded, {}}},
      {"Session sent command exit status 1", {}},
      {"Disconnected: All channels closed", {K::Closed, {}}},
      {"FS 1234 /tmp/log.tar.gz", {K::Packed, "1234"}},
      {"FS 1234", {}},
      {"Network error: Connection timed out", {K::Failed, "Network error: Connection timed out"}},
      {"FATAL ERROR: Remote side unexpectedly closed network connection",
       {K::Failed, "FATAL ERROR: Remote side unexpectedly closed network connection"}},
      {"setup.tar.xz | 32 kB |  32.0 kB/s | ETA: 00:01:03 |   1%",
       {K::Progress, "setup.tar.xz | 32 kB |  32.0 kB/s | ETA: 00:01:03 |   1%"}},
      // Case matters, as the tools write it.
      {"MD5SUM OK", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ClassifyToolLine(c.Line), c.Expected) << c.Line;
}

TEST(SshLogText, ALineCutBetweenReadsReachesTheLogWhole) {
  struct Case {
    std::vector<std::string_view> Pieces;
    std::vector<std::string> Passed;  // one per piece
    // What Finish still gives out after the last piece. A held rest gets a CR LF added, so "We
    // claim" comes out as "We claim\r\n".
    std::string Finished;
  };
  // clang-format off
  const Case cases[] = {
      {{"Connected to 1", "27.0.0.1\r\nWe claim"}, {"", "Connected to 127.0.0.1\r\n"}, "We claim\r\n"},
      // A CR at a piece's end may be half of a CR LF.
      {{"one\r", "\ntwo\n"},                   {"", "one\r\ntwo\n"},                  ""},
      // pscp redraws its progress line after a lone CR.
      {{"a | 10%\rb | 20%\r", "c | 30%\r\n"},   {"a | 10%\r", "b | 20%\rc | 30%\r\n"}, ""},
      // The runner's own lines are not joined to a line under way.
      {{"cut", "Thread 7 end\r\n"},               {"", "cut\r\nThread 7 end\r\n"},       ""},
      {{"Thread 7 start\r\n", "whole\n"},        {"Thread 7 start\r\n", "whole\n"},     ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    TSshLogText log;
    std::vector<std::string> passed;
    // Feed returns the text that may go to the log now and holds the rest. Of "a | 10%\rb | 20%\r"
    // it passes "a | 10%\r"; the second CR waits until "c" shows that it stood alone.
    for (std::string_view piece : c.Pieces) passed.push_back(log.Feed(piece));
    EXPECT_EQ(passed, c.Passed) << c.Pieces.front();
    EXPECT_EQ(log.Finish(), c.Finished) << c.Pieces.front();
  }
  TSshLogText prompt;
  EXPECT_EQ(prompt.Feed("root@host's password: "), "");
  // Flush gives out the held text as it is, with no line end added, unlike Finish. A prompt would
  // otherwise stay held, since its line does not end.
  EXPECT_EQ(prompt.Flush(), "root@host's password: ");
}

TEST(SshToolLines, CauseOfAFailureIsTheToolsOwnLineCutForAStep) {
  struct Case {
    std::string_view Line;
    // Empty where the line tells of no failure. "FATAL ERROR: " is dropped before the length is
    // counted: 35 characters after it fit whole, while 36 are cut to 30 plus "..", which makes 32.
    std::string Cause;
  };
  // clang-format off
  const Case cases[] = {
      {"scp: /usr/local/etc/sorvo/setup.new.tar.xz.tmp: Read-only file system",
       "scp: Read-only file system"},
      {"scp: /usr/local/etc/sorvo/setup.tar.xz: No such file or directory",
       "scp: No such file or directory"},
      {"pscp: unable to open /tmp/x: Permission denied",   "pscp: Permission denied"},
      {"mv: cannot stat '/a.tmp': No such file or directory", "mv: No such file or directory"},
      {"FATAL ERROR: Connection refused",                  "Connection refused"},
      {"Session exited on unrecognised signal \"HUP\"",      "Exited on unrecognised signal \"HUP\""},
      {"Session exited on signal SIGKILL (Killed)",         "Exited on signal SIGKILL (Killed)"},
      // 35 characters stay whole; 36 keep 30 and "..".
      {"FATAL ERROR: 12345678901234567890123456789012345",
       "12345678901234567890123456789012345"},
      {"FATAL ERROR: 123456789012345678901234567890123456", "123456789012345678901234567890.."},
      {"Looking up host \"127.0.0.1\" for SSH connection", ""},
      {"Server version: SSH-2.0-OpenSSH_9.2p1",          ""},
      {"x: FAILED",                                        ""},
      {"scpx: something",                                  ""},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(ToolCause(c.Line), c.Cause) << c.Line;
  // The CR LF pair turns into one space, not two.
  EXPECT_EQ(ShortStepText("two\r\nlines"), "two lines");
}

}  // namespace
}  // namespace qor
