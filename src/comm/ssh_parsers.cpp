/*
 * Cuts console output that arrives in arbitrary pieces into lines and open prompts, cuts the same
 * output into whole lines for the logs, and reads meanings and short failure causes out of single
 * lines. The line reader gathers characters in FPending; a line end runs EndLine, which lets
 * TakePrompts cut prompts off the front and hands the rest to Emit. Its flags outlive a piece, so
 * pieces must be fed in the order they were read, with Finish last. The functions that classify a
 * line keep no state.
 */
#include "comm/ssh_parsers.h"

#include <utility>

#include "foundation/text_utils.h"

namespace qor {

namespace {

std::string_view TrimRight(std::string_view Text) {
  while (!Text.empty() && static_cast<unsigned char>(Text.back()) <= ' ') Text.remove_suffix(1);
  return Text;
}

// "Thread N start", "Thread N end", "Thread N terminated", "Thread N exception: ..." as the
// runner writes them: one line with CR LF, nothing else in the piece.
bool IsRunnerLine(std::string_view Piece, int Number) {
  if (!StartsWith(Piece, "Thread ") || Piece.size() < 2 ||
      Piece.substr(Piece.size() - 2) != "\r\n") {
    return false;
  }
  // "Thread " is 7 characters and cannot overlap the CR LF, so the piece has at least 9 here and
  // the length cannot wrap. "Thread 3 end" with its CR LF is 14 long and leaves "3 end".
  std::string_view body = Piece.substr(7, Piece.size() - 9);
  if (body.find_first_of("\r\n") != std::string_view::npos) return false;
  std::size_t digits = 0;
  while (digits < body.size() && body[digits] >= '0' && body[digits] <= '9') ++digits;
  if (digits == 0 || digits >= body.size() || body[digits] != ' ') return false;
  if (Number != 0 && body.substr(0, digits) != std::to_string(Number)) return false;
  std::string_view rest = body.substr(digits + 1);
  return rest == "start" || rest == "end" || rest == "terminated" ||
         StartsWith(rest, "exception: ");
}

struct TPrompt {
  TSshLineKind Kind;
  std::string_view Start;
  // The prompt ends after this text, found after Start; empty: it ends with Start.
  std::string_view End;
};

// PuTTY 0.78 ends its host-key questions with "(y/n, Return cancels connection, i for more
// info) ", older ones with "(y/n) ".
constexpr TPrompt cHostKeyPrompts[] = {
    {TSshLineKind::StoreKeyPrompt, "Store key in cache", ") "},
    {TSshLineKind::UpdateKeyPrompt, "Update cached key", ") "},
    {TSshLineKind::LoginPrompt, "login as:", ""},
};

}  // namespace

TSshOutputLines::TSshOutputLines(int ThreadNumber, std::string UserAtHost)
    : FThreadNumber(ThreadNumber), FUserAtHost(std::move(UserAtHost)) {}

bool TSshOutputLines::IsStatusPiece(std::string_view Piece) const {
  return IsRunnerLine(Piece, FThreadNumber);
}

std::vector<TSshLine> TSshOutputLines::Feed(std::string_view Piece) {
  std::vector<TSshLine> out;
  // Returns before any state changes, so a line cut by the runner's message goes on with the next
  // piece.
  if (IsStatusPiece(Piece)) return out;
  for (char c : Piece) {
    if (c == '\n') {
      // The CR has already ended this line. The flag lasts across pieces, so "a\r" followed by
      // "\nb" gives one line "a" and leaves "b" pending.
      if (!FAfterCR) EndLine(out);
      FAfterCR = false;
    } else if (c == '\r') {
      EndLine(out);
      FAfterCR = true;
    } else {
      FAfterCR = false;
      // The blank a prompt ends with may come in the next piece.
      if (FAfterPrompt && FPending.empty() && c == ' ') continue;
      FAfterPrompt = false;
      FPending += c;
    }
  }
  // A prompt has no line end to wait for, so the start of the pending text is tested after the
  // piece.
  TakePrompts(out, false);
  return out;
}

std::vector<TSshLine> TSshOutputLines::Finish() {
  std::vector<TSshLine> out;
  EndLine(out);
  FAfterCR = false;
  return out;
}

void TSshOutputLines::EndLine(std::vector<TSshLine>& Out) {
  // The line is over, so a host-key question without its closing text is taken as it stands. What
  // is left may be empty, and Emit drops that.
  TakePrompts(Out, true);
  std::string line = std::move(FPending);
  FPending.clear();
  FAfterPrompt = false;
  Emit(Out, std::move(line));
}

void TSshOutputLines::TakePrompts(std::vector<TSshLine>& Out, bool Complete) {
  for (;;) {
    TSshLineKind kind = TSshLineKind::Line;
    std::size_t end = std::string::npos;
    const std::string passwordPrompt = FUserAtHost.empty() ? "" : FUserAtHost + "'s password:";
    if (!passwordPrompt.empty() && StartsWith(FPending, passwordPrompt)) {
      kind = TSshLineKind::PasswordPrompt;
      end = passwordPrompt.size();
    } else {
      for (const TPrompt& prompt : cHostKeyPrompts) {
        if (!StartsWith(FPending, prompt.Start)) continue;
        kind = prompt.Kind;
        if (prompt.End.empty()) {
          end = prompt.Start.size();
        } else {
          // Looks only behind Start. "Store key in cache? (y/n) " has ") " at 24, so end is 26 and
          // the trailing blank goes with the prompt.
          const std::size_t at = FPending.find(prompt.End, prompt.Start.size());
          if (at != std::string::npos) {
            end = at + prompt.End.size();
          } else if (Complete) {
            end = FPending.size();
          }
        }
        break;
      }
    }
    // An unfinished question has its kind but no end; it stays in FPending until more text or the
    // line end comes.
    if (kind == TSshLineKind::Line || end == std::string::npos) return;
    Out.push_back({kind, std::string(TrimRight(std::string_view(FPending).substr(0, end)))});
    FPending.erase(0, end);
    while (!FPending.empty() && FPending.front() == ' ') FPending.erase(0, 1);
    FAfterPrompt = true;
  }
}

void TSshOutputLines::Emit(std::vector<TSshLine>& Out, std::string Line) {
  // Blank lines are dropped before the fingerprint test, so one between the announcing line and
  // the fingerprint does not use up the flag. The announcing line itself is not passed on.
  if (Trim(Line).empty()) return;
  if (FFingerprintNext) {
    FFingerprintNext = false;
    Out.push_back({TSshLineKind::Fingerprint, std::string(Trim(Line))});
    return;
  }
  if (Contains(Line, "fingerprint is:")) {
    FFingerprintNext = true;
    return;
  }
  Out.push_back({TSshLineKind::Line, std::move(Line)});
}

std::string TSshLogText::Feed(std::string_view Piece) {
  if (IsRunnerLine(Piece, 0)) return Finish() + std::string(Piece);
  FPending += Piece;
  std::size_t end = FPending.find_last_of('\n');
  if (FPending.size() >= 2) {
    // "10%\r20%" sends "10%\r" on and holds "20%"; "10%\r" alone is held until the next piece
    // shows whether an LF follows.
    const std::size_t cr = FPending.find_last_of('\r', FPending.size() - 2);
    if (cr != std::string::npos && (end == std::string::npos || cr > end)) end = cr;
  }
  if (end == std::string::npos) return {};
  std::string out = FPending.substr(0, end + 1);
  FPending.erase(0, end + 1);
  return out;
}

std::string TSshLogText::Flush() {
  return std::exchange(FPending, std::string());
}

std::string TSshLogText::Finish() {
  std::string out = Flush();
  if (!out.empty() && out.back() != '\n' && out.back() != '\r') out += "\r\n";
  return out;
}

TSshToolLine ClassifyToolLine(std::string_view Line) {
  using K = TSshToolLineKind;
  if (StartsWith(Line, "md5sum ok")) return {K::Md5Ok, {}};
  if (StartsWith(Line, "md5sum error")) return {K::Md5Error, {}};
  if (StartsWith(Line, "md5sum NA")) return {K::Md5NA, {}};
  if (StartsWith(Line, "Looking up host")) return {K::Connecting, {}};
  if (StartsWith(Line, "Opened channel for session") || StartsWith(Line, "Opened main channel")) {
    return {K::Connected, {}};
  }
  // pscp 0.78 no longer writes "Sent EOF message"; a clean end of the remote scp stands for it.
  if (StartsWith(Line, "Sent EOF message") ||
      TrimRight(Line) == "Session sent command exit status 0") {
    return {K::TransferEnded, {}};
  }
  if (StartsWith(Line, "Disconnected: All channels closed") ||
      StartsWith(Line, "All channels closed")) {
    return {K::Closed, {}};
  }
  if (StartsWith(Line, "FS ")) {
    const auto parts = SplitDelimited(Line, ' ');
    if (parts.size() == 3) return {K::Packed, std::string(parts[1])};
    return {};
  }
  // Tested before the general "FATAL ERROR:" below, which would otherwise report a refused
  // password as a failed connection.
  if (StartsWith(Line, "Configured password was not accepted") ||
      StartsWith(Line, "FATAL ERROR: Configured password was not accepted")) {
    return {K::WrongPassword, {}};
  }
  if (StartsWith(Line, "Connection abandoned.") || StartsWith(Line, "User aborted at")) {
    return {K::Aborted, std::string(Line)};
  }
  if (StartsWith(Line, "Failed to connect") || Contains(Line, "Network error") ||
      StartsWith(Line, "FATAL ERROR:") || StartsWith(Line, "Unable to open connection")) {
    return {K::Failed, std::string(TrimRight(Line))};
  }
  if (const std::size_t eta = Line.find("| ETA:"); eta != std::string_view::npos) {
    // The remote scp's own messages may follow the percentage on the same line.
    std::string_view progress = Line;
    // Looks for the percent sign behind the ETA, so "| ETA: 00:00:01 | 40%scp: note" is cut after
    // "40%"; without one the whole line is kept.
    if (const std::size_t percent = Line.find('%', eta); percent != std::string_view::npos) {
      progress = Line.substr(0, percent + 1);
    }
    return {K::Progress, std::string(Trim(progress))};
  }
  return {};
}

std::string ToolCause(std::string_view Line) {
  Line = TrimRight(Line);
  constexpr std::string_view cFatal = "FATAL ERROR: ";
  if (StartsWith(Line, cFatal)) return ShortStepText(Line.substr(cFatal.size()));
  // The remote command was ended by a signal: "Session exited on signal SIGKILL (Killed)".
  constexpr std::string_view cSignalled = "Session exited on ";
  if (StartsWith(Line, cSignalled)) {
    return ShortStepText("Exited on " + std::string(Line.substr(cSignalled.size())));
  }
  for (std::string_view tool : {"scp", "pscp", "plink", "mv", "touch"}) {
    if (!StartsWith(Line, tool) || Line.substr(tool.size(), 2) != ": ") continue;
    // "scp: /usr/local/etc/sorvo/x.tmp: Read-only file system": the file takes the room.
    const std::size_t last = Line.rfind(": ");
    // The ": " after the tool's name is there at least, so last is valid. With no file in between
    // it is that one, and "scp: Permission denied" comes out unchanged.
    std::string cause = std::string(tool) + ": " + std::string(Line.substr(last + 2));
    return ShortStepText(cause);
  }
  return {};
}

std::string ShortStepText(std::string_view Text) {
  std::string text = ReplaceAll(Text, "\r\n", " ");
  // Measured after the replacement: 36 characters with one CR LF among them count as 35 and stay
  // whole, while a cut text is 32 long.
  if (text.size() > 35) text = text.substr(0, 30) + "..";
  return text;
}

}  // namespace qor
