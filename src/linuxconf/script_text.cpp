/*
 * Treats scripts as lists of lines: it joins continued commands, splits them into words or pairs
 * of words, and swaps marked parts for new lines. JoinCommandLines yields trimmed one-line
 * commands, the form ParseIpCommand expects. The splitting and joining functions empty their
 * output list before they read the input, so the input must not live in that same list. The
 * replacing functions edit the list in place and report by their result whether the marker was
 * found.
 */
#include "linuxconf/script_text.h"

#include "foundation/text_utils.h"

namespace qor {

namespace {

bool IsWhite(char C) {
  // The cast keeps bytes from 0x80 up from counting as white space where char is signed.
  return static_cast<unsigned char>(C) <= ' ';
}

bool EndsWithBackslash(std::string_view Text) {
  return !Text.empty() && Text.back() == '\\';
}

void AddAdjacentPairs(const TLines& Words, TLines& Pairs) {
  for (size_t i = 0; i + 1 < Words.size(); ++i) Pairs.push_back(Words[i] + "=" + Words[i + 1]);
}

// Appends Part after one blank; an empty part adds nothing, so no double blanks arise.
void AppendPart(std::string& Pending, std::string_view Part) {
  if (Part.empty()) return;
  if (!Pending.empty()) Pending += ' ';
  Pending += Part;
}

std::string MarkerLine(std::string_view Name, std::string_view Kind) {
  return "# " + std::string(Name) + " " + std::string(Kind);
}

}  // namespace

std::string StripQuotes(std::string_view Text) {
  std::string result;
  result.reserve(Text.size());
  for (char c : Text) {
    if (c != '"') result += c;
  }
  return result;
}

std::string FilterChars(std::string_view Text, std::string_view Members) {
  std::string result;
  for (char c : Text) {
    if (Members.find(c) != std::string_view::npos) result += c;
  }
  return result;
}

std::string CollapseBlanks(std::string_view Text) {
  std::string_view text = Trim(Text);
  std::string result;
  result.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Looks back in the source text, not in the result, so the first blank of a run stays and the
    // others go.
    if (text[i] == ' ' && i > 0 && text[i - 1] == ' ') continue;
    result += text[i];
  }
  return result;
}

void CollapseBlanksInLines(TLines& Lines) {
  for (auto& line : Lines) line = CollapseBlanks(line);
}

void SplitQuotedWords(std::string_view Text, TLines& Words) {
  Words.clear();
  std::string word;
  bool quoted = false;
  for (char c : Text) {
    // The quote only switches the state and stays in the word. With an unclosed quote the rest of
    // the text becomes one word.
    if (c == '"') {
      quoted = !quoted;
      word += c;
    } else if (c != ' ' || quoted) {
      word += c;
    } else if (!word.empty()) {
      Words.push_back(std::move(word));
      // A moved-from string has no defined content, so it is emptied before the next word is
      // collected.
      word.clear();
    }
  }
  if (!word.empty()) Words.push_back(std::move(word));
}

void ParseIpCommand(std::string_view Text, TLines& Pairs) {
  Pairs.clear();
  std::string_view text = Text;
  // Recognized only at the very start: with blanks before it, "ip" stays a word and forms a pair
  // of its own.
  if (text.substr(0, 3) == "ip ") text = Trim(text.substr(3));
  TLines words;
  size_t p = 0;
  const size_t n = text.size();
  while (true) {
    while (p < n && IsWhite(text[p])) ++p;
    if (p >= n) break;
    std::string word;
    if (text[p] == '"') {
      ++p;
      while (p < n) {
        if (text[p] == '"') {
          // A doubled quote inside a quoted part stands for one quote character. An empty quoted
          // part still becomes a word, so the words around it keep their places in the pairs.
          if (p + 1 < n && text[p + 1] == '"') {
            word += '"';
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        word += text[p++];
      }
    } else {
      while (p < n && !IsWhite(text[p])) word += text[p++];
    }
    words.push_back(std::move(word));
  }
  AddAdjacentPairs(words, Pairs);
}

void ParseWordPairs(std::string_view Text, TLines& Pairs, std::string_view Separator) {
  Pairs.clear();
  std::string_view text = Trim(Text);
  // Turning the separator into a line break lets one split serve both. Parts are tested for being
  // blank but kept untrimmed, so blanks beside a separator end up in the pair.
  TLines parts =
      SplitLines(Separator.empty() ? std::string(text) : ReplaceAll(text, Separator, "\n"));
  TLines kept;
  for (auto& part : parts) {
    if (!Trim(part).empty()) kept.push_back(std::move(part));
  }
  AddAdjacentPairs(kept, Pairs);
}

void JoinCommandLines(std::string_view Word, const TLines& Lines, TLines& Result) {
  Result.clear();
  std::string pending;
  bool continued = false;
  auto flush = [&] {
    if (!pending.empty()) Result.push_back(std::move(pending));
    pending.clear();
  };
  for (const auto& raw : Lines) {
    std::string_view line = Trim(raw);
    // A command line, or a line that the one before continues.
    if (!continued && line.substr(0, Word.size()) != Word) {
      flush();
      continue;
    }
    // Decides how the next line is read: after a backslash it is taken whatever it starts with.
    // "ip address add \" followed by "dev eth0" gives "ip address add dev eth0".
    continued = EndsWithBackslash(line);
    if (continued) {
      AppendPart(pending, Trim(line.substr(0, line.size() - 1)));
    } else {
      AppendPart(pending, line);
      flush();
    }
  }
  // Delivers a command whose last line ends with a backslash but has no line after it.
  flush();
}

void JoinBrctlLines(const TLines& Lines, TLines& Result) {
  JoinCommandLines("brctl", Lines, Result);
}

void JoinIpLines(const TLines& Lines, TLines& Result) {
  JoinCommandLines("ip", Lines, Result);
}

bool ReplaceMarkedLines(TLines& Lines, const TLines& NewLines, std::string_view Begin,
                        std::string_view End) {
  int b = IndexOfText(Lines, Begin);
  if (b < 0) return false;
  int e = IndexOfText(Lines, End);
  // Covers both a missing End (-1) and one that stands before Begin; nothing has been erased yet.
  if (e <= b) return false;
  auto first = Lines.begin() + b;
  // The + 1 takes the End marker along: with Begin at 2 and End at 5, four lines go and the new
  // ones start at 2. Unless NewLines brings the markers again, a later call will not find the
  // block.
  first = Lines.erase(first, Lines.begin() + e + 1);
  Lines.insert(first, NewLines.begin(), NewLines.end());
  return true;
}

bool ReplaceMarkedBlock(TLines& Lines, const TLines& NewLines, std::string_view Name) {
  return ReplaceMarkedLines(Lines, NewLines, MarkerLine(Name, "BEGIN"), MarkerLine(Name, "END"));
}

bool ReplaceLineWithLines(TLines& Lines, const TLines& NewLines, std::string_view Marker) {
  int i = IndexOfText(Lines, Marker);
  if (i < 0) return false;
  // The iterator from erase is the one to insert at, as the old one is no longer valid. Empty
  // NewLines just remove the marker line.
  auto at = Lines.erase(Lines.begin() + i);
  Lines.insert(at, NewLines.begin(), NewLines.end());
  return true;
}

}  // namespace qor
