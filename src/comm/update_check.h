#pragma once

// Which firmware versions the update server offers for a device, or which versions of this
// program it offers: the query, the answer's items sorted into five categories, and the checker
// that downloads and parses it in the background.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comm/downloader.h"

namespace qor {

class TLinuxDeviceInfo;

inline constexpr int kUpdateCategoryCount = 5;
// By index, as the server writes them; 0 is no category.
inline constexpr std::array<std::string_view, kUpdateCategoryCount> kUpdateCategoryNames = {
    "", "feature", "stable", "next", "experimental"};
// The path of the query on both servers.
inline constexpr std::string_view kUpdateQueryPath = "/sw/api.php";
// An answer is a short list: a longer one is refused (no offers).
inline constexpr std::int64_t kUpdateAnswerMaxSize = std::int64_t{1} << 20;

class TKXUpdateURL {
 public:
  void Reset() { *this = TKXUpdateURL(); }
  // The base address, "?" and the query; empty when no server address is set, as then nothing
  // is to be asked.
  std::string GetQueryURL() const;
  // The query address of the internal or the public server, from the settings ([Internal]
  // InternalUpdateUrl and PublicUpdateUrl, the server's address); empty when not set.
  std::string GetBaseURL() const;

  std::string CurrentVersion;
  std::string Product;
  bool Latest = false;
  std::string Barcode;
  uint8_t Category = 0;
  std::string Cpu;
  std::string Format = "xml";
  bool Internal = true;
};

struct TKXUpdateItem {
  std::string Version;
  std::string Date;
  std::string Product;
  std::string Description;
  std::string Time;
  uint8_t Category = 0;
  std::string Brief;
  std::string Board;
  std::string Url;
  std::string Changelog;
};

std::unique_ptr<TKXUpdateItem> CopyUpdateItem(const TKXUpdateItem& Item);
// The name of the item's category; empty for 0 and for a value out of range.
std::string GetUpdateCategoryName(const TKXUpdateItem& Item);

// A list of update items. An owning list (the default) frees its items when cleared; one that
// does not own only refers to items another list holds.
class TKXUpdateList {
 public:
  explicit TKXUpdateList(bool OwnsItems = true) : FOwnsItems(OwnsItems) {}
  virtual ~TKXUpdateList() = default;
  TKXUpdateList(const TKXUpdateList&) = delete;
  TKXUpdateList& operator=(const TKXUpdateList&) = delete;

  virtual void Clear();
  // Appends the item: an owning list takes it, one that does not own refers to it.
  virtual void AddItem(TKXUpdateItem* Item);
  void AddItem(std::unique_ptr<TKXUpdateItem> Item);
  TKXUpdateItem* GetItem(int Index) const;
  int Count() const { return static_cast<int>(FItems.size()); }
  bool OwnsItems() const { return FOwnsItems; }

 private:
  const bool FOwnsItems;
  std::vector<TKXUpdateItem*> FItems;
  std::vector<std::unique_ptr<TKXUpdateItem>> FOwned;  // the items, when owning
};

// The offers of one answer: owns its items, and refers to each from the sub-list of its
// category, in the same order.
class TKXUpdateCategoryList : public TKXUpdateList {
 public:
  TKXUpdateCategoryList();
  void Clear() override;
  void AddItem(TKXUpdateItem* Item) override;
  using TKXUpdateList::AddItem;
  // The sub-list of category 0..4; null out of range.
  TKXUpdateList* GetCategory(int Index) const;

 private:
  std::array<std::unique_ptr<TKXUpdateList>, kUpdateCategoryCount> FCategories;
};

// Replaces the offers by the items of an update answer. An answer that is empty, larger than
// kUpdateAnswerMaxSize or no well-formed XML gives no offers; the reason is returned, empty when
// the answer was read.
std::string ParseUpdateAnswer(std::string_view Answer, TKXUpdateCategoryList& Offers);

// Main thread only, as its downloader.
class TKXUpdateChecker {
 public:
  using TNotifyEvent = std::function<void(TKXUpdateChecker& Sender)>;

  explicit TKXUpdateChecker(TKXDownloadOptions Options = {});
  // Stops a running download; no handler is called any more.
  ~TKXUpdateChecker();
  TKXUpdateChecker(const TKXUpdateChecker&) = delete;
  TKXUpdateChecker& operator=(const TKXUpdateChecker&) = delete;

  void SetDeviceQuery(const TLinuxDeviceInfo& DeviceInfo, uint8_t Category);
  void SetProgramQuery(uint8_t Category);
  // Ignored while a download runs. Without a server address nothing is asked: the offers are
  // emptied and OnDone is called at once.
  void StartQuery(bool Internal);
  std::string GetQueryURL() const { return FQuery.GetQueryURL(); }
  // The running download's state; null once it has ended (and so while OnDone ends it).
  const TKXDownloadUrlThreadState* GetDownloadState() const;
  // The handler sees every progress report of the download and, once, its end; the two are told
  // apart by GetDownloadState.
  void SetOnDone(TNotifyEvent Handler) { FOnDone = std::move(Handler); }
  void Stop() { FDownloader->Cancel(); }

  TKXUpdateURL& Query() { return FQuery; }
  const TKXUpdateCategoryList& Offers() const { return FOffers; }
  // Why the last answer gave no offers (download or parse); empty otherwise.
  const std::string& LastError() const { return FLastError; }

  // Clears the offers (their items freed).
  void ClearOffers() { FOffers.Clear(); }

 private:
  void DownloadDone();
  void Notify();

  std::unique_ptr<TKXDownloader> FDownloader;
  TKXUpdateURL FQuery;
  TKXUpdateCategoryList FOffers;
  TNotifyEvent FOnDone;
  std::string FLastError;
};

}  // namespace qor
