/*
 * Checks the tree of IEDs, datasets and objects that describes IEC 61850 devices, along with the
 * lists and look-ups BuildIndex derives from it, the copying done by Assign, and the selection
 * that narrows an IED's objects. Most tests of the tree start from one shared sample, whose IED1
 * has three objects in two datasets and three of its own. The order of results matters throughout,
 * so the tests compare whole lists of references, not just counts.
 */
#include "model/iec61850_model.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "iec61850_test_helpers.h"

namespace qor {
namespace {

using test61850::AddObject;
using test61850::MakeSample;
using test61850::Refs;

// Keeps the order of the list, since that order is what the callers check.
std::vector<std::string> RefsOf(const T61850ObjList& list) {
  std::vector<std::string> refs;
  for (T61850Obj* o : list) refs.push_back(o->Ref);
  return refs;
}

TEST(IEC61850Model, BuildIndexDerivesListsInDatasetThenOwnOrderAndIsRepeatable) {
  auto d = MakeSample();
  // The second round looks at the result of a repeated BuildIndex, which has to replace the
  // derived lists. Had it appended to them, the six references would appear twice.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    TIEDItem* ied = d->FindIED("IED1");
    ASSERT_NE(ied, nullptr);
    EXPECT_EQ(ied->Owner, d.get());
    EXPECT_EQ(d->FindIED("IED2")->Owner, d.get());
    EXPECT_EQ(d->FindIED("ied1"), nullptr);  // exact names
    // The first three belong to DS1 and DS2, the last three are the IED's own objects, and each
    // group keeps its order in the tree. IED2 contributes no objects, so the list of the whole
    // description is the same.
    const std::vector<std::string> all = {
        "IED1LD0/XCBR1$ST$Pos$stVal",         "IED1LD0/MMTR1$ST$TotWh$actVal",
        "IED1LD0/MMXU1$MX$A$phsA$cVal$mag$f", "IED1LD0/CSWI1$CO$Pos",
        "IED1LD0/GGIO1$SP$Set$setMag$f",      "IED1LD0/GGIO1$ST$Ind$stVal"};
    EXPECT_EQ(RefsOf(ied->Objects), all);
    EXPECT_EQ(RefsOf(d->Objects), all);
    EXPECT_EQ(ied->DatasetRefs, (std::vector<std::string>{"IED1LD0/LLN0$DS1", "IED1LD0/LLN0$DS2"}));
    EXPECT_EQ(d->DatasetRefs, ied->DatasetRefs);
    EXPECT_EQ(d->ReportControls, std::vector<std::string>{"IED1LD0/LLN0$BR$brcb01"});
    T61850Obj* o = nullptr;
    ASSERT_TRUE(d->FindObject("IED1LD0/CSWI1$CO$Pos", o));
    EXPECT_EQ(o->IOA, 500u);
    EXPECT_EQ(o->IED, ied);
    // Differs from the indexed reference in one small letter. A failed search also clears the
    // pointer left by the successful one before it.
    EXPECT_FALSE(d->FindObject("IED1LD0/CSWI1$CO$pos", o));
    EXPECT_EQ(o, nullptr);
    d->BuildIndex();
  }
}

TEST(IEC61850Model, DuplicateReferencesStayInTheIndex) {
  T61850Data d;
  TIEDItem* a = d.IEDs.Add(std::make_unique<TIEDItem>());
  a->Name = "A";
  TIEDItem* b = d.IEDs.Add(std::make_unique<TIEDItem>());
  b->Name = "A";  // a second IED of the same name is not indexed
  T61850Obj* first = AddObject(a->OwnObjects, a, nullptr, 100, "X$CO$Pos");
  T61850Obj* second = AddObject(b->OwnObjects, b, nullptr, 101, "X$CO$Pos");
  d.BuildIndex();
  EXPECT_EQ(d.FindIED("A"), a);
  EXPECT_EQ(d.Objects.Count(), 2);
  T61850Obj* found = nullptr;
  ASSERT_TRUE(d.FindObject("X$CO$Pos", found));
  EXPECT_NE(found, first);  // the later of equal references comes first in the index
  EXPECT_EQ(found, second);
  // Destroys the tree together with the index, so the pointers a, b, first and second must not be
  // used after this line.
  d.Clear();
  EXPECT_FALSE(d.FindObject("X$CO$Pos", found));
  EXPECT_EQ(d.FindIED("A"), nullptr);
  EXPECT_EQ(d.Objects.Count(), 0);
}

TEST(IEC61850Model, ShortNameIsTheReferenceAfterItsFirstSlash) {
  struct Case {
    const char* reference;
    const char* shortName;
  };
  // Only the first slash counts: "A/B/C" gives "B/C". Without a slash the result is empty, not the
  // whole reference.
  for (const Case& c : {Case{"IED1LD0/LLN0$DS1", "LLN0$DS1"}, Case{"LLN0$DS1", ""},
                        Case{"A/B/C", "B/C"}, Case{"LD/", ""}, Case{"", ""}}) {
    TDatasetItem ds;
    ds.Reference = c.reference;
    EXPECT_EQ(ds.GetShortName(), c.shortName) << c.reference;
  }
}

TEST(IEC61850Model, ObjectListsCountKindsAndRefuseIndexesOutside) {
  auto d = MakeSample();
  const T61850ObjList& all = d->Objects;
  // The two of kind 0 are XCBR1 in a dataset and GGIO1 among the IED's own objects, so both groups
  // are counted.
  EXPECT_EQ(all.CountOfKind(0), 2);
  EXPECT_EQ(all.CountOfKind(100), 1);
  EXPECT_EQ(all.CountOfKind(3), 0);
  EXPECT_EQ(all.GetLast()->Ref, "IED1LD0/GGIO1$ST$Ind$stVal");
  EXPECT_EQ(T61850ObjList().GetLast(), nullptr);
  // The count itself is the first index outside the list. GetLast on an empty list, in contrast,
  // gives null and does not throw.
  EXPECT_THROW(all.GetItem(all.Count()), std::out_of_range);
  EXPECT_THROW(all.GetItem(-1), std::out_of_range);
  EXPECT_THROW(d->IEDs.GetItem(2), std::out_of_range);
}

TEST(IEC61850Model, AssignCopiesTheTreeButNotAddressesNorParserFields) {
  auto source = MakeSample();
  source->FromCache = 1;
  T61850Data copy;
  // A value set beforehand, so that the check below can tell a field left alone from one that was
  // copied.
  copy.ParserVersion = 7;
  copy.Assign(*source);
  EXPECT_EQ(copy.FileName, source->FileName);
  EXPECT_EQ(copy.MD5, source->MD5);
  EXPECT_EQ(copy.Version, "2007B");
  EXPECT_EQ(copy.ParserVersion, 7);
  EXPECT_EQ(copy.ParserId, 0);
  EXPECT_EQ(copy.FromCache, 0);
  ASSERT_EQ(copy.Objects.Count(), source->Objects.Count());
  TIEDItem* ied = copy.FindIED("IED1");
  ASSERT_NE(ied, nullptr);
  EXPECT_NE(ied, source->FindIED("IED1"));
  EXPECT_EQ(ied->IP, "10.0.0.1");
  EXPECT_EQ(ied->Desc, "Bay 1; feeder");
  EXPECT_EQ(ied->ReportControls, source->FindIED("IED1")->ReportControls);
  EXPECT_EQ(ied->Datasets.GetItem(0)->ReportControls,
            std::vector<std::string>{"IED1LD0/LLN0$BR$brcb01"});
  for (int i = 0; i < copy.Objects.Count(); ++i) {
    const T61850Obj* a = source->Objects.GetItem(i);
    const T61850Obj* b = copy.Objects.GetItem(i);
    EXPECT_EQ(b->Ref, a->Ref);
    EXPECT_EQ(b->Kind, a->Kind);
    EXPECT_EQ(b->Desc, a->Desc);
    EXPECT_EQ(b->SubTypeUp, a->SubTypeUp);
    EXPECT_EQ(b->SubTypeDown, a->SubTypeDown);
    EXPECT_EQ(b->IOA, 0u);
    // The links inside the copy have to lead to the copied IED and dataset. Were one to point into
    // the source, it would dangle once the source is destroyed below.
    EXPECT_EQ(b->IED, ied);
    // Compares just whether each has a dataset, because the pointers themselves have to differ.
    EXPECT_EQ(b->Dataset == nullptr, a->Dataset == nullptr);
    if (b->Dataset) {
      EXPECT_EQ(b->Dataset->IED, ied);
      EXPECT_EQ(b->Dataset->Name, a->Dataset->Name);
    }
  }
  source.reset();  // the copy owns all it holds
  EXPECT_EQ(copy.FindIED("IED1")->Datasets.GetItem(1)->GetShortName(), "LLN0$DS2");
}

TEST(IEC61850Selection, EmptyMeansAllAndSpecialNamesSelectGroups) {
  struct Case {
    const char* text;  // nullptr: a new selection
    bool all, ds1, ds2, doSel, aoSel;
  };
  // "<ALL>" outweighs the names beside it. Names are matched exactly, so "lln0$ds1" selects
  // neither dataset, and as the selection is not empty it does not mean all either.
  const Case cases[] = {
      {nullptr, true, true, true, true, true},
      {"", true, true, true, true, true},
      {"<ALL>", true, true, true, true, true},
      {"LLN0$DS1", false, true, false, false, false},
      {"<DO>+LLN0$DS2", false, false, true, true, false},
      {"<AO>", false, false, false, false, true},
      {"<ALL>+LLN0$DS1", true, true, true, true, true},
      {"lln0$ds1", false, false, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "new");
    T61850DSObjectSelection s;
    if (c.text) s.SetText(c.text);
    EXPECT_EQ(s.IsAll(), c.all);
    EXPECT_EQ(s.IsSelected("LLN0$DS1"), c.ds1);
    EXPECT_EQ(s.IsSelected("LLN0$DS2"), c.ds2);
    EXPECT_EQ(s.IsDOSelected(), c.doSel);
    EXPECT_EQ(s.IsAOSelected(), c.aoSel);
  }
}

TEST(IEC61850Selection, EditsKeepASortedListWithoutDuplicates) {
  T61850DSObjectSelection s;
  EXPECT_EQ(s.GetText(), "<ALL>");
  // Taking away the only entry leaves an empty selection, which again means all.
  s.SetSelected("<ALL>", false);
  EXPECT_EQ(s.Count(), 0);
  EXPECT_TRUE(s.IsAll());
  s.SetSelected("b", true);
  s.SetSelected("a", true);
  s.SetSelected("b", true);
  s.SetDOSelected(true);
  s.SetAOSelected(true);
  s.SetAOSelected(false);
  s.SetSelected("missing", false);
  EXPECT_EQ(s.GetText(), "<DO>+a+b");
  // Removes just the "<ALL>" entry, which is absent here, so the named entries stay.
  // SelectAll(true) adds it in front of them and drops none.
  s.SelectAll(false);
  EXPECT_EQ(s.GetText(), "<DO>+a+b");
  s.SelectAll(true);
  EXPECT_EQ(s.GetText(), "<ALL>+<DO>+a+b");
  s.SetText("x+y+x");
  EXPECT_EQ(s.GetText(), "x+y");
  s.SetText("a b+c");  // only "+" separates
  EXPECT_EQ(s.Count(), 2);
  EXPECT_EQ(s.Strings(0), "a b");
  s.SetText("+d++");  // an empty name could not be written back
  s.SetSelected("", true);
  EXPECT_EQ(s.GetText(), "d");
  // The text is now empty, not the "<ALL>" of a new selection, though both select everything.
  s.Clear();
  EXPECT_EQ(s.GetText(), "");
}

TEST(IEC61850Selection, ListSelectedObjectsTakesDatasetsThenMatchingOwnObjects) {
  auto d = MakeSample();
  const TIEDItem* ied = d->FindIED("IED1");
  // The first three objects are in datasets; those with names ending in Own are not.
  const std::string di1 = "IED1LD0/XCBR1$ST$Pos$stVal", cn1 = "IED1LD0/MMTR1$ST$TotWh$actVal",
                    ai2 = "IED1LD0/MMXU1$MX$A$phsA$cVal$mag$f", doOwn = "IED1LD0/CSWI1$CO$Pos",
                    aoOwn = "IED1LD0/GGIO1$SP$Set$setMag$f", diOwn = "IED1LD0/GGIO1$ST$Ind$stVal";
  struct Case {
    const char* selection;  // nullptr: no selection
    std::vector<std::string> refs;
  };
  // diOwn fits neither group and comes along as soon as "<DO>" or "<AO>" is selected, once even
  // when both are. The order follows the IED, not the text: "<AO>+<DO>" still lists doOwn before
  // aoOwn.
  const Case cases[] = {
      {nullptr, {di1, cn1, ai2, doOwn, aoOwn, diOwn}},
      {"", {di1, cn1, ai2, doOwn, aoOwn, diOwn}},
      {"<ALL>", {di1, cn1, ai2, doOwn, aoOwn, diOwn}},
      {"LLN0$DS1", {di1, cn1}},
      {"LLN0$DS2+<DO>", {ai2, doOwn, diOwn}},
      {"<AO>", {aoOwn, diOwn}},
      {"<AO>+<DO>", {doOwn, aoOwn, diOwn}},
      {"Other", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection ? c.selection : "none");
    // Duplicates are accepted so that an object listed twice would show up in the comparison.
    TFastStringList<T61850Obj*> list(false, TDuplicates::dupAccept);
    if (c.selection) {
      T61850DSObjectSelection s;
      s.SetText(c.selection);
      ied->ListSelectedObjects(list, &s);
    } else {
      ied->ListSelectedObjects(list, nullptr);
    }
    EXPECT_EQ(Refs(list), c.refs);
    for (int i = 0; i < list.Count(); ++i) EXPECT_EQ(list.Objects(i)->Ref, list.Strings(i));
  }
}

}  // namespace
}  // namespace qor
