// Reads arbitrary bytes as an SCL document through the typed binding and walks it as the SCL
// reader does, and further: header, substations down to terminals and windings, communication
// with its addresses, every IED down to the DAI/SDI and the type templates, reading every kind
// of value. What the binding promises: a text that is no document, a root that is no "SCL" or a
// value that does not convert is an error with a message, never a crash, a hang or a leak; the
// walk itself may make absent children and attributes in memory.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "iec61850/scl/scl.h"

namespace {

using namespace qor::scl;

// Turns the input bytes into a document, takes its SCL root and walks the tree twice, the second
// time over whatever the first walk left in memory. Each Walk function reads one level through
// typed getters and hands its child lists to ForEach. One Budget, passed by reference, is shared
// by the whole walk, so a large or deeply nested input runs out of visits rather than time. Reads
// that may fail go through Read, and a broken expectation traps in Check.
void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Reads one value, which may fail with the binding's own error only.
template <typename TRead>
void Read(TRead&& Value) {
  // Only ESCLError is caught. Any other exception type, or any exception from a getter called
  // outside Read, leaves the target uncaught and ends the run, so wrapping a call in Read also
  // states that it is allowed to fail.
  try {
    Value();
  } catch (const ESCLError& error) {
    // An error with an empty message counts as a failure too, because the caller would have
    // nothing to show.
    Check(error.what()[0] != '\0');
  }
}

// Items read through Get_Item stay the same objects and the count stays right.
template <typename TList, typename TVisit>
void ForEach(const std::shared_ptr<TList>& List, int& Budget, TVisit&& Visit) {
  // The count is taken once, before the visits, so that it can be compared with the list
  // afterwards.
  int count = List->Count();
  // Budget is spent only when an item is there, so empty lists cost nothing. With Budget 3 and
  // five items whose visits spend none, it falls to 2 and 1 for two visits, then to 0, which ends
  // the loop. Once it is at or below 0, every later ForEach stops before its first item.
  for (int i = 0; i < count && --Budget > 0; ++i) {
    auto item = List->Get_Item(i);
    // Asking twice for the same index must give the same object, not a second wrapper around the
    // same element.
    Check(List->Get_Item(i) == item);
    Visit(item);
  }
  // This also runs when Budget cut the loop short. A visit may add children below its item, but
  // must not change the length of the list being walked.
  Check(List->Count() == count);
}

// The platform node's view: children, text and the child test.
void WalkNode(const std::shared_ptr<TXMLNode>& Node, int Depth, int& Budget) {
  // Depth 300 is still walked and 301 is not, which bounds the recursion and so the stack. The
  // Budget test lets the step down to 0 through, unlike the one in ForEach.
  if (Depth > 300 || --Budget < 0) return;
  Read([&] { Node->Text(); });
  Node->NodeName();
  Node->NamespaceURI();
  int count = Node->ChildNodeCount();
  Check(Node->HasChildNodes() == (count > 0));
  // When Budget runs out the loop still passes over the remaining siblings, but each call returns
  // at once.
  for (int i = 0; i < count; ++i) WalkNode(Node->ChildNode(i), Depth + 1, Budget);
}

void WalkPrivates(const std::shared_ptr<TXMLTPrivateList>& Privates, int& Budget) {
  ForEach(Privates, Budget, [&](const auto& Private) {
    Private->Get_Type();
    // Private content has no typed getters here, so it is walked as plain nodes. Depth starts
    // again at 0 for each private element, while Budget carries on.
    WalkNode(Private, 0, Budget);
  });
}

void WalkDai(const std::shared_ptr<TXMLTDAIList>& List, int& Budget) {
  ForEach(List, Budget, [&](const auto& Dai) {
    Dai->Get_Name();
    // The index is converted from text, so a malformed value raises an error here, unlike the name
    // read above it.
    Read([&] { Dai->Get_Ix(); });
    WalkPrivates(Dai->Get_Private(), Budget);
    ForEach(Dai->Get_Val(), Budget, [&](const auto& Val) {
      Read([&] { Val->Text(); });
      Read([&] { Val->Get_SGroup(); });
    });
  });
}

void WalkSdi(const std::shared_ptr<TXMLTSDIList>& List, int Depth, int& Budget) {
  // SDI elements nest inside each other, so this recursion needs its own depth limit besides
  // Budget.
  if (Depth > 300) return;
  ForEach(List, Budget, [&](const auto& Sdi) {
    Sdi->Get_Name();
    WalkPrivates(Sdi->Get_Private(), Budget);
    WalkDai(Sdi->Get_DAI(), Budget);
    WalkSdi(Sdi->Get_SDI(), Depth + 1, Budget);
  });
}

// A template, because the single LN0 and the items of the LN list both come through here.
template <typename TLN>
void WalkLogicalNode(const std::shared_ptr<TLN>& Node, int& Budget) {
  Node->Get_LnClass();
  Read([&] { Node->Get_Inst(); });
  Node->Get_LnType();
  ForEach(Node->Get_DataSet(), Budget, [&](const auto& DataSet) {
    DataSet->Get_Name();
    DataSet->Get_Desc();
    ForEach(DataSet->Get_FCDA(), Budget, [&](const auto& Fcda) {
      Fcda->Get_LdInst();
      Fcda->Get_Prefix();
      Fcda->Get_LnClass();
      Fcda->Get_LnInst();
      Fcda->Get_DoName();
      Fcda->Get_DaName();
      Fcda->Get_Fc();
    });
  });
  ForEach(Node->Get_ReportControl(), Budget, [&](const auto& Report) {
    Report->Get_Name();
    Report->Get_DatSet();
    Read([&] { Report->Get_Buffered(); });
    Read([&] { Report->Get_ConfRev(); });
    // The whole chain sits inside Read, so an error from either the child or its value is
    // accepted.
    Read([&] { Report->Get_RptEnabled()->Get_Max(); });
    Read([&] { Report->Get_TrgOps()->Get_Dchg(); });
  });
  ForEach(Node->Get_DOI(), Budget, [&](const auto& Doi) {
    Doi->Get_Name();
    Doi->Get_Desc();
    WalkPrivates(Doi->Get_Private(), Budget);
    WalkSdi(Doi->Get_SDI(), 0, Budget);
    WalkDai(Doi->Get_DAI(), Budget);
  });
}

// The parts of a substation every class has: names, private elements and logical node references.
template <typename TContainer>
void WalkContainer(const std::shared_ptr<TContainer>& Container, int& Budget) {
  Container->Get_Name();
  Container->Get_Desc();
  WalkPrivates(Container->Get_Private(), Budget);
  ForEach(Container->Get_LNode(), Budget, [&](const auto& Node) {
    Node->Get_LnInst();
    Node->Get_LnClass();
    Node->Get_IedName();
    Node->Get_LdInst();
    Node->Get_Prefix();
    Node->Get_LnType();
    Node->Get_Desc();
  });
}

void WalkGeneralEquipment(const std::shared_ptr<TXMLTGeneralEquipmentList>& List, int& Budget) {
  ForEach(List, Budget, [&](const auto& Equipment) {
    WalkContainer(Equipment, Budget);
    Equipment->Get_Type();
    Read([&] { Equipment->Get_Virtual(); });
  });
}

// Serves the conducting equipment of a bay and also transformer windings, which offer the same
// getters for terminals and subequipment.
template <typename TEquipment>
void WalkConductingEquipment(const std::shared_ptr<TEquipment>& Equipment, int& Budget) {
  WalkContainer(Equipment, Budget);
  Equipment->Get_Type();
  Read([&] { Equipment->Get_Virtual(); });
  ForEach(Equipment->Get_Terminal(), Budget, [&](const auto& Terminal) {
    Terminal->Get_Name();
    Terminal->Get_Desc();
    Terminal->Get_ConnectivityNode();
    Terminal->Get_SubstationName();
    Terminal->Get_VoltageLevelName();
    Terminal->Get_BayName();
    Terminal->Get_CNodeName();
  });
  ForEach(Equipment->Get_SubEquipment(), Budget, [&](const auto& Sub) {
    WalkContainer(Sub, Budget);
    Sub->Get_Phase();
    Read([&] { Sub->Get_Virtual(); });
  });
}

// Shared by substations, voltage levels and bays. What only one of them has, such as the bays of a
// level, is walked by WalkSubstations.
template <typename TEquipmentContainer>
void WalkEquipmentContainer(const std::shared_ptr<TEquipmentContainer>& Container, int& Budget) {
  WalkContainer(Container, Budget);
  ForEach(Container->Get_PowerTransformer(), Budget, [&](const auto& Transformer) {
    WalkContainer(Transformer, Budget);
    Transformer->Get_Type();
    Read([&] { Transformer->Get_Virtual(); });
    ForEach(Transformer->Get_TransformerWinding(), Budget, [&](const auto& Winding) {
      WalkConductingEquipment(Winding, Budget);
      // The tap changer is a single child rather than a list, so it is walked directly, without
      // ForEach and without spending Budget on it.
      auto changer = Winding->Get_TapChanger();
      WalkContainer(changer, Budget);
      changer->Get_Type();
      Read([&] { changer->Get_Virtual(); });
    });
  });
  WalkGeneralEquipment(Container->Get_GeneralEquipment(), Budget);
}

void WalkSubstations(TXMLSCL& Scl, int& Budget) {
  ForEach(Scl.Get_Substation(), Budget, [&](const auto& Station) {
    WalkEquipmentContainer(Station, Budget);
    ForEach(Station->Get_VoltageLevel(), Budget, [&](const auto& Level) {
      WalkEquipmentContainer(Level, Budget);
      auto voltage = Level->Get_Voltage();
      voltage->Get_Unit();
      voltage->Get_Multiplier();
      Read([&] { voltage->Text(); });
      ForEach(Level->Get_Bay(), Budget, [&](const auto& Bay) {
        WalkEquipmentContainer(Bay, Budget);
        ForEach(Bay->Get_ConductingEquipment(), Budget,
                [&](const auto& Equipment) { WalkConductingEquipment(Equipment, Budget); });
        ForEach(Bay->Get_ConnectivityNode(), Budget, [&](const auto& Node) {
          WalkContainer(Node, Budget);
          Node->Get_PathName();
        });
      });
    });
    ForEach(Station->Get_Function(), Budget, [&](const auto& Function) {
      WalkContainer(Function, Budget);
      WalkGeneralEquipment(Function->Get_GeneralEquipment(), Budget);
      ForEach(Function->Get_SubFunction(), Budget, [&](const auto& Sub) {
        WalkContainer(Sub, Budget);
        WalkGeneralEquipment(Sub->Get_GeneralEquipment(), Budget);
      });
    });
  });
}

void WalkScl(TXMLSCL& Scl, int& Budget) {
  Scl.Get_Header()->Get_Version();
  // Item 0 is requested without looking at the count, so a history without entries is tried as
  // well; an ESCLError from that is accepted.
  Read([&] { Scl.Get_Header()->Get_History()->Get_Hitem(0)->Text(); });
  WalkSubstations(Scl, Budget);

  ForEach(Scl.Get_Communication()->Get_SubNetwork(), Budget, [&](const auto& Network) {
    Read([&] { Network->Get_BitRate()->Text(); });
    ForEach(Network->Get_ConnectedAP(), Budget, [&](const auto& Ap) {
      Ap->Get_IedName();
      auto address = Ap->Get_Address();
      // This loop spends no Budget; its length is bounded only by the number of P elements in the
      // address.
      for (int i = 0; i < address->Count(); ++i) {
        address->Get_P(i)->Get_Type();
        Read([&] { address->Get_P(i)->Text(); });
      }
      ForEach(Ap->Get_GSE(), Budget, [&](const auto& Gse) {
        Gse->Get_Address()->Count();
        Read([&] { Gse->Get_MinTime()->Text(); });
      });
      ForEach(Ap->Get_PhysConn(), Budget, [&](const auto& Physical) {
        Physical->Get_Type();
        for (int i = 0; i < Physical->Count(); ++i) Read([&] { Physical->Get_P(i)->Text(); });
      });
    });
  });

  ForEach(Scl.Get_IED(), Budget, [&](const auto& Ied) {
    Ied->Get_Name();
    Ied->Get_Desc();
    ForEach(Ied->Get_AccessPoint(), Budget, [&](const auto& Point) {
      // The return leaves only the lambda: a childless access point is skipped before Get_Server
      // is called on it, and ForEach goes on to the next one.
      if (!Point->HasChildNodes()) return;
      auto server = Point->Get_Server();
      Read([&] { server->Get_Timeout(); });
      ForEach(server->Get_LDevice(), Budget, [&](const auto& Device) {
        Device->Get_Inst();
        WalkLogicalNode(Device->Get_LN0(), Budget);
        ForEach(Device->Get_LN(), Budget, [&](const auto& Node) { WalkLogicalNode(Node, Budget); });
      });
    });
  });

  auto templates = Scl.Get_DataTypeTemplates();
  ForEach(templates->Get_LNodeType(), Budget, [&](const auto& Type) {
    Type->Get_Id();
    Type->Get_LnClass();
    ForEach(Type->Get_DO(), Budget, [&](const auto& Do) {
      Do->Get_Name();
      Do->Get_Type();
      Read([&] { Do->Get_Transient(); });
    });
  });
  ForEach(templates->Get_DOType(), Budget, [&](const auto& Type) {
    Type->Get_Cdc();
    ForEach(Type->Get_SDO(), Budget, [&](const auto& Sdo) { Sdo->Get_Name(); });
    ForEach(Type->Get_DA(), Budget, [&](const auto& Da) {
      Da->Get_Name();
      Da->Get_BType();
      Da->Get_Fc();
      Read([&] { Da->Get_Count(); });
    });
  });
  ForEach(templates->Get_DAType(), Budget, [&](const auto& Type) {
    ForEach(Type->Get_BDA(), Budget, [&](const auto& Bda) {
      Bda->Get_Name();
      Bda->Get_Type();
    });
  });
  ForEach(templates->Get_EnumType(), Budget, [&](const auto& Type) {
    ForEach(Type->Get_EnumVal(), Budget, [&](const auto& Value) {
      Read([&] { Value->Get_Ord(); });
      Read([&] { Value->Text(); });
    });
  });
  // Comes last, so that the plain node view also covers children the typed getters made. It gets
  // only what is left of Budget, and returns at once if the typed walk used it up.
  // shared_from_this needs Scl to be owned by a shared_ptr, as it is in the entry point.
  WalkNode(Scl.shared_from_this(), 0, Budget);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The view borrows the input without copying it. The bytes need no terminating zero, since size
  // bounds them, and an empty input is passed on like any other.
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::shared_ptr<TXMLDocument> document;
  try {
    document = LoadXMLData(text, "fuzz.scd");
  } catch (const ESCLError& error) {
    Check(error.what()[0] != '\0');
    return 0;
  }
  std::shared_ptr<TXMLSCL> scl;
  try {
    scl = GetSCL(*document);
  } catch (const ESCLError& error) {
    // A well-formed document with another root must fail with exactly this text, so changing the
    // wording of the message makes this check trap.
    Check(std::string_view(error.what()) == "Interface not supported");
    return 0;
  }
  int budget = 20000;
  {
    // The inner block limits the life of this object to the first walk; the second runs after its
    // destructor, so value conversion is exercised both with and without it.
    TNullStrictConvertOff off;
    WalkScl(*scl, budget);
  }
  // The first walk may have used everything up. Without a fresh budget the second could stop at
  // its first list and test almost nothing.
  budget = 20000;
  WalkScl(*scl, budget);
  return 0;
}
