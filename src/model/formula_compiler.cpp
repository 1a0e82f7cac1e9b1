/*
 * Turns a formula's text into a list of members that each hold one operation and one operand.
 * CompileFormula lowers the text and has time words and literals replaced, the Scanner orders the
 * result into postfix entries, and Convert folds these into members. Addresses are checked against
 * the owner's address counter there, while ScanFormula runs the Scanner and Convert on prepared
 * text without one and returns tokens. A step that fails ends the run with a message, and a failed
 * compilation leaves no members behind.
 */
#include "model/formula_compiler.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "foundation/product_conf.h"
#include "foundation/text_utils.h"
#include "model/containers.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/setup_owner.h"

namespace qor {

namespace {

// The parameter group of the products that refuse an empty formula.
constexpr int kEmptyFormulaGroup = 1;
// The operator-stack code of "(".
constexpr uint8_t kOpenParen = 1;

const std::string kFormulaErroneous = "Convert Error: Formula is erroneous.";

bool IsDigit(char C) {
  return C >= '0' && C <= '9';
}
bool IsTimeChar(char C) {
  return IsDigit(C) || C == ':';
}
// "@" belongs to the run so that "5@3" is refused as one bad number rather than split.
bool IsNumberChar(char C) {
  return IsDigit(C) || C == ',' || C == '.' || C == '@';
}
// A second "@" stays in the run, so "@1@2" fails as one address.
bool IsAddressChar(char C) {
  return IsDigit(C) || C == '@';
}

// A range test, so the function codes must stay together between foNot and foArcTan; IsBinary
// relies on the same for foAdd to foDbl.
bool IsFunction(uint8_t Code) {
  return Code >= foNot && Code <= foArcTan;
}
bool IsBinary(uint8_t Code) {
  return Code >= foAdd && Code <= foDbl;
}

// 1 binds most strongly.
int Level(uint8_t Code) {
  switch (Code) {
    case foPow:
      return 1;
    case foMul:
    case foDiv:
      return 2;
    case foAdd:
    case foSub:
      return 3;
    case foLess:
    case foGreater:
      return 4;
    case foAnd:
      return 5;
    case foXor:
      return 6;
    case foOr:
      return 7;
    default:
      return 8;  // dbl
  }
}

int OperatorOfChar(char C) {
  switch (C) {
    case '+':
      return foAdd;
    case '-':
      return foSub;
    case '*':
      return foMul;
    case '/':
      return foDiv;
    case '^':
      return foPow;
    case '<':
      return foLess;
    case '>':
      return foGreater;
    case '&':
      return foAnd;
    default:
      return -1;
  }
}

struct Word {
  std::string_view Text;
  uint8_t Code;
};

constexpr Word kOperatorWords[] = {{"and", foAnd}, {"xor", foXor}, {"or", foOr}, {"dbl", foDbl}};
// "sqrt" before "sqr".
constexpr Word kFunctionWords[] = {{"arcsin", foArcSin}, {"arccos", foArcCos}, {"arctan", foArcTan},
                                   {"sqrt", foSqrt},     {"sqr", foSqr},       {"sin", foSin},
                                   {"cos", foCos},       {"tan", foTan},       {"not", foNot}};

template <size_t N>
const Word* MatchWord(const Word (&Words)[N], std::string_view Rest) {
  // The first prefix match wins, so a longer word must stand before one that begins it: with "sqr"
  // first, "sqrt(4)" would leave "t(4)". No blank is needed after a word, so "sin5" reads as sin
  // and 5.
  for (const Word& word : Words) {
    if (Rest.starts_with(word.Text)) return &word;
  }
  return nullptr;
}

// Result is made only by Convert and stands for the outcome of an earlier member; the Scanner
// produces the other kinds.
enum class EntryKind : uint8_t { Number, Operator, Object, Result, Time };

// Int holds an operator code, an object address or a member index, depending on Kind. Text is a
// view, so the scanned string must outlive the entry.
struct Entry {
  EntryKind Kind;
  int32_t Int = 0;
  float Float = 0;
  // A number's text in the prepared formula.
  std::string_view Text = {};
};

// Position counts characters from 1; 0 means that no place in the text can be given.
struct Failure {
  std::string Message;
  int Position = 0;
};

std::string ParseError(std::string_view What, size_t Position) {
  return fmt::format("Parse Error: {}. Beginning at: {}", What, Position);
}

// The run as a 32-bit float: digits with at most one decimal point, no exponent.
std::optional<float> ToFloat(std::string_view Run) {
  if (Run.find('@') != std::string_view::npos) return std::nullopt;
  float value = 0;
  auto [end, ec] =
      std::from_chars(Run.data(), Run.data() + Run.size(), value, std::chars_format::fixed);
  // The whole run must be used: "1.2.3" stops after "1.2" and is refused.
  if (end != Run.data() + Run.size()) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    // Too small for a float reads as 0; too large is no float value.
    std::string_view whole = Run.substr(0, Run.find('.'));
    // The range error does not tell the direction, but a digit other than 0 before the point can
    // only mean too large.
    if (whole.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
    return 0.0f;
  }
  if (ec != std::errc() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<int32_t> ToAddress(std::string_view Run) {
  int32_t value = 0;
  auto [end, ec] = std::from_chars(Run.data(), Run.data() + Run.size(), value);
  // Refuses a bare "@", leftover characters and addresses beyond 32 bits, such as 3000000000.
  if (Run.empty() || ec != std::errc() || end != Run.data() + Run.size()) return std::nullopt;
  return value;
}

// The first object the counter holds under a positive address.
const Objekt* HeldObject(const TCountClass& Counter, int32_t Address) {
  if (Address <= 0) return nullptr;
  const TIntPair* pair = Counter.Find(Address);
  if (pair == nullptr || pair->GetCount() <= 0 || pair->GetHolders().Count() == 0) return nullptr;
  return Objekt::FromCounterHolder(pair->GetHolders().Get(0));
}

// Shunting yard over the prepared text into postfix entries. Without a counter any address is
// taken as it is.
class Scanner {
 public:
  Scanner(std::string_view Text, const TCountClass* Counter) : FText(Text), FCounter(Counter) {}

  std::optional<Failure> Run(std::vector<Entry>& Output) {
    FOutput = &Output;
    size_t i = 0;
    while (i < FText.size()) {
      const char c = FText[i];
      const size_t position = i + 1;
      std::optional<Failure> failure;
      if (c == ' ') {
        ++i;
      } else if (c == '(') {
        failure = OpenParen(position);
        ++i;
      } else if (c == ')') {
        failure = CloseParen(position);
        ++i;
      } else if (IsDigit(c) || c == ',' || c == '.') {
        size_t end = i;
        while (end < FText.size() && IsNumberChar(FText[end])) ++end;
        failure = Number(FText.substr(i, end - i), position);
        i = end;
      } else if (c == '@') {
        size_t end = i + 1;
        while (end < FText.size() && IsAddressChar(FText[end])) ++end;
        failure = Address(FText.substr(i + 1, end - i - 1), position);
        i = end;
      } else if (c == 'T') {
        // CompileFormula lowers its text before time words become "T", so this cannot be the start
        // of "tan" there.
        failure = Operand(Entry{EntryKind::Time}, position);
        ++i;
      } else if (int code = OperatorOfChar(c); code >= 0) {
        failure = BinaryOperator(static_cast<uint8_t>(code), position);
        ++i;
      } else if (const Word* word = MatchWord(kOperatorWords, FText.substr(i))) {
        failure = BinaryOperator(word->Code, position);
        i += word->Text.size();
      } else if (const Word* function = MatchWord(kFunctionWords, FText.substr(i))) {
        failure = Function(function->Code, position);
        i += function->Text.size();
      } else {
        return Failure{fmt::format("Parse Error: Unknown Component Beginning at {}", position),
                       static_cast<int>(position)};
      }
      if (failure) return failure;
    }
    const size_t after = FText.size() + 1;
    // A parenthesis still on the stack was not closed; the error then points just behind the text.
    while (!FStack.empty()) {
      if (FStack.back() == kOpenParen) return Positioned("Parenthesis Mismatch", after);
      if (auto failure = MoveTopToOutput(after)) return failure;
    }
    return std::nullopt;
  }

 private:
  static Failure Positioned(std::string_view What, size_t Position) {
    return Failure{ParseError(What, Position), static_cast<int>(Position)};
  }

  std::optional<Failure> Emit(const Entry& Entry, size_t Position) {
    if (FOutput->size() >= static_cast<size_t>(TFormulaCompiler::kMaxOutputEntries)) {
      return Positioned("Formula too long", Position);
    }
    FOutput->push_back(Entry);
    return std::nullopt;
  }

  std::optional<Failure> MoveTopToOutput(size_t Position) {
    Entry entry{EntryKind::Operator, FStack.back()};
    FStack.pop_back();
    return Emit(entry, Position);
  }

  // An operand, "(" or a function where the previous token already ended an operand would
  // leave two operands side by side.
  std::optional<Failure> CheckOperandExpected(size_t Position) const {
    if (!FExpectOperand) return Positioned("Missing Operator", Position);
    return std::nullopt;
  }

  std::optional<Failure> Operand(const Entry& Entry, size_t Position) {
    if (auto failure = CheckOperandExpected(Position)) return failure;
    FExpectOperand = false;
    FAfterOpen = false;
    return Emit(Entry, Position);
  }

  std::optional<Failure> OpenParen(size_t Position) {
    if (auto failure = CheckOperandExpected(Position)) return failure;
    FStack.push_back(kOpenParen);
    FExpectOperand = true;
    FAfterOpen = true;
    return std::nullopt;
  }

  std::optional<Failure> CloseParen(size_t Position) {
    // Set only straight after "(", so "()" is refused here.
    if (FAfterOpen) return Positioned("Missing Operand", Position);
    while (!FStack.empty() && FStack.back() != kOpenParen) {
      if (auto failure = MoveTopToOutput(Position)) return failure;
    }
    if (FStack.empty()) return Positioned("Parenthesis Mismatch", Position);
    FStack.pop_back();
    if (!FStack.empty()) {
      const uint8_t top = FStack.back();
      // A function in front of the group goes out as soon as the group closes, so in "sin(1)+2" it
      // applies to 1 alone.
      if (IsFunction(top)) {
        if (auto failure = MoveTopToOutput(Position)) return failure;
      } else if (!IsBinary(top) && top != kOpenParen) {
        return Failure{"Convert Error: Unknown Component at Top Of Operators Stack. Aborting.", 0};
      }
    }
    FExpectOperand = false;
    FAfterOpen = false;
    return std::nullopt;
  }

  std::optional<Failure> Number(std::string_view Run, size_t Position) {
    std::optional<float> value = ToFloat(Run);
    if (!value) {
      return Positioned(fmt::format("'{}' is not a valid floating point value", Run), Position);
    }
    Entry entry{EntryKind::Number};
    entry.Float = *value;
    entry.Text = Run;
    return Operand(entry, Position);
  }

  std::optional<Failure> Address(std::string_view Run, size_t Position) {
    std::optional<int32_t> address = ToAddress(Run);
    if (!address) return Positioned("Parsing Object address", Position);
    if (FCounter == nullptr) return Operand(Entry{EntryKind::Object, *address}, Position);
    const Objekt* object = HeldObject(*FCounter, *address);
    if (object == nullptr) {
      return Positioned(fmt::format("No Such Object Address @{}", *address), Position);
    }
    // Bit 7 is dropped before the comparison, so a type with that bit set is judged like the one
    // without it.
    const int type = object->GetType() & 0x7F;
    if (type == Objekt::kTypeDO || type == Objekt::kTypeAO) {
      return Positioned(
          fmt::format("Object @{} can not be {}", *address, type == Objekt::kTypeDO ? "DO" : "AO"),
          Position);
    }
    return Operand(Entry{EntryKind::Object, *address}, Position);
  }

  // A missing left operand is not noticed here: "-5" passes the Scanner, and Convert then refuses
  // it because the operator finds one operand instead of two.
  std::optional<Failure> BinaryOperator(uint8_t Code, size_t Position) {
    const int level = Level(Code);
    // "2+3*4" keeps the + on the stack when * arrives, since level 3 is above 2. In "2-3-4" the
    // levels are equal, so the first - goes out and grouping runs from the left, while "2^3^2"
    // keeps the first ^ and reads as 2^(3^2). A function also stops the loop, so "sin 2+3" takes
    // the sine of 5.
    while (!FStack.empty() && IsBinary(FStack.back())) {
      const int top = Level(FStack.back());
      // "^" groups to the right: only a stronger operator leaves the stack before it.
      if (Code == foPow ? top >= level : top > level) break;
      if (auto failure = MoveTopToOutput(Position)) return failure;
    }
    FStack.push_back(Code);
    FExpectOperand = true;
    FAfterOpen = false;
    return std::nullopt;
  }

  std::optional<Failure> Function(uint8_t Code, size_t Position) {
    if (auto failure = CheckOperandExpected(Position)) return failure;
    FStack.push_back(Code);
    FExpectOperand = true;
    FAfterOpen = false;
    return std::nullopt;
  }

  std::string_view FText;
  const TCountClass* FCounter;
  std::vector<Entry>* FOutput = nullptr;
  // Codes of operators and functions that wait for their right side, and of open parentheses.
  std::vector<uint8_t> FStack;
  // False once an operand or a closed group has ended; true at the start and after an operator, a
  // function or "(".
  bool FExpectOperand = true;
  bool FAfterOpen = false;
};

void AppendMember(TFormulaMembersList& Members, uint8_t Operation, const Entry& Operand) {
  FormulaMember* member = Members.Add();
  switch (Operand.Kind) {
    case EntryKind::Number:
      // The bit pattern of the float shares the 32-bit field that holds an address or a member
      // index for other kinds.
      member->Init(0, Operation, fkConstant, FormulaMember::FloatBits(Operand.Float));
      break;
    case EntryKind::Object:
      member->Init(0, Operation, fkObject, static_cast<uint32_t>(Operand.Int));
      break;
    case EntryKind::Result:
      member->Init(0, Operation, fkResult, static_cast<uint32_t>(Operand.Int));
      break;
    default:
      member->Init(0, Operation, fkTime, 0);
      break;
  }
}

// Names the member appended last, so it must be called right after AppendMember.
Entry ResultOf(const TFormulaMembersList& Members) {
  return Entry{EntryKind::Result, Members.Count() - 1};
}

// Postfix entries into members. Each operator takes the operands just before it, the first
// operator first; a stack of the entries not yet used gives the same order in one pass.
bool Convert(const std::vector<Entry>& Output, TFormulaMembersList& Members) {
  // For "2+3*4" the entries 2 3 4 * + give the members load 3, multiply by 4, load 2, add the
  // result of member 1, counting from 0.
  Members.Clear();
  std::vector<Entry> operands;
  for (const Entry& entry : Output) {
    if (entry.Kind != EntryKind::Operator) {
      operands.push_back(entry);
      continue;
    }
    const auto code = static_cast<uint8_t>(entry.Int);
    if (IsFunction(code)) {
      // Reached for a function with nothing behind it, such as "sin" alone.
      if (operands.empty()) return false;
      AppendMember(Members, code, operands.back());
      operands.back() = ResultOf(Members);
    } else if (IsBinary(code)) {
      if (operands.size() < 2) return false;
      // Copied because pop_back ends the original; the left operand's slot stays and later takes
      // the result.
      const Entry right = operands.back();
      operands.pop_back();
      const Entry& left = operands.back();
      // A left operand that is the outcome of the member appended last needs no load: "2*3+4"
      // becomes load 2, multiply by 3, add 4.
      const bool leftIsLast = left.Kind == EntryKind::Result && left.Int == Members.Count() - 1;
      if (!leftIsLast) AppendMember(Members, foLoad, left);
      AppendMember(Members, code, right);
      operands.back() = ResultOf(Members);
    } else {
      return false;
    }
  }
  // No operator left: a result needs no member, a lone operand is loaded.
  for (const Entry& entry : operands) {
    if (entry.Kind != EntryKind::Result) AppendMember(Members, foLoad, entry);
  }
  // An empty output ends here as well: no members, yet success.
  return true;
}

// Every occurrence of word (letter case ignored) replaced by replacement.
std::string ReplaceIgnoringCase(std::string_view Text, std::string_view Word,
                                std::string_view Replacement) {
  // The search runs in the lower-case copy while the pieces are cut from Text at the same offsets,
  // so LowerCase must keep the length. Word must be in lower case to be found, and not empty, or
  // the loop would not end.
  const std::string lower = LowerCase(Text);
  std::string result;
  size_t from = 0;
  for (size_t at = lower.find(Word); at != std::string::npos; at = lower.find(Word, from)) {
    result.append(Text.substr(from, at - from));
    result.append(Replacement);
    // Continues behind the match, so a replacement is not searched again in this pass.
    from = at + Word.size();
  }
  result.append(Text.substr(from));
  return result;
}

// hh × 3600 + mm × 60 + ss; empty, missing or oversized parts count 0, parts after the third
// are ignored.
int64_t LiteralSeconds(std::string_view Literal) {
  static constexpr int64_t kFactors[] = {3600, 60, 1};
  // "8:30" gives 30600 and "1:2:3:4" gives 3723. Parts are not limited to 59, so "1:75" gives
  // 8100; 64 bits hold the product even for the largest 32-bit hour.
  int64_t seconds = 0;
  size_t start = 0;
  for (int64_t factor : kFactors) {
    if (start > Literal.size()) break;
    size_t colon = Literal.find(':', start);
    std::string_view part = Literal.substr(
        start, colon == std::string_view::npos ? std::string_view::npos : colon - start);
    int32_t value = 0;
    auto [end, ec] = std::from_chars(part.data(), part.data() + part.size(), value);
    if (ec != std::errc() || end != part.data() + part.size()) value = 0;
    seconds += value * factor;
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  return seconds;
}

}  // namespace

std::string TFormulaCompiler::PrepareText(std::string_view Text) {
  std::string text(Text);
  // A decimal comma is read as a point, so "1,5" is 1.5.
  std::replace(text.begin(), text.end(), ',', '.');
  return PreprocessTimeLiterals(text);
}

bool TFormulaCompiler::ScanFormula(std::string_view Prepared, std::vector<TFormulaToken>& Tokens,
                                   std::string& Message) {
  Tokens.clear();
  Message.clear();
  std::vector<Entry> output;
  if (std::optional<Failure> failure = Scanner(Prepared, nullptr).Run(output)) {
    Message = std::move(failure->Message);
    return false;
  }
  // What the members would be made of: a formula the conversion refuses is refused here too.
  TFormulaMembersList members;
  if (!Convert(output, members)) {
    Message = kFormulaErroneous;
    return false;
  }
  Tokens.reserve(output.size());
  for (const Entry& entry : output) {
    TFormulaToken token;
    switch (entry.Kind) {
      case EntryKind::Number:
        token.Kind = TFormulaToken::tkNumber;
        break;
      case EntryKind::Operator:
        token.Kind = TFormulaToken::tkOperator;
        break;
      case EntryKind::Object:
        token.Kind = TFormulaToken::tkObject;
        break;
      // Only Time is left for this case, since Result entries exist only inside Convert.
      default:
        token.Kind = TFormulaToken::tkTime;
        break;
    }
    token.Int = entry.Int;
    token.Float = entry.Float;
    token.Text = entry.Text;
    Tokens.push_back(token);
  }
  return true;
}

std::string TFormulaCompiler::PreprocessTimeLiterals(std::string_view Text) {
  std::string text(Text);
  // The longer form comes first: replacing "now" before "now()" would leave "T()", which the
  // Scanner refuses.
  for (std::string_view word : {"now()", "now", "time()", "time"}) {
    text = ReplaceIgnoringCase(text, word, "T");
  }
  // Each pass of "take the first colon, replace its literal everywhere" handles the next new
  // literal in text order; replacing never joins runs, so one scan does the same.
  std::map<std::string, std::string, std::less<>> seconds;
  std::string result;
  result.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    if (!IsTimeChar(text[i])) {
      result += text[i++];
      continue;
    }
    size_t end = i;
    while (end < text.size() && IsTimeChar(text[end])) ++end;
    const std::string_view run(text.data() + i, end - i);
    i = end;
    auto known = seconds.find(run);
    // A run without a colon is an ordinary number and is copied as it is. Beyond kMaxTimeLiterals
    // different literals a new one keeps its colon, which the Scanner then refuses, while those
    // already known are still replaced.
    if (known == seconds.end() && run.find(':') != std::string_view::npos &&
        seconds.size() < static_cast<size_t>(kMaxTimeLiterals)) {
      known = seconds.emplace(std::string(run), std::to_string(LiteralSeconds(run))).first;
    }
    // Only whole runs of digits and colons are literals: "8:00" inside "18:00" is not.
    result += known == seconds.end() ? run : std::string_view(known->second);
  }
  return result;
}

bool TFormulaCompiler::CompileFormula(std::string_view Text, TFormulaMembersList& Members,
                                      std::string& Message, int& Position) const {
  // Emptied for every text, so that no member of an earlier formula stays behind.
  Members.Clear();
  Message.clear();
  Position = 0;
  // Lowered before PrepareText, because the "T" put in for time words must keep its capital.
  std::string text = LowerCase(Text);
  // Only products with this parameter group refuse a blank text; for others it compiles to no
  // members and counts as valid.
  if (FOwner.ProductSettings().IsSupported(kEmptyFormulaGroup) &&
      text.find_first_not_of(' ') == std::string::npos) {
    Message = "Parse Error: empty formula";
    return false;
  }
  text = PrepareText(text);

  std::vector<Entry> output;
  if (std::optional<Failure> failure = Scanner(text, &FOwner.AddressCounter()).Run(output)) {
    Message = std::move(failure->Message);
    // Counted in the prepared text: "8:30+x" becomes "30600+x", so the unknown x is reported at 7,
    // not 6.
    Position = failure->Position;
    return false;
  }
  if (!Convert(output, Members)) {
    // Convert may have appended members before it met the error.
    Members.Clear();
    Message = kFormulaErroneous;
    return false;
  }
  return true;
}

bool TFormulaCompiler::CompileFormulaText(std::string_view Text, TFormulaMembersList& Members,
                                          std::string& Message) const {
  int position = 0;
  return CompileFormula(Text, Members, Message, position);
}

bool TFormulaCompiler::CompileInto(std::string_view Text, TFormulaMembersList& Members,
                                   std::string& Message, int64_t Index) const {
  const bool ok = CompileFormulaText(Text, Members, Message);
  if (!ok) {
    Members.Clear();
    return false;
  }
  for (int i = 0; i < Members.Count(); ++i) {
    // Ties each member to its formula object through that object's index, narrowed to 16 bits.
    Members.GetItem(i)->ObjIndex = ClampToField<int16_t>(Index);
  }
  return true;
}

bool TFormulaCompiler::CompileFormulaObject(ObjektFrm& Formula, std::string& Message) const {
  // A copy: the members are rebuilt while the text is read.
  const std::string text = Formula.GetFormula();
  const bool ok = CompileInto(text, Formula.Members(), Message, Formula.Index);
  // Set for both outcomes, so an earlier result does not linger in the flag.
  Formula.SetFormulaValid(ok);
  return ok;
}

bool TFormulaCompiler::CheckFormula(ObjektFrm& Formula) const {
  std::string message;
  return CompileFormulaObject(Formula, message);
}

// Loads the constant 0 as a single member; the formula's own text and its valid flag stay as they
// are.
bool TFormulaCompiler::CompileZeroFormula(ObjektFrm& Formula) const {
  std::string message;
  return CompileInto("0", Formula.Members(), message, Formula.Index);
}

bool TFormulaCompiler::CompileFormulaAndReport(ObjektFrm& Formula) const {
  std::string message;
  const bool ok = CompileFormulaObject(Formula, message);
  // The handler is optional and does not affect the returned value.
  if (OnFormulaResult) {
    if (ok) {
      OnFormulaResult(Formula, "OK", "Formula OK");
    } else {
      OnFormulaResult(Formula, "Error", message);
    }
  }
  return ok;
}

}  // namespace qor
