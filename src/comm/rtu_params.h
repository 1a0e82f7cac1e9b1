#pragma once

// The RTU module parameters as 16-bit words: the encoding of the editor's texts into the words a
// module keeps, the decoding of a module's words into texts, and the checks that keep a text
// from reaching a module as a value nobody typed.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/rtu_module_csv.h"

namespace qor {

// The parts of a module's parameters; the number of a grid parameter is its grid column.
enum class TRTUSection : uint8_t { Common, DigitalInputs, Formulas, Controls, AnalogInputs };
// The editor's table of a section other than the common one.
TRTUTable RTUTableOf(TRTUSection Section);

// Common words: 0..10 come from the editor's texts, 13 and 14 only from a module.
constexpr int cRTUCommonWordsEncoded = 11;
constexpr int cRTUVersionWord = 13;
constexpr int cRTUBufferWord = 14;
// The common text slot of common word 0..14; -1 for the words no slot shows (11, 12).
int RTUCommonSlotOfWord(int Word);

// The decimal number at the start of Text, a leading "-" making it negative, up to the first
// character that is no digit; 0 for an empty text. Saturates far outside 32 bits.
int ParseLeadingNumber(std::string_view Text);
// "A", "a" or "&" 2 (AND); "O", "o", "V", "v" 1 (OR); "X", "x" 3 (XOR); anything else 0.
int ParseFormulaOperator(std::string_view Text);

// The text a module's value stands for, or the value as a number where the list has none; "?"
// for a parameter without a list. Formula operators: Param 0.
std::string RTUParamToText(TRTUSection Section, int Param, int Value);

// Version word 13: kind in bits 12-15, major version in bits 8-11, minor in bits 0-7.
TRTUModuleKind RTUKindOfVersionWord(uint16_t Word);
int RTUMajorOfVersionWord(uint16_t Word);
// "DI 5.20" for 0x1520; " ? 1.00" for an unknown kind.
std::string RTUVersionText(uint16_t Word);

// What an encoding gave: the word, or why the text cannot go into it.
struct TRTUEncoded {
  enum TStatus : uint8_t { cOk, cNoWholeNumber, cDoesNotFit };
  TStatus Status = cOk;
  uint16_t Word = 0;
  bool Ok() const { return Status == cOk; }
};

// A common word 0..10 from its slot's text; word 8 takes the two check-box slots as well. The
// numbers of words 1-5 and 9 are read strictly.
TRTUEncoded EncodeRTUCommonWord(int Word, std::string_view Text, bool GpsShortTime = false,
                                bool GpsDisableSync = false);

// A grid parameter's word from its cell text. Formulas: Param is the word 1..16 and Text the
// operands (word 1), the input I.1 (word 2) or the input of words 3..16, Operator the operator
// cell in front of it; InputChecked false sends an input beyond the row's operands that does
// not fit as 0 rather than refusing it. Decimal numbers take "." or ",".
TRTUEncoded EncodeRTUParam(TRTUSection Section, int Param, std::string_view Text);
TRTUEncoded EncodeRTUFormulaWord(int Word, std::string_view Text, std::string_view Operator = {},
                                 bool InputChecked = true);

// The numbers a parameter's text may give its word, in the unit the editor shows: whole
// numbers, or hundredths (shown with two decimals) where Hundredths is set. For a grid
// parameter other than a list or a formula input, and for common words 0..10.
struct TRTUParamRange {
  int64_t Low = 0;
  int64_t High = 0;
  bool Hundredths = false;
};
TRTUParamRange RTUParamRange(TRTUSection Section, int Param);
// The formula inputs: a digital input's number, negative for an inverted one.
constexpr int cRTUFormulaInputMax = 256;

// Why a typed text cannot be a grid cell's (column Column of Table) or a common slot's value,
// "is no whole number in 0..65535"; empty when it can. List cells and the panel's choices take
// exactly one of their entries or a module's own text for one; numbers must fit the word the
// module keeps them in; a common text must come back from the module file as it was written.
std::string WhyRTUCellRefused(TRTUTable Table, int Column, std::string_view Text);
std::string WhyRTUCommonRefused(TRTUCommonSlot Slot, std::string_view Text);
// The same for a text read (from a file or a module) rather than typed: it is also taken when
// it is a module's own text for the word it gives, as a read from a module leaves it ("5" for a
// list value without an entry, "12.34" for a word in hundredths); an empty text is the word's 0.
std::string WhyRTUCellRefusedAsRead(TRTUTable Table, int Column, std::string_view Text,
                                    char DecimalSeparator);
std::string WhyRTUCommonRefusedAsRead(TRTUCommonSlot Slot, std::string_view Text);

// A module word as the editor shows it. Decimal numbers use DecimalSeparator.
std::string DecodeRTUParam(TRTUSection Section, int Param, uint16_t Word,
                           char DecimalSeparator = '.');
// A common word 0..14 as its slot shows it (word 8: the choice only).
std::string DecodeRTUCommonWord(int Word, uint16_t Value);
// A formula word 2..16: the input's text, and for words 3..16 the operator's.
std::string DecodeRTUFormulaInput(uint16_t Word);
std::string DecodeRTUFormulaOperator(uint16_t Word);

// Captions for messages: the page of a section, the field of common word 0..10.
std::string RTUSectionCaption(TRTUSection Section);
std::string RTUCommonCaption(int Word);

// The words a read of a module of that kind brings; 0 for no kind.
int RTUExpectedReadWords(TRTUModuleKind Kind);

}  // namespace qor
