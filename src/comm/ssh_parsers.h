#pragma once

// What PuTTY's plink and pscp print, read line by line. The console runner hands over output in
// pieces cut wherever a read ended, so lines are joined across pieces here, and the prompts the
// tools leave open at the end of a line are recognised before their line ends.

#include <string>
#include <string_view>
#include <vector>

namespace qor {

enum class TSshLineKind {
  Line,             // a complete line, without its line end
  Fingerprint,      // the line after one holding "fingerprint is:", indent trimmed
  StoreKeyPrompt,   // "Store key in cache? ..."
  UpdateKeyPrompt,  // "Update cached key? ..."
  PasswordPrompt,   // "<user>@<host>'s password:"
  LoginPrompt,      // "login as:"
};

struct TSshLine {
  TSshLineKind Kind;
  std::string Text;
  bool operator==(const TSshLine&) const = default;
};

// The lines of one run. A line ends at LF, CR LF or a lone CR (pscp redraws its progress line
// after a CR). The runner's own "Thread N ..." pieces are skipped and never joined to a pending
// line. A prompt is taken from the start of a line, complete or not, and whatever follows it on
// the line is read as a line of its own (plink writes its next message right after the answer).
class TSshOutputLines {
 public:
  // ThreadNumber: the runner's number in its "Thread N" lines (0: skip none). UserAtHost: whose
  // password prompt to look for (empty: none).
  explicit TSshOutputLines(int ThreadNumber = 0, std::string UserAtHost = {});

  // The complete lines and the prompts the piece finishes, in order.
  std::vector<TSshLine> Feed(std::string_view Piece);
  // The end of the output: the unfinished line as a line.
  std::vector<TSshLine> Finish();

  const std::string& Pending() const { return FPending; }

 private:
  void EndLine(std::vector<TSshLine>& Out);
  void TakePrompts(std::vector<TSshLine>& Out, bool Complete);
  void Emit(std::vector<TSshLine>& Out, std::string Line);
  bool IsStatusPiece(std::string_view Piece) const;

  int FThreadNumber;
  std::string FUserAtHost;
  std::string FPending;
  bool FAfterCR = false;          // the last byte seen ended a line with CR
  bool FFingerprintNext = false;  // the next line is a fingerprint
  bool FAfterPrompt = false;      // a prompt was taken from the line under way
};

// A run's output for the logs, in whole lines: a read that ends inside a line holds the line's
// start back until the line ends, so that no log shows one line as two. The runner's own
// "Thread N" pieces pass as they are, after whatever was held back.
class TSshLogText {
 public:
  // What to pass on now: the piece up to its last line end (LF, or a CR that is not the
  // piece's last byte: it may be the first half of a CR LF).
  std::string Feed(std::string_view Piece);
  // What is held back, as it is: a prompt waits at the end of its line.
  std::string Flush();
  // The end of the output: what is held back, ending its line.
  std::string Finish();

 private:
  std::string FPending;
};

// What a line of a transfer tool means to a road.
enum class TSshToolLineKind {
  None,
  Md5Ok,
  Md5Error,
  Md5NA,
  Connecting,     // "Looking up host"
  Connected,      // "Opened channel for session", "Opened main channel"
  TransferEnded,  // "Sent EOF message", "Session sent command exit status 0"
  Closed,         // "Disconnected: All channels closed", "All channels closed"
  Packed,         // "FS <name> <size>": Text is the size
  Failed,         // the connection failed: Text is the tool's own line
  WrongPassword,  // the configured password was refused
  Aborted,        // "Connection abandoned.", "User aborted at ..."
  Progress,       // a pscp progress line: Text is the progress part
};

struct TSshToolLine {
  TSshToolLineKind Kind = TSshToolLineKind::None;
  std::string Text;
  bool operator==(const TSshToolLine&) const = default;
};

TSshToolLine ClassifyToolLine(std::string_view Line);

// Why a tool failed, as a step shows it, when the line says so: an error of pscp, plink or the
// remote scp, mv or touch, without the file it names ("scp: Permission denied"), a fatal
// error without its "FATAL ERROR: ", or the signal that ended the remote command ("Exited on
// signal SIGKILL (Killed)"). Cut as a step's text is cut. Empty for any other line.
std::string ToolCause(std::string_view Line);
// More than 35 characters: the first 30 and "..". A CR LF becomes a blank.
std::string ShortStepText(std::string_view Text);

}  // namespace qor
