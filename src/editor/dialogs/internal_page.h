#pragma once

// The editor's Internal page: the internal documentation server's page of the connected
// device's product, shown as plain rich text (no script, no remote images); links open in the
// system's browser.

#include <QObject>
#include <QTextBrowser>
#include <QUrl>

#include <functional>
#include <memory>
#include <string>

class QTabWidget;

namespace qor {

class TKXDownloader;
class TLinuxDeviceInfo;

// A page view that loads nothing by itself: the page comes through the downloader.
class TInternalBrowser : public QTextBrowser {
 public:
  using QTextBrowser::QTextBrowser;
  QVariant loadResource(int Type, const QUrl& Name) override;
};

class TInternalPage : public QObject {
 public:
  // Opens a URL in the system's browser; the tests give their own.
  using TUrlOpener = std::function<bool(const QUrl&)>;
  // A page is at most this large; a longer one is not shown.
  static constexpr std::int64_t cMaxPageSize = std::int64_t{1} << 20;

  // The view goes into Page, a page of Pages.
  TInternalPage(QTabWidget& Pages, QWidget& Page, std::function<const TLinuxDeviceInfo*()> Info);
  ~TInternalPage() override;

  // Shows the page of the device's product id once the internal server answered and the device
  // query is complete; an empty id shows the device's lines instead.
  void UpdateInternalPage(bool InternalReachable);
  // The address shown: the product's page, "about:blank" or empty before any.
  const std::string& Address() const { return FAddress; }
  void SetUrlOpener(TUrlOpener Opener) { FOpener = std::move(Opener); }

 private:
  friend struct TInternalPageTestAccess;

  TInternalBrowser* WebBrowser1 = nullptr;
  void PageLoaded();
  void ShowNoProductId(const TLinuxDeviceInfo& Info);
  void LinkClicked(const QUrl& Link);

  QTabWidget& FPages;
  QWidget& FPage;
  std::function<const TLinuxDeviceInfo*()> FInfo;
  std::unique_ptr<TKXDownloader> FDownloader;
  std::string FAddress;
  TUrlOpener FOpener;
};

}  // namespace qor
