/*
 * Checks how formula text becomes a flat list of members that can be worked through in order. Time
 * words and literals are first rewritten as plain text, then the result is parsed and converted,
 * and the first error ends the compile. Each member applies one operation to an object, a
 * constant, the time or the result of an earlier member. The tests print the member list as short
 * text, so that one string comparison covers order, operations and operands.
 */
#include "model/formula_compiler.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/product_conf.h"
#include "model/containers.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/setup_owner.h"

#include "owner_fixture.h"

namespace qor {
namespace {

// The compiler asks only the product (type 8: an empty formula is allowed) and the counter.
class FormulaOwner : public test::DetachedOwner {
 public:
  FormulaOwner() : DetachedOwner(6) {}
};

std::string OperationName(uint8_t operation) {
  switch (operation) {
    case foLoad:
      return "load";
    case foAdd:
      return "+";
    case foSub:
      return "-";
    case foMul:
      return "*";
    case foDiv:
      return "/";
    case foPow:
      return "^";
    case foAnd:
      return "and";
    case foOr:
      return "or";
    case foXor:
      return "xor";
    case foLess:
      return "<";
    case foGreater:
      return ">";
    case foDbl:
      return "dbl";
    case foNot:
      return "not";
    case foSqr:
      return "sqr";
    case foSqrt:
      return "sqrt";
    case foSin:
      return "sin";
    case foCos:
      return "cos";
    case foTan:
      return "tan";
    case foArcSin:
      return "arcsin";
    case foArcCos:
      return "arccos";
    case foArcTan:
      return "arctan";
    default:
      return fmt::format("op{}", operation);
  }
}

// "load 2.5; * @4; load @3; + #1": constants as numbers, objects as "@N", member results as
// "#N", the time as "T".
std::string Describe(const TFormulaMembersList& members) {
  // A result number is the zero-based index of the member that produced it. In "load 2.5; * @4;
  // load @3; + #1" the product is finished by member 1, so the sum adds #1. A load starts a new
  // chain, and the members after it work on that chain's running value.
  std::string text;
  for (int i = 0; i < members.Count(); ++i) {
    const FormulaMember& m = *members.GetItem(i);
    if (!text.empty()) text += "; ";
    text += OperationName(m.Operation) + " ";
    switch (m.Kind) {
      case fkObject:
        text += fmt::format("@{}", m.GetIntValue());
        break;
      case fkConstant:
        text += fmt::format("{}", m.GetFloatValue());
        break;
      case fkResult:
        text += fmt::format("#{}", m.GetIntValue());
        break;
      case fkTime:
        // The time operand is expected to carry the value 0; anything else prints as "T?" and
        // makes the comparison fail.
        text += m.Value == 0 ? "T" : "T?";
        break;
      default:
        text += "?";
        break;
    }
  }
  return text;
}

// Supplies a compiler together with objects of several types at known addresses. The DO at 7 and
// the AO at 8 exist only to be refused as operands.
class FormulaCompilerTest : public ::testing::Test {
 protected:
  FormulaCompilerTest() {
    Hold(3, Objekt::kTypeDI);
    Hold(4, Objekt::kTypeAI);
    Hold(5, Objekt::kTypeCN);
    Hold(7, Objekt::kTypeDO);
    Hold(8, Objekt::kTypeAO);
    Hold(0, Objekt::kTypeDI);  // the zero pair is held, yet "@0" is never found
  }

  void Hold(int32_t address, uint8_t type) {
    objects.push_back(Objekt::Create(nullptr, true));
    // An object with an owner enters its address in that owner's counter, which is where the
    // compiler looks up "@3".
    objects.back()->SetOwner(&owner);
    objects.back()->SetTypeRaw(type);
    objects.back()->SetAddressUp(address);
  }

  // The members, or the message and the position in brackets.
  std::string Compile(const std::string& text) {
    std::string message;
    // Starting at -1 shows whether the compiler sets the position: the "[0]" of conversion errors
    // is written by the compiler, not left over from here.
    int position = -1;
    if (!compiler.CompileFormula(text, members, message, position)) {
      return fmt::format("{} [{}]", message, position);
    }
    return Describe(members);
  }

  FormulaOwner owner;
  // The compiler is built from the owner, so the owner must be declared before it.
  TFormulaCompiler compiler{owner};
  TFormulaMembersList members;
  std::vector<std::unique_ptr<Objekt>> objects;  // leave the counter before it goes
};

struct FormulaCase {
  std::string formula;
  std::string expected;
};

TEST_F(FormulaCompilerTest, CompilesToMembers) {
  // Binding runs from "^" through "*" and "/", "+" and "-", and the comparisons down to "and",
  // with "or" below that. In "1 + 2 < 3 * 4" both sides are finished first, as members 1 and 3,
  // and then "load #1; < #3" joins them. A function without parentheses takes everything to the
  // end, so "2 * sqrt @4 + 1" takes the root of @4 + 1. Time literals become seconds: 12:30 is 12
  // * 3600 + 30 * 60 = 45000, and since this is a text replacement, "12:30.5" turns into
  // "45000.5".
  const FormulaCase cases[] = {
      {"@3 + 2.5 * @4", "load 2.5; * @4; load @3; + #1"},
      {"@3", "load @3"},
      {"@003", "load @3"},
      {"(@3)", "load @3"},
      // right-associative "^", left-associative "-"
      {"@3 ^ @4 ^ @5", "load @4; ^ @5; load @3; ^ #1"},
      {"@3 - @4 - @5", "load @3; - @4; - @5"},
      {"@3 / @4 * @5", "load @3; / @4; * @5"},
      {"2 ^ 3 * 4", "load 2; ^ 3; * 4"},
      {"2 * 3 ^ 4", "load 3; ^ 4; load 2; * #1"},
      {"(@3 + @4) * @5", "load @3; + @4; * @5"},
      {"@3 * (@4 + @5)", "load @4; + @5; load @3; * #1"},
      // levels below the arithmetic ones
      {"1 + 2 < 3 * 4", "load 1; + 2; load 3; * 4; load #1; < #3"},
      {"@3 > 1 & @4 < 2", "load @3; > 1; load @4; < 2; load #1; and #3"},
      {"@3 or @4 and @5", "load @4; and @5; load @3; or #1"},
      {"@3 AND @4 XOR @5", "load @3; and @4; xor @5"},
      {"@3 xor @4 or @5", "load @3; xor @4; or @5"},
      {"@3 or @4 dbl @5", "load @3; or @4; dbl @5"},
      {"@3&@4", "load @3; and @4"},
      {"@3and@4", "load @3; and @4"},
      // functions bind to the closing parenthesis or to the end
      {"sqrt(@5)", "sqrt @5"},
      {"not @3 & @4", "load @3; and @4; not #1"},
      {"sqrt @3 + 1", "load @3; + 1; sqrt #1"},
      {"SIN(@3) + COS(@4)", "sin @3; cos @4; load #0; + #1"},
      {"arcsin(arccos(arctan(tan(sqr(@3)))))", "sqr @3; tan #0; arctan #1; arccos #2; arcsin #3"},
      {"not not @3", "not @3; not #0"},
      {"2 * sqrt @4 + 1", "load @4; + 1; sqrt #1; load 2; * #2"},
      // numbers: "," and "." are both the decimal point
      {"1,5", "load 1.5"},
      {"1.5", "load 1.5"},
      {".5 + 5.", "load 0.5; + 5"},
      {"0,25*@4", "load 0.25; * @4"},
      {"0." + std::string(60, '0') + "1", "load 0"},  // below the float range
      {std::string(38, '9'), "load 1e+38"},
      // time words and literals
      {"12:30", "load 45000"},
      {"now() > 8:00", "load T; > 28800"},
      {"NOW + Time() - time", "load T; + T; - T"},
      {"now", "load T"},
      {"1:2:3", "load 3723"},
      {"1:2:3:4", "load 3723"},
      {":30", "load 1800"},
      {"5:", "load 18000"},
      {"8:00 + 8:00", "load 28800; + 28800"},
      {"18:00 - 8:00", "load 64800; - 28800"},
      {"1:00 + 21:00 ", "load 3600; + 75600"},  // "1:00" inside "21:00" is not the literal
      {"12:30.5", "load 45000.5"},
      // nothing to compile on a product that allows it
      {"", ""},
      {"   ", ""},
  };
  // All cases share one compiler and one member list, so each also shows that nothing is carried
  // over from the case before.
  for (const FormulaCase& c : cases) EXPECT_EQ(Compile(c.formula), c.expected) << c.formula;
}

TEST_F(FormulaCompilerTest, ReportsTheFirstErrorWithItsPosition) {
  // Positions start at 1, and a missing closing parenthesis is reported one past the end: "(@3 +
  // 1" has 7 characters and gives 8. "12:30 + @9" is parsed as "45000 + @9", which puts the
  // address at 9. Characters that run together form one token, so "@3@4" is a bad address, not two
  // operands. A number of 40 nines exceeds the float range and is an error, while 38 nines still
  // fit.
  const FormulaCase cases[] = {
      {"(@3 + 1", "Parse Error: Parenthesis Mismatch. Beginning at: 8 [8]"},
      {"@3 + 1)", "Parse Error: Parenthesis Mismatch. Beginning at: 7 [7]"},
      {"((@3) + 1", "Parse Error: Parenthesis Mismatch. Beginning at: 10 [10]"},
      {"@9", "Parse Error: No Such Object Address @9. Beginning at: 1 [1]"},
      {"@0", "Parse Error: No Such Object Address @0. Beginning at: 1 [1]"},
      {"@3 + @7", "Parse Error: Object @7 can not be DO. Beginning at: 6 [6]"},
      {"1 + @8", "Parse Error: Object @8 can not be AO. Beginning at: 5 [5]"},
      {"@", "Parse Error: Parsing Object address. Beginning at: 1 [1]"},
      {"@3@4", "Parse Error: Parsing Object address. Beginning at: 1 [1]"},
      {"@-3", "Parse Error: Parsing Object address. Beginning at: 1 [1]"},
      {"@99999999999", "Parse Error: Parsing Object address. Beginning at: 1 [1]"},
      {"1.5.3", "Parse Error: '1.5.3' is not a valid floating point value. Beginning at: 1 [1]"},
      {"2 + 1,5,3",
       "Parse Error: '1.5.3' is not a valid floating point value. Beginning at: 5 [5]"},
      {"5@3", "Parse Error: '5@3' is not a valid floating point value. Beginning at: 1 [1]"},
      {".", "Parse Error: '.' is not a valid floating point value. Beginning at: 1 [1]"},
      {std::string(40, '9'), "Parse Error: '" + std::string(40, '9') +
                                 "' is not a valid floating point value. Beginning at: 1 [1]"},
      {"@3 $ 1", "Parse Error: Unknown Component Beginning at 4 [4]"},
      {"@3 = 1", "Parse Error: Unknown Component Beginning at 4 [4]"},
      {"abs(@3)", "Parse Error: Unknown Component Beginning at 1 [1]"},
      {"nowhere", "Parse Error: Unknown Component Beginning at 2 [2]"},  // "Twhere"
      {"\t@3", "Parse Error: Unknown Component Beginning at 1 [1]"},
      // positions count in the prepared text
      {"now() + @9", "Parse Error: No Such Object Address @9. Beginning at: 5 [5]"},
      {"12:30 + @9", "Parse Error: No Such Object Address @9. Beginning at: 9 [9]"},
      // two operands side by side
      {"@3 4", "Parse Error: Missing Operator. Beginning at: 4 [4]"},
      {"1 2 +", "Parse Error: Missing Operator. Beginning at: 3 [3]"},
      {"(@3)(@4)", "Parse Error: Missing Operator. Beginning at: 5 [5]"},
      {"@3 sqrt @4", "Parse Error: Missing Operator. Beginning at: 4 [4]"},
      {"now 5", "Parse Error: Missing Operator. Beginning at: 3 [3]"},
      {"()", "Parse Error: Missing Operand. Beginning at: 2 [2]"},
      {"sqrt()", "Parse Error: Missing Operand. Beginning at: 6 [6]"},
      // conversion errors carry no position
      {"5 +", "Convert Error: Formula is erroneous. [0]"},
      {"+5", "Convert Error: Formula is erroneous. [0]"},
      {"5 + * 3", "Convert Error: Formula is erroneous. [0]"},
      {"(5 +)", "Convert Error: Formula is erroneous. [0]"},
      {"sqrt", "Convert Error: Formula is erroneous. [0]"},
  };
  for (const FormulaCase& c : cases) {
    EXPECT_EQ(Compile(c.formula), c.expected) << c.formula;
    // A failed compile must leave an empty list, not the members built before the error.
    EXPECT_EQ(members.Count(), 0) << c.formula;
  }
}

TEST_F(FormulaCompilerTest, EmptyFormulaFailsOnlyWhereTheProductForbidsIt) {
  owner.product.ProductType = 2;
  // Guards the precondition: the empty formula is only refused if this product type supports
  // feature 1.
  ASSERT_TRUE(owner.product.IsSupported(1));
  EXPECT_EQ(Compile(""), "Parse Error: empty formula [0]");
  EXPECT_EQ(Compile("  "), "Parse Error: empty formula [0]");
  EXPECT_EQ(Compile("@3"), "load @3");
}

TEST_F(FormulaCompilerTest, NoMemberOfAnEarlierFormulaStaysBehind) {
  EXPECT_EQ(Compile("@3 + @4"), "load @3; + @4");
  EXPECT_EQ(Compile(""), "");
  // Compile returns an empty text for an empty list, so the count confirms that both old members
  // are gone.
  EXPECT_EQ(members.Count(), 0);
  EXPECT_EQ(Compile("@3 + @4"), "load @3; + @4");
  EXPECT_NE(Compile("@3 +"), "");
  // After a failure the list is empty too; neither the partial formula nor the previous one
  // remains.
  EXPECT_EQ(members.Count(), 0);
}

TEST_F(FormulaCompilerTest, RefusesMoreThan2048OutputEntries) {
  auto sum = [](int ones) {
    std::string text = "1";
    for (int i = 1; i < ones; ++i) text += "+1";
    return text;
  };
  // n ones and n - 1 operators make 2n - 1 entries.
  EXPECT_EQ(Compile(sum(1024)).substr(0, 13), "load 1; + 1; ");
  // 1024 ones give 2047 entries, which fits. The list is shorter than that because operand and
  // operator share a member: one load and 1023 additions.
  EXPECT_EQ(members.Count(), 1024);
  // One more term makes 2049 entries. The limit is only passed when the last waiting operator is
  // written out at the end, so the position is one past the text.
  const std::string tooLong = sum(1025);
  EXPECT_EQ(Compile(tooLong), fmt::format("Parse Error: Formula too long. Beginning at: {} [{}]",
                                          tooLong.size() + 1, tooLong.size() + 1));
  std::string product = "2";
  for (int i = 0; i < 1100; ++i) product += "*2";
  // Here the limit is hit in mid-text. At the 1025th "*", character 2050, there are 1025 numbers
  // and 1023 operators written, 2048 in all, and the pending operator no longer fits.
  EXPECT_EQ(Compile(product), "Parse Error: Formula too long. Beginning at: 2050 [2050]");
}

TEST_F(FormulaCompilerTest, TimeLiteralsAreRewrittenAtMost256Times) {
  EXPECT_EQ(TFormulaCompiler::PreprocessTimeLiterals("NOW() + Time - now"), "T + T - T");
  // Each literal is replaced as a whole: "8:00" is rewritten at both places, but not inside
  // "18:00".
  EXPECT_EQ(TFormulaCompiler::PreprocessTimeLiterals("8:00+18:00+8:00"), "28800+64800+28800");
  // A colon with no digits on either side counts as the time 0.
  EXPECT_EQ(TFormulaCompiler::PreprocessTimeLiterals("a : b"), "a 0 b");

  std::string text;
  // The literals 0:0 to 0:256 all differ, so no single replacement can cover two of them, and the
  // 257th is beyond the limit.
  for (int i = 0; i < 257; ++i) text += fmt::format("0:{} + ", i);
  text += "1";
  const std::string rewritten = TFormulaCompiler::PreprocessTimeLiterals(text);
  // Equal results from both searches mean one colon at most; the next check rules out that there
  // is none.
  EXPECT_EQ(rewritten.find(':'), rewritten.rfind(':'));  // only the last one is left
  EXPECT_NE(rewritten.find("0:256"), std::string::npos);
  // The colon left behind is not part of the formula language, so the compile fails. The first 43
  // characters stop just before the position.
  EXPECT_EQ(Compile(text).substr(0, 43), "Parse Error: Unknown Component Beginning at");
}

TEST_F(FormulaCompilerTest, FormulaObjectsTakeTheirIndexAndValidFlag) {
  auto formula = ObjektFrm::Create();
  formula->Index = 4;
  formula->SetFormula("@3 + 2.5 * @4");
  // The old text shows that a successful compile empties the message.
  std::string message = "stale";
  EXPECT_TRUE(compiler.CompileFormulaObject(*formula, message));
  EXPECT_EQ(message, "");
  EXPECT_TRUE(formula->GetFormulaValid());
  ASSERT_EQ(formula->GetMemberCount(), 4);
  // Every member carries the index of the formula it belongs to, here 4.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(formula->Members().GetItem(i)->ObjIndex, 4);

  formula->SetFormula("@3 + @9");
  EXPECT_FALSE(compiler.CompileFormulaObject(*formula, message));
  // The message alone is returned here; there is no separate position as in CompileFormula.
  EXPECT_EQ(message, "Parse Error: No Such Object Address @9. Beginning at: 6");
  EXPECT_FALSE(formula->GetFormulaValid());
  EXPECT_EQ(formula->GetMemberCount(), 0);

  // The zero formula stands in for one that does not compile; the flag still says so.
  EXPECT_TRUE(compiler.CompileZeroFormula(*formula));
  // The zero formula is a single constant load. It carries the formula's index like any compiled
  // member, but does not turn the valid flag back on.
  EXPECT_EQ(Describe(formula->Members()), "load 0");
  EXPECT_EQ(formula->Members().GetItem(0)->ObjIndex, 4);
  EXPECT_FALSE(formula->GetFormulaValid());

  formula->SetFormula("sqrt(@5)");
  // CheckFormula compiles as well: it replaces the zero formula's member and sets the flag again
  // after the earlier failure.
  EXPECT_TRUE(compiler.CheckFormula(*formula));
  EXPECT_TRUE(formula->GetFormulaValid());
  EXPECT_EQ(Describe(formula->Members()), "sqrt @5");
}

TEST_F(FormulaCompilerTest, ReportsEveryResultToTheHandler) {
  auto formula = ObjektFrm::Create();
  formula->SetFormula("@3 * 2");
  // This result must not appear among the reports below, since the handler is attached only
  // afterwards.
  EXPECT_TRUE(compiler.CompileFormulaAndReport(*formula));  // no handler: nothing to call

  std::vector<std::string> reports;
  compiler.OnFormulaResult = [&](ObjektFrm& f, const std::string& result,
                                 const std::string& message) {
    // The handler gets the very formula object that was compiled, not a copy.
    EXPECT_EQ(&f, formula.get());
    reports.push_back(result + "|" + message);
  };
  EXPECT_TRUE(compiler.CompileFormulaAndReport(*formula));
  formula->SetFormula("@3 4");
  EXPECT_FALSE(compiler.CompileFormulaAndReport(*formula));
  EXPECT_FALSE(formula->GetFormulaValid());
  // Success and failure are each reported once, in the order of the calls, and the failure text
  // matches what a direct compile returns.
  EXPECT_EQ(reports, (std::vector<std::string>{
                         "OK|Formula OK", "Error|Parse Error: Missing Operator. Beginning at: 4"}));
}

}  // namespace
}  // namespace qor
