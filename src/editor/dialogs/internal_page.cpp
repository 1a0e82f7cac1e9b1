/*
 * Shows the documentation page for the connected device's product id in a text view on one tab.
 * UpdateInternalPage builds the address from the configured server and the id and starts a
 * downloader; PageLoaded then puts the answer or the error text into the view. FAddress carries
 * the state between them: it stops repeated updates from loading the same page again and is the
 * base for resolving clicked links, which leave through FOpener.
 */
#include "editor/dialogs/internal_page.h"

#include <QDesktopServices>
#include <QTabWidget>
#include <QVBoxLayout>

#include "comm/downloader.h"
#include "editor/helpers/qt_services.h"
#include "foundation/device_info.h"
#include "foundation/settings.h"
#include "foundation/text_utils.h"

namespace qor {

QVariant TInternalBrowser::loadResource(int, const QUrl&) {
  // Images and style sheets of the page stay out: nothing is fetched behind the user's back.
  return {};
}

TInternalPage::TInternalPage(QTabWidget& Pages, QWidget& Page,
                             std::function<const TLinuxDeviceInfo*()> Info)
    : FPages(Pages), FPage(Page), FInfo(std::move(Info)) {
  WebBrowser1 = new TInternalBrowser(&Page);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  // With both switches off the view does not navigate by itself; a click only raises
  // anchorClicked, and LinkClicked decides.
  WebBrowser1->setOpenLinks(false);
  WebBrowser1->setOpenExternalLinks(false);
  if (Page.layout() != nullptr) Page.layout()->addWidget(WebBrowser1);
  connect(WebBrowser1, &QTextBrowser::anchorClicked, this,
          [this](const QUrl& Link) { LinkClicked(Link); });
  FOpener = [](const QUrl& Url) { return QDesktopServices::openUrl(Url); };
}

TInternalPage::~TInternalPage() = default;

void TInternalPage::UpdateInternalPage(bool InternalReachable) {
  const TLinuxDeviceInfo* info = FInfo ? FInfo() : nullptr;
  if (!InternalReachable || info == nullptr || !info->IsQueryDone()) return;
  const std::string id(Trim(info->Values("product_id")));
  std::string address = "about:blank";
  if (!id.empty()) {
    // A copy, so cutting trailing slashes leaves the setting alone: "server/" with id 1234 gives
    // "server/wiki/1234".
    std::string server = AppSettings().Internal.InternalDocUrl;
    while (!server.empty() && server.back() == '/') server.pop_back();
    // Without a documentation server there is no page to show.
    if (server.empty()) return;
    address = server + "/wiki/" + id;
  }
  // Repeated calls for the same product end here, before they could restart the download or switch
  // the tab.
  if (address == FAddress) return;
  FAddress = address;
  if (id.empty()) {
    FDownloader.reset();
    ShowNoProductId(*info);
  } else {
    TKXDownloadOptions options = DownloadOptionsFromSettings(AppSettings().Options);
    options.MaxSize = cMaxPageSize;
    // A new downloader: the one of an earlier page stops and goes.
    FDownloader = std::make_unique<TKXDownloader>(options);
    // Set before Download, so the handler is in place when the transfer ends.
    FDownloader->SetOnDone([this](TKXDownloader&) { PageLoaded(); });
    WebBrowser1->clear();
    FDownloader->Download(address);
  }
  if (AppSettings().Internal.AutoInternalTab) FPages.setCurrentWidget(&FPage);
}

void TInternalPage::PageLoaded() {
  if (FDownloader->Success()) {
    WebBrowser1->setHtml(AnsiToQString(FDownloader->Text()));
  } else {
    const std::string why = FDownloader->State().ErrorMessage.empty()
                                ? FDownloader->State().ResponseText
                                : FDownloader->State().ErrorMessage;
    WebBrowser1->setPlainText(AnsiToQString(FAddress + "\n" + why));
  }
}

void TInternalPage::ShowNoProductId(const TLinuxDeviceInfo& Info) {
  QString lines;
  for (const std::string& line : Info.Lines()) {
    if (!lines.isEmpty()) lines += QStringLiteral("\r\n");
    lines += AnsiToQString(line);
  }
  QString text = lines.toHtmlEscaped();
  // The text is escaped before the tag goes in, so the device's lines cannot act as markup; 11 is
  // the length of "product_id=".
  const qsizetype at = text.indexOf(QStringLiteral("product_id="));
  if (at >= 0) {
    text.replace(at, 11, QStringLiteral("<font color=\"red\">product_id=</font>"));
  }
  WebBrowser1->setHtml(QStringLiteral("<h2>No product id found!</h2>\r\n<pre>%1</pre>").arg(text));
}

void TInternalPage::LinkClicked(const QUrl& Link) {
  const QUrl url = QUrl(AnsiToQString(FAddress)).resolved(Link);
  // Schemes such as file or mailto are ignored.
  if ((url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https")) &&
      FOpener) {
    FOpener(url);
  }
}

}  // namespace qor
