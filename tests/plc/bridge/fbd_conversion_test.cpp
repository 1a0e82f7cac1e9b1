/*
 * Builds small PLCopen TC6 projects as text, converts their function block diagrams to formula
 * lines and imports these into a document, checking the exact text and the side effects. String
 * helpers write single diagram objects, which are wired by local id: a connection names the id of
 * the object that feeds it. Fbd and Pou wrap the objects, and ProjectText makes a project of the
 * POUs. One fixture runs the conversion alone, the derived one the whole import against a host
 * that records its calls. A line has the form "@1+@2==@10": the formula, then the address it is
 * written to, with @0 when the diagram names no target.
 */
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "model/formula_compiler.h"
#include "plc/bridge/plc_editor_bridge.h"
#include "plc_bridge_fixture.h"
#include "shared_data.h"
#include "tc6_xsd.h"

namespace qor::test {
namespace {

// FBD objects, in the schema's form.
std::string In(int Id, std::string_view Expression) {
  // The expression goes into the XML unescaped, so it must not contain markup characters.
  return fmt::format(
      "<inVariable localId=\"{}\" height=\"30\" width=\"50\"><position x=\"0\" "
      "y=\"0\"/><expression>{}</expression></inVariable>",
      Id, Expression);
}
// Ref is the local id of the object whose result this output writes to the variable named by
// Expression.
std::string Out(int Id, int Ref, std::string_view Expression) {
  return fmt::format(
      "<outVariable localId=\"{}\" height=\"30\" width=\"50\"><position x=\"0\" "
      "y=\"0\"/><connectionPointIn><connection refLocalId=\"{}\"/>"
      "</connectionPointIn><expression>{}</expression></outVariable>",
      Id, Ref, Expression);
}
// The id is text so that a test can also give one that is no valid number. The refs become the
// inputs IN1, IN2 and so on in their order, which is the order of the operands in the formula; an
// empty list gives a block without inputs.
std::string Block(std::string_view Id, std::string_view Type, std::initializer_list<int> Refs) {
  std::string inputs;
  int n = 0;
  for (const int ref : Refs) {
    inputs += fmt::format(
        "<variable formalParameter=\"IN{}\"><connectionPointIn>"
        "<connection refLocalId=\"{}\"/></connectionPointIn></variable>",
        ++n, ref);
  }
  return fmt::format(
      "<block localId=\"{}\" width=\"60\" height=\"80\" typeName=\"{}\">"
      "<position x=\"0\" y=\"0\"/><inputVariables>{}</inputVariables>"
      "<inOutVariables/><outputVariables><variable formalParameter=\"OUT\"/>"
      "</outputVariables></block>",
      Id, Type, inputs);
}
std::string Block(int Id, std::string_view Type, std::initializer_list<int> Refs) {
  return Block(std::to_string(Id), Type, Refs);
}
std::string Continuation(int Id) {
  return fmt::format(
      "<continuation localId=\"{}\" name=\"c\"><position x=\"0\" y=\"0\"/>"
      "</continuation>",
      Id);
}

// A POU whose interface declares the variables the diagrams use, with one body.
std::string Pou(std::string_view Body, std::string_view Name = "P") {
  std::string variables;
  for (const auto& [name, address, type] :
       std::initializer_list<std::tuple<const char*, int, const char*>>{{"DI_1", 1, "BOOL"},
                                                                        {"AI_2", 2, "INT"},
                                                                        {"AI_3", 3, "INT"},
                                                                        {"DO_3", 3, "BOOL"},
                                                                        {"AO_10", 10, "INT"}}) {
    // The type is written as an element name, for example <BOOL/>, so it must be a name the schema
    // allows there.
    variables += fmt::format("<variable name=\"{}\" address=\"{}\"><type><{}/></type></variable>",
                             name, address, type);
  }
  return fmt::format(
      "<pou name=\"{}\" pouType=\"program\"><interface><localVars>{}</localVars>"
      "</interface><body>{}</body></pou>",
      Name, variables, Body);
}
std::string Fbd(const std::string& Objects) {
  return "<FBD>" + Objects + "</FBD>";
}
// A label, a jump to it and a return.
std::string LabelJumpReturn(int FirstId) {
  // Takes three ids from FirstId on: 5 uses 5, 6 and 7, which the other objects must leave free.
  // The jump is wired to local id 1, so the diagram needs an object with that id.
  return fmt::format(
      "<label localId=\"{}\" height=\"20\" width=\"60\" label=\"L\"><position x=\"0\" "
      "y=\"0\"/></label><jump localId=\"{}\" height=\"20\" width=\"60\" label=\"L\">"
      "<position x=\"0\" y=\"0\"/><connectionPointIn><connection refLocalId=\"1\"/>"
      "</connectionPointIn></jump><return localId=\"{}\" height=\"20\" width=\"60\">"
      "<position x=\"0\" y=\"0\"/></return>",
      FirstId, FirstId + 1, FirstId + 2);
}

class FBDConversionTest : public PLCBridgeTest {
 protected:
  // The lines of the project's first POU; the project must stay as it was.
  std::string Convert(const std::string& Project) {
    // Loads the project, converts its first POU and returns the lines. The text starts empty and
    // stays so for a body that is not converted. If the conversion throws, the exception goes on
    // to the test and the checks after the call do not run.
    Bridge->LoadProjectFromText(Project);
    const std::string before = Bridge->Project.XmlText();
    std::string text;
    Bridge->ConvertPOUToFormulas(Bridge->Project.Get_Types().Get_Pous().Get_Pou(0), text);
    EXPECT_EQ(Bridge->Project.XmlText(), before) << "the conversion changed the project";
    EXPECT_FALSE(Bridge->UseVariableMap);
    EXPECT_FALSE(Bridge->MapOperators);
    return text;
  }
};

// The expected lines fix how operands are put in. A nested block is wrapped in parentheses: ADD of
// 1 and 2 fed into MUL gives (@1+@2)*@3. An id with no object to take text from stays as a marker
// such as (_5_), and a second operand that is not wired shows as (1). Comparisons of three inputs
// are joined pair by pair, so GE gives not(@1<@2)andnot(@2<@3).
TEST_F(FBDConversionTest, DiagramsBecomeFormulaLines) {
  const std::string addOf12 = In(1, "DI_1") + In(2, "AI_2");
  struct Case {
    // Names the case in failure output, and also picks the one left out of the schema check below:
    // renaming "a body in ST" there or here alone would send it to the validator.
    const char* what;
    std::string body;
    std::string lines;
  };
  // clang-format off
  const Case cases[] = {
      {"the worked example", Fbd(addOf12 + Block(3, "ADD", {1, 2}) + Out(4, 3, "AO_10")),
       "@1+@2==@10\r\n"},
      {"NOT", Fbd(In(1, "DI_1") + Block(2, "NOT", {1}) + Out(3, 2, "DO_3")), "not(@1)==@3\r\n"},
      {"a conversion is transparent",
       Fbd(In(1, "DI_1") + Block(2, "INT_TO_REAL", {1}) + Out(3, 2, "AO_10")), "@1==@10\r\n"},
      {"another one-input block", Fbd(In(1, "DI_1") + Block(2, "ABS", {1}) + Out(3, 2, "AO_10")),
       "@1ABS(1)==@10\r\n"},
      {"three inputs, nothing to substitute", Fbd(Block(3, "ADD", {5, 6, 7}) + Out(4, 3, "AO_10")),
       "(_5_)+(_6_)+(_7_)==@10\r\n"},
      {"nested blocks", Fbd(addOf12 + In(3, "AI_3") + Block(4, "ADD", {1, 2}) +
                            Block(5, "MUL", {4, 3}) + Out(6, 5, "AO_10")),
       "(@1+@2)*@3==@10\r\n"},
      {"an output nobody uses", Fbd(addOf12 + Block(3, "ADD", {1, 2})), "@1+@2==@0\r\n"},
      {"a number is an object", Fbd(In(1, "5") + Out(2, 1, "AO_10")), "@5==@10\r\n"},
      {"a reference stays", Fbd(In(1, "@7") + Out(2, 1, "AO_10")), "@7==@10\r\n"},
      {"an unknown name", Fbd(In(1, "Start") + Out(2, 1, "AO_10")), "@?==@10\r\n"},
      {"an unknown target", Fbd(In(1, "DI_1") + Out(2, 1, "Lamp")), "@1==@?\r\n"},
      {"a body in ST",
       "<ST><xhtml:p xmlns:xhtml=\"http://www.w3.org/1999/xhtml\">x</xhtml:p></ST>" +
           Fbd(In(1, "DI_1") + Out(2, 1, "AO_10")), ""},
      {"a continuation is not followed",
       Fbd(In(1, "DI_1") + Continuation(9) + Block(3, "ADD", {1, 9}) + Out(4, 3, "AO_10")),
       "@1+(_9_)==@10\r\n"},
      {"GE", Fbd(addOf12 + Block(3, "GE", {1, 2}) + Out(4, 3, "AO_10")), "not(@1<@2)==@10\r\n"},
      {"LE", Fbd(addOf12 + Block(3, "le", {1, 2}) + Out(4, 3, "AO_10")), "not(@1>@2)==@10\r\n"},
      {"NE", Fbd(addOf12 + Block(3, "NE", {1, 2}) + Out(4, 3, "AO_10")),
       "@1<@2or@1>@2==@10\r\n"},
      {"EQ", Fbd(addOf12 + Block(3, "EQ", {1, 2}) + Out(4, 3, "AO_10")),
       "not(@1<@2or@1>@2)==@10\r\n"},
      {"EQ of one input", Fbd(In(1, "DI_1") + Block(3, "EQ", {1}) + Out(4, 3, "AO_10")),
       "not(@1<(1)or@1>(1))==@10\r\n"},
      {"GE of three inputs", Fbd(addOf12 + In(5, "AI_3") + Block(3, "GE", {1, 2, 5}) +
                                 Out(4, 3, "AO_10")),
       "not(@1<@2)andnot(@2<@3)==@10\r\n"},
      {"EXP", Fbd(In(1, "DI_1") + Block(2, "EXP", {1}) + Out(3, 2, "AO_10")),
       "2.7182817^(@1)==@10\r\n"},
      {"MOD keeps its name", Fbd(addOf12 + Block(3, "MOD", {1, 2}) + Out(4, 3, "AO_10")),
       "@1MOD@2==@10\r\n"},
      {"labels, jumps and returns add nothing",
       Fbd(LabelJumpReturn(5) + addOf12 + Block(3, "ADD", {1, 2}) + Out(4, 3, "AO_10")),
       "@1+@2==@10\r\n"},
      {"a ladder diagram is not converted",
       "<LD>" + addOf12 + Block(3, "ADD", {1, 2}) + Out(4, 3, "AO_10") + "</LD>", ""},
      {"a chart is not converted",
       "<SFC>" + addOf12 + Block(3, "ADD", {1, 2}) + Out(4, 3, "AO_10") + "</SFC>", ""},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string project = ProjectText(Pou(c.body));
    EXPECT_EQ(Convert(project), c.lines);
    // Pretty-printed the same.
    std::string pretty = project;
    // Puts a line break and indentation between adjoining tags, so the whitespace lands around
    // elements and not inside the expressions. The replacement contains no "><" itself, so the
    // search moves on and the loop ends.
    for (std::string::size_type at = 0; (at = pretty.find("><", at)) != std::string::npos;) {
      pretty.replace(at, 2, ">\r\n    <");
    }
    EXPECT_EQ(Convert(pretty), c.lines);
  }

  // The conversions above need no schema file, so they have run before this requirement is looked
  // at.
  REQUIRE_SHARED_DATA(tc6::test::kTC6Schema);
  for (const auto& c : cases) {
    if (std::string_view(c.what) == "a body in ST") continue;  // two languages: off the schema
    std::string errors;
    EXPECT_TRUE(tc6::test::ValidatesAgainstTC6Schema(ProjectText(Pou(c.body)), errors))
        << c.what << ": " << errors;
  }
}

TEST_F(FBDConversionTest, IdsOutsideTheTablesEndThatPOUsConversion) {
  // Each id is tried in two places, as the id of a block and as the reference of a connection; the
  // tables take 0 to 255, so 256 is the first number too large.
  for (const char* id : {"300", "-1", "x", "", "256"}) {
    SCOPED_TRACE(id);
    EXPECT_THROW(Convert(ProjectText(Pou(Fbd(Block(id, "ADD", {}) + Out(4, 3, "AO_10"))))),
                 EPLCConversionError);
    // The output is written out by hand because Out takes its reference as a number, and some of
    // these ids are none.
    EXPECT_THROW(Convert(ProjectText(Pou(Fbd(In(1, "DI_1") +
                                             std::string("<outVariable localId=\"2\"><position "
                                                         "x=\"0\" y=\"0\"/><connectionPointIn>"
                                                         "<connection refLocalId=\"") +
                                             id +
                                             "\"/></connectionPointIn><expression>AO_10"
                                             "</expression></outVariable>")))),
                 EPLCConversionError);
  }
  // 255 is the last the tables hold.
  EXPECT_EQ(Convert(ProjectText(Pou(Fbd(In(255, "DI_1") + Out(2, 255, "AO_10"))))), "@1==@10\r\n");
}

TEST_F(FBDConversionTest, AFormulaThatDoublesAtEachLevelStopsAt64KiB) {
  // Each block takes the one before on both inputs: the text doubles at each of 40 levels.
  std::string objects = In(1, "DI_1");
  // Block 2 adds @1 to itself, block 3 adds two copies of that, and so on: block 41 would hold 2
  // to the power of 40 references to @1. The size limit has to act while the text is being built,
  // as the whole could not be held in memory.
  for (int id = 2; id <= 41; ++id) objects += Block(id, "ADD", {id - 1, id - 1});
  objects += Out(42, 41, "AO_10");
  // Caught by hand rather than with EXPECT_THROW because the message is checked too: it must name
  // the limit.
  try {
    Convert(ProjectText(Pou(Fbd(objects))));
    ADD_FAILURE() << "converted";
  } catch (const EPLCConversionError& Error) {
    EXPECT_NE(std::string(Error.what()).find("64 KiB"), std::string::npos) << Error.what();
  }
}

TEST_F(FBDConversionTest, EveryMappedOperatorCompilesWithItsUsualInputsExceptMOD) {
  // The compiler works against the document, so the addresses 2 and 3 used as operands need
  // objects there.
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}, {kTypeAI, 3}});
  struct Case {
    const char* block;
    int inputs;
  };
  // clang-format off
  const Case cases[] = {
      {"GT", 2}, {"GE", 2}, {"EQ", 2}, {"LT", 2}, {"LE", 2}, {"NE", 2}, {"AND", 2}, {"OR", 2},
      {"XOR", 2}, {"NOT", 1}, {"SQRT", 1}, {"SIN", 1}, {"COS", 1}, {"TAN", 1}, {"ASIN", 1},
      {"ACOS", 1}, {"ATAN", 1}, {"ADD", 2}, {"MUL", 2}, {"SUB", 2}, {"DIV", 2}, {"EXP", 1},
      {"MOD", 2}, {"ABS", 1},
  };
  // clang-format on
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    // One-input blocks are fed from AI_2 alone, the others from AI_2 and AI_3.
    const std::string objects = c.inputs == 1
                                    ? In(2, "AI_2") + Block(4, c.block, {2})
                                    : In(2, "AI_2") + In(3, "AI_3") + Block(4, c.block, {2, 3});
    const std::string lines = Convert(ProjectText(Pou(Fbd(objects + Out(5, 4, "AO_10")))));
    // An assertion, since the cut at "==" below relies on the line having this ending.
    ASSERT_TRUE(lines.ends_with("==@10\r\n")) << lines;
    // The first "==" is the one before the target: equality is written with < and >, so the
    // formula itself has none.
    const std::string formula = lines.substr(0, lines.find("=="));
    TFormulaMembersList members;
    std::string message;
    const bool compiles = Doc->CompileFormulaText(formula, members, message);
    // MOD and ABS are the two whose names the conversion leaves in the formula, as in @2MOD@3, and
    // the compiler refuses both.
    const bool expected = std::string_view(c.block) != "MOD" && std::string_view(c.block) != "ABS";
    EXPECT_EQ(compiles, expected) << formula << ": " << message;
  }
}

TEST(FBDConversion, NamesResolveThroughTheMapThenTheirNumber) {
  struct Case {
    std::string name;
    int address;
  };
  // A number counts when it stands alone, after @ signs or after a prefix with one underscore;
  // "A_B_5" has two and gives 0. The value 0 stands both for the name "0" and for a name without
  // an address, so a caller cannot tell these apart by the result.
  const Case addresses[] = {{"5", 5},    {"@7", 7}, {"DI_5", 5}, {"A_B_5", 0}, {"Start", 0},
                            {"DI_x", 0}, {"@", 0},  {"0", 0},    {"@@12", 12}, {"AO_1200", 1200}};
  for (const auto& c : addresses) {
    EXPECT_EQ(TExternalPLCEditor2::AddressFromName(c.name), c.address) << c.name;
  }
  std::string op = "add";
  // Replaces the name in place and ignores its case: "add" becomes the sign +, while "mod" is only
  // put in capitals.
  TExternalPLCEditor2::MapOperatorName(op);
  EXPECT_EQ(op, "+");
  op = "mod";
  TExternalPLCEditor2::MapOperatorName(op);
  EXPECT_EQ(op, "MOD") << "never a power";
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// An import into the fixture's configuration with a host that records what the editor was asked.
class PLCImportTest : public FBDConversionTest {
 protected:
  // The base fixture is set up first, because the host is wired to its document and the formula
  // objects are cleared at the end. Each test thus starts without formula objects and adds those
  // it needs.
  void SetUp() override {
    FBDConversionTest::SetUp();
    Host.SetupData = [this] { return Doc.get(); };
    // Stands in for the application's command that adds a formula object. A request is counted
    // before the limit is looked at, so AddAsked includes the refused ones; false tells the import
    // that no object was added.
    Host.AddFormula = [this] {
      ++AddAsked;
      if (Doc->GetFrmObjCount() >= Limit) return false;
      Doc->InsertFormulaObjectsSilent(nullptr, -1, 1);
      return true;
    };
    // The three callbacks append their word to one string, so a single comparison checks both
    // which were called and in what order.
    Host.BeginFormulaUpdate = [this] { Calls += "begin "; };
    Host.EndFormulaUpdate = [this] { Calls += "end "; };
    Host.RefreshGrids = [this] {
      Calls += "refresh ";
      // Copies the project lines at the moment of the refresh, which shows whether the import had
      // stored the project by then.
      RefreshedLines = Doc->PlcProject();
    };
    Host.ShowMessage = [this](const std::string& Text) { Messages.push_back(Text); };
    Doc->ClearFormulaObjects();
  }

  // Loads the POUs into the bridge and imports from there. A test may call it more than once: the
  // formula objects, calls and messages of earlier imports stay.
  void Import(const std::string& Pous) {
    Bridge->LoadProjectFromText(ProjectText(Pous));
    ImportPLCFormulas(Bridge.get(), Host);
  }
  // Gives each formula object as "address formula [comment]" in the document's order, for example
  // "10 @1+@2 []", so one comparison covers text, target, comment and position.
  std::vector<std::string> Formulas() const {
    std::vector<std::string> found;
    for (int i = 0; i < Doc->GetFrmObjCount(); ++i) {
      const ObjektFrm* f = Doc->GetFormulaObject(i);
      found.push_back(
          fmt::format("{} {} [{}]", f->GetAddressUp(), f->GetFormula(), f->GetComment()));
    }
    return found;
  }

  TPLCImportHost Host;
  // Read at each request, so a test can lower it after SetUp.
  int Limit = 1000;
  int AddAsked = 0;
  std::string Calls;
  std::vector<std::string> RefreshedLines;
  std::vector<std::string> Messages;
};

// A diagram that gives the formula @1+@2 for the given address. Tests that expect it to compile
// first add the objects DI 1 and AI 2.
std::string AddInto(int Target) {
  return Fbd(In(1, "DI_1") + In(2, "AI_2") + Block(3, "ADD", {1, 2}) +
             Out(4, 3, "AO_" + std::to_string(Target)));
}

// Two of the three formula objects have address 10, and both take the new text and lose their
// comment; the one at 11 between them keeps everything.
TEST_F(PLCImportTest, ATargetUpdatesEveryFormulaObjectOfItsAddressAndEmptiesTheirComments) {
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}});
  AddFormula(kTypeAI, 10, "@1")->SetComment("old");
  AddFormula(kTypeAI, 11, "@2")->SetComment("keep");
  AddFormula(kTypeAI, 10, "@2")->SetComment("old too");
  // Cleared after the preparation, so that the modified state checked below can come only from the
  // import.
  Doc->SetModified(false);
  Import(Pou(AddInto(10)));
  EXPECT_EQ(Formulas(), (std::vector<std::string>{"10 @1+@2 []", "11 @2 [keep]", "10 @1+@2 []"}));
  EXPECT_EQ(AddAsked, 0);
  EXPECT_TRUE(Doc->IsModified());
  // The refresh comes after the update has ended, and each callback runs once however many objects
  // were changed.
  EXPECT_EQ(Calls, "begin end refresh ");
  // The streamed message is evaluated only if the check fails, so Messages[0] is not read while
  // the list is empty.
  EXPECT_TRUE(Messages.empty()) << Messages[0];
  EXPECT_TRUE(Doc->GetFormulaObject(0)->GetFormulaValid());

  // A new target gets a new formula object.
  Import(Pou(AddInto(12)));
  EXPECT_EQ(Formulas().back(), "12 @1+@2 []");
  EXPECT_EQ(AddAsked, 1);
}

// A formula object is a bit (DI) or a number (AI): a new one takes the kind of what its output
// variable names, else of the object at the target address; an existing one keeps its type.
TEST_F(PLCImportTest, ANewFormulaObjectIsANumberForANumberTarget) {
  // The objects at 13 and 14 are there for the outputs "@13" and "14", whose names say nothing
  // about a kind.
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}, {kTypeAO, 13}, {kTypeDO, 14}});
  // Already a bit at address 15: the output AO_15 names a number, yet the object must stay a bit.
  AddFormula(kTypeDI, 15, "@1");
  struct Case {
    const char* Output;
    int Address;
    TObjectKind Type;
  };
  // The first three take the kind from the prefix, whatever its case, as no object stands at their
  // addresses. The next two take it from the AO at 13 and the DO at 14, and the last finds the
  // existing formula object.
  const Case cases[] = {
      {"AO_10", 10, kTypeAI}, {"cn_11", 11, kTypeAI}, {"DO_12", 12, kTypeDI},
      {"@13", 13, kTypeAI},   {"14", 14, kTypeDI},    {"AO_15", 15, kTypeDI},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Output);
    Import(Pou(Fbd(In(1, "DI_1") + In(2, "AI_2") + Block(3, "ADD", {1, 2}) + Out(4, 3, c.Output))));
    const ObjektFrm* formula = nullptr;
    for (int i = 0; i < Doc->GetFrmObjCount(); ++i) {
      // Goes through all objects because those of earlier cases are still in the document.
      if (Doc->GetFormulaObject(i)->GetAddressUp() == c.Address) formula = Doc->GetFormulaObject(i);
    }
    ASSERT_NE(formula, nullptr);
    EXPECT_EQ(formula->GetType(), c.Type);
    // As the formula grid makes a number: logged neither in the main nor the CSV log.
    EXPECT_EQ(formula->GetNoMainLog() == 1, c.Type == kTypeAI && c.Address != 15);
  }
}

TEST_F(PLCImportTest, AFormulaWithoutTargetIsAddedOnlyWhenNoFormulaHasItsText) {
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}});
  // No output variable, so the line is @1+@2==@0. Address 0 cannot identify a formula object, so
  // the text decides: the first import adds it, the second finds the same text and adds nothing.
  const std::string unused = Fbd(In(1, "DI_1") + In(2, "AI_2") + Block(3, "ADD", {1, 2}));
  Import(Pou(unused));
  EXPECT_EQ(Formulas(), (std::vector<std::string>{"0 @1+@2 []"}));
  Import(Pou(unused));
  EXPECT_EQ(Formulas(), (std::vector<std::string>{"0 @1+@2 []"}));
}

// An output that names no address a formula object holds is named, not put to 0: there the
// formula would write nowhere, or take the place of another formula of the same text.
TEST_F(PLCImportTest, ATargetBeyondTheAddressesIsNamedAndNotImported) {
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}});
  const auto into = [](const char* Output) {
    return Fbd(In(1, "DI_1") + In(2, "AI_2") + Block(3, "ADD", {1, 2}) + Out(4, 3, Output));
  };
  // 2147483647 is the largest value of a 32-bit signed integer and still a valid address;
  // 99999999999 does not fit and is converted to "@?". The POU that fails comes first, which shows
  // that the import goes on to the next.
  Import(Pou(into("@99999999999"), "Far") + Pou(into("@2147483647"), "Last"));
  EXPECT_EQ(Formulas(), (std::vector<std::string>{"2147483647 @1+@2 []"}));
  ASSERT_EQ(Messages.size(), 1u);
  // The conversion writes what it cannot resolve as "@?".
  EXPECT_NE(Messages[0].find("POU \"Far\": \"@?\" is no address from 0 to 2147483647; its "
                             "formula \"@1+@2\" is not imported"),
            std::string::npos)
      << Messages[0];
}

TEST_F(PLCImportTest, AtTheLimitLinesAreSkippedAndCountedNeverWrittenElsewhere) {
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}});
  AddFormula(kTypeAI, 20, "@1");
  // One formula object is there already, so there is room for one more. A takes it, B is refused,
  // and C is then counted as skipped without asking the host again: two requests, two formulas not
  // imported, and the object at 20 unchanged.
  Limit = 2;
  Import(Pou(AddInto(10), "A") + Pou(AddInto(11), "B") + Pou(AddInto(12), "C"));
  EXPECT_EQ(Formulas(), (std::vector<std::string>{"20 @1 []", "10 @1+@2 []"}));
  EXPECT_EQ(AddAsked, 2) << "asked once past the limit";
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("2 formula(s) not imported"), std::string::npos) << Messages[0];
}

TEST_F(PLCImportTest, WhatDoesNotConvertOrCompileIsListedInOneMessage) {
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}});
  // Three outcomes in one import: Abs converts but does not compile, Far has an id beyond the
  // tables and gives no line, and Ok is imported as usual.
  Import(Pou(Fbd(In(1, "DI_1") + Block(2, "ABS", {1}) + Out(3, 2, "AO_10")), "Abs") +
         Pou(Fbd(Block("300", "ADD", {}) + Out(4, 3, "AO_11")), "Far") + Pou(AddInto(12), "Ok"));
  // A formula that does not compile is still stored, but marked as not valid, so the user can find
  // and correct it; a POU that does not convert leaves no object.
  EXPECT_EQ(Formulas(), (std::vector<std::string>{"10 @1ABS(1) []", "12 @1+@2 []"}));
  EXPECT_FALSE(Doc->GetFormulaObject(0)->GetFormulaValid());
  ASSERT_EQ(Messages.size(), 1u);
  EXPECT_NE(Messages[0].find("POU \"Far\": localId \"300\""), std::string::npos) << Messages[0];
  EXPECT_NE(Messages[0].find("POU \"Abs\", formula \"@1ABS(1)\" for @10: "), std::string::npos)
      << Messages[0];
  // The message lists failures only, so the name of the POU that succeeded must not appear in it.
  EXPECT_EQ(Messages[0].find("Ok"), std::string::npos) << Messages[0];
}

TEST_F(PLCImportTest, APOUWithoutBodyStopsTheImportAfterTheRedrawAndTheRefresh) {
  AddFormula(kTypeAI, 10, "@1");
  // The element is closed at once and so has no body to convert.
  Bridge->LoadProjectFromText(ProjectText("<pou name=\"a\" pouType=\"program\"/>"));
  EXPECT_THROW(ImportPLCFormulas(Bridge.get(), Host), tc6::ETC6IndexError);
  // The exception reaches the caller, but the update is ended and the grids are refreshed before
  // that; otherwise the begin would be left without its end.
  EXPECT_EQ(Calls, "begin end refresh ");
  EXPECT_EQ(Formulas(), (std::vector<std::string>{"10 @1 []"}));
}

TEST_F(PLCImportTest, TheRefreshSeesTheEditedProjectAndOtherSendersImportNothing) {
  AddObjects({{kTypeDI, 1}, {kTypeAI, 2}});
  // An older project in the document, which the import must have replaced by the bridge's project
  // when the refresh is called.
  Doc->PlcProject() = {"<project xmlns=\"http://www.plcopen.org/xml/tc6_0201\"/>"};
  Import(Pou(AddInto(10), "Edited"));
  ASSERT_EQ(RefreshedLines.size(), 1u);
  EXPECT_NE(RefreshedLines[0].find("name=\"Edited\""), std::string::npos);

  // A sender that is not the PLC editor: the import returns before it begins an update or
  // refreshes anything. Calls is cleared first because the import above has filled it.
  TExternalApp other;
  Calls.clear();
  ImportPLCFormulas(&other, Host);
  EXPECT_EQ(Calls, "");
}

}  // namespace
}  // namespace qor::test
