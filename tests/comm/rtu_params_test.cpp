/*
 * Checks the conversion between the texts of a module's parameters and the 16-bit words the module
 * holds. Texts are tested in two stages: a refusal check that answers with a reason, or an empty
 * string when the text is taken, and an encoder that gives a status and a word. The encoder is the
 * more lenient, as it reads just the leading number of a choice. Decoding goes the other way, and
 * the last test closes the circle by encoding what was decoded. Most tests are tables of cases,
 * with each failure message naming the case.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "comm/rtu_params.h"

namespace qor {
namespace {

using S = TRTUSection;
constexpr auto cOk = TRTUEncoded::cOk;
constexpr auto cNoNumber = TRTUEncoded::cNoWholeNumber;
constexpr auto cTooBig = TRTUEncoded::cDoesNotFit;

// Reading stops at the first character that does not belong to the number, so "16 - No. 2 SB"
// gives 16 and a leading blank gives 0. A number too large is held at the largest int instead of
// wrapping. Operators are read in either case, with "&" for AND and "v" for OR.
TEST(RTUParams, LeadingNumbersAndOperatorsAreReadFromTheStartOfTheText) {
  struct Case {
    const char* Text;
    int Number;
    int Operator;
  };
  // clang-format off
  const Case cases[] = {
      {"", 0, 0},            {"7 - +- 10 V", 7, 0},  {"16 - No. 2 SB", 16, 0},
      {"-3x", -3, 0},        {"0 (9600)", 0, 0},     {" 5", 0, 0},
      {"AND", 0, 2},         {"and", 0, 2},          {"&", 0, 2},
      {"OR", 0, 1},          {"v", 0, 1},            {"XOR", 0, 3},
      {"xor", 0, 3},         {"N", 0, 0},            {"99999999999999", 2147483647, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(ParseLeadingNumber(c.Text), c.Number) << c.Text;
    EXPECT_EQ(ParseFormulaOperator(c.Text), c.Operator) << c.Text;
  }
}

// The word is not always the number shown. Some parameters are stored one lower ("65536" becomes
// FFFF), some in hundredths ("0.5" becomes 50, with comma or point), and one is signed: -50 is
// -5000, or EC78 hex. A formula input keeps its sign in bit 15 and its number less one in the low
// byte, so -3 is 8002 hex, and 0 has no place. Text without a number is refused for typed common
// fields but goes as 0 in table cells.
TEST(RTUParams, TextsAreEncodedAndValuesThatDoNotFitTheirWordAreRefused) {
  struct Case {
    S Section;
    int Param;
    const char* Text;
    TRTUEncoded::TStatus Status;
    uint16_t Word;
  };
  // clang-format off
  const Case cases[] = {
      {S::Common, 0, "0 (9600)", cOk, 0},          {S::Common, 0, "8 - 19200", cOk, 8},
      {S::Common, 0, "", cOk, 0},                  {S::Common, 0, "-1 - x", cTooBig, 0},
      {S::Common, 1, "2", cOk, 1},                 {S::Common, 5, "65536", cOk, 0xFFFF},
      {S::Common, 1, "0", cTooBig, 0},             {S::Common, 2, "abc", cNoNumber, 0},
      {S::Common, 3, "70000", cTooBig, 0},         {S::Common, 9, "", cNoNumber, 0},
      {S::Common, 10, "17 - Odd. 2 SB", cOk, 17},  {S::Common, 7, "1 - Spont. per.", cOk, 1},
      {S::DigitalInputs, 2, "1 - Double", cOk, 1}, {S::DigitalInputs, 4, "65535", cOk, 0xFFFF},
      {S::DigitalInputs, 4, "70000", cTooBig, 0},  {S::DigitalInputs, 9, "x", cOk, 0},
      {S::DigitalInputs, 5, "-1", cTooBig, 0},
      {S::AnalogInputs, 4, "0.5", cOk, 50},        {S::AnalogInputs, 4, "0,5", cOk, 50},
      {S::AnalogInputs, 8, "2.50", cOk, 250},      {S::AnalogInputs, 5, "655.35", cOk, 0xFFFF},
      {S::AnalogInputs, 4, "0.125", cOk, 12},      {S::AnalogInputs, 4, "abc", cOk, 0},
      {S::AnalogInputs, 4, "-1", cTooBig, 0},      {S::AnalogInputs, 7, "3", cOk, 300},
      {S::AnalogInputs, 10, "700", cTooBig, 0},    {S::AnalogInputs, 11, "-50", cOk, 0xEC78},
      {S::AnalogInputs, 11, "400", cTooBig, 0},    {S::AnalogInputs, 3, "300", cOk, 300},
      {S::AnalogInputs, 2, "7 - +-10V", cOk, 7},
      {S::Controls, 3, "-5", cOk, 0},              {S::Controls, 4, "3", cOk, 2},
      {S::Controls, 4, "0", cOk, 0},               {S::Controls, 6, "65537", cTooBig, 0},
      {S::Controls, 5, "65535", cOk, 0xFFFF},
      {S::Formulas, 1, "4", cOk, 4},               {S::Formulas, 2, "-3", cOk, 0x8002},
      {S::Formulas, 2, "256", cOk, 0x00FF},        {S::Formulas, 2, "-256", cOk, 0x80FF},
      {S::Formulas, 2, "300", cTooBig, 0},         {S::Formulas, 2, "0", cTooBig, 0},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.Section) << "/" << c.Param << " \"" << c.Text << "\"");
    const TRTUEncoded encoded = EncodeRTUParam(c.Section, c.Param, c.Text);
    EXPECT_EQ(encoded.Status, c.Status);
    // A refused text has no word to compare; the 0 in those rows is only a filler.
    if (encoded.Ok()) {
      EXPECT_EQ(encoded.Word, c.Word);
    }
  }
}

// The range a parameter names in its refusal is the one its word takes.
TEST(RTUParams, EachParametersRangeIsWhatItsWordTakes) {
  struct Case {
    S Section;
    int FirstParam;
    int LastParam;
  };
  const Case cases[] = {{S::Common, 1, 5},       {S::Common, 9, 9},        {S::DigitalInputs, 4, 9},
                        {S::AnalogInputs, 3, 5}, {S::AnalogInputs, 7, 12}, {S::Controls, 3, 6},
                        {S::Formulas, 1, 1}};
  // A range in hundredths is written out digit by digit: 65535 becomes "655", "3" and "5", so
  // "655.35". Splitting this way needs a value that is not negative; the signed parameter gives
  // its range in whole numbers.
  auto text = [](int64_t Value, bool Hundredths) {
    if (!Hundredths) return std::to_string(Value);
    return std::to_string(Value / 100) + "." + std::to_string(Value % 100 / 10) +
           std::to_string(Value % 10);
  };
  for (const Case& c : cases) {
    for (int p = c.FirstParam; p <= c.LastParam; ++p) {
      SCOPED_TRACE(testing::Message() << int(c.Section) << "/" << p);
      const TRTUParamRange range = RTUParamRange(c.Section, p);
      EXPECT_TRUE(EncodeRTUParam(c.Section, p, text(range.Low, range.Hundredths)).Ok());
      EXPECT_TRUE(EncodeRTUParam(c.Section, p, text(range.High, range.Hundredths)).Ok());
      // One step past the top has to fail, which shows the range is not narrower than the word.
      // For analog parameter 7 the top is 655, stored as 65500; 656 would need 65600.
      EXPECT_FALSE(EncodeRTUParam(c.Section, p, text(range.High + 1, range.Hundredths)).Ok());
      // A control's negative number goes as 0; any other's below the range does not fit.
      if (c.Section != S::Controls) {
        // For a range in hundredths that starts at 0, this text is "-1", a whole unit below it and
        // not one hundredth, which still has to be refused.
        EXPECT_FALSE(EncodeRTUParam(c.Section, p, std::to_string(range.Low - 1)).Ok());
      }
    }
  }
}

// Typed text is held to a stricter rule than the encoder's. "xor" and a control's "-5" would both
// encode, yet they are refused here, because a list column wants one of its entries and a number
// has to lie in the range named. Blanks around a number are accepted, and column 0 is not checked
// at all.
TEST(RTUParams, TypedTextsAreRefusedWithTheirReason) {
  struct Case {
    TRTUTable Table;
    int Column;
    const char* Text;
    const char* Why;
  };
  // clang-format off
  const Case cases[] = {
      {rtAnalogInputs, 3, "99999999", "is no whole number in 0..65535"},
      {rtAnalogInputs, 3, "65535", ""},
      {rtAnalogInputs, 3, "", "is no whole number in 0..65535"},
      {rtAnalogInputs, 4, "abc-5.5x", "is no number in 0.00..655.35"},
      {rtAnalogInputs, 4, "0,5", ""},
      {rtAnalogInputs, 4, "655.36", "is no number in 0.00..655.35"},
      {rtAnalogInputs, 7, "656", "is no whole number in 0..655"},
      {rtAnalogInputs, 11, "-327", ""},
      {rtAnalogInputs, 11, "-328", "is no whole number in -327..327"},
      {rtAnalogInputs, 2, "7 - +-10V", ""},
      // The module's own text for an entry.
      {rtAnalogInputs, 2, "7 - +- 10 V", ""},
      {rtAnalogInputs, 2, "7 - +- 10 mA", "is none of the column's choices"},
      {rtAnalogInputs, 2, "7", "is none of the column's choices"},
      {rtDigitalInputs, 1, "0 $(id)", "is none of the column's choices"},
      {rtFormulas, 3, "", ""},
      {rtFormulas, 3, "xor", "is none of the column's choices"},
      {rtFormulas, 2, "-256", ""},
      {rtFormulas, 4, "0", "is no input number in -256..-1 or 1..256"},
      {rtFormulas, 30, "x", "is no input number in -256..-1 or 1..256"},
      {rtControls, 4, "65536", ""},
      {rtControls, 3, "-5", "is no whole number in 0..65535"},
      {rtDigitalInputs, 9, " 12 ", ""},
      {rtDigitalInputs, 0, "x", ""},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(WhyRTUCellRefused(c.Table, c.Column, c.Text), c.Why)
        << c.Table << "/" << c.Column << " \"" << c.Text << "\"";
  }
  // For a field with choices the whole text has to match, not just its number. A line break is
  // reported before the choices are looked at, and so is a leading "#" in the speed field, whereas
  // the parity field answers "#1" with its choices.
  struct CommonCase {
    TRTUCommonSlot Slot;
    const char* Text;
    const char* Why;
  };
  // clang-format off
  const CommonCase common[] = {
      {rcsObjBaseAddr, "a;reboot999999", "is no whole number in 0..65535"},
      {rcsContrAddr, "0", "is no whole number in 1..65536"},
      {rcsContrAddr, "65536", ""},
      {rcsCommSpeed, "typed speed; x", "is none of the field's choices"},
      {rcsCommSpeed, "99 - x;reboot", "is none of the field's choices"},
      {rcsCommSpeed, "9 (38400)", ""},
      {rcsCommSpeed, "9 - 38400", ""},  // as a module's read gives it
      {rcsCommSpeed, "#9 (38400)", "starts with \"#\", which makes the module file's line a heading"},
      {rcsRtsDcd, "5 - anything", "is none of the field's choices"},
      {rcsParityStopb, "#1", "is none of the field's choices"},
      {rcsParityStopb, "17 - Odd. 2 SB", ""},
      {rcsGpsEnabled, "8 - x", "is none of the field's choices"},
      {rcsPerReqMode, "0 - Req.per.", ""},
      {rcsRtsDcd, "1 - a\nb", "holds a line break or another control character, which the module "
                              "file cannot carry"},
  };
  // clang-format on
  for (const CommonCase& c : common) {
    EXPECT_EQ(WhyRTUCommonRefused(c.Slot, c.Text), c.Why) << c.Slot << " \"" << c.Text << "\"";
  }
}

// Every choice of the panel and of a list column is taken, as its entry and as the module's text
// for its number; a number that is none of them is refused.
TEST(RTUParams, ChoicesAreTakenAsListedAndAsTheModuleWordsThem) {
  for (int s = 0; s < cRTUCommonSlots; ++s) {
    const auto slot = static_cast<TRTUCommonSlot>(s);
    const std::vector<std::string>& choices = RTUCommonChoices(slot);
    if (choices.empty()) continue;
    int word = -1;
    for (int w = 0; w < cRTUCommonWordsEncoded; ++w) {
      // Slots and words are numbered differently and the mapping runs from word to slot, so the
      // word is found by trying each one.
      if (RTUCommonSlotOfWord(w) == s) word = w;
    }
    // A slot with choices but no word could not be worded by the module, and -1 would go into the
    // next call as a word number.
    ASSERT_GE(word, 0) << s;
    for (const std::string& choice : choices) {
      EXPECT_EQ(WhyRTUCommonRefused(slot, choice), "") << choice;
      const std::string worded =
          RTUParamToText(TRTUSection::Common, word, ParseLeadingNumber(choice));
      // The module's wording can differ from the list's: speed 9 is listed as "9 (38400)" but read
      // back as "9 - 38400". Both have to be taken, or a value just read could not be written
      // again.
      EXPECT_EQ(WhyRTUCommonRefused(slot, worded), "") << worded;
    }
    EXPECT_EQ(WhyRTUCommonRefused(slot, "99 - x"), "is none of the field's choices") << s;
  }
  const S sections[] = {S::DigitalInputs, S::Formulas, S::Controls, S::AnalogInputs};
  for (const S section : sections) {
    const TRTUTable table = RTUTableOf(section);
    const auto& columns = RTUTableInfo(table).Columns;
    // Column 0 is skipped because it holds no parameter; from 1 on, column and parameter numbers
    // agree.
    for (size_t c = 1; c < columns.size(); ++c) {
      if (columns[c].Kind != rckList) continue;
      for (const std::string& entry : columns[c].List) {
        EXPECT_EQ(WhyRTUCellRefused(table, static_cast<int>(c), entry), "") << entry;
        // Operators and the empty entry have no leading digit, so there is no number from which
        // the module's wording could be made.
        if (entry.empty() || entry[0] < '0' || entry[0] > '9') continue;
        const std::string worded =
            RTUParamToText(section, static_cast<int>(c), ParseLeadingNumber(entry));
        EXPECT_EQ(WhyRTUCellRefused(table, static_cast<int>(c), worded), "") << worded;
      }
      EXPECT_NE(WhyRTUCellRefused(table, static_cast<int>(c), "99 - x"), "") << table << c;
    }
  }
}

// Read from a file or a module, a text is also taken when it is the module's own text for its
// word; anything else the typed check refuses stays refused.
TEST(RTUParams, ReadTextsAreTakenWhenAModuleWordsThemSo) {
  struct Case {
    TRTUTable Table;
    int Column;
    const char* Text;
    bool Taken;
  };
  // clang-format off
  const Case cases[] = {
      {rtDigitalInputs, 1, "5", true},          // a value without an entry
      {rtDigitalInputs, 1, "0 $(id)", false},
      {rtDigitalInputs, 1, "", true},           // the word's 0
      {rtDigitalInputs, 4, "abc", false},
      {rtDigitalInputs, 4, "1e308", false},
      {rtAnalogInputs, 7, "12.34", true},       // a word in hundredths
      {rtAnalogInputs, 7, "12.345", false},
      {rtAnalogInputs, 4, "0.5", true},
      {rtFormulas, 3, "xyz", false},
      {rtFormulas, 1, "abc", false},
      {rtFormulas, 4, "0", false},
      {rtControls, 4, "-5", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(WhyRTUCellRefusedAsRead(c.Table, c.Column, c.Text, '.').empty(), c.Taken)
        << c.Table << "/" << c.Column << " \"" << c.Text << "\"";
  }
  EXPECT_EQ(WhyRTUCommonRefusedAsRead(rcsGpsEnabled, "5"), "");
  EXPECT_EQ(WhyRTUCommonRefusedAsRead(rcsCommSpeed, "12"), "");
  EXPECT_EQ(WhyRTUCommonRefusedAsRead(rcsCommSpeed, "99 - x;reboot"),
            "is none of the field's choices");
  EXPECT_EQ(WhyRTUCommonRefusedAsRead(rcsObjBaseAddr, "$(id);reboot"),
            "is no whole number in 0..65535");
  EXPECT_EQ(WhyRTUCommonRefusedAsRead(rcsContrAddr, "1"), "");
  EXPECT_EQ(WhyRTUCommonRefusedAsRead(rcsRtsDcd, "1 - a\nb"),
            "holds a line break or another control character, which the module file cannot "
            "carry");
}

TEST(RTUParams, GpsWordAndFormulaWordsCarryTheirBits) {
  // The number takes the lowest three bits, and the two switches add 8 and 16: 1 + 8 + 16 = 25.
  EXPECT_EQ(EncodeRTUCommonWord(8, "1 - SVO-GPS", true, true).Word, 1 + 8 + 16);
  EXPECT_EQ(EncodeRTUCommonWord(8, "2 - Hopf 6870", false, true).Word, 2 + 16);
  EXPECT_EQ(EncodeRTUCommonWord(8, "8", true, false).Status, cTooBig);  // would spill into bit 3
  // The operator sits above the input's low byte: AND is 2, so 2 * 256 + (5 - 1) = 0204 hex. No
  // operator leaves those bits 0.
  EXPECT_EQ(EncodeRTUFormulaWord(3, "5", "AND").Word, 0x0204);
  EXPECT_EQ(EncodeRTUFormulaWord(16, "-3", "XOR").Word, 0x8302);
  EXPECT_EQ(EncodeRTUFormulaWord(3, "1", "").Word, 0x0000);
  EXPECT_EQ(EncodeRTUFormulaWord(3, "300", "OR").Status, cTooBig);
  // An input the row's operands do not reach goes as input 1 when it has no place in its bits.
  const TRTUEncoded unused = EncodeRTUFormulaWord(9, "300", "OR", false);
  EXPECT_EQ(unused.Status, cOk);
  EXPECT_EQ(unused.Word, 0x0100);
  // An unused input that does fit is kept as it is: 7 becomes 6, with OR adding 0100 hex. Only one
  // without a place is replaced.
  EXPECT_EQ(EncodeRTUFormulaWord(9, "7", "OR", false).Word, 0x0106);
}

// A number without a list entry is shown bare, such as "12". Hundredths lose trailing zeros, so 50
// is "0.5" and 300 is "3". In the version word the top digit selects the module kind, the next is
// the major number, and the low byte is shown as hex digits: 53A5 gives "CMB 3.A5". Bits that
// belong to something else are masked: 25 in word 8 still shows choice 1.
TEST(RTUParams, WordsAreShownWithTheModulesTexts) {
  struct Case {
    S Section;
    int Param;
    uint16_t Word;
    const char* Text;
  };
  // clang-format off
  const Case cases[] = {
      {S::Common, 0, 0, "0 - 9600"},               {S::Common, 0, 12, "12"},
      {S::Common, 1, 1, "2"},                      {S::Common, 3, 1, "1"},
      {S::Common, 7, 1, "1 - Spont.per"},          {S::Common, 8, 25, "1 - SVO-GPS"},
      {S::Common, 10, 17, "17 - Odd. 2 SB"},       {S::Common, 10, 3, "3"},
      {S::Common, 13, 0x1520, "DI 5.20"},          {S::Common, 13, 0x53A5, "CMB 3.A5"},
      {S::Common, 13, 0x4100, " ? 1.00"},          {S::Common, 14, 45, "45"},
      {S::DigitalInputs, 1, 1, "1 - Removed"},     {S::DigitalInputs, 2, 3, "3 - Counter(double)"},
      {S::DigitalInputs, 5, 700, "700"},           {S::DigitalInputs, 3, 2, "2"},
      {S::AnalogInputs, 2, 7, "7 - +- 10 V"},      {S::AnalogInputs, 2, 8, "8"},
      {S::AnalogInputs, 4, 50, "0.5"},             {S::AnalogInputs, 8, 250, "2.5"},
      {S::AnalogInputs, 5, 7, "0.07"},             {S::AnalogInputs, 5, 12345, "123.45"},
      {S::AnalogInputs, 7, 300, "3"},              {S::AnalogInputs, 11, 0xEC78, "-50"},
      {S::AnalogInputs, 6, 1, "1 - With Short TimeTag"},
      {S::Controls, 1, 0, "0 - Removed"},          {S::Controls, 4, 2, "3"},
      {S::Controls, 3, 1500, "1500"},
      {S::Formulas, 1, 4, "4"},                    {S::Formulas, 2, 0x8002, "-3"},
      {S::Formulas, 3, 0x0204, "5"},
  };
  // clang-format on
  for (const Case& c : cases) {
    EXPECT_EQ(DecodeRTUParam(c.Section, c.Param, c.Word), c.Text)
        << int(c.Section) << "/" << c.Param << " " << c.Word;
  }
  EXPECT_EQ(DecodeRTUParam(S::AnalogInputs, 4, 150, ','), "1,5");
  EXPECT_EQ(DecodeRTUFormulaOperator(0x0204), "AND");
  EXPECT_EQ(DecodeRTUFormulaOperator(0x8302), "XOR");
  EXPECT_EQ(DecodeRTUFormulaOperator(0x0002), "");
  // An operator number above 3 has no name and is shown as its number, so it is not mistaken for
  // an empty operator.
  EXPECT_EQ(DecodeRTUFormulaOperator(0x0500), "5");
  // This parameter has no list of texts, hence the "?"; DecodeRTUParam shows its value as a plain
  // number instead.
  EXPECT_EQ(RTUParamToText(S::DigitalInputs, 5, 1), "?");
  EXPECT_EQ(RTUKindOfVersionWord(0x1520), rmkDI);
  EXPECT_EQ(RTUMajorOfVersionWord(0x1520), 5);
  EXPECT_EQ(RTUKindOfVersionWord(0x7000), rmkNone);
}

// Whatever a module holds comes back to it unchanged when the cell is written back as shown.
TEST(RTUParams, EveryWordAModuleHoldsComesBackFromItsText) {
  struct Param {
    S Section;
    int Number;
  };
  const Param params[] = {{S::AnalogInputs, 3},  {S::AnalogInputs, 4},  {S::AnalogInputs, 5},
                          {S::AnalogInputs, 7},  {S::AnalogInputs, 8},  {S::AnalogInputs, 10},
                          {S::AnalogInputs, 11}, {S::DigitalInputs, 4}, {S::Controls, 3},
                          {S::Controls, 4},      {S::Formulas, 1}};
  for (const Param& p : params) {
    // The counter is wider than a word on purpose: a 16-bit one would wrap before exceeding FFFF,
    // and the loop would not end. The step of 7 keeps the run short while still varying the low
    // digits.
    for (uint32_t w = 0; w <= 0xFFFF; w += 7) {
      const auto word = static_cast<uint16_t>(w);
      // The decimal mark is varied because text shown with a comma also has to encode to the same
      // word.
      for (char separator : {'.', ','}) {
        const std::string text = DecodeRTUParam(p.Section, p.Number, word, separator);
        const TRTUEncoded back = EncodeRTUParam(p.Section, p.Number, text);
        ASSERT_TRUE(back.Ok()) << int(p.Section) << "/" << p.Number << " " << text;
        ASSERT_EQ(back.Word, word) << int(p.Section) << "/" << p.Number << " " << text;
      }
    }
  }
  for (uint32_t w = 0; w <= 0xFFFF; ++w) {
    // A formula word is split as the editor shows it: sign and low byte are the input, bits 8 and
    // 9 the operator. Bits 10 to 14 have no text, so they are left out of the expected word as
    // well. For w = 8302 hex the parts are "-3" and "XOR".
    const auto word = static_cast<uint16_t>(w & 0x80FF);
    const std::string op = DecodeRTUFormulaOperator(static_cast<uint16_t>(w & 0x0300));
    const TRTUEncoded back = EncodeRTUFormulaWord(5, DecodeRTUFormulaInput(word), op);
    ASSERT_EQ(back.Word, (w & 0x0300) | word) << w;
  }
  for (int word : {1, 2, 4, 5}) {
    // These four common words are stored one lower than shown, so FFFE is shown as "65535" and has
    // to come back as FFFE, not FFFF.
    EXPECT_EQ(EncodeRTUCommonWord(word, DecodeRTUCommonWord(word, 0xFFFE)).Word, 0xFFFE);
  }
}

}  // namespace
}  // namespace qor
