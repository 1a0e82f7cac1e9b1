#pragma once

// The operation tree of a formula text, as the XML document writes it into its "Expression"
// elements. The device evaluates that tree while the image carries the same formula compiled,
// so the tree is read the way the formula compiler reads the text: the same vocabulary,
// precedence and grouping ("@1/@2/@3" is (@1/@2)/@3), the same time words and literals, and
// a text the compiler refuses gives no tree. Words are lower case only ("SIN(@1)" gives none).

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class TFormulaType {
 public:
  // Operation codes; a node without an operator is 0 ("assign" with its one operand).
  enum : uint8_t {
    opNone = 0,
    opAdd = 1,
    opSub = 2,
    opMul = 3,
    opDiv = 4,
    opPow = 5,
    opAnd = 6,
    opOr = 7,
    opXor = 8,
    opLess = 9,
    opGreater = 10,
    opEqual = 11,
    opDbl = 12,
    opNot = 13,
    opSqr = 14,
    opSqrt = 15,
    opSin = 16,
    opCos = 17,
    opTan = 18,
    opArcSin = 19,
    opArcCos = 20,
    opArcTan = 21,
    opLog = 30,
    opLog10 = 31,
    opExp = 32,
  };

  TFormulaType() = default;
  TFormulaType(const TFormulaType&) = delete;
  TFormulaType& operator=(const TFormulaType&) = delete;

  // Fills this fresh node from the formula text; false when the text makes no tree.
  bool Parse(std::string_view Text);
  // "add", "sub", ...; "assign" for a node without operator and one operand; "?" otherwise.
  std::string GetOperationName() const;

  // Every character a decimal digit or one of Extra; true for an empty text.
  static bool ConsistsOfDigitsAnd(std::string_view Text, std::string_view Extra);

  // An inner node: its operands in text order.
  std::vector<std::unique_ptr<TFormulaType>> Children;
  // A reference @n: n; -1 otherwise.
  int32_t ObjectNumber = -1;
  // An integer constant.
  int32_t IntValue = -1;
  // A real constant with '.' as decimal point (IsReal).
  std::string RealText = "-1";
  uint8_t Operation = opNone;
  bool IsReal = false;
  // The time of day ("now", "time"), a leaf.
  bool IsTime = false;
};

}  // namespace qor
