/*
 * Builds a small station description in memory and gives tests a scratch directory on disk.
 * MakeSample fills a T61850Data through AddDataset and AddObject, which move each new item into
 * its list and return a raw pointer, so those pointers last no longer than the T61850Data that was
 * returned. Refs and ReadText turn an object list and a file into plain values that a test can
 * compare.
 */
#pragma once

// A small description built in memory and a private temporary folder, shared by the IEC 61850
// suites.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/folders.h"
#include "model/iec61850_model.h"

namespace qor::test61850 {

// Both back pointers are set before the object moves into the list. Pass a null ds for an object
// that belongs to the IED itself and not to a data set.
inline T61850Obj* AddObject(T61850OwnedObjList& list, TIEDItem* ied, TDatasetItem* ds, uint8_t kind,
                            std::string ref, uint16_t up = 0, uint16_t down = 0,
                            std::string desc = {}, uint32_t ioa = 0) {
  auto o = std::make_unique<T61850Obj>();
  o->Kind = kind;
  o->Ref = std::move(ref);
  o->SubTypeUp = up;
  o->SubTypeDown = down;
  o->Desc = std::move(desc);
  o->IOA = ioa;
  o->IED = ied;
  o->Dataset = ds;
  return list.Add(std::move(o));
}

inline TDatasetItem* AddDataset(TIEDItem* ied, std::string name, std::string ref,
                                std::string desc = {}) {
  auto ds = std::make_unique<TDatasetItem>();
  ds->IED = ied;
  ds->Name = std::move(name);
  ds->Reference = std::move(ref);
  ds->Desc = std::move(desc);
  return ied->Datasets.Add(std::move(ds));
}

// IED1 with two data sets and three own objects (a command, a set point and a status), IED2
// empty. Texts hold the characters that the cache must quote.
inline std::unique_ptr<T61850Data> MakeSample() {
  auto d = std::make_unique<T61850Data>();
  d->FileName = "/scl/Station.icd";
  d->MD5 = "0123456789ABCDEF0123456789ABCDEF";
  d->Version = "2007B";
  d->ParserVersion = 1;
  d->ParserId = 1;
  TIEDItem* ied = d->IEDs.Add(std::make_unique<TIEDItem>());
  ied->Name = "IED1";
  ied->IP = "10.0.0.1";
  ied->Desc = "Bay 1; feeder";
  ied->ReportControls = {"IED1LD0/LLN0$BR$brcb01"};
  TDatasetItem* ds1 = AddDataset(ied, "DS1", "IED1LD0/LLN0$DS1", "Status");
  ds1->ReportControls = {"IED1LD0/LLN0$BR$brcb01"};
  AddObject(ds1->Objects, ied, ds1, 0, "IED1LD0/XCBR1$ST$Pos$stVal", 1, 0, "Breaker \"Q0\"", 7);
  AddObject(ds1->Objects, ied, ds1, 2, "IED1LD0/MMTR1$ST$TotWh$actVal");
  TDatasetItem* ds2 = AddDataset(ied, "DS2", "IED1LD0/LLN0$DS2");
  AddObject(ds2->Objects, ied, ds2, 1, "IED1LD0/MMXU1$MX$A$phsA$cVal$mag$f", 1);
  AddObject(ied->OwnObjects, ied, nullptr, 100, "IED1LD0/CSWI1$CO$Pos", 0, 1, "Switch", 500);
  AddObject(ied->OwnObjects, ied, nullptr, 101, "IED1LD0/GGIO1$SP$Set$setMag$f", 2, 4);
  AddObject(ied->OwnObjects, ied, nullptr, 0, "IED1LD0/GGIO1$ST$Ind$stVal");
  TIEDItem* ied2 = d->IEDs.Add(std::make_unique<TIEDItem>());
  ied2->Name = "IED2";
  // Runs after the last Add, so the index is built over the complete tree.
  d->BuildIndex();
  return d;
}

inline std::vector<std::string> Refs(const TFastStringList<T61850Obj*>& list) {
  std::vector<std::string> refs;
  for (int i = 0; i < list.Count(); ++i) refs.push_back(list.Strings(i));
  return refs;
}

// A private folder removed with everything in it at the end of the test.
class TempFolder {
 public:
  TempFolder() {
    // mkdtemp replaces the six X characters in place, so the pattern must be a writable string;
    // afterwards it holds the real folder name.
    std::string pattern = GetTempDir() + "qor61850.XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern + "/";
  }
  ~TempFolder() {
    // With an error code remove_all reports a file system failure instead of throwing, which would
    // end the program from a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  // With a trailing "/".
  const std::string& Path() const { return path_; }
  std::string Write(const std::string& name, const std::string& text) const {
    // The name may contain subfolders: "a/b.icd" first creates "a".
    std::filesystem::create_directories(std::filesystem::path(path_ + name).parent_path());
    // The temporary stream closes at the end of this statement, so the text is on file before the
    // path is returned.
    std::ofstream(path_ + name, std::ios::binary) << text;
    return path_ + name;
  }
  std::vector<std::string> Files(const std::string& sub = {}) const {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path_ + sub)) {
      names.push_back(e.path().filename().string());
    }
    // Directory iteration has no defined order; sorting lets tests compare against a fixed list.
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  std::string path_;
};

inline std::string ReadText(const std::string& file) {
  // A file that cannot be opened gives an empty text, not an error.
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace qor::test61850
