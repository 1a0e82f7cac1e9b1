#pragma once

// Line lists as the device's text files use them: name=value lines whose names are looked up
// without regard to letter case, and delimited texts with quoted items.

#include <string>
#include <string_view>
#include <vector>

namespace qor {

using TLines = std::vector<std::string>;

// The part of a line before its first "=" (the whole line when it has none), and the part after.
std::string_view NameOfLine(std::string_view Line);
std::string_view ValueOfLine(std::string_view Line);

// Index of the first line whose name equals Name ignoring case; -1 when none.
int IndexOfName(const TLines& Lines, std::string_view Name);
// The value of the first line named Name; empty when none.
std::string GetValue(const TLines& Lines, std::string_view Name);
// An empty value deletes the named line; a new name appends "Name=Value"; a known name keeps
// its line's position.
void SetValue(TLines& Lines, std::string_view Name, std::string_view Value);
// The same for lines whose name and value are parted by Separator (a blank in the daemon
// configurations): "ping 10" is named ping. A line without the separator has no name.
int IndexOfName(const TLines& Lines, std::string_view Name, char Separator);
std::string GetValue(const TLines& Lines, std::string_view Name, char Separator);
void SetValue(TLines& Lines, std::string_view Name, std::string_view Value, char Separator);
// Index of the first line equal to Text ignoring case; -1 when none.
int IndexOfText(const TLines& Lines, std::string_view Text);

// Inserts Text into a list kept sorted ignoring case; an entry equal to it ignoring case keeps
// the list unchanged (false).
bool AddSortedText(TLines& List, std::string_view Text);

// Items of a text split at Delimiter only (blanks belong to the items). An item that starts
// with Quote runs to the closing quote, a doubled quote standing for one. "" has no items, a
// trailing delimiter adds an empty item.
TLines SplitStrictDelimited(std::string_view Text, char Delimiter, char Quote = '"');
// The items joined with Delimiter; an item holding the delimiter or the quote is quoted with
// inner quotes doubled. A single empty item is written as two quotes, so it reads back.
std::string JoinStrictDelimited(const TLines& Items, char Delimiter, char Quote = '"');

}  // namespace qor
