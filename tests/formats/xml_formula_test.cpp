/*
 * Checks the formula tree against the formula compiler of the model: one test pins how texts split
 * into trees, the other that tree and compiled members give the same value. Shape prints a tree as
 * one line for the first. For the second, EvaluateTree recurses through the tree and
 * EvaluateMembers runs through the compiled list from front to back. Both hand their operands to
 * Apply, with CompilerCode translating the tree's operations, so a difference points to grouping,
 * operand order or a constant and not to the arithmetic.
 */
#include "formats/xml_formula.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>

#include "../model/document_fixtures.h"
#include "model/formula_object.h"
#include "model/objekt.h"

namespace qor {
namespace {

// "add(sub(@1,@2),@3)"; constants as their value ("r2.5" for a real), the time as "T".
std::string Shape(const TFormulaType& Node) {
  // A leaf is an operand. The object number is tested first, then time and real, and what remains
  // is an integer. A real is printed from its stored text, which avoids any rounding.
  if (Node.Children.empty() && Node.Operation == TFormulaType::opNone) {
    if (Node.ObjectNumber >= 0) return "@" + std::to_string(Node.ObjectNumber);
    if (Node.IsTime) return "T";
    if (Node.IsReal) return "r" + Node.RealText;
    return std::to_string(Node.IntValue);
  }
  std::string out = Node.GetOperationName() + "(";
  for (size_t i = 0; i < Node.Children.size(); ++i) {
    if (i > 0) out += ",";
    out += Shape(*Node.Children[i]);
  }
  return out + ")";
}

// A refused text becomes the word "false", so that accepted and refused texts fit into one table.
std::string Parsed(std::string_view Text) {
  TFormulaType root;
  return root.Parse(Text) ? Shape(root) : "false";
}

TEST(XmlFormulaTree, SplitsAsTheCompilerReadsTheText) {
  // clang-format off
  struct Case { const char* text; const char* tree; };
  // A lone operand is wrapped in "assign". Times of day become seconds since midnight: 21:00 is 21
  // * 3600 = 75600, and 12:30:15 is 43200 + 1800 + 15 = 45015.
  const Case cases[] = {
      {"@1-@2+@3",        "add(sub(@1,@2),@3)"},
      {"(@1+@2)*@3",      "mul(add(@1,@2),@3)"},
      {"@1+@2*@3",        "add(@1,mul(@2,@3))"},
      {"@1 + @2",         "add(@1,@2)"},
      {"2,5",             "assign(r2.5)"},
      {"1.5",             "assign(r1.5)"},
      {"5",               "assign(5)"},
      {"@7",              "assign(@7)"},
      {"99999999999",     "assign(r99999999999)"},  // beyond 32 bits: kept as text
      // Grouping is the compiler's: left to right, "^" to the right.
      {"@1/@2/@3",        "div(div(@1,@2),@3)"},
      {"@1-@2-@3",        "sub(sub(@1,@2),@3)"},
      {"@1^@2^@3",        "pow(@1,pow(@2,@3))"},
      {"@1 and @2 or @3", "or(and(@1,@2),@3)"},
      {"@1 & @2 dbl @3",  "dbl(and(@1,@2),@3)"},
      {"not @1 & @2",     "not(and(@1,@2))"},
      {"sqrt(@1)+@2",     "add(sqrt(@1),@2)"},
      {"@1>5",            "gt(@1,5)"},
      // Time words and literals as the compiler takes them.
      {"21:00",           "assign(75600)"},
      {"now() > 8:00",    "gt(T,28800)"},
      {"NOW<12:30:15",    "lt(T,45015)"},
      // Refused, as by the compiler (or as no lower-case word).
      {"SIN(@1)",         "false"},
      {"T+1",             "false"},
      {"@1|@2",           "false"},
      {"@3 4",            "false"},
      {"-@1*@2",          "false"},
      {"@1=5",            "false"},
      {"(@1",             "false"},
      {"1,5,5",           "false"},
      {"@",               "false"},
      {"",                "false"},
      {"   ",             "false"},
  };
  // clang-format on
  for (const Case& c : cases) EXPECT_EQ(Parsed(c.text), c.tree) << c.text;
}

// One meaning for every operation, the same in both evaluations: what is compared is the
// grouping, not the device's arithmetic.
double Apply(int Operation, double A, double B) {
  // The operations with one operand ignore B. An unknown code gives NAN, which fails any
  // EXPECT_NEAR, so an operation without a case here cannot pass unnoticed.
  switch (Operation) {
    case foAdd:
      return A + B;
    case foSub:
      return A - B;
    case foMul:
      return A * B;
    case foDiv:
      return A / B;
    case foPow:
      return std::pow(A, B);
    case foAnd:
      return (A != 0 && B != 0) ? 1 : 0;
    case foOr:
      return (A != 0 || B != 0) ? 1 : 0;
    case foXor:
      return ((A != 0) != (B != 0)) ? 1 : 0;
    case foLess:
      return A < B ? 1 : 0;
    case foGreater:
      return A > B ? 1 : 0;
    case foDbl:
      // Not symmetric, so swapped operands show: 7 and 6 give 20, 6 and 7 give 19.
      return 2 * A + B;
    case foNot:
      return A == 0 ? 1 : 0;
    case foSqr:
      return A * A;
    case foSqrt:
      return std::sqrt(A);
    case foSin:
      return std::sin(A);
    default:
      return NAN;
  }
}

int CompilerCode(uint8_t TreeOperation) {
  // clang-format off
  static const std::map<int, int> codes = {
      {TFormulaType::opAdd, foAdd},     {TFormulaType::opSub, foSub},
      {TFormulaType::opMul, foMul},     {TFormulaType::opDiv, foDiv},
      {TFormulaType::opPow, foPow},     {TFormulaType::opAnd, foAnd},
      {TFormulaType::opOr, foOr},       {TFormulaType::opXor, foXor},
      {TFormulaType::opLess, foLess},   {TFormulaType::opGreater, foGreater},
      {TFormulaType::opDbl, foDbl},     {TFormulaType::opNot, foNot},
      {TFormulaType::opSqr, foSqr},     {TFormulaType::opSqrt, foSqrt},
      {TFormulaType::opSin, foSin}};
  // clang-format on
  auto found = codes.find(TreeOperation);
  // An operation without an entry gives -1 instead of an exception.
  return found == codes.end() ? -1 : found->second;
}

struct TInputs {
  // Values by object number. Both evaluations use at(), so a formula naming an object that is not
  // listed throws std::out_of_range.
  std::map<int32_t, double> Objects;
  // Seconds since midnight, the unit in which the parser delivers time literals.
  double Time = 0;
};

double EvaluateTree(const TFormulaType& Node, const TInputs& In) {
  if (Node.Children.empty()) {
    if (Node.ObjectNumber > 0) return In.Objects.at(Node.ObjectNumber);
    if (Node.IsTime) return In.Time;
    if (Node.IsReal) return std::stod(Node.RealText);
    return Node.IntValue;
  }
  // This is the wrapper around a lone operand. It has no counterpart in CompilerCode, so the value
  // of its child is passed on unchanged.
  if (Node.Operation == TFormulaType::opNone) return EvaluateTree(*Node.Children[0], In);
  const double a = EvaluateTree(*Node.Children[0], In);
  // With a single child the second operand is a 0 that Apply does not use.
  const double b = Node.Children.size() > 1 ? EvaluateTree(*Node.Children[1], In) : 0;
  return Apply(CompilerCode(Node.Operation), a, b);
}

// Each member combines the result of the one before with its operand; a load takes its operand.
double EvaluateMembers(const TFormulaMembersList& Members, const TInputs& In) {
  // One result per member, at the same index, so that a later member can refer to any earlier one
  // by position. Load @1, subtract @2, subtract @3 with the values 7, 3 and 2 leaves 7, 4 and 2.
  std::vector<double> results;
  for (int i = 0; i < Members.Count(); ++i) {
    const FormulaMember& m = *Members.GetItem(i);
    double operand = 0;
    switch (m.Kind) {
      case fkObject:
        operand = In.Objects.at(m.GetIntValue());
        break;
      case fkConstant:
        operand = m.GetFloatValue();
        break;
      case fkResult:
        operand = results.at(static_cast<size_t>(m.GetIntValue()));
        break;
      default:
        operand = In.Time;
        break;
    }
    double result = 0;
    // Three ways to a result: a load starts a new chain, codes from foNot upwards work on the
    // operand alone, and the rest join the previous result with the operand. This relies on the
    // one-operand codes being numbered after the two-operand ones.
    if (m.Operation == foLoad) {
      result = operand;
    } else if (m.Operation >= foNot) {
      result = Apply(m.Operation, operand, 0);
    } else {
      // The previous result is the left operand. For a first member the index -1 becomes a huge
      // unsigned number, so at() throws instead of reading outside the vector.
      result = Apply(m.Operation, results.at(static_cast<size_t>(i - 1)), operand);
    }
    results.push_back(result);
  }
  // An empty list has no value; NAN makes the comparison fail.
  return results.empty() ? NAN : results.back();
}

TEST(XmlFormulaTree, ComputesWhatTheCompiledFormulaComputes) {
  auto doc = test::MakeDoc("KXF");
  test::AddPort(*doc, prIec60870Down, "P");
  Device* dev = test::AddDevice(*doc, 0, "D");
  doc->InsertDeviceObjectsSilent(*dev, nullptr, -1, 4);
  for (int i = 1; i <= 4; ++i) {
    dev->GetObject(i)->SetType(Objekt::kTypeAI);
    // Gives the objects the numbers 1 to 4 that the formulas use.
    dev->GetObject(i)->SetAddressUp(i);
  }
  // The values are chosen so that wrong grouping changes the result: with 7, 3 and 2, "@1^@2^@3"
  // is 7^9 = 40353607, grouped to the left it would be 343^2 = 117649.
  const TInputs inputs[] = {{{{1, 7}, {2, 3}, {3, 2}, {4, 0.5}}, 30000},
                            {{{1, -2}, {2, 5}, {3, 4}, {4, 9}}, 80000}};
  // clang-format off
  const char* formulas[] = {"21:00",        "now() > 8:00", "@1-@2-@3",         "@1/@2/@3",
                            "-@1*@2",       "@3 4",         "@1^@2^@3",         "@1-@2+@3*@4",
                            "(@1+@2)/@3",   "sqrt @4 + @3", "@1 < @2 or @3 > 1", "not @1 & @2",
                            "@1 dbl @2*@3", "2,5*@1",       "sin(@1)-@2/@4"};
  // clang-format on
  for (const char* text : formulas) {
    TFormulaMembersList members;
    std::string message;
    const bool compiled = doc->CompileFormulaText(text, members, message);
    TFormulaType root;
    // Parser and compiler must agree on refusing a text, too. Texts both refuse, such as "@3 4",
    // have nothing to evaluate and end here.
    ASSERT_EQ(root.Parse(text), compiled) << text << ": " << message;
    if (!compiled) continue;
    for (const TInputs& in : inputs) {
      // The tolerance is relative above 1 and absolute below: about 4035 for 40353607, but 0.0001
      // for a result of 0.5.
      const double tree = EvaluateTree(root, in);
      const double image = EvaluateMembers(members, in);
      // The image holds 32-bit float constants.
      EXPECT_NEAR(tree, image, 1e-4 * std::max(1.0, std::fabs(tree))) << text;
    }
  }
}

}  // namespace
}  // namespace qor
