// Projects built through the binding's accessors, in the schema's order, are valid TC6 v2.01.

#include <gtest/gtest.h>

#include <string>

#include "plc/tc6/tc6.h"
#include "shared_data.h"
#include "tc6_xsd.h"

namespace qor::tc6 {
namespace {

// What the PLC bridge writes: headers, a POU with local variables of the configuration's types.
IXMLProject BuiltProject() {
  IXMLProject project = NewProject();
  auto file = project.Get_FileHeader();
  file.Set_CompanyName("Dravik");
  file.Set_ProductName("qor");
  file.Set_ProductVersion("1");
  file.Set_CreationDateTime("2026-12-16T07:30:00");
  auto content = project.Get_ContentHeader();
  content.Set_Name("Formulas \xE4");  // Windows-1252 in, UTF-8 in the file
  content.Set_Comment("made by a test");
  auto coordinates = content.Get_CoordinateInfo();
  for (auto scaling :
       {coordinates.Get_Fbd().Get_Scaling().DOMNode(), coordinates.Get_Ld().Get_Scaling().DOMNode(),
        coordinates.Get_Sfc().Get_Scaling().DOMNode()}) {
    TXMLProject_contentHeader_coordinateInfo_fbd_scaling typed(
        TXMLNode(project.OwnerDocument(), scaling));
    typed.Set_X("0");
    typed.Set_Y("0");
  }
  auto types = project.Get_Types();
  auto dataType = types.Get_DataTypes().Add();
  dataType.Set_Name("Small");
  auto range = dataType.Get_BaseType().Get_SubrangeSigned();
  range.Get_Range().Set_Lower("0");
  range.Get_Range().Set_Upper("9");
  range.Get_BaseType().Get_INT();
  auto pou = types.Get_Pous().Add();
  pou.Set_Name("Main");
  pou.Set_PouType("program");
  auto face = pou.Get_Interface();
  face.Get_InputVars().Add().Get_Variable().Add();  // an empty list, then filled below
  auto locals = face.Get_LocalVars().Insert(0);
  auto di = locals.Get_Variable().Add();
  di.Set_Name("DI_17");
  di.Set_Address("17");
  di.Get_Type().Get_BOOL();
  auto ao = locals.Get_Variable().Add();
  ao.Set_Name("AO_5");
  ao.Get_Type().Get_INT();
  ao.Get_InitialValue().Get_SimpleValue().Set_Value("3");
  auto input = face.Get_InputVars().Get_Item(0).Get_Variable().Get_Item(0);
  input.Set_Name("In");
  input.Get_Type().Get_Derived().Set_Name("Small");
  project.AddChild("instances").AddChild("configurations");
  return project;
}

TEST(TC6Schema, ABuiltProjectValidates) {
  REQUIRE_SHARED_DATA(tc6::test::kTC6Schema);
  IXMLProject project = BuiltProject();
  std::string errors;
  EXPECT_TRUE(test::ValidatesAgainstTC6Schema(project.XmlText(), errors)) << errors << "\n"
                                                                          << project.XmlText();
  // What the configuration keeps reads back to the same valid project.
  auto again = LoadProjectFromLines(ProjectLines(project));
  EXPECT_EQ(again.XmlText(), project.XmlText());
}

TEST(TC6Schema, TheValidatorSeesFaults) {
  REQUIRE_SHARED_DATA(tc6::test::kTC6Schema);
  IXMLProject project = BuiltProject();
  // A POU without its required name.
  project.Get_Types().Get_Pous().Add().Set_PouType("program");
  std::string errors;
  EXPECT_FALSE(test::ValidatesAgainstTC6Schema(project.XmlText(), errors));
  EXPECT_NE(errors.find("name"), std::string::npos) << errors;
}

}  // namespace
}  // namespace qor::tc6
