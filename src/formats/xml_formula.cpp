/*
 * Builds the operation tree of a formula from the formula compiler's own preparation and scan, so
 * both understand a text alike. The scan delivers tokens with operators after their operands, and
 * Parse works through them with a stack of nodes: an operand pushes a leaf, an operator takes its
 * operands off the top and pushes a node that owns them. The one node left at the end is folded
 * into the object Parse was called on.
 */
#include "formats/xml_formula.h"

#include <charconv>

#include "foundation/text_utils.h"
#include "model/formula_compiler.h"
#include "model/formula_object.h"

namespace qor {

namespace {

// The compiler and the tree number their operations separately, so a new operator needs a case
// here. Without one its node gets opNone, which GetOperationName calls "assign" with one operand
// and "?" with two.
uint8_t TreeOperation(int32_t Code) {
  switch (Code) {
    case foAdd:
      return TFormulaType::opAdd;
    case foSub:
      return TFormulaType::opSub;
    case foMul:
      return TFormulaType::opMul;
    case foDiv:
      return TFormulaType::opDiv;
    case foPow:
      return TFormulaType::opPow;
    case foAnd:
      return TFormulaType::opAnd;
    case foOr:
      return TFormulaType::opOr;
    case foXor:
      return TFormulaType::opXor;
    case foLess:
      return TFormulaType::opLess;
    case foGreater:
      return TFormulaType::opGreater;
    case foDbl:
      return TFormulaType::opDbl;
    case foNot:
      return TFormulaType::opNot;
    case foSqr:
      return TFormulaType::opSqr;
    case foSqrt:
      return TFormulaType::opSqrt;
    case foSin:
      return TFormulaType::opSin;
    case foCos:
      return TFormulaType::opCos;
    case foTan:
      return TFormulaType::opTan;
    case foArcSin:
      return TFormulaType::opArcSin;
    case foArcCos:
      return TFormulaType::opArcCos;
    case foArcTan:
      return TFormulaType::opArcTan;
    default:
      return TFormulaType::opNone;
  }
}

// Relies on the compiler's codes from foNot to foArcTan being consecutive and taking one operand
// each; a two-operand code put between them would get only one child.
bool IsFunctionCode(int32_t Code) {
  return Code >= foNot && Code <= foArcTan;
}

// A constant: whole numbers that fit 32 bits are integers, every other one keeps its text.
std::unique_ptr<TFormulaType> Constant(std::string_view Text) {
  auto leaf = std::make_unique<TFormulaType>();
  if (TFormulaType::ConsistsOfDigitsAnd(Text, "")) {
    int32_t value = 0;
    // "42" becomes the integer 42 and "2147483647" still fits, but "2147483648" is out of range
    // and falls through to be kept as text, as "1.5" does after failing the digit test.
    auto [end, ec] = std::from_chars(Text.data(), Text.data() + Text.size(), value);
    if (ec == std::errc() && end == Text.data() + Text.size()) {
      leaf->IntValue = value;
      return leaf;
    }
  }
  leaf->IsReal = true;
  leaf->RealText = std::string(Text);
  return leaf;
}

}  // namespace

bool TFormulaType::ConsistsOfDigitsAnd(std::string_view Text, std::string_view Extra) {
  for (char c : Text) {
    // Compared by range rather than with isdigit, so neither the locale nor bytes above 127
    // matter.
    if ((c < '0' || c > '9') && Extra.find(c) == std::string_view::npos) return false;
  }
  return true;
}

bool TFormulaType::Parse(std::string_view Text) {
  // Words are lower case only, but for the time words, which the preparation makes "T" in any
  // case: a capital anywhere else (a "T" of the text's own too) shows in the difference.
  const std::string prepared = TFormulaCompiler::PrepareText(Text);
  // "NOW" prepares to the same text in either case and passes, while "SIN(@1)" keeps its capitals
  // on one side only and is refused.
  if (prepared != TFormulaCompiler::PrepareText(LowerCase(Text))) return false;
  std::vector<TFormulaToken> tokens;
  std::string message;
  // The scanner's message is dropped; the caller learns only that there is no tree.
  if (!TFormulaCompiler::ScanFormula(prepared, tokens, message)) return false;
  if (tokens.empty()) return false;

  // For "@1/@2/@3" the tokens come as @1 @2 / @3 /. The first "/" joins @1 and @2 into a node, @3
  // is pushed, and the second "/" takes that node and @3, which gives (@1/@2)/@3.
  std::vector<std::unique_ptr<TFormulaType>> stack;
  for (const TFormulaToken& token : tokens) {
    switch (token.Kind) {
      case TFormulaToken::tkNumber:
        stack.push_back(Constant(token.Text));
        break;
      case TFormulaToken::tkObject: {
        auto leaf = std::make_unique<TFormulaType>();
        leaf->ObjectNumber = token.Int;
        stack.push_back(std::move(leaf));
        break;
      }
      case TFormulaToken::tkTime: {
        auto leaf = std::make_unique<TFormulaType>();
        leaf->IsTime = true;
        stack.push_back(std::move(leaf));
        break;
      }
      case TFormulaToken::tkOperator: {
        const size_t operands = IsFunctionCode(token.Int) ? 1 : 2;
        // The scan refuses what has too few operands; this only keeps the tree sound.
        if (stack.size() < operands) return false;
        auto node = std::make_unique<TFormulaType>();
        node->Operation = TreeOperation(token.Int);
        // Runs from the deepest operand upwards, so "@1-@2" gets @1 as its first child. The
        // moved-from slots are empty afterwards and the resize cuts them off.
        for (size_t i = stack.size() - operands; i < stack.size(); ++i) {
          node->Children.push_back(std::move(stack[i]));
        }
        stack.resize(stack.size() - operands);
        stack.push_back(std::move(node));
        break;
      }
    }
  }
  // Nothing in this object has changed up to here, so a refused text leaves the node fresh.
  if (stack.size() != 1) return false;
  std::unique_ptr<TFormulaType> top = std::move(stack.back());
  if (top->Children.empty()) {
    // A lone operand: this node assigns it.
    Children.push_back(std::move(top));
    return true;
  }
  // The top node's content moves into this object, so no extra "assign" level stands above an
  // operator. Operation and Children are all an operator node has set; its other fields still have
  // their defaults.
  Operation = top->Operation;
  Children = std::move(top->Children);
  return true;
}

std::string TFormulaType::GetOperationName() const {
  switch (Operation) {
    case opNone:
      // A leaf also has opNone but no children, so it gives "?".
      return Children.size() == 1 ? "assign" : "?";
    case opAdd:
      return "add";
    case opSub:
      return "sub";
    case opMul:
      return "mul";
    case opDiv:
      return "div";
    case opPow:
      return "pow";
    case opAnd:
      return "and";
    case opOr:
      return "or";
    case opXor:
      return "xor";
    case opLess:
      return "lt";
    case opGreater:
      return "gt";
    case opEqual:
      return "eq";
    case opDbl:
      return "dbl";
    case opNot:
      return "not";
    case opSqr:
      return "sqr";
    case opSqrt:
      return "sqrt";
    case opSin:
      return "sin";
    case opCos:
      return "cos";
    case opTan:
      return "tan";
    case opArcSin:
      return "arcsin";
    case opArcCos:
      return "arccos";
    case opArcTan:
      return "arctan";
    case opLog:
      return "log";
    case opLog10:
      return "log10";
    case opExp:
      return "exp";
    default:
      return "?";
  }
}

}  // namespace qor
