#pragma once

// The formula compiler: turns a formula text into the list of members the gateway evaluates,
// checking every "@" reference against the configuration's upward addresses.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class ObjektFrm;
class TFormulaMembersList;
class TKXSetupOwner;

// Called with the formula object, "OK" or "Error", and "Formula OK" or the message.
using TFormulaResultHandler =
    std::function<void(ObjektFrm& Formula, const std::string& Result, const std::string& Message)>;

// One entry of a formula in postfix order, as the compiler's scan gives it.
struct TFormulaToken {
  enum TKind : uint8_t { tkNumber, tkOperator, tkObject, tkTime };
  TKind Kind = tkNumber;
  // The operation code (TFormulaOperation) of an operator or function, or an upward address.
  int32_t Int = 0;
  float Float = 0;
  // A number's text in the prepared formula.
  std::string_view Text = {};
};

class TFormulaCompiler {
 public:
  // Most entries the scanner's output holds; a longer formula is refused.
  static constexpr int kMaxOutputEntries = 2048;
  // Most different time literals one text has rewritten; later ones stay as they are.
  static constexpr int kMaxTimeLiterals = 256;

  // Owner answers the product's parameter groups and holds the address counter.
  explicit TFormulaCompiler(TKXSetupOwner& Owner) : FOwner(Owner) {}

  // Compiles Text into Members, which is always emptied first. On failure Message is set and
  // Position is the 1-based character position of a parse error in the prepared text, or 0.
  bool CompileFormula(std::string_view Text, TFormulaMembersList& Members, std::string& Message,
                      int& Position) const;
  bool CompileFormulaText(std::string_view Text, TFormulaMembersList& Members,
                          std::string& Message) const;
  // Compiles the object's text into its members and stores the result as its formula-valid
  // flag: on success the members take the object's index, on failure they are removed.
  bool CompileFormulaObject(ObjektFrm& Formula, std::string& Message) const;
  bool CheckFormula(ObjektFrm& Formula) const;
  // The text "0" into the object's members (for a formula that does not compile); the
  // formula-valid flag is left as it is.
  bool CompileZeroFormula(ObjektFrm& Formula) const;
  // CompileFormulaObject, reported to OnFormulaResult when it is set.
  bool CompileFormulaAndReport(ObjektFrm& Formula) const;

  // "now()", "now", "time()" and "time" (any case) become "T"; each "hh:mm" or "hh:mm:ss"
  // becomes its number of seconds.
  static std::string PreprocessTimeLiterals(std::string_view Text);
  // What the compiler scans: "," made ".", then the time words and literals rewritten. The
  // letter case is left as it is (the compiler lower-cases first).
  static std::string PrepareText(std::string_view Text);
  // The postfix tokens of a prepared text, with the compiler's operators, precedence and
  // checks, except that an "@" reference may name any address; the tokens' texts point into
  // Prepared. False, with the compiler's message, for a text it refuses.
  static bool ScanFormula(std::string_view Prepared, std::vector<TFormulaToken>& Tokens,
                          std::string& Message);

  TFormulaResultHandler OnFormulaResult;

 private:
  bool CompileInto(std::string_view Text, TFormulaMembersList& Members, std::string& Message,
                   int64_t Index) const;

  TKXSetupOwner& FOwner;
};

}  // namespace qor
