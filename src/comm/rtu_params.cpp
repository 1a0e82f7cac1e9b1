/*
 * Translates the settings of an RTU module between the texts of the editor's tables and the 16-bit
 * words the module keeps. The Encode functions turn a text into a word or say that it does not
 * fit, and the Decode functions turn a word back into the module's own text. The WhyRTU functions
 * judge a text before it is encoded and return an empty string for a good one; their AsRead forms
 * also let through what a module itself can show, by encoding the text and comparing the decoded
 * result. The functions keep no state, so the encoding, decoding and range rules of a parameter
 * must be changed together.
 */
#include "comm/rtu_params.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/text_utils.h"

namespace qor {

namespace {

// Held in 64 bits, so that values are compared in full width before they are cut down to a word.
constexpr int64_t cWordMax = 0xFFFF;

// clang-format off
constexpr std::array<const char*, 10> cSpeedTexts = {
    "0 - 9600", "1 - 200", "2 - 300", "3 - 600", "4 - 1200",
    "5 - 2400", "6 - 4800", "7 - 9600", "8 - 19200", "9 - 38400"};
// In these numbered lists the position equals the number at the start of the text. ListText goes
// by the position and ParseLeadingNumber by the number, so an entry may not be moved or left out
// without breaking the way back.
constexpr std::array<const char*, 3> cHandshakeTexts = {
    "0 - Online", "1 - Online RTS/CTS", "2 - Offline RTS"};
constexpr std::array<const char*, 2> cRequestModeTexts = {"0 - Req.per.", "1 - Spont.per"};
constexpr std::array<const char*, 3> cGpsTexts = {"0 - No", "1 - SVO-GPS", "2 - Hopf 6870"};
constexpr std::array<const char*, 3> cInUseTexts = {"0 - In use", "1 - Removed", "2 - In use"};
constexpr std::array<const char*, 4> cSignalTypeTexts = {
    "0 - Single", "1 - Double", "2 - Counter", "3 - Counter(double)"};
constexpr std::array<const char*, 2> cTimeTagTexts = {"0 - Yes", "1 - No"};
constexpr std::array<const char*, 8> cRangeTexts = {
    "0 - +- 5 mA", "1 - 0...5 mA", "2 - +- 10 mA", "3 - 0...10 mA",
    "4 - +- 20 mA", "5 - 0...20 mA", "6 - 4...20 mA", "7 - +- 10 V"};
constexpr std::array<const char*, 3> cAnalogTimeTagTexts = {
    "0 - No TimeTag", "1 - With Short TimeTag", "2 - With Long TimeTag"};
// Here 0 means removed, while in cInUseTexts it means in use, so the two lists cannot be merged.
constexpr std::array<const char*, 3> cControlInUseTexts = {"0 - Removed", "1 - Removed", "2 - In use"};
constexpr std::array<const char*, 2> cNoYesTexts = {"0 - No", "1 - Yes"};
// The positions are the codes ParseFormulaOperator returns: 0 none, 1 OR, 2 AND, 3 XOR.
constexpr std::array<const char*, 4> cOperatorTexts = {"", "OR", "AND", "XOR"};
// clang-format on

std::string ListText(std::span<const char* const> Texts, int Value) {
  // A value beyond the list is shown as its bare number: speed 12 gives "12", which
  // ParseLeadingNumber turns back into the same word, so nothing read from a module is lost.
  if (Value >= 0 && static_cast<std::size_t>(Value) < Texts.size()) {
    return Texts[static_cast<std::size_t>(Value)];
  }
  return std::to_string(Value);
}

// The codes jump from 2 to 16, so a switch stands in for a list. Other codes come out as bare
// numbers, as in ListText.
std::string ParityText(int Value) {
  switch (Value) {
    case 0:
      return "0 - No";
    case 1:
      return "1 - Odd";
    case 2:
      return "2 - Even";
    case 16:
      return "16 - No. 2 SB";
    case 17:
      return "17 - Odd. 2 SB";
    case 18:
      return "18 - Even. 2 SB";
    default:
      return std::to_string(Value);
  }
}

// A whole number: blanks around, an optional sign, digits. Far outside the words it saturates,
// so that it still does not fit rather than wrapping into one.
std::optional<int64_t> WholeNumber(std::string_view Text) {
  Text = Trim(Text);
  bool negative = false;
  if (!Text.empty() && (Text.front() == '-' || Text.front() == '+')) {
    negative = Text.front() == '-';
    Text.remove_prefix(1);
  }
  // One sign has been taken off by now, so a second one makes the text no number.
  if (!IsDigits(Text)) return std::nullopt;
  int64_t value = 0;
  for (char c : Text) {
    // The cap of 2 to the 40th lies far above any word, and ten times the cap still fits in 64
    // bits. A text of thirty digits thus ends at the cap and is refused by Fit.
    value = std::min<int64_t>(value * 10 + (c - '0'), int64_t{1} << 40);
  }
  return negative ? -value : value;
}

// A number with "." or "," before its decimals, in hundredths, rounded as the module's
// editors round (half to even); none when the text is no number.
std::optional<int64_t> ReadHundredths(std::string_view Text) {
  std::string text(Trim(Text));
  for (char& c : text) {
    if (c == ',') c = '.';
  }
  // from_chars takes a minus sign but no plus sign.
  if (!text.empty() && text.front() == '+') text.erase(0, 1);
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The whole text has to be used up, so "12 mA" and "1.2.3" are no numbers. from_chars also reads
  // "inf" and "nan", which the finiteness test turns away.
  if (text.empty() || error != std::errc{} || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  // Under the default rounding mode a tie goes to the even neighbour: 0.125 becomes 12 and 0.375
  // becomes 38.
  const double scaled = std::nearbyint(value * 100.0);
  // Bounded before the cast, since converting a double that int64_t cannot hold is undefined. The
  // replacement still fits no word.
  if (scaled > 1e12) return int64_t{1} << 40;
  if (scaled < -1e12) return -(int64_t{1} << 40);
  return static_cast<int64_t>(scaled);
}

// The same, 0 when the text is none.
int64_t Hundredths(std::string_view Text) {
  // Encoding takes a text that is no number as 0. Callers that must tell the two apart use
  // ReadHundredths.
  return ReadHundredths(Text).value_or(0);
}

// The limits are checked on the full value and the low 16 bits are kept afterwards. A negative
// value, possible when Low is below zero, ends up in two's complement.
TRTUEncoded Fit(int64_t Value, int64_t Low = 0, int64_t High = cWordMax) {
  if (Value < Low || Value > High) return {TRTUEncoded::cDoesNotFit, 0};
  return {TRTUEncoded::cOk, static_cast<uint16_t>(Value & 0xFFFF)};
}

TRTUEncoded Choice(std::string_view Text) {
  // The number in front of a list text is the word: "3 - 600" gives 3. A text without one gives 0.
  return Fit(ParseLeadingNumber(Text));
}

TRTUEncoded Whole(std::string_view Text) {
  // A text that is no whole number is stored as 0 and not refused; the WhyRTU checks catch it
  // earlier.
  return Fit(WholeNumber(Text).value_or(0));
}

// Hundredths, signed where the parameter may be below zero.
TRTUEncoded InHundredths(std::string_view Text, bool Signed) {
  // Signed parameters reach from -327.68 to 327.67, the others from 0 to 655.35. As a signed one,
  // "-1.5" becomes -150 and is stored as 0xFF6A.
  const int64_t value = Hundredths(Text);
  return Signed
             ? Fit(value, std::numeric_limits<int16_t>::min(), std::numeric_limits<int16_t>::max())
             : Fit(value);
}

std::string HundredthsText(int Value, char DecimalSeparator) {
  // The sign is written separately, because -5 / 100 is 0 and would lose it; -5 gives "-0.05".
  const int magnitude = std::abs(Value);
  std::string text = Value < 0 ? "-" : "";
  text += std::to_string(magnitude / 100);
  const int rest = magnitude % 100;
  // Trailing zeros are dropped but a leading one in the decimals is kept: 1200 gives "12", 1250
  // "12.5" and 1205 "12.05".
  if (rest != 0) {
    text += DecimalSeparator;
    text += static_cast<char>('0' + rest / 10);
    if (rest % 10 != 0) text += static_cast<char>('0' + rest % 10);
  }
  return text;
}

// Analog parameters in hundredths: zero zone, the two deadbands, and the three whole-number
// parameters the module keeps in hundredths.
bool AnalogInHundredths(int Param) {
  return Param == 4 || Param == 5 || Param == 7 || Param == 8 || Param == 10 || Param == 11;
}
constexpr int cAnalogSignedParam = 11;  // the lower alarm limit may lie below zero

// Bits 0-7 the input's number less one, bit 15 its sign.
std::optional<uint16_t> InputBits(std::string_view Text) {
  const int64_t value = WholeNumber(Text).value_or(0);
  const int64_t magnitude = value < 0 ? -value : value;
  // Zero is no input, and a text that is no number arrives here as zero too. The limit must not
  // exceed 256, or the number less one would spill out of bits 0-7.
  if (magnitude < 1 || magnitude > cRTUFormulaInputMax) return std::nullopt;
  // Input -5 gives 4 with bit 15 set, 0x8004.
  return static_cast<uint16_t>((magnitude - 1) | (value < 0 ? 0x8000 : 0));
}

// One of a list's entries, or a module's own text for the number of one ("0 - 9600" for
// "0 (9600)"), as a read from a module gives it.
bool IsChoice(const std::vector<std::string>& Entries, TRTUSection Section, int Param,
              std::string_view Text) {
  for (const std::string& entry : Entries) {
    if (entry == Text) return true;
  }
  for (const std::string& entry : Entries) {
    // An entry that does not begin with a digit would be parsed as 0 and wrongly stand for the
    // text of value 0.
    if (entry.empty() || entry.front() < '0' || entry.front() > '9') continue;
    if (RTUParamToText(Section, Param, ParseLeadingNumber(entry)) == Text) return true;
  }
  return false;
}

}  // namespace

TRTUTable RTUTableOf(TRTUSection Section) {
  switch (Section) {
    case TRTUSection::Formulas:
      return rtFormulas;
    case TRTUSection::Controls:
      return rtControls;
    case TRTUSection::AnalogInputs:
      return rtAnalogInputs;
    // Common parameters also end up here, as no case names them.
    default:
      return rtDigitalInputs;
  }
}

int RTUCommonSlotOfWord(int Word) {
  // Words 0 to 9 have the same numbers as their slots. The words after them are mapped one by one,
  // and -1 stands for a word without a slot.
  if (Word >= 0 && Word <= 9) return Word;
  switch (Word) {
    case 10:
      return rcsParityStopb;
    case cRTUVersionWord:
      return rcsVerNo;
    case cRTUBufferWord:
      return rcsSpBuffLen;
    default:
      return -1;
  }
}

// Reads digits up to the first other character and ignores the rest: "7 - 9600" gives 7, while an
// empty text or one that starts with a blank gives 0. Unlike WholeNumber it cannot report that
// there was no number.
int ParseLeadingNumber(std::string_view Text) {
  std::size_t i = 0;
  const bool negative = !Text.empty() && Text.front() == '-';
  if (negative) i = 1;
  int64_t value = 0;
  for (; i < Text.size() && Text[i] >= '0' && Text[i] <= '9'; ++i) {
    // Capped at the largest int, so that the cast and the negation below stay in range.
    value = std::min<int64_t>(value * 10 + (Text[i] - '0'), std::numeric_limits<int>::max());
  }
  return static_cast<int>(negative ? -value : value);
}

// The first character decides, in either case, so "AND", "a" and "&" are all 2. Anything unknown
// counts as no operator.
int ParseFormulaOperator(std::string_view Text) {
  if (Text.empty()) return 0;
  switch (Text.front()) {
    case 'A':
    case 'a':
    case '&':
      return 2;
    case 'O':
    case 'o':
    case 'V':
    case 'v':
      return 1;
    case 'X':
    case 'x':
      return 3;
    default:
      return 0;
  }
}

// Gives the module's own wording for parameters that have a list, and "?" for the others;
// DecodeRTUParam writes those as numbers and does not ask here.
std::string RTUParamToText(TRTUSection Section, int Param, int Value) {
  switch (Section) {
    case TRTUSection::Common:
      switch (Param) {
        case 0:
          return ListText(cSpeedTexts, Value);
        case 6:
          return ListText(cHandshakeTexts, Value);
        case 7:
          return ListText(cRequestModeTexts, Value);
        case 8:
          // Bits 3 and 4 of this word are the two flags EncodeRTUCommonWord adds, so they are
          // masked off first: word 10 is choice 2 with the first flag.
          return ListText(cGpsTexts, Value & 0x07);
        case 10:
          return ParityText(Value);
        case cRTUVersionWord:
          return RTUVersionText(static_cast<uint16_t>(Value));
        default:
          return "?";
      }
    case TRTUSection::DigitalInputs:
      switch (Param) {
        case 1:
          return ListText(cInUseTexts, Value);
        case 2:
          return ListText(cSignalTypeTexts, Value);
        case 3:
          return ListText(cTimeTagTexts, Value);
        default:
          return "?";
      }
    case TRTUSection::AnalogInputs:
      switch (Param) {
        case 1:
          return ListText(cInUseTexts, Value);
        case 2:
          return ListText(cRangeTexts, Value);
        case 6:
          return ListText(cAnalogTimeTagTexts, Value);
        default:
          return "?";
      }
    case TRTUSection::Controls:
      switch (Param) {
        case 1:
          return ListText(cControlInUseTexts, Value);
        case 2:
          return ListText(cNoYesTexts, Value);
        default:
          return "?";
      }
    case TRTUSection::Formulas:
      return Param == 0 ? ListText(cOperatorTexts, Value) : "?";
  }
  return "?";
}

// The kind sits in the top four bits. Going through the cases keeps a number that is no known kind
// from being cast to one.
TRTUModuleKind RTUKindOfVersionWord(uint16_t Word) {
  switch (Word >> 12) {
    case rmkDI:
      return rmkDI;
    case rmkAI:
      return rmkAI;
    case rmkDO:
      return rmkDO;
    case rmkCombi:
      return rmkCombi;
    default:
      return rmkNone;
  }
}

int RTUMajorOfVersionWord(uint16_t Word) {
  return (Word >> 8) & 0x0F;
}

// The major number is written in decimal and the two digits after the point in hexadecimal: an AI
// module with 0x21A in the low twelve bits reads "AI 2.1A".
std::string RTUVersionText(uint16_t Word) {
  std::string text;
  switch (RTUKindOfVersionWord(Word)) {
    case rmkDI:
      text = "DI";
      break;
    case rmkAI:
      text = "AI";
      break;
    case rmkDO:
      text = "DO";
      break;
    case rmkCombi:
      text = "CMB";
      break;
    default:
      text = " ?";
      break;
  }
  static constexpr char cHex[] = "0123456789ABCDEF";
  text += ' ';
  text += std::to_string(RTUMajorOfVersionWord(Word));
  text += '.';
  text += cHex[(Word >> 4) & 0x0F];
  text += cHex[Word & 0x0F];
  return text;
}

TRTUEncoded EncodeRTUCommonWord(int Word, std::string_view Text, bool GpsShortTime,
                                bool GpsDisableSync) {
  // Less is what the word holds below the number shown. With Less 1, "1" is stored as 0 and
  // "65536" as 65535, while "0" becomes -1 and does not fit. Unlike Whole, a text that is no whole
  // number is reported as such.
  const auto strict = [&](int Less) -> TRTUEncoded {
    const std::optional<int64_t> value = WholeNumber(Text);
    if (!value) return {TRTUEncoded::cNoWholeNumber, 0};
    return Fit(*value - Less);
  };
  switch (Word) {
    case 1:
    case 2:
    case 4:
    case 5:
      return strict(1);
    case 3:
    case 9:
      return strict(0);
    case 8: {
      // Limited to 0..7 so that the choice stays clear of the flag bits: choice 1 gives 1, with
      // GpsShortTime 9, and with both flags 25.
      TRTUEncoded encoded = Fit(ParseLeadingNumber(Text), 0, 7);
      if (!encoded.Ok()) return encoded;
      encoded.Word =
          static_cast<uint16_t>(encoded.Word | (GpsShortTime ? 8 : 0) | (GpsDisableSync ? 16 : 0));
      return encoded;
    }
    default:
      return Choice(Text);
  }
}

// Apart from the formulas, Param is also the column number of the section's table. Parameters
// without a rule of their own are stored as whole numbers.
TRTUEncoded EncodeRTUParam(TRTUSection Section, int Param, std::string_view Text) {
  switch (Section) {
    case TRTUSection::DigitalInputs:
      return Param >= 1 && Param <= 3 ? Choice(Text) : Whole(Text);
    case TRTUSection::AnalogInputs:
      if (Param == 1 || Param == 2 || Param == 6) return Choice(Text);
      if (AnalogInHundredths(Param)) return InHundredths(Text, Param == cAnalogSignedParam);
      return Whole(Text);
    case TRTUSection::Controls: {
      if (Param == 1 || Param == 2) return Choice(Text);
      const int64_t value = WholeNumber(Text).value_or(0);
      // These two are stored as one less than shown: "5" gives 4. Both "1" and "0" give 0, as do a
      // negative number and a text that is none.
      if (Param == 4 || Param == 6) return Fit(value > 0 ? value - 1 : 0);
      return Fit(value > 0 ? value : 0);
    }
    case TRTUSection::Formulas:
      return EncodeRTUFormulaWord(Param, Text);
    case TRTUSection::Common:
      return EncodeRTUCommonWord(Param, Text);
  }
  return Whole(Text);
}

TRTUEncoded EncodeRTUFormulaWord(int Word, std::string_view Text, std::string_view Operator,
                                 bool InputChecked) {
  // Words 0 and 1 are plain numbers; the inputs begin with word 2.
  if (Word <= 1) return Whole(Text);
  const std::optional<uint16_t> input = InputBits(Text);
  if (!input && InputChecked) return {TRTUEncoded::cDoesNotFit, 0};
  // An operator joins an input to the one before it, so the first input, word 2, has none. In word
  // 3, "-5" with "AND" gives 0x8004 with 2 in bits 8 and up, 0x8204. With InputChecked off, an
  // unusable input leaves its bits at 0.
  const uint16_t op = Word >= 3 ? static_cast<uint16_t>(ParseFormulaOperator(Operator) << 8) : 0;
  return {TRTUEncoded::cOk, static_cast<uint16_t>(op | input.value_or(0))};
}

// The limits are in the units the user types, except where the third member is set: there they are
// hundredths.
TRTUParamRange RTUParamRange(TRTUSection Section, int Param) {
  constexpr int64_t cShort = std::numeric_limits<int16_t>::max();
  switch (Section) {
    case TRTUSection::Common:
      if (Param == 8) return {0, 7};  // bits 3 and 4 are the check boxes'
      // Shown one more than the word holds.
      if (Param == 1 || Param == 2 || Param == 4 || Param == 5) return {1, cWordMax + 1};
      return {0, cWordMax};
    case TRTUSection::AnalogInputs:
      if (Param == 4 || Param == 5 || Param == 8) return {0, cWordMax, true};
      // Stored in hundredths but typed as a whole number, so the limits are divided down to
      // -327..327. The other parameters of this kind come to 0..655 in the next line.
      if (Param == cAnalogSignedParam) return {-(cShort + 1) / 100, cShort / 100};
      if (AnalogInHundredths(Param)) return {0, cWordMax / 100};
      return {0, cWordMax};
    case TRTUSection::Controls:
      // The word holds one less than shown, so 65536 still fits; 0 is let in because
      // EncodeRTUParam stores it as 0.
      if (Param == 4 || Param == 6) return {0, cWordMax + 1};
      return {0, cWordMax};
    case TRTUSection::Formulas:
      if (Param >= 2) return {-cRTUFormulaInputMax, cRTUFormulaInputMax};
      return {0, cWordMax};
    case TRTUSection::DigitalInputs:
      return {0, cWordMax};
  }
  return {0, cWordMax};
}

// An empty answer means that the text is accepted. Otherwise it is the second half of a sentence,
// to follow the name of the cell.
std::string WhyRTUCellRefused(TRTUTable Table, int Column, std::string_view Text) {
  const auto& columns = RTUTableInfo(Table).Columns;
  // The row number is no parameter and is never typed.
  if (Column < 1 || static_cast<std::size_t>(Column) >= columns.size()) return {};
  const TRTUColumn& column = columns[static_cast<std::size_t>(Column)];
  TRTUSection section = TRTUSection::DigitalInputs;
  switch (Table) {
    case rtFormulas:
      section = TRTUSection::Formulas;
      break;
    case rtControls:
      section = TRTUSection::Controls;
      break;
    case rtAnalogInputs:
      section = TRTUSection::AnalogInputs;
      break;
    case rtDigitalInputs:
      break;
  }
  // List columns are settled here, before the number checks, since their texts are not plain
  // numbers.
  if (column.Kind == rckList) {
    if (IsChoice(column.List, section, Column, Text)) return {};
    return "is none of the column's choices";
  }
  // Column 2 belongs to word 2, column 4 to word 3 and column 6 to word 4. Column 1 is an ordinary
  // number and goes on to the range check.
  if (section == TRTUSection::Formulas && Column >= 2) {
    // The inputs sit in the even columns, the word of column c being c / 2 + 1.
    if (EncodeRTUFormulaWord(Column / 2 + 1, Text).Ok() && WholeNumber(Text)) return {};
    return fmt::format("is no input number in -{0}..-1 or 1..{0}", cRTUFormulaInputMax);
  }
  const TRTUParamRange range = RTUParamRange(section, Column);
  if (range.Hundredths) {
    const std::optional<int64_t> value = ReadHundredths(Text);
    if (value && *value >= range.Low && *value <= range.High) return {};
    // The ranges marked as hundredths start at 0, so the quotient and remainder print properly, as
    // 0.00..655.35. A negative lower limit would need its sign handled separately here.
    return fmt::format("is no number in {}.{:02}..{}.{:02}", range.Low / 100, range.Low % 100,
                       range.High / 100, range.High % 100);
  }
  const std::optional<int64_t> value = WholeNumber(Text);
  if (value && *value >= range.Low && *value <= range.High) return {};
  return fmt::format("is no whole number in {}..{}", range.Low, range.High);
}

std::string WhyRTUCommonRefused(TRTUCommonSlot Slot, std::string_view Text) {
  // The slot's own rules for the text come first; the word's range or choices are checked when
  // they find nothing wrong.
  std::string why = WhyRTUCommonTextRefused(Slot, Text);
  if (!why.empty()) return why;
  int word = -1;
  for (int w = 0; w < cRTUCommonWordsEncoded; ++w) {
    if (RTUCommonSlotOfWord(w) == Slot) word = w;
  }
  // A slot that no encoded word carries has no range to keep.
  if (word < 0) return {};
  const TRTUParamRange range = RTUParamRange(TRTUSection::Common, word);
  // The numbers listed are the words EncodeRTUCommonWord parses strictly as whole numbers. The
  // rest are choices, and a word changed there has to move here as well.
  switch (word) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 9: {
      const std::optional<int64_t> value = WholeNumber(Text);
      if (value && *value >= range.Low && *value <= range.High) return {};
      return fmt::format("is no whole number in {}..{}", range.Low, range.High);
    }
    default:
      if (IsChoice(RTUCommonChoices(Slot), TRTUSection::Common, word, Text)) return {};
      return "is none of the field's choices";
  }
}

// A module may hold values the editor does not offer. Such a text passes when encoding and
// decoding it gives exactly the same text: an in-use value of 7 reads "7", is no choice, but comes
// back as "7". "7x" also encodes to 7 and stays refused. Empty cells pass at once.
std::string WhyRTUCellRefusedAsRead(TRTUTable Table, int Column, std::string_view Text,
                                    char DecimalSeparator) {
  if (Text.empty()) return {};
  std::string why = WhyRTUCellRefused(Table, Column, Text);
  if (why.empty()) return why;
  std::string module;
  if (Table == rtFormulas) {
    if (Column == 1) {
      module = DecodeRTUParam(TRTUSection::Formulas, 1, EncodeRTUFormulaWord(1, Text).Word);
    } else if (Column % 2 == 0) {
      const TRTUEncoded input = EncodeRTUFormulaWord(Column / 2 + 1, Text);
      if (input.Ok()) module = DecodeRTUFormulaInput(input.Word);
    } else {
      // Shifted to where the word keeps the operator, because the decoder expects a whole formula
      // word.
      module = DecodeRTUFormulaOperator(static_cast<uint16_t>(ParseFormulaOperator(Text) << 8));
    }
  } else {
    const TRTUSection section = Table == rtControls       ? TRTUSection::Controls
                                : Table == rtAnalogInputs ? TRTUSection::AnalogInputs
                                                          : TRTUSection::DigitalInputs;
    // The separator has to be the one the text was written with, or "2,5" would come back as "2.5"
    // and be refused.
    const TRTUEncoded encoded = EncodeRTUParam(section, Column, Text);
    if (encoded.Ok()) module = DecodeRTUParam(section, Column, encoded.Word, DecimalSeparator);
  }
  // When encoding failed, module is still empty and cannot equal Text, so the first reason stands.
  return module == Text ? std::string() : why;
}

std::string WhyRTUCommonRefusedAsRead(TRTUCommonSlot Slot, std::string_view Text) {
  if (Text.empty()) return {};
  std::string why = WhyRTUCommonRefused(Slot, Text);
  // A refusal by the slot's own text rules is final; the round trip below can overrule just the
  // range and choice checks.
  if (why.empty() || !WhyRTUCommonTextRefused(Slot, Text).empty()) return why;
  for (int w = 0; w < cRTUCommonWordsEncoded; ++w) {
    if (RTUCommonSlotOfWord(w) != Slot) continue;
    const TRTUEncoded encoded = EncodeRTUCommonWord(w, Text);
    if (encoded.Ok() && DecodeRTUCommonWord(w, encoded.Word) == Text) return {};
  }
  return why;
}

// The way back from EncodeRTUParam: each parameter must be treated here as it is there, or a value
// would change between reading a module and writing it again.
std::string DecodeRTUParam(TRTUSection Section, int Param, uint16_t Word, char DecimalSeparator) {
  switch (Section) {
    case TRTUSection::DigitalInputs:
      if (Param >= 1 && Param <= 3) return RTUParamToText(Section, Param, Word);
      break;
    case TRTUSection::AnalogInputs:
      if (Param == 1 || Param == 2 || Param == 6) return RTUParamToText(Section, Param, Word);
      if (AnalogInHundredths(Param)) {
        // The one signed parameter is widened through int16_t: 0xFF6A becomes -150 and reads
        // "-1.5", where the plain word would give 655.
        const int value = Param == cAnalogSignedParam ? static_cast<int16_t>(Word) : Word;
        return HundredthsText(value, DecimalSeparator);
      }
      break;
    case TRTUSection::Controls:
      if (Param == 1 || Param == 2) return RTUParamToText(Section, Param, Word);
      // The sum is made in int, so the word 65535 gives "65536" and does not wrap to 0.
      if (Param == 4 || Param == 6) return std::to_string(Word + 1);
      break;
    case TRTUSection::Formulas:
      if (Param >= 2) return DecodeRTUFormulaInput(Word);
      break;
    case TRTUSection::Common:
      return DecodeRTUCommonWord(Param, Word);
  }
  return std::to_string(Word);
}

std::string DecodeRTUCommonWord(int Word, uint16_t Value) {
  switch (Word) {
    case 0:
    case 6:
    case 7:
    case 8:
    case 10:
    case cRTUVersionWord:
      return RTUParamToText(TRTUSection::Common, Word, Value);
    // The same words that EncodeRTUCommonWord stores as one less than shown.
    case 1:
    case 2:
    case 4:
    case 5:
      return std::to_string(Value + 1);
    default:
      return std::to_string(Value);
  }
}

std::string DecodeRTUFormulaInput(uint16_t Word) {
  // Bits 8 to 14 belong to the operator and are left out: 0x8204 gives 4 + 1 with the sign bit
  // set, "-5".
  const int input = (Word & 0xFF) + 1;
  return std::to_string((Word & 0x8000) != 0 ? -input : input);
}

std::string DecodeRTUFormulaOperator(uint16_t Word) {
  // The mask removes the input's sign, which the shift brings down to bit 7. Word 0x8204 gives
  // 0x82, then 2, "AND"; without the mask a negative input would read as "130".
  return RTUParamToText(TRTUSection::Formulas, 0, (Word >> 8) & 0x7F);
}

std::string RTUSectionCaption(TRTUSection Section) {
  switch (Section) {
    case TRTUSection::Common:
      return "Common parameters";
    case TRTUSection::DigitalInputs:
      return "Digital inputs";
    case TRTUSection::Formulas:
      return "Formulas";
    case TRTUSection::Controls:
      return "Controls";
    case TRTUSection::AnalogInputs:
      return "Analog inputs";
  }
  return {};
}

// The \xFC is a single octet, the Latin-1 letter and not its UTF-8 form, so whoever shows this
// caption must treat it as single-byte text. Words past the list give "?".
std::string RTUCommonCaption(int Word) {
  // clang-format off
  static constexpr std::array<const char*, 11> cCaptions = {
      "Comm. speed", "Contr. address", "ASDU address", "Obj. base address",
      "ASDU addr. length", "Object addr. length", "Port handshaking",
      "Per. salv. k\xFCsitlus", "GPS", "TP korrektsioon", "Parity"};
  // clang-format on
  if (Word < 0 || static_cast<std::size_t>(Word) >= cCaptions.size()) return "?";
  return cCaptions[static_cast<std::size_t>(Word)];
}

// Counted in words, not octets. Zero means that there is no expected length, as for rmkNone.
int RTUExpectedReadWords(TRTUModuleKind Kind) {
  switch (Kind) {
    case rmkAI:
      return 256;
    case rmkDI:
      return 832;
    case rmkDO:
      return 192;
    case rmkCombi:
      return 416;
    case rmkNone:
      break;
  }
  return 0;
}

}  // namespace qor
