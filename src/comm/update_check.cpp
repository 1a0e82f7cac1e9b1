/*
 * Builds the address of an update query, has it downloaded in the background and turns the XML
 * answer into items sorted by category. A caller fills the query with SetDeviceQuery or
 * SetProgramQuery, then calls StartQuery, which hands the finished address to the downloader. When
 * the download ends, DownloadDone parses the text into FOffers, sets FLastError and calls the
 * handler. The offers own the items and the category sub-lists only point at them, so pointers
 * taken from either end with the next Clear.
 */
#include "comm/update_check.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "foundation/device_info.h"
#include "foundation/settings.h"
#include "xml/pugi_dom.h"
#include "xml/text_encoding.h"

namespace qor {

namespace {

constexpr int kInfoVersion = 3;
constexpr int kInfoProductName = 4;
constexpr int kInfoCpuBoard = 6;

bool Unreserved(unsigned char C) {
  return (C >= 'A' && C <= 'Z') || (C >= 'a' && C <= 'z') || (C >= '0' && C <= '9') || C == '-' ||
         C == '_' || C == '.' || C == '~';
}

// The value as UTF-8 with every byte but the unreserved ones as %XX.
void AppendEncoded(std::string& Out, std::string_view Value) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : Cp1252ToUtf8(Value)) {
    // Unsigned before the shift: a negative char would index kHex out of range. The Cp1252 byte E9
    // becomes C3 A9 in UTF-8 and is written as %C3%A9.
    const auto byte = static_cast<unsigned char>(c);
    if (Unreserved(byte)) {
      Out += c;
    } else {
      Out += '%';
      Out += kHex[byte >> 4];
      Out += kHex[byte & 0x0F];
    }
  }
}

// Trailing slashes go because kUpdateQueryPath starts with one. A server of nothing but slashes
// counts as not set.
std::string ServerQueryAddress(std::string Server) {
  while (!Server.empty() && Server.back() == '/') Server.pop_back();
  if (Server.empty()) return {};
  return Server + std::string(kUpdateQueryPath);
}

}  // namespace

std::string TKXUpdateURL::GetBaseURL() const {
  const TQorInternalIni& settings = AppSettings().Internal;
  return ServerQueryAddress(Internal ? settings.InternalUpdateUrl : settings.PublicUpdateUrl);
}

std::string TKXUpdateURL::GetQueryURL() const {
  std::string url = GetBaseURL();
  if (url.empty()) return url;
  url += '?';
  bool first = true;
  // Leaves out a parameter without a value and puts '&' only between those written. Product "Qor",
  // category 2 and Latest give "?format=xml&product=Qor&category=stable&q=latest".
  auto add = [&](std::string_view Name, std::string_view Value) {
    if (Value.empty()) return;
    if (!first) url += '&';
    first = false;
    url += Name;
    url += '=';
    AppendEncoded(url, Value);
  };
  add("format", Format);
  add("product", Product);
  add("cpu", Cpu);
  add("barcode", Barcode);
  add("category", Category < kUpdateCategoryCount ? kUpdateCategoryNames[Category] : "");
  add("currentversion", CurrentVersion);
  if (Latest) add("q", "latest");
  return url;
}

// The copy stays valid after the list that owns the original is cleared.
std::unique_ptr<TKXUpdateItem> CopyUpdateItem(const TKXUpdateItem& Item) {
  return std::make_unique<TKXUpdateItem>(Item);
}

std::string GetUpdateCategoryName(const TKXUpdateItem& Item) {
  return Item.Category < kUpdateCategoryCount ? std::string(kUpdateCategoryNames[Item.Category])
                                              : std::string();
}

void TKXUpdateList::Clear() {
  FItems.clear();
  FOwned.clear();
}

void TKXUpdateList::AddItem(TKXUpdateItem* Item) {
  FItems.push_back(Item);
  if (FOwnsItems) FOwned.emplace_back(Item);
}

// Goes through the virtual AddItem, so a category list also files the item in its sub-list.
void TKXUpdateList::AddItem(std::unique_ptr<TKXUpdateItem> Item) {
  AddItem(Item.release());
}

TKXUpdateItem* TKXUpdateList::GetItem(int Index) const {
  if (Index < 0 || Index >= Count()) return nullptr;
  return FItems[static_cast<std::size_t>(Index)];
}

TKXUpdateCategoryList::TKXUpdateCategoryList() : TKXUpdateList(true) {
  // The sub-lists do not own, or an item would be freed twice.
  for (auto& category : FCategories) category = std::make_unique<TKXUpdateList>(false);
}

void TKXUpdateCategoryList::Clear() {
  // The sub-lists let go first, so none still points at an item the base list has freed.
  for (auto& category : FCategories) category->Clear();
  TKXUpdateList::Clear();
}

void TKXUpdateCategoryList::AddItem(TKXUpdateItem* Item) {
  // Corrects the item itself, so the index below is in range: category 7 is filed, and later read,
  // as 0.
  if (Item->Category >= kUpdateCategoryCount) Item->Category = 0;
  FCategories[Item->Category]->AddItem(Item);
  TKXUpdateList::AddItem(Item);
}

TKXUpdateList* TKXUpdateCategoryList::GetCategory(int Index) const {
  if (Index < 0 || Index >= kUpdateCategoryCount) return nullptr;
  return FCategories[static_cast<std::size_t>(Index)].get();
}

std::string ParseUpdateAnswer(std::string_view Answer, TKXUpdateCategoryList& Offers) {
  // Emptied before the checks, so each early return leaves no offers from an earlier answer.
  Offers.Clear();
  if (Answer.empty()) return "The update server sent no answer";
  // An answer of exactly 1048576 bytes still passes.
  if (static_cast<std::int64_t>(Answer.size()) > kUpdateAnswerMaxSize) {
    return fmt::format("The update answer exceeds {} bytes", kUpdateAnswerMaxSize);
  }
  std::unique_ptr<TXmlDocument> document;
  try {
    document = PugiXmlDom().ParseText(Answer, "update answer");
  } catch (const EXmlError& e) {
    return e.what();
  }
  const TXmlNode updates = document->DocumentNode().FindChild("updates");
  for (TXmlNode node = updates.FirstChild(); node; node = node.NextSibling()) {
    if (!node.IsElement() || !node.NameIs("update")) continue;
    auto item = std::make_unique<TKXUpdateItem>();
    const std::string category = node.FindChild("category").Text();
    // Starts at 1, as index 0 has no name: "next" gives 3, while a missing or unknown category
    // stays 0.
    for (uint8_t i = 1; i < kUpdateCategoryCount; ++i) {
      if (category == kUpdateCategoryNames[i]) item->Category = i;
    }
    item->Product = node.FindChild("product").Text();
    item->Board = node.FindChild("board").Text();
    item->Date = node.FindChild("date").Text();
    item->Time = node.FindChild("time").Text();
    item->Version = node.FindChild("version").Text();
    item->Url = node.FindChild("url").Text();
    item->Brief = node.FindChild("brief").Text();
    item->Description = node.FindChild("description").Text();
    item->Changelog = node.FindChild("changelog").Text();
    Offers.AddItem(std::move(item));
  }
  return {};
}

TKXUpdateChecker::TKXUpdateChecker(TKXDownloadOptions Options) {
  // The caller can lower the limit but not raise it above what ParseUpdateAnswer accepts.
  Options.MaxSize = std::min(Options.MaxSize, kUpdateAnswerMaxSize);
  FDownloader = std::make_unique<TKXDownloader>(Options);
  FDownloader->SetOnProgress([this](TKXDownloader&) { Notify(); });
  FDownloader->SetOnDone([this](TKXDownloader&) { DownloadDone(); });
}

TKXUpdateChecker::~TKXUpdateChecker() {
  // Both callbacks capture this, so they are detached before the downloader is ended. The explicit
  // reset ends it while the other members still exist.
  FDownloader->SetOnProgress(nullptr);
  FDownloader->SetOnDone(nullptr);
  FDownloader.reset();
}

void TKXUpdateChecker::SetDeviceQuery(const TLinuxDeviceInfo& DeviceInfo, uint8_t Category) {
  // Drops what an earlier query left, such as Latest. It also sets Internal back to true, so
  // GetQueryURL names the internal server until StartQuery chooses.
  FQuery.Reset();
  FQuery.Product = DeviceInfo.GetValue(kInfoProductName);
  FQuery.CurrentVersion = DeviceInfo.GetValue(kInfoVersion);
  FQuery.Cpu = DeviceInfo.GetValue(kInfoCpuBoard);
  FQuery.Category = Category;
}

void TKXUpdateChecker::SetProgramQuery(uint8_t Category) {
  FQuery.Reset();
  FQuery.Latest = true;
  FQuery.Product = "Qor";
  FQuery.Category = Category;
}

void TKXUpdateChecker::StartQuery(bool Internal) {
  if (FDownloader->Running()) return;
  FQuery.Internal = Internal;
  const std::string url = FQuery.GetQueryURL();
  if (url.empty()) {
    FOffers.Clear();
    FLastError = "No update server is set";
    Notify();
    return;
  }
  // The previous offers and error stay readable until DownloadDone replaces them.
  FDownloader->Download(url);
}

const TKXDownloadUrlThreadState* TKXUpdateChecker::GetDownloadState() const {
  return FDownloader->Running() ? &FDownloader->State() : nullptr;
}

void TKXUpdateChecker::DownloadDone() {
  FLastError = FDownloader->Success() ? ParseUpdateAnswer(FDownloader->Text(), FOffers)
                                      : FDownloader->State().ErrorMessage;
  // ParseUpdateAnswer empties the offers itself, but a failed download never reaches it.
  if (!FDownloader->Success()) FOffers.Clear();
  Notify();
}

void TKXUpdateChecker::Notify() {
  // A copy, and last: the handler may destroy the checker.
  if (TNotifyEvent handler = FOnDone) handler(*this);
}

}  // namespace qor
