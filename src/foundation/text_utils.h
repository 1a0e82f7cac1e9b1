#pragma once

// Text helpers with the lenient number reading and the list splitting that the configuration
// texts rely on. Case handling is ASCII only: model strings hold Windows-1252 bytes.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

// Reads a 32-bit integer: leading blanks, an optional sign, decimal digits or a "$"/"0x" hex
// number, nothing after it. Anything else, or a value outside 32 bits, gives nothing.
std::optional<int32_t> TryStrToInt(std::string_view Text);
int32_t StrToIntDef(std::string_view Text, int32_t Fallback);
// Reads a whole 64-bit decimal number, the XML way: an optional sign, digits, nothing around it.
bool ReadWholeInt64(std::string_view Text, int64_t& Value);

// Removes every character up to and including the blank from both ends.
std::string_view Trim(std::string_view Text);

std::string UpperCase(std::string_view Text);
std::string LowerCase(std::string_view Text);
bool SameText(std::string_view A, std::string_view B);

inline bool StartsWith(std::string_view Text, std::string_view Prefix) {
  return Text.substr(0, Prefix.size()) == Prefix;
}
inline bool EndsWith(std::string_view Text, std::string_view Tail) {
  return Text.size() >= Tail.size() && Text.substr(Text.size() - Tail.size()) == Tail;
}
inline bool Contains(std::string_view Text, std::string_view Part) {
  return Text.find(Part) != std::string_view::npos;
}
// ASCII case ignored; an empty Part is contained in every text.
bool ContainsNoCase(std::string_view Text, std::string_view Part);
// At least one character, all of them 0-9.
bool IsDigits(std::string_view Text);

// Lines of a text as a string list takes them: CR LF, CR or LF end a line; a final line break
// adds no empty line; an empty text has no lines.
std::vector<std::string> SplitLines(std::string_view Text);
// The same lines as views into Text, which must outlive them.
std::vector<std::string_view> SplitLineViews(std::string_view Text);
// The same into Lines; false, with Lines incomplete, when Text has more than MaxLines lines.
bool SplitLineViews(std::string_view Text, size_t MaxLines, std::vector<std::string_view>& Lines);

// Pieces between every delimiter, blanks kept: "" has none, "A--B" three, "A-" two.
std::vector<std::string> SplitDelimited(std::string_view Text, char Delimiter);

std::string Join(const std::vector<std::string>& Items, std::string_view Separator);
// The text of a line list: every line followed by the break, the last one included.
std::string TextOfLines(const std::vector<std::string>& Lines, std::string_view LineBreak = "\r\n");

// Every occurrence of `From` replaced by `To`.
std::string ReplaceAll(std::string_view Text, std::string_view From, std::string_view To);

// Each line: its words (split at blanks, quoted parts kept whole), trimmed, joined by one blank.
void NormalizeLineBlanks(std::vector<std::string>& List);
// Piece N (from 0) of Text split at Delimiter; empty when there are not that many.
std::string GetDelimitedItem(std::string_view Text, int N, char Delimiter);

}  // namespace qor
