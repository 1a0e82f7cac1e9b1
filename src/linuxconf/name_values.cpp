/*
 * Treats lists of text lines as name and value entries, keeps sorted lists without duplicates, and
 * splits and joins delimited text with quotes. Reading and setting a value both find their line
 * through IndexOfName, so the first match counts and later duplicates are passed over.
 */
#include "linuxconf/name_values.h"

#include <algorithm>

#include "foundation/text_utils.h"

namespace qor {

// A line without "=" is all name here, while IndexOfName skips such a line. The result is a view
// into Line and must not outlive it.
std::string_view NameOfLine(std::string_view Line) {
  size_t eq = Line.find('=');
  return eq == std::string_view::npos ? Line : Line.substr(0, eq);
}

std::string_view ValueOfLine(std::string_view Line) {
  size_t eq = Line.find('=');
  return eq == std::string_view::npos ? std::string_view() : Line.substr(eq + 1);
}

int IndexOfName(const TLines& Lines, std::string_view Name) {
  return IndexOfName(Lines, Name, '=');
}

std::string GetValue(const TLines& Lines, std::string_view Name) {
  return GetValue(Lines, Name, '=');
}

void SetValue(TLines& Lines, std::string_view Name, std::string_view Value) {
  SetValue(Lines, Name, Value, '=');
}

int IndexOfName(const TLines& Lines, std::string_view Name, char Separator) {
  for (size_t i = 0; i < Lines.size(); ++i) {
    std::string_view line = Lines[i];
    size_t at = line.find(Separator);
    if (at != std::string_view::npos && SameText(line.substr(0, at), Name)) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

std::string GetValue(const TLines& Lines, std::string_view Name, char Separator) {
  int i = IndexOfName(Lines, Name, Separator);
  // A missing name and an entry with nothing after its separator both give an empty string;
  // IndexOfName tells them apart.
  if (i < 0) return std::string();
  const std::string& line = Lines[static_cast<size_t>(i)];
  // Only the first separator splits the line: "a=b=c" has the value "b=c".
  return line.substr(line.find(Separator) + 1);
}

void SetValue(TLines& Lines, std::string_view Name, std::string_view Value, char Separator) {
  int i = IndexOfName(Lines, Name, Separator);
  // An empty value deletes the entry instead of writing "Name=". Only the first match goes, so a
  // later duplicate becomes the one that is found.
  if (Value.empty()) {
    if (i >= 0) Lines.erase(Lines.begin() + i);
    return;
  }
  std::string line = std::string(Name) + Separator + std::string(Value);
  if (i >= 0) {
    Lines[static_cast<size_t>(i)] = std::move(line);
  } else {
    Lines.push_back(std::move(line));
  }
}

int IndexOfText(const TLines& Lines, std::string_view Text) {
  for (size_t i = 0; i < Lines.size(); ++i) {
    if (SameText(Lines[i], Text)) return static_cast<int>(i);
  }
  return -1;
}

namespace {

// Folds ASCII letters to upper case, so "_" (95) sorts after "B" (66) and "ab" comes before "a_".
// Other bytes compare by unsigned value, and a prefix comes before the longer text.
int CompareIgnoringCase(std::string_view A, std::string_view B) {
  size_t n = std::min(A.size(), B.size());
  for (size_t i = 0; i < n; ++i) {
    auto ca = static_cast<unsigned char>(A[i]);
    auto cb = static_cast<unsigned char>(B[i]);
    if (ca >= 'a' && ca <= 'z') ca = static_cast<unsigned char>(ca - 32);
    if (cb >= 'a' && cb <= 'z') cb = static_cast<unsigned char>(cb - 32);
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  return A.size() == B.size() ? 0 : (A.size() < B.size() ? -1 : 1);
}

}  // namespace

bool AddSortedText(TLines& List, std::string_view Text) {
  // The binary search needs List to be in CompareIgnoringCase order already.
  auto it = std::lower_bound(
      List.begin(), List.end(), Text,
      [](const std::string& a, std::string_view b) { return CompareIgnoringCase(a, b) < 0; });
  // The spelling added first stays; "ETH0" after "eth0" changes nothing.
  if (it != List.end() && CompareIgnoringCase(*it, Text) == 0) return false;
  List.insert(it, std::string(Text));
  return true;
}

TLines SplitStrictDelimited(std::string_view Text, char Delimiter, char Quote) {
  TLines items;
  size_t p = 0;
  const size_t n = Text.size();
  while (p < n) {
    std::string item;
    if (Text[p] == Quote) {
      ++p;
      while (p < n) {
        if (Text[p] == Quote) {
          // A doubled quote inside quotes stands for one: "a""b"c,d gives a"bc and d. A quote
          // never closed runs to the end of the text.
          if (p + 1 < n && Text[p + 1] == Quote) {
            item += Quote;
            p += 2;
            continue;
          }
          ++p;
          break;
        }
        item += Text[p++];
      }
    }
    // Text after a closing quote, or an unquoted item, runs to the next delimiter.
    while (p < n && Text[p] != Delimiter) item += Text[p++];
    items.push_back(std::move(item));
    if (p < n) {
      ++p;
      // A delimiter at the very end means one more, empty item: "a," gives "a" and "".
      if (p == n) items.emplace_back();
    }
  }
  return items;
}

std::string JoinStrictDelimited(const TLines& Items, char Delimiter, char Quote) {
  // Written as two quotes because empty text would split into no items at all.
  if (Items.size() == 1 && Items[0].empty()) return std::string(2, Quote);
  std::string text;
  for (size_t i = 0; i < Items.size(); ++i) {
    if (i > 0) text += Delimiter;
    const std::string& item = Items[i];
    if (item.find(Delimiter) == std::string::npos && item.find(Quote) == std::string::npos) {
      text += item;
      continue;
    }
    text += Quote;
    for (char c : item) {
      if (c == Quote) text += Quote;
      text += c;
    }
    text += Quote;
  }
  return text;
}

}  // namespace qor
