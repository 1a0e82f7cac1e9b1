// Ladder diagrams, sequential function charts, POU transitions and the instances branch, over
// small inline fixtures and one whole project of our own.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "plc/tc6/tc6.h"
#include "shared_data.h"
#include "tc6_xsd.h"

namespace qor::tc6 {
namespace {

// This is only the opening tag; SectionProject adds the closing one, so the string is not
// well-formed XML by itself.
const std::string kSectionsOpen = R"(<project xmlns="http://www.plcopen.org/xml/tc6_0201">)";

// Inner goes directly under the project root, so a fixture supplies just the branch it needs,
// either types or instances.
IXMLProject SectionProject(const std::string& Inner) {
  return LoadProjectFromText(kSectionsOpen + Inner + "</project>");
}

// Wraps Inner in the single POU of a project and returns that POU. Inner may be a body or a
// transitions element, which is why the body tag is left to SectionBody.
TXMLProject_types_pous_pou Pou(const std::string& Inner) {
  return SectionProject("<types><dataTypes/><pous><pou name=\"P\" pouType=\"program\">" + Inner +
                        "</pou></pous></types>")
      .Get_Types()
      .Get_Pous()
      .Get_Pou(0);
}

// Inner must name its own language element, such as LD or SFC, and may hold several of them side
// by side.
TXMLBody SectionBody(const std::string& Inner) {
  return Pou("<body>" + Inner + "</body>").Get_Body().Get_Item(0);
}

// The counterpart of Pou for the instances branch: one configuration named "C" whose children are
// the nodes of Inner.
TXMLProject_instances_configurations_configuration Configuration(const std::string& Inner) {
  return SectionProject("<instances><configurations><configuration name=\"C\">" + Inner +
                        "</configuration></configurations></instances>")
      .Get_Instances()
      .Get_Configurations()
      .Get_Configuration(0);
}

// The class each child of a diagram is typed as, by its index in the variant.
template <class TVariant, class TBody>
std::vector<size_t> Kinds(const TBody& Diagram) {
  // The result has one entry per child in document order. An index has meaning only within one
  // variant type, so compare it with KindOf for the same variant; the same class may have another
  // index in TFBDObject than in TSFCObject.
  std::vector<size_t> kinds;
  for (int i = 0; i < Diagram.ChildNodeCount(); ++i) {
    kinds.push_back(Diagram.ChildObject(i).index());
  }
  return kinds;
}

template <class T, class TVariant>
size_t KindOf() {
  // Builds a variant that holds a default-constructed T and asks for its index, so expected values
  // follow the variant's declaration if its alternatives are reordered. T must be default
  // constructible and occur exactly once in TVariant, or this does not compile.
  return TVariant(std::in_place_type<T>).index();
}

// One row of a case table. Run returns void, so a failing ASSERT leaves that row's lambda and the
// loop carries on with the next row.
struct SectionCase {
  const char* Name;
  std::function<void()> Run;
};

TEST(TC6Sections, LadderCases) {
  const std::vector<SectionCase> cases = {
      {"two coils: the getter gives the first, the walk types both",
       [] {
         // The contact sits between the coils, so the second coil is child 2, while the getter for
         // coils goes straight to child 0.
         auto ld =
             SectionBody(
                 R"(<LD><coil localId="1"><variable>A</variable></coil><contact localId="2"/>)"
                 R"(<coil localId="3"><variable>B</variable></coil></LD>)")
                 .Get_LD();
         EXPECT_EQ(ld.Get_Coil().Get_Variable(), "A");
         TLDObject third = ld.ChildObject(2);
         // Stops the row before std::get below, which would throw if the child were typed as
         // something else.
         ASSERT_TRUE(std::holds_alternative<TXMLCoil>(third));
         EXPECT_EQ(std::get<TXMLCoil>(third).Get_Variable(), "B");
         EXPECT_TRUE(std::holds_alternative<TXMLContact>(ld.ChildObject(1)));
       }},
      {"label, jump and return are typed under FBD, LD and SFC alike",
       [] {
         // The same three elements are put under each language, so a difference in typing can only
         // come from the diagram class that reads them.
         const std::string objects =
             R"(<label localId="1" label="L"/><jump localId="2" label="L"/><return localId="3"/>)";
         // One body holds all three diagrams at once; each getter finds its own by element name,
         // whatever its place.
         auto body = SectionBody("<FBD>" + objects + "</FBD><LD>" + objects + "</LD><SFC>" +
                                 objects + "</SFC>");
         EXPECT_TRUE(std::holds_alternative<TXMLLabel_>(body.Get_FBD().ChildObject(0)));
         EXPECT_TRUE(std::holds_alternative<TXMLJump>(body.Get_FBD().ChildObject(1)));
         EXPECT_TRUE(std::holds_alternative<TXMLReturn>(body.Get_FBD().ChildObject(2)));
         EXPECT_TRUE(std::holds_alternative<TXMLLabel_>(body.Get_LD().ChildObject(0)));
         EXPECT_TRUE(std::holds_alternative<TXMLJump>(body.Get_LD().ChildObject(1)));
         EXPECT_TRUE(std::holds_alternative<TXMLReturn>(body.Get_SFC().ChildObject(2)));
         // The first Get_Label picks the label element and the second reads that element's label
         // attribute.
         EXPECT_EQ(body.Get_SFC().Get_Label().Get_Label(), "L");
         EXPECT_EQ(body.Get_FBD().Get_Jump().Get_LocalId(), 2);
       }},
      {"a left rail's three points, each with its formalParameter; Add makes a fourth",
       [] {
         // The position comes first, so the three points are children 1 to 3 of the rail but
         // entries 0 to 2 of their list.
         auto rail =
             SectionBody(R"(<LD><leftPowerRail localId="1"><position x="0" y="0"/>)"
                         R"(<connectionPointOut formalParameter="a"/>)"
                         R"(<connectionPointOut formalParameter="b"/>)"
                         R"(<connectionPointOut formalParameter="c"/></leftPowerRail></LD>)")
                 .Get_LD()
                 .Get_LeftPowerRail();
         auto points = rail.Get_ConnectionPointOut();
         ASSERT_EQ(points.Count(), 3);
         // List index 1 is the second point, "b". Counting every child instead would have given
         // "a".
         EXPECT_EQ(points.Get_Item(1).Get_FormalParameter(), "b");
         points.Add().Set_FormalParameter("d");
         EXPECT_EQ(points.Count(), 4);
         // One position, three loaded points and the added one make 5 children. The new point is
         // therefore child 4, at the end.
         EXPECT_EQ(rail.ChildNodeCount(), 5);
         EXPECT_EQ(rail.ChildNode(4).NodeName(), "connectionPointOut");
       }},
      {"a right rail's points are plain connection points",
       [] {
         auto points =
             SectionBody(R"(<LD><rightPowerRail localId="1"><connectionPointIn>)"
                         R"(<connection refLocalId="4"/></connectionPointIn><connectionPointIn/>)"
                         R"(</rightPowerRail></LD>)")
                 .Get_LD()
                 .Get_RightPowerRail()
                 .Get_ConnectionPointIn();
         // These are checked at compile time: a rail's incoming points must use the shared list
         // and item classes, so code written for a connection point elsewhere accepts them too.
         static_assert(std::is_same_v<decltype(points), TXMLConnectionPointInList>);
         static_assert(std::is_same_v<decltype(points.Get_Item(0)), TXMLConnectionPointIn>);
         // The second point is an empty element and still counts; the list goes by elements, not
         // by whether they hold a connection.
         ASSERT_EQ(points.Count(), 2);
         EXPECT_EQ(points.Get_Item(0).Get_Connection().Get_Item(0).Get_RefLocalId(), 4);
       }},
      {"coil and contact: variable text, Boolean negated, modifiers and sizes as text",
       [] {
         auto ld =
             SectionBody(R"(<LD><coil localId="1"><variable>DO_3 </variable></coil>)"
                         R"(<contact localId="2" negated="true" edge="sideways" storage="set")"
                         R"( height="15.25" width="21"><variable>DI_1</variable></contact></LD>)")
                 .Get_LD();
         // The trailing space belongs to the variable's text and must not be trimmed on reading.
         EXPECT_EQ(ld.Get_Coil().Get_Variable(), "DO_3 ");
         auto contact = ld.Get_Contact();
         EXPECT_TRUE(contact.Get_Negated());
         // The value "sideways" comes back as it stands: the getter does not check an edge against
         // a set of allowed words. Height is likewise left as text, which keeps "15.25" exact.
         EXPECT_EQ(contact.Get_Edge(), "sideways");
         EXPECT_EQ(contact.Get_Storage(), "set");
         EXPECT_EQ(contact.Get_Height(), "15.25");
         contact.Set_Variable("DI_2");
         // Setting must replace the old text. If the new text were added beside it, "DI_1" would
         // still be found here.
         EXPECT_EQ(contact.XmlText().find("DI_1"), std::string::npos);
         EXPECT_EQ(contact.Get_Variable(), "DI_2");
       }},
  };
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run();
  }
}

TEST(TC6Sections, ChartCases) {
  const std::vector<SectionCase> cases = {
      {"three steps: the getter gives the first, the walk types all; coil and label too",
       [] {
         // Five children with steps at 0, 2 and 4, and a coil and a label between them to show
         // that a chart types these shared objects as well.
         auto sfc = SectionBody(R"(<SFC><step localId="1" name="a"/><coil localId="9"/>)"
                                R"(<step localId="2" name="b"/><label localId="8" label="x"/>)"
                                R"(<step localId="3" name="c"/></SFC>)")
                        .Get_SFC();
         EXPECT_EQ(sfc.Get_Step().Get_Name(), "a");
         // Kept in a variable because the expected list needs the same index three times.
         const size_t step = KindOf<TXMLStep, TSFCObject>();
         EXPECT_EQ(Kinds<TSFCObject>(sfc),
                   (std::vector<size_t>{step, KindOf<TXMLCoil, TSFCObject>(), step,
                                        KindOf<TXMLLabel_, TSFCObject>(), step}));
         // Index 4 counts all children of the chart, so it is the third step, "c".
         EXPECT_EQ(std::get<TXMLStep>(sfc.ChildObject(4)).Get_Name(), "c");
       }},
      {"a step's two Booleans are independent",
       [] {
         auto step = SectionBody(R"(<SFC><step localId="1" name="s" initialStep="true"/></SFC>)")
                         .Get_SFC()
                         .Get_Step();
         EXPECT_TRUE(step.Get_InitialStep());
         // Only initialStep is given. Reading it must not supply a value for negated, which throws
         // because it is absent.
         EXPECT_THROW(step.Get_Negated(), ETC6ConvertError);
       }},
      {"a step's outgoing points have their own classes with formalParameter",
       [] {
         // The two outgoing points differ in element name as well as in formalParameter, so "o"
         // and "a" show that neither getter picks up the other's element.
         auto step =
             SectionBody(R"(<SFC><step localId="1" name="s"><connectionPointOut )"
                         R"(formalParameter="o"/><connectionPointOutAction formalParameter="a">)"
                         R"(<expression>e</expression></connectionPointOutAction></step></SFC>)")
                 .Get_SFC()
                 .Get_Step();
         EXPECT_EQ(step.Get_ConnectionPointOut().Get_FormalParameter(), "o");
         EXPECT_EQ(step.Get_ConnectionPointOutAction().Get_FormalParameter(), "a");
         EXPECT_EQ(step.Get_ConnectionPointOutAction().Get_Expression(), "e");
       }},
      {"divergence items carry formalParameter; convergence items their own connections",
       [] {
         auto sfc =
             SectionBody(R"(<SFC><selectionDivergence localId="1"><connectionPointIn/>)"
                         R"(<connectionPointOut formalParameter="x"/>)"
                         R"(<connectionPointOut formalParameter="y"/></selectionDivergence>)"
                         R"(<selectionConvergence localId="2"><connectionPointIn>)"
                         R"(<connection refLocalId="5"/></connectionPointIn><connectionPointIn>)"
                         R"(<connection refLocalId="6"/><connection refLocalId="7"/>)"
                         R"(</connectionPointIn></selectionConvergence>)"
                         R"(<simultaneousDivergence localId="3" name="d">)"
                         R"(<connectionPointOut formalParameter="z"/></simultaneousDivergence>)"
                         R"(</SFC>)")
                 .Get_SFC();
         // The divergence also has a connectionPointIn, which this list leaves out: 2 counts the
         // outgoing points "x" and "y" alone.
         auto outs = sfc.Get_SelectionDivergence().Get_ConnectionPointOut();
         ASSERT_EQ(outs.Count(), 2);
         EXPECT_EQ(outs.Get_Item(1).Get_FormalParameter(), "y");
         auto ins = sfc.Get_SelectionConvergence().Get_ConnectionPointIn();
         ASSERT_EQ(ins.Count(), 2);
         // Connections are counted per point. The first point has one and the second has two, so a
         // list that searched the whole convergence would give 3 for both.
         EXPECT_EQ(ins.Get_Item(0).Get_Connection().Count(), 1);
         EXPECT_EQ(ins.Get_Item(1).Get_Connection().Count(), 2);
         // Entry 1 of the second point refers to 7; its entry 0 refers to 6, and the 5 belongs to
         // the other point.
         EXPECT_EQ(ins.Get_Item(1).Get_Connection().Get_Item(1).Get_RefLocalId(), 7);
         auto simultaneous = sfc.Get_SimultaneousDivergence();
         EXPECT_EQ(simultaneous.Get_Name(), "d");
         // The simultaneous divergence has no incoming point in this fixture, and its outgoing
         // list works without one.
         EXPECT_EQ(simultaneous.Get_ConnectionPointOut().Get_Item(0).Get_FormalParameter(), "z");
       }},
      {"a simultaneous convergence's three points are plain connection points",
       [] {
         auto points =
             SectionBody(R"(<SFC><simultaneousConvergence localId="1"><connectionPointIn/>)"
                         R"(<connectionPointIn/><connectionPointIn/><connectionPointOut/>)"
                         R"(</simultaneousConvergence></SFC>)")
                 .Get_SFC()
                 .Get_SimultaneousConvergence()
                 .Get_ConnectionPointIn();
         static_assert(std::is_same_v<decltype(points), TXMLConnectionPointInList>);
         // The connectionPointOut that follows is not counted, although the convergence has four
         // children in all.
         EXPECT_EQ(points.Count(), 3);
         // Insert takes the index the new point is to have, here the front of the list. The count
         // then goes from 3 to 4.
         points.Insert(0);
         EXPECT_EQ(points.Count(), 4);
       }},
      {"a transition's priority and its condition's reference",
       [] {
         auto transition = SectionBody(R"(<SFC><transition localId="1" priority="3"><condition>)"
                                       R"(<reference name="T1"/></condition></transition></SFC>)")
                               .Get_SFC()
                               .Get_Transition();
         // Priority is read from an attribute as an integer, while the condition is a child
         // element that in turn holds the reference.
         EXPECT_EQ(transition.Get_Priority(), 3);
         EXPECT_EQ(transition.Get_Condition().Get_Reference().Get_Name(), "T1");
       }},
      {"an inline condition is a body with a name of its own",
       [] {
         // The trailing underscore is needed because inline is a C++ keyword.
         auto inline_ =
             SectionBody(R"(<SFC><transition localId="1"><condition negated="1">)"
                         R"(<inline name="c" WorksheetName="w"><ST>A AND B</ST></inline>)"
                         R"(</condition></transition></SFC>)")
                 .Get_SFC()
                 .Get_Transition()
                 .Get_Condition()
                 .Get_Inline();
         // Since the class derives from TXMLBody, the language getters used on a POU's body, such
         // as Get_ST, work here too, next to the name attributes that this class adds.
         static_assert(std::is_base_of_v<TXMLBody, TXMLTransition_condition_inline>);
         // The text stands directly inside ST, without a paragraph element around it, and
         // NodeValue returns it just the same.
         EXPECT_EQ(inline_.Get_ST().NodeValue(), "A AND B");
         EXPECT_EQ(inline_.Get_Name(), "c");
         EXPECT_EQ(inline_.Get_WorksheetName(), "w");
       }},
      {"a macro step holds one body, which may hold a chart again",
       [] {
         auto macro =
             SectionBody(R"(<SFC><macroStep localId="1"><body><SFC><macroStep localId="2"/>)"
                         R"(</SFC></body></macroStep></SFC>)")
                 .Get_SFC()
                 .Get_MacroStep();
         // A macro step's Get_Body gives one body and not a list, so no Get_Item follows. The
         // inner step has localId 2 and the outer 1, so reading 2 proves that the path went one
         // level down.
         EXPECT_EQ(macro.Get_Body().Get_SFC().Get_MacroStep().Get_LocalId(), 2);
       }},
  };
  for (const SectionCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Run();
  }
}

TEST(TC6Sections, TransitionAndInstanceCases) {
  const std::vector<SectionCase> cases = {
      {"two POU transitions; the second's single body",
       [] {
         auto transitions = Pou(R"(<transitions><transition name="a"><body><ST>x</ST></body>)"
                                R"(</transition><transition name="b"><body><ST>y</ST></body>)"
                                R"(</transition></transitions>)")
                                .Get_Transitions();
         ASSERT_EQ(transitions.Count(), 2);
         auto second = transitions.Get_Transition(1);
         EXPECT_EQ(second.Get_Name(), "b");
         // A transition has a single body, so Get_ST follows directly, in contrast to a POU, where
         // a body must first be taken from a list.
         EXPECT_EQ(second.Get_Body().Get_ST().NodeValue(), "y");
         transitions.Add().Set_Name("c");
         // The two loaded transitions are children 0 and 1, so the added one is child 2 and must
         // carry the element name that the list looks for.
         EXPECT_EQ(transitions.ChildNode(2).NodeName(), "transition");
         // After the Add there are three entries with indexes 0 to 2, which makes 3 the first bad
         // index.
         EXPECT_THROW(transitions.Get_Transition(3), ETC6IndexError);
       }},
      {"a configuration's two resources and one globalVars",
       [] {
         auto configuration = Configuration(R"(<resource name="r1"/><resource name="r2"/>)"
                                            R"(<globalVars constant="true"/>)");
         auto resources = configuration.Get_Resource();
         ASSERT_EQ(resources.Count(), 2);
         EXPECT_EQ(resources.Get_Item(1).Get_Name(), "r2");
         // The resource class is fixed at compile time, since a change of the item type would
         // break callers that name it.
         static_assert(std::is_same_v<decltype(resources.Get_Item(0)),
                                      TXMLProject_instances_configurations_configuration_resource>);
         // The variable lists of a configuration use the common TXMLVarListList, so a change to
         // that class reaches this place too.
         auto globals = configuration.Get_GlobalVars();
         static_assert(std::is_same_v<decltype(globals), TXMLVarListList>);
         ASSERT_EQ(globals.Count(), 1);
         EXPECT_TRUE(globals.Get_Item(0).Get_Constant());
       }},
      {"a resource's POU instances and its task's are separate lists",
       [] {
         // The task, which comes first, has a POU instance "i" of its own, and "a" and "b" stand
         // beside the task.
         auto resource = Configuration(R"(<resource name="r"><task name="t" priority="5")"
                                       R"( interval="T#1.5s"><pouInstance name="i" typeName="P"/>)"
                                       R"(</task><pouInstance name="a" typeName="P"/>)"
                                       R"(<pouInstance name="b" typeName="Q"/></resource>)")
                             .Get_Resource()
                             .Get_Item(0);
         // Only direct children count: a search through all descendants would give 3 and put "i"
         // first.
         ASSERT_EQ(resource.Get_PouInstance().Count(), 2);
         EXPECT_EQ(resource.Get_PouInstance().Get_Item(1).Get_TypeName(), "Q");
         auto task = resource.Get_Task().Get_Item(0);
         ASSERT_EQ(task.Get_PouInstance().Count(), 1);
         EXPECT_EQ(task.Get_PouInstance().Get_Item(0).Get_Name(), "i");
         static_assert(std::is_same_v<decltype(task.Get_PouInstance()), TXMLPouInstanceList>);
         EXPECT_EQ(task.Get_Priority(), 5);
         EXPECT_EQ(task.Get_Interval(), "T#1.5s");
         // The setter accepts a negative number and writes it in decimal; the raw attribute is
         // read to check the stored text itself.
         task.Set_Priority(-2);
         EXPECT_EQ(task.GetAttribute("priority"), "-2");
         // The resource has no globalVars, which gives an empty list and not an error.
         EXPECT_EQ(resource.Get_GlobalVars().Count(), 0);
       }},
      {"access and configuration variables",
       [] {
         auto configuration = Configuration(R"(<accessVars/><configVars><configVariable )"
                                            R"(instancePathAndName="C.x" address="%QW1"><type>)"
                                            R"(<INT/></type><initialValue><simpleValue )"
                                            R"(value="7"/></initialValue></configVariable>)"
                                            R"(</configVars>)");
         auto access = configuration.Get_AccessVars();
         // The accessVars element is present but empty, so this differs from the absent lists in
         // other cases, yet the count is 0 as well.
         EXPECT_EQ(access.Get_AccessVariable().Count(), 0);
         auto added = access.Get_AccessVariable().Add();
         added.Set_Alias("A");
         // Called for its effect: the getters create the type element and the BOOL element inside
         // it, as the expected text below shows.
         added.Get_Type().Get_BOOL();
         // The list is fetched anew, so the count shows that Add changed the document and not just
         // one list object.
         EXPECT_EQ(access.Get_AccessVariable().Count(), 1);
         EXPECT_EQ(access.XmlText(), R"(<accessVars><accessVariable alias="A"><type><BOOL/></type>)"
                                     R"(</accessVariable></accessVars>)");
         auto variable = configuration.Get_ConfigVars().Get_ConfigVariable().Get_Item(0);
         EXPECT_EQ(variable.Get_Address(), "%QW1");
         EXPECT_EQ(variable.Get_InitialValue().Get_SimpleValue().Get_Value(), "7");
         // The type is told by the name of the element inside it. Calling Get_INT would not prove
         // that, because a getter for an absent type can create it, as Get_BOOL does above.
         EXPECT_EQ(variable.Get_Type().ChildNode(0).NodeName(), "INT");
       }},
      {"empty configurations count 0",
       [] {
         auto configurations = SectionProject("<instances><configurations/></instances>")
                                   .Get_Instances()
                                   .Get_Configurations();
         EXPECT_EQ(configurations.Count(), 0);
         // An empty list has no valid index, so even 0 throws; callers must look at Count first.
         EXPECT_THROW(configurations.Get_Configuration(0), ETC6IndexError);
       }},
  };
  for (const SectionCase& c : cases) {
    // Names the row in each failure message, since all rows share the same test.
    SCOPED_TRACE(c.Name);
    c.Run();
  }
}

std::string FixturePath() {
  // Wrapping the first operand in std::string makes the + join strings; two plain character
  // pointers could not be added.
  return std::string(QOR_TEST_DATA_DIR) + "/plcopen/full_project.xml";
}

TEST(TC6Sections, TheWholeProjectFixtureValidatesAndReadsThroughItsClasses) {
  IXMLProject project = LoadProject(FixturePath());
  // The text is taken before any getter runs, because getters can add what they do not find. It is
  // compared again after the reads and is also the text that gets validated.
  const std::string loaded = project.XmlText();
  auto pous = project.Get_Types().Get_Pous();
  // Stops the test here if the count is wrong, since the checks below use POU indexes 0 to 2.
  ASSERT_EQ(pous.Count(), 3);

  auto fbd = pous.Get_Pou(0).Get_Body().Get_Item(0).Get_FBD();
  // The expected list covers all eight children in order, so a missing, extra or wrongly typed
  // object fails here. The first two are both input variables.
  EXPECT_EQ(Kinds<TFBDObject>(fbd),
            (std::vector<size_t>{
                KindOf<TXMLInVariable, TFBDObject>(), KindOf<TXMLInVariable, TFBDObject>(),
                KindOf<TXMLBlock, TFBDObject>(), KindOf<TXMLOutVariable, TFBDObject>(),
                KindOf<TXMLLabel_, TFBDObject>(), KindOf<TXMLJump, TFBDObject>(),
                KindOf<TXMLReturn, TFBDObject>(), KindOf<TXMLComment, TFBDObject>()}));
  // Follows the block's first input down to the second position of its first connection.
  // Coordinates are text, so "96.5" is compared as a string.
  EXPECT_EQ(fbd.Get_Block()
                .Get_InputVariables()
                .Get_Variable(0)
                .Get_ConnectionPointIn()
                .Get_Connection()
                .Get_Item(0)
                .Get_Position()
                .Get_Item(1)
                .Get_X(),
            "96.5");

  auto ld = pous.Get_Pou(1).Get_Body().Get_Item(0).Get_LD();
  EXPECT_EQ(ld.Get_Coil().Get_Storage(), "set");
  EXPECT_EQ(ld.Get_LeftPowerRail().Get_ConnectionPointOut().Count(), 1);

  auto sequence = pous.Get_Pou(2);
  // These are the transitions declared by the POU itself, in their own list, and not the
  // transition elements of the chart counted below.
  EXPECT_EQ(sequence.Get_Transitions().Get_Transition(1).Get_Name(), "T2");
  auto sfc = sequence.Get_Body().Get_Item(0).Get_SFC();
  EXPECT_TRUE(sfc.Get_Step().Get_InitialStep());
  EXPECT_EQ(sfc.Get_JumpStep().Get_TargetName(), "Init");
  // The macro step's body is written in another language than the chart around it, and its text
  // comes back with the comment marks in place.
  EXPECT_EQ(sfc.Get_MacroStep().Get_Body().Get_ST().NodeValue(), "(* inner steps *)");
  EXPECT_EQ(sfc.Get_SimultaneousConvergence().Get_ConnectionPointIn().Count(), 2);
  // The chart has no list of transitions in use here, and Get_Transition on the ladder's model
  // yields one element, so they are counted by walking the children and testing each one's class.
  int transitions = 0;
  for (int i = 0; i < sfc.ChildNodeCount(); ++i) {
    transitions += std::holds_alternative<TXMLTransition>(sfc.ChildObject(i)) ? 1 : 0;
  }
  EXPECT_EQ(transitions, 4);

  auto configuration = project.Get_Instances().Get_Configurations().Get_Configuration(0);
  auto resources = configuration.Get_Resource();
  // ASSERT guards the access to resource 1 below.
  ASSERT_EQ(resources.Count(), 2);
  EXPECT_EQ(resources.Get_Item(1).Get_Task().Get_Item(0).Get_Priority(), 5);
  EXPECT_EQ(configuration.Get_AccessVars().Get_AccessVariable().Get_Item(0).Get_Direction(),
            "readOnly");

  // Reading what is there changed nothing.
  EXPECT_EQ(project.XmlText(), loaded);

  // This comes after the reading checks, so they have already run when the schema data is asked
  // for.
  REQUIRE_SHARED_DATA(tc6::test::kTC6Schema);
  std::string errors;
  EXPECT_TRUE(test::ValidatesAgainstTC6Schema(loaded, errors)) << errors;
}

}  // namespace
}  // namespace qor::tc6
