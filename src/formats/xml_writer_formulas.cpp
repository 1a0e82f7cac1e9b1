/*
 * Turns the configured formulas into XML in two stages: WriteFormula lays down the input buffers,
 * the filter chain and the output branch, then parses the formula text and hands the tree to the
 * recursive WriteExpression. Operands name the buffers they are read through, nested results pass
 * through numbered intermediate buffers, and the root expression refers to the head of the filter
 * chain by id. The chain must therefore exist before the root expression is written, because that
 * step names the head and moves it behind the expressions.
 */
#include "formats/xml_writer.h"

// The XML document's formula objects: one "Formula" element each, with an input buffer per
// referenced object, the formula's own filter chain, its output branch and its expression tree.

#include <fmt/format.h>

#include "formats/xml_formula.h"
#include "formats/xml_parser.h"
#include "foundation/constants.h"
#include "model/device.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/setup_data.h"

namespace qor {

namespace {

std::string_view DepthOf(const Objekt& Object) {
  return Object.GetType() == Objekt::kTypeDI ? "20" : "10";
}

}  // namespace

void TDravikXMLWriter::WriteFormulas(TXmlNode Gateway) {
  for (int i = 0; i < FConfig.GetFrmObjCount(); ++i) {
    if (ObjektFrm* formula = FConfig.GetFormulaObject(i)) WriteFormula(Gateway, *formula);
    // Comes after the formula is complete, because a streamer may write the element out and drop
    // it from the document.
    ObjectsWritten(Gateway);
  }
}

void TDravikXMLWriter::WriteFormula(TXmlNode Gateway, ObjektFrm& Formula) {
  const int32_t upward = Formula.GetAddressUp();
  const uint32_t output = Formula.GetDOaddr();
  // Without an upward address, a driven output or a blocked output nothing could use the result,
  // so no element is made; one of the three is enough.
  if (upward == 0 && output == 0 && Formula.GetDenyDO() == 0) return;
  const uint8_t type = Formula.GetType();
  TXmlNode element = ObjectsElement(Gateway).AppendChild("Formula");
  WriteObjectAttributes(element, Formula, -1);
  element.AppendChild("MxValue").SetAttribute("id", TDravikXMLParser::ValueId(FConfig, Formula));

  std::vector<int32_t> references;
  try {
    Formula.GetReferencedObjects(references);
  } catch (const EFormulaReferenceError&) {
    // A number beyond 32 bits names no object; the numbers before it stand.
  }
  for (int32_t number : references) {
    const Objekt* input = FindByAddressUp(FConfig, number);
    if (input == nullptr) continue;
    TXmlNode buffer = element.AppendChild("Buffer");
    // The same pair id is the target in the input's own chain and the operand's buffer in
    // WriteExpression, so all three must build it alike.
    buffer.SetAttribute("id", TDravikXMLParser::PairBufferId(FConfig, Formula, *input));
    AddElement(buffer, "Depth", DepthOf(*input));
  }

  // The chain's head stays unnamed until the expression refers to it.
  FPendingFilterId.clear();
  TXmlNode chain = element;
  // Filters nest in the order they are added: the value is normalized, scaled and inverted before
  // UpdateValue stores it, while Change, deadband and delay affect only what is passed on.
  if (type == Objekt::kTypeAI) {
    AddNormalizationFilter(Formula, chain);
    AddScaleFilter(Formula, chain);
  }
  if (type == Objekt::kTypeDI && Formula.GetInvert() == 1) AddFilter(chain, "Inversion");
  if (type == Objekt::kTypeDI && Formula.GetSubTypeDown() == 1) AddFilter(chain, "Fallback");
  AddFilter(chain, "UpdateValue")
      .AppendChild("Target")
      .SetAttribute("ref", TDravikXMLParser::ValueId(FConfig, Formula));
  if (type == Objekt::kTypeDI || type == Objekt::kTypeAI || type == Objekt::kTypeCN) {
    AddFilter(chain, "Change");
  }
  if (type == Objekt::kTypeCN) AddDeadbandFilter(Formula, chain, "Absolute");
  if (type == Objekt::kTypeAI) AddDeadbandFilter(Formula, chain, "Legacy");
  if (Formula.GetDelay() != 0) {
    // A delay of 5 becomes 300000 ms when it counts minutes and 500 ms otherwise, one unit then
    // being 100 ms.
    const int64_t ms =
        Formula.IsDelayInMinutes() ? Formula.GetDelay() * 60 * 1000 : Formula.GetDelay() * 100;
    WriteUnitValue(AddFilter(chain, "Stable"), "Time", ms, "milliSecond");
  }
  if (output != 0) {
    TXmlNode proxy = AddFilter(chain, "Proxy");
    // A second cursor lets the output branch nest deeper while the buffer targets added later
    // still start at the proxy.
    TXmlNode branch = proxy;
    TXmlNode controller = AddFilter(branch, "OutputController");
    const uint8_t count = Formula.GetExecutionCount();
    if (count != 0 && count < ExecutionCountNames.size()) {
      AddElement(controller, "Count", ExecutionCountNames[count]);
    }
    WriteUnitValue(controller, "Retry", 5, "second");
    const std::string response = TDravikXMLParser::ResponseId(FConfig, Formula) + "1";
    TXmlNode responseBuffer = element.AppendChild("Buffer");
    responseBuffer.SetAttribute("id", response);
    AddElement(responseBuffer, "Depth", type == Objekt::kTypeDI ? "20" : "10");
    AddBoolElement(controller, "FirstControl", Formula.GetEnableFirstControl() != 0);
    controller.AppendChild("Buffer").SetAttribute("ref", response);
    TXmlNode responseChain = controller.AppendChild("Response");
    AddBufferFilter(response, responseChain);
    if (const Objekt* driven = FindByAddressUp(FConfig, output)) {
      if (IsOnVirtualPort(*driven)) {
        // An output on the virtual port gets no device-side element with a buffer, so the branch
        // continues in the chain of the input that its down address names.
        if (const Objekt* source = FindByAddressUp(FConfig, driven->GetObjAddrDown())) {
          AddFilter(branch, "Ref")
              .SetAttribute("ref", TDravikXMLParser::FilterId(FConfig, *source));
        }
      } else {
        AddFilter(branch, "Assert")
            .AppendChild("Ref")
            .SetText(TDravikXMLParser::StatusValueId(FConfig, *driven));
        AddBufferFilter(TDravikXMLParser::BufferId(FConfig, *driven), branch);
      }
    }
    chain = proxy;
  }
  if (upward != 0) AddBufferTargets(Formula, chain);

  TFormulaType root;
  // A formula that does not parse keeps its buffers and chain, but has no expression and no id on
  // the chain's head.
  if (!root.Parse(Formula.GetFormula())) return;
  int counter = 0;
  WriteExpression(Formula, element, {}, counter, root);
}

void TDravikXMLWriter::WriteExpression(const ObjektFrm& Formula, TXmlNode Dest,
                                       std::string_view ParentBuffer, int& Counter,
                                       const TFormulaType& Node) {
  TXmlNode expression = Dest.AppendChild("Expression");
  AddElement(expression, "Operation", Node.GetOperationName());
  const bool symmetric = Node.Operation == TFormulaType::opAdd ||
                         Node.Operation == TFormulaType::opAnd ||
                         Node.Operation == TFormulaType::opOr;
  for (size_t i = 0; i < Node.Children.size(); ++i) {
    const TFormulaType& operand = *Node.Children[i];
    // Only the second of exactly two operands is "b", and only where order matters: x - y gives
    // "a" and "b", x + y gives "a" twice.
    const std::string_view name =
        i == 1 && Node.Children.size() == 2 && !symmetric ? std::string_view("b") : "a";
    if (!operand.Children.empty()) {
      // The counter is shared by the whole recursion to keep ids unique: in (x+y)*z-(u+v) the
      // product gets t1, the sum inside it t2 and u+v t3.
      ++Counter;
      const std::string buffer =
          fmt::format("{}_t{}_buf", TDravikXMLParser::IdName(FConfig, Formula, ""), Counter);
      Dest.AppendChild("Buffer").SetAttribute("id", buffer);
      expression.AppendChild(name).SetAttribute("buffer", buffer);
      // Passing Dest instead of the expression keeps nested expressions side by side under the
      // formula, linked by buffer id alone.
      WriteExpression(Formula, Dest, buffer, Counter, operand);
    } else if (operand.IsTime) {
      // The time of day is the device's own value.
      expression.AppendChild(name).SetAttribute("value", "now");
    } else if (operand.ObjectNumber < 1) {
      TXmlNode value = expression.AppendChild(name).AppendChild("MxValue");
      // The formatted integer is a temporary that lives until this statement ends, so its view
      // must not be kept in a variable.
      AddElement(value, "Value",
                 operand.IsReal ? std::string_view(operand.RealText)
                                : std::string_view(fmt::format_int(operand.IntValue).c_str()));
    } else if (const Objekt* object = FindByAddressUp(FConfig, operand.ObjectNumber)) {
      TXmlNode reference = expression.AppendChild(name);
      reference.SetAttribute("value", TDravikXMLParser::ValueId(FConfig, *object));
      reference.SetAttribute("buffer", TDravikXMLParser::PairBufferId(FConfig, Formula, *object));
    }
  }
  // A nested expression ends by filling its parent's buffer; the naming and reordering below
  // belong to the root.
  if (!ParentBuffer.empty()) {
    AddBufferFilter(ParentBuffer, expression);
    return;
  }
  TXmlNode chain = expression;
  AddFilter(chain, "Ref").SetAttribute("ref", TDravikXMLParser::FilterId(FConfig, Formula));
  // One pass over the children as they are: an "Expression" met goes to the end.
  const int count = Dest.ChildCount();
  for (int position = 0; position < count; ++position) {
    TXmlNode child = Dest.Child(position);
    if (child.IsElement() && child.Name() == "Expression") child.MoveToEnd();
  }
  // Later filters nest inside the first, so the first direct "Filter" child is the chain's head;
  // it receives the id that the root's "Ref" names.
  if (TXmlNode head = Dest.FindChild("Filter")) {
    head.SetAttribute("id", TDravikXMLParser::FilterId(FConfig, Formula));
    head.MoveToEnd();
  }
}

}  // namespace qor
