// Formula texts come from configuration files and from the user: compiling one must never crash
// or loop, a success must give members the gateway can evaluate, and a failure must say where.
// The same text also goes through the reference readers of a formula object.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "../tests/model/owner_fixture.h"
#include "foundation/product_conf.h"
#include "foundation/text_utils.h"
#include "model/containers.h"
#include "model/formula_compiler.h"
#include "model/formula_object.h"
#include "model/objekt.h"
#include "model/setup_owner.h"

namespace {

using namespace qor;

// Traps instead of using assert, so a failed check stops the run in builds with NDEBUG too.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Objects at upward addresses 1..9; 7 is a DO and 8 an AO.
class Owner : public qor::test::DetachedOwner {
 public:
  // The loop also makes an AI at address 0, which the compiler must not hand out: a member that
  // names it fails the 1..9 check in CheckMembers.
  explicit Owner(uint8_t productType) : DetachedOwner(6) {
    product.ProductType = productType;
    for (int32_t address = 0; address <= 9; ++address) {
      objects.push_back(Objekt::Create(nullptr, true));
      objects.back()->SetOwner(this);
      objects.back()->SetTypeRaw(address == 7   ? Objekt::kTypeDO
                                 : address == 8 ? Objekt::kTypeAO
                                                : Objekt::kTypeAI);
      objects.back()->SetAddressUp(address);
    }
  }
  // Each object points back to this owner, so they are destroyed while the owner is still whole.
  ~Owner() override { objects.clear(); }

  std::vector<std::unique_ptr<Objekt>> objects;
};

// The two ranges rely on the declaration order of the fo constants.
bool IsOperation(uint8_t op) {
  return op == foLoad || (op >= foAdd && op <= foDbl) || (op >= foNot && op <= foArcTan);
}

// Holds for successful compiles only; a failed one must leave the list empty.
void CheckMembers(const TFormulaMembersList& members) {
  Check(members.Count() <= TFormulaCompiler::kMaxOutputEntries);
  for (int i = 0; i < members.Count(); ++i) {
    const FormulaMember& m = *members.GetItem(i);
    Check(IsOperation(m.Operation));
    Check(m.ObjIndex == 0);
    // A two-operand member needs a member before it for its left operand.
    if (m.Operation >= foAdd && m.Operation <= foDbl) Check(i > 0);
    switch (m.Kind) {
      case fkObject:
        Check(m.GetIntValue() >= 1 && m.GetIntValue() <= 9);
        // The DO and the AO exist in the owner but are not accepted as operands.
        Check(m.GetIntValue() != 7 && m.GetIntValue() != 8);
        break;
      case fkConstant:
        Check(std::isfinite(m.GetFloatValue()));
        break;
      case fkResult:
        // A result may only point backwards, so one pass from first to last can evaluate the list:
        // member 2 may use result 0 or 1, and member 0 can use none.
        Check(m.GetIntValue() >= 0 && m.GetIntValue() < i);
        break;
      case fkTime:
        Check(m.Value == 0);
        break;
      default:
        Check(false);
    }
  }
}

// The list, message and position start with stale content, so an output the compiler forgets to
// set shows up on success and on failure.
void CheckCompile(const TFormulaCompiler& compiler, const std::string& text) {
  TFormulaMembersList members;
  members.Add();  // must not survive
  std::string message = "stale";
  int position = -1;
  const bool ok = compiler.CompileFormula(text, members, message, position);
  if (ok) {
    Check(message.empty() && position == 0);
    CheckMembers(members);
  } else {
    Check(members.Count() == 0);
    if (message.starts_with("Parse Error: ")) {
      std::string prepared = LowerCase(text);
      for (char& c : prepared) {
        if (c == ',') c = '.';
      }
      // Positions count in the lower-cased text with its commas and time literals replaced, so the
      // same steps are repeated here to get the length that bounds them.
      prepared = TFormulaCompiler::PreprocessTimeLiterals(prepared);
      if (message == "Parse Error: empty formula") {
        Check(position == 0);
      } else {
        // Positions are 1-based, and one past the end is allowed for a text that stops too early:
        // for "1+" the highest is 3.
        Check(position >= 1 && static_cast<size_t>(position) <= prepared.size() + 1);
      }
    } else {
      Check(message == "Convert Error: Formula is erroneous." && position == 0);
    }
  }
  // The same text compiles the same way again.
  TFormulaMembersList again;
  // The compilers live across inputs, so state left over from the first compile would show as a
  // difference here.
  std::string message2;
  int position2 = -1;
  Check(compiler.CompileFormula(text, again, message2, position2) == ok);
  Check(message2 == message && position2 == position && again.Count() == members.Count());
  for (int i = 0; i < members.Count(); ++i) Check(*again.GetItem(i) == *members.GetItem(i));
}

void CheckReferences(const std::string& text) {
  auto formula = ObjektFrm::Create();
  formula->SetFormula(text);
  TSortedIntegers sorted;
  std::vector<int32_t> plain;
  // A reference error is an accepted outcome and skips the comparison. Otherwise the plain list
  // may repeat a number, but both lists must name the same set.
  try {
    formula->GetReferencedObjects(sorted);
    formula->GetReferencedObjects(plain);
    Check(static_cast<int>(plain.size()) >= sorted.Count());
    for (int32_t n : plain) Check(sorted.Contains(n));
  } catch (const EFormulaReferenceError&) {
  }
  TSortedIntegers references;
  // Stands outside the try block: for this reader no text may raise a reference error.
  formula->CollectReferenceNumbers(references);
  for (int32_t n : references) {
    Check(n > 0 && n <= 999999999);
    Check(formula->ReferencesObject(n));
  }
  Check(!formula->ReferencesObject(0));
  // The look-ups are repeated because the cache must not change their answers.
  formula->CacheReferencedObjects();
  for (int32_t n : references) Check(formula->ReferencesObject(n));
  Check(!formula->ReferencesObject(0));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Never deleted, so the owners outlive the compilers built on them; the static pointers keep
  // them reachable for a leak check.
  static Owner* plain = new Owner(8);
  static Owner* strict = new Owner(2);  // refuses an empty formula
  static const TFormulaCompiler plainCompiler(*plain);
  static const TFormulaCompiler strictCompiler(*strict);

  const std::string text(reinterpret_cast<const char*>(data), size);
  CheckCompile(plainCompiler, text);
  CheckCompile(strictCompiler, text);
  CheckReferences(text);
  return 0;
}
