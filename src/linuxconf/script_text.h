#pragma once

// Line-by-line helpers for the device's shell scripts and configuration files: quotes and
// blanks, words with quoted parts, "ip" and "brctl" commands as pairs of adjacent words, joined
// continuation lines and marked blocks. "Blank" means the space character only; trimming removes
// every character up to and including the space at both ends.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "linuxconf/name_values.h"

namespace qor {

// The text without any double quote.
std::string StripQuotes(std::string_view Text);
// The characters of Text that occur in Members, in their order.
std::string FilterChars(std::string_view Text, std::string_view Members);
// Trimmed, with every run of blanks between words reduced to one (tabs stay).
std::string CollapseBlanks(std::string_view Text);
void CollapseBlanksInLines(TLines& Lines);

// Words split at blanks outside double quotes; a word keeps its quotes and the blanks inside
// them. Words replaces the list's contents.
void SplitQuotedWords(std::string_view Text, TLines& Words);

// Pairs of adjacent words, "word i=word i+1", so that a value is read by the word before it
// ("dev", "local", "label"). A leading "ip " is dropped; words split at any white space, a
// double-quoted part is one word without its quotes. Pairs replaces the list's contents.
void ParseIpCommand(std::string_view Text, TLines& Pairs);
// The same pairs over the parts of Text split at Separator (and at line breaks); parts that are
// blank are dropped.
void ParseWordPairs(std::string_view Text, TLines& Pairs, std::string_view Separator);

// The trimmed lines starting with Word (case-sensitive prefix), each joined with the lines its
// trailing backslashes continue, parts separated by one blank. Other lines are dropped. Result
// replaces the list's contents.
void JoinCommandLines(std::string_view Word, const TLines& Lines, TLines& Result);
void JoinBrctlLines(const TLines& Lines, TLines& Result);
void JoinIpLines(const TLines& Lines, TLines& Result);

// Replaces the lines from the first Begin line through the first End line (markers included;
// whole lines compared ignoring case) by NewLines. False, and nothing changed, when Begin is
// missing or End does not follow it.
bool ReplaceMarkedLines(TLines& Lines, const TLines& NewLines, std::string_view Begin,
                        std::string_view End);
// With the markers "# Name BEGIN" and "# Name END".
bool ReplaceMarkedBlock(TLines& Lines, const TLines& NewLines, std::string_view Name);
// Replaces the first line equal to Marker (ignoring case) by NewLines; false when none.
bool ReplaceLineWithLines(TLines& Lines, const TLines& NewLines, std::string_view Marker);

// Frees every object of an owning list and empties it. The list is empty before the objects
// go, so a destructor that looks at the list finds no half-freed entries.
template <class T>
void ClearObjectList(std::vector<std::unique_ptr<T>>& List) {
  std::vector<std::unique_ptr<T>> items;
  items.swap(List);
}

// Base of the typed lists of the Linux settings: owns its items and frees them with the list.
template <class T>
class TLinuxConf_BaseList {
 public:
  TLinuxConf_BaseList() = default;
  TLinuxConf_BaseList(const TLinuxConf_BaseList&) = delete;
  TLinuxConf_BaseList& operator=(const TLinuxConf_BaseList&) = delete;
  virtual ~TLinuxConf_BaseList() = default;

  int Count() const { return static_cast<int>(FItems.size()); }
  // Nothing outside the list.
  T* GetItem(int Index) const {
    return Index >= 0 && Index < Count() ? FItems[static_cast<size_t>(Index)].get() : nullptr;
  }
  int IndexOf(const T* Item) const {
    for (size_t i = 0; i < FItems.size(); ++i) {
      if (FItems[i].get() == Item) return static_cast<int>(i);
    }
    return -1;
  }
  // Appends the item and returns it.
  template <class U>
  U* Add(std::unique_ptr<U> Item) {
    U* raw = Item.get();
    FItems.push_back(std::move(Item));
    return raw;
  }
  // Frees the item at Index; nothing outside the list.
  void Delete(int Index) {
    if (Index >= 0 && Index < Count()) FItems.erase(FItems.begin() + Index);
  }
  void Clear() { ClearObjectList(FItems); }
  const std::vector<std::unique_ptr<T>>& Items() const { return FItems; }

 protected:
  std::vector<std::unique_ptr<T>> FItems;
};

}  // namespace qor
