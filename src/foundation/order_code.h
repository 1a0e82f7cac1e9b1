#pragma once

// A device is named by a bare model name ("KXF", "QJN") or an order code that spells out its
// line and hardware options ("KXH-1112-R211-C0", "KXP-C1-D"). These classes parse such a text
// into groups, bring it to its normal form and decide whether it is well formed.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class TProductCodeBase {
 public:
  virtual ~TProductCodeBase() = default;

  // Splits at "-", normalises and stores the validity. Only TProductCode::Parse calls it.
  void SetText(std::string_view Text);
  std::string GetText() const;
  const std::vector<std::string>& Groups() const { return FGroups; }
  std::string GetGroup(int N) const;
  // Character N of group G; '\0' when the group or the position does not exist.
  char GetGroupChar(int G, int N) const;
  char GetOption1(int N) const { return GetGroupChar(1, N); }
  char GetOption2(int N) const { return GetGroupChar(2, N); }
  char GetOption3(int N) const { return GetGroupChar(3, N); }
  bool Valid() const { return FValid; }

 protected:
  virtual void Normalize() {}
  virtual bool IsValid() const { return false; }
  void UpperCaseGroups();

  std::vector<std::string> FGroups;
  bool FValid = false;
};

// KXP line: KXP-LP-E.
class TProductCode_KXP : public TProductCodeBase {
 protected:
  void Normalize() override { UpperCaseGroups(); }
  bool IsValid() const override;
};

// KXH order codes (the one model of the KXF line with order codes): KXH-o1o2o3o4-p1p2p3p4-Cs.
class TProductCode_KXF : public TProductCodeBase {
 protected:
  void Normalize() override { UpperCaseGroups(); }
  bool IsValid() const override;
};

class TProductCode_KXJ : public TProductCodeBase {
 protected:
  void Normalize() override { UpperCaseGroups(); }
  bool IsValid() const override { return true; }
};

// A bare model name.
class TProductCode_Old : public TProductCodeBase {
 public:
  explicit TProductCode_Old(uint8_t Type) : ProductType(Type) {}
  uint8_t ProductType;

 protected:
  void Normalize() override { UpperCaseGroups(); }
  bool IsValid() const override { return ProductType != 8 && ProductType != 9; }
};

// A text of no product line: never valid.
class TProductCode_Unknown : public TProductCodeBase {};

class TProductCode {
 public:
  TProductCode();

  // Text is trimmed by the caller. The line is chosen by group count and first group only.
  void Parse(std::string_view Text);
  std::string GetText() const { return FCode->GetText(); }
  bool IsValid() const { return FCode && FCode->Valid(); }
  const TProductCodeBase& Code() const { return *FCode; }

  // Product type of a model name: 0..7, 8 for an empty text, 9 for any other text.
  static uint8_t ModelNameToType(std::string_view Text);

 private:
  std::unique_ptr<TProductCodeBase> FCode;
};

}  // namespace qor
