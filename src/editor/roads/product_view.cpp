// Which product the editor serves and what the window shows for it.

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>

#include <fmt/format.h>

#include <array>

#include "comm/update_check.h"
#include "editor/dialogs/order_code_dialog.h"
#include "editor/dialogs/qj_frame.h"
#include "editor/document/editor_document.h"
#include "editor/helpers/interposers.h"
#include "editor/helpers/menu_items.h"
#include "editor/helpers/qt_services.h"
#include "editor/roads/editing_road.h"
#include "editor/roads/editor_roads.h"
#include "editor/roads/editor_view.h"
#include "editor/roads/file_road.h"
#include "editor/roads/grid_refresher.h"
#include "editor/roads/plc_road.h"
#include "editor/roads/product_view.h"
#include "editor/roads/serial_road.h"
#include "editor/roads/ssh_road.h"
#include "editor/roads/status_road.h"
#include "editor/roads/tools_road.h"
#include "foundation/constants.h"
#include "foundation/device_info.h"
#include "foundation/display_values.h"
#include "foundation/product_conf.h"
#include "foundation/settings.h"
#include "foundation/ui_services.h"
#include "model/port.h"
#include "model/setup_data.h"

namespace qor {

namespace {

// Device information key of the CPU board.
constexpr int kProductInfoCpuBoard = 6;

// The fill of a button whose device is of another product, and of offered updates.
const QColor kMismatchColor(255, 183, 82);
const QColor kOfferColor(113, 223, 120);

// The Qt colour as 0x00BBGGRR and back, the form the blend works on.
uint32_t ColorValue(const QColor& Color) {
  // Red goes into the lowest byte and alpha is dropped: kOfferColor (113, 223, 120) becomes
  // 0x0078DF71.
  return static_cast<uint32_t>(Color.red()) | (static_cast<uint32_t>(Color.green()) << 8) |
         (static_cast<uint32_t>(Color.blue()) << 16);
}

// Reverses ColorValue: the lowest byte of 0x0078DF71 is 0x71, which gives red 113 again. The top
// byte is ignored and the result is opaque.
QColor FromColorValue(uint32_t Value) {
  return QColor(static_cast<int>(Value & 0xFF), static_cast<int>((Value >> 8) & 0xFF),
                static_cast<int>((Value >> 16) & 0xFF));
}

// Fills the button with Color; an invalid colour gives it back its own look.
void FillButton(QWidget* Button, const QColor& Color) {
  // ButtonOf returns null for an action that has no button on the tool bar, so callers pass its
  // result on unchecked.
  if (Button == nullptr) return;
  QPalette palette = Button->palette();
  if (Color.isValid()) {
    palette.setColor(QPalette::Button, Color);
    // Both roles get the colour, so the fill does not depend on which of them the button is
    // painted from.
    palette.setColor(QPalette::Window, Color);
    Button->setPalette(palette);
    Button->setAutoFillBackground(true);
  } else {
    // A default palette has no roles of its own set, so the button takes its colours from its
    // surroundings again, also after a change of theme.
    Button->setPalette(QPalette());
    Button->setAutoFillBackground(false);
  }
}

// Hands the key presses and releases meant for one window to the views before any of its
// widgets sees them. A key travelling up from a child to its parents counts once.
class TWindowKeyWatch : public QObject {
 public:
  TWindowKeyWatch(QWidget* Window, TProductViews& Views) : FWindow(Window), FViews(Views) {
    // A filter on the application sees the events of every widget, so focus can be anywhere in the
    // window. QObject's destructor removes the filter.
    qApp->installEventFilter(this);
  }

 protected:
  bool eventFilter(QObject* Watched, QEvent* Event) override {
    const QEvent::Type type = Event->type();
    if (type != QEvent::KeyPress && type != QEvent::KeyRelease) return false;
    auto* widget = qobject_cast<QWidget*>(Watched);
    // Dialogs are windows of their own, so keys typed in them are not counted here.
    if (widget == nullptr || FWindow.isNull() || widget->window() != FWindow) return false;
    // Qt offers an ignored key event to the parent as the same event object. The same address
    // arriving at an ancestor of the last receiver is therefore the same key press, not a new one.
    const bool passedUp =
        Event == FLastEvent && !FLastReceiver.isNull() && widget->isAncestorOf(FLastReceiver);
    // Kept for comparing addresses only; the event is gone once it has been delivered, so this
    // pointer must not be dereferenced later.
    FLastEvent = Event;
    // Updated before the early return too, so that the next parent up is compared with the nearest
    // receiver.
    FLastReceiver = widget;
    if (passedUp) return false;
    const auto* key = static_cast<QKeyEvent*>(Event);
    const bool ctrl = (key->modifiers() & Qt::ControlModifier) != 0;
    if (type == QEvent::KeyPress) {
      // Repeated presses come through as well, which does no harm because a press can only clear
      // the gathered letters. Repeated releases are dropped below, or a held letter would be
      // gathered several times.
      FViews.KeyPressed(ctrl);
    } else if (!key->isAutoRepeat()) {
      FViews.KeyReleased(key->key(), ctrl);
    }
    // The event is only observed; returning true would keep the key from the widget it was meant
    // for.
    return false;
  }

 private:
  QPointer<QWidget> FWindow;
  TProductViews& FViews;
  const QEvent* FLastEvent = nullptr;
  QPointer<QWidget> FLastReceiver;
};

}  // namespace

TProductViews::TProductViews(TEditorDocument& Document, TProductConfSettings& Product,
                             TEditorSessionServices& Session, TStatusRoad& Status,
                             TGridRefresher& Grids, TPlcRoad& Plc, TEditingRoad& Editing,
                             TToolsRoad& Tools, TFileRoad& File, TSerialRoad& Serial, TSshRoad& Ssh,
                             TEditorView& View)
    : FDocument(Document),
      FProductSettings(Product),
      FView(View),
      FSession(Session),
      FStatus(Status),
      FGrids(Grids),
      FPlc(Plc),
      FEditing(Editing),
      FTools(Tools),
      FFile(File),
      FSerial(Serial),
      FSsh(Ssh) {
  const TQor_CLIparams* cli = AppSettings().CLIparams.get();
  // Groups stay on when there are no command line parameters at all.
  FGroupObjects = cli == nullptr || !cli->no_groups;
  QWidget* window = FView.Window;
  FActions.DeviceCodeMenu = new QToolButton(window);
  FActions.DeviceCodeMenu->setObjectName(QStringLiteral("menuDevCode"));
  FActions.DeviceCodeMenu->setAutoRaise(true);
  // Both offers to convert to the device's product start hidden; UpdateConvertMenus shows them
  // once a finished device query names another product.
  FActions.DeviceCodeMenu->hide();
  FActions.CodeMenu = new QToolButton(window);
  FActions.CodeMenu->setObjectName(QStringLiteral("menuCode"));
  FActions.CodeMenu->setAutoRaise(true);
  FActions.CodeMenu->setPopupMode(QToolButton::InstantPopup);
  FActions.ConvertToCode =
      MakeNamedAction(window, "menuConvertToCode", QStringLiteral("Convert to"));
  FActions.ConvertTo = MakeNamedAction(window, "menuConvertTo", QStringLiteral("Convert to .."));
  FActions.CodeMenuMenu = new QMenu(FActions.CodeMenu);
  FActions.CodeMenuMenu->addAction(FActions.ConvertToCode);
  FActions.CodeMenuMenu->addAction(FActions.ConvertTo);
  FActions.ConvertToCode->setVisible(false);
  GiveAccessLetters(*FActions.CodeMenuMenu);
  FActions.CodeMenu->setMenu(FActions.CodeMenuMenu);
  // The device's code beside the product's converts as the product menu's item does.
  SetMenuItem(*FActions.DeviceCodeMenu, *FActions.ConvertToCode);

  // Made before the connections because it serves as their context object: when it is destroyed Qt
  // cuts them, and no lambda can run on views that are gone.
  FKeyWatch = std::make_unique<TWindowKeyWatch>(window, *this);
  // The connections go with the views.
  QObject* context = FKeyWatch.get();
  QObject::connect(FActions.CodeMenuMenu, &QMenu::aboutToShow, context,
                   [this] { FDocument.FinishGridEdits(); });
  QObject::connect(FActions.ConvertTo, &QAction::triggered, context,
                   [this] { menuConvertToClick(); });
  QObject::connect(FActions.ConvertToCode, &QAction::triggered, context,
                   [this] { menuDevCodeClick(); });
  QObject::connect(FActions.DeviceCodeMenu, &QToolButton::clicked, context,
                   [this] { menuDevCodeClick(); });
  if (FView.BitBtn_convert != nullptr) {
    QObject::connect(FView.BitBtn_convert, &QPushButton::clicked, context,
                     [this] { menuDevCodeClick(); });
  }
  if (FView.KXD1 != nullptr) {
    QObject::connect(FView.KXD1, &QMenu::aboutToShow, context, [this] { KXD1Click(); });
  }
}

void TProductViews::KeyPressed(bool Ctrl) {
  if (!Ctrl) FCtrlLetters.clear();
}

void TProductViews::KeyReleased(int Key, bool Ctrl) {
  // X, Y and Z fall outside the range and are ignored: they neither join the letters nor clear
  // them.
  if (!Ctrl || Key < Qt::Key_A || Key > Qt::Key_W) return;
  // The offset from Key_A gives the letter: Q is 16 places on, and 'A' + 16 is 'Q'. The letter is
  // upper case whether or not Shift is held.
  FCtrlLetters += static_cast<char>('A' + (Key - Qt::Key_A));
  // The whole string must match. After Ctrl+C the letters read "CQUP" and nothing happens until a
  // key pressed without Ctrl has cleared them.
  if (FCtrlLetters == "QUP") FSession.EnableDeveloperMode();
}

void TProductViews::SelectProduct(const std::string& Code, bool) {
  const uint8_t type = GetProductType(Code);
  // For types 8 and 9 the editor keeps its present product code, yet the rest of the steps still
  // run and a new configuration is started.
  if (type != 8 && type != 9) FProductSettings.SetProductCode(Code);
  FDocument.FinishGridEdits();
  // The views follow the product before the new configuration is made, and ApplyProductState
  // refreshes them again afterwards, since some items depend on the configuration itself.
  UpdateProductViews();
  FFile.New1Click();
  ApplyProductState();
}

void TProductViews::ProductChanged(TProductConfSettings& Settings) {
  // Sets bits 7 and 27, together 0x08000080, before the views are refreshed.
  if (FSession.IsDeveloperMode()) Settings.AddFeatures((1u << 7) | (1u << 27));
  ApplyProductState();
  UpdateConvertMenus();
}

void TProductViews::ApplyProductState() {
  FDocument.FinishGridEdits();
  UpdateProductViews();
  FStatus.ShowMessages();
  FFile.UpdateFileDialogFilters();
  FStatus.HideProgressPanel();
  // Handle 1 lies between the splitter's first and second widgets; Qt keeps handle 0 hidden.
  FView.Splitter_Info->handle(1)->setEnabled(FView.Splitter_Info->handle(1)->isEnabled() &&
                                             FProductSettings.IsSupported(0));
  FStatus.UpdateStatusBar();
  const TLinuxDeviceInfo* info = FDocument.GetDeviceInfo();
  // No device information counts the same as an unfinished query: the SSH buttons that need a
  // known device stay disabled.
  const bool queryDone = info != nullptr && info->IsQueryDone();
  const TSshRoad::TActions& ssh = FSsh.Actions();
  for (QAction* a : {ssh.Read, ssh.Write, ssh.Update}) a->setEnabled(queryDone);
  const bool p701 = info != nullptr && info->GetValue(kProductInfoCpuBoard) == "P701";
  // Must come before UpdateButtonTints, which also fills an Update button that is marked invalid.
  if (QWidget* update = ButtonOf(ssh.Update)) TForm::SetControlValid(update, !p701);
  // Last, because the tints depend on the enabled states and the validity set just above.
  UpdateButtonTints();
}

// Works out each page's and button's visibility from the product, not from what was shown before,
// so it can be called again at any time, as SelectProduct does. Later steps may override earlier
// ones, so their order counts.
void TProductViews::UpdateProductViews() {
  TProductConfSettings& product = FProductSettings;
  const TQor_CLIparams* cli = AppSettings().CLIparams.get();
  FGroupObjects = cli == nullptr || !cli->no_groups;
  QTabWidget* pages = FView.confPages;
  // A hidden tab keeps its page and its index, so switching products back and forth loses nothing.
  auto showPage = [pages](QWidget* Page, bool Visible) {
    pages->setTabVisible(pages->indexOf(Page), Visible);
  };
  auto show = [](QAction* Action, bool Visible) {
    if (Action != nullptr) Action->setVisible(Visible);
  };
  // Shown first to undo what an earlier product hid; product type 6 hides the formula page again
  // further down.
  showPage(FView.deviceConfPage, true);
  showPage(FView.objectConfPage, true);
  showPage(FView.formulaConfPage, true);
  FStatus.UpdateCaption();

  const std::array<QAction*, 7>& sep = FView.ToolButton_sep;
  const TSerialRoad::TActions& serial = FSerial.Actions();
  const bool iec = product.IsSupported(18);
  for (QAction* a :
       {sep[3], serial.Settings, serial.Status, serial.Read, serial.Write, serial.Reset}) {
    show(a, iec);
  }
  const bool csv = product.IsSupportedInAnyVersion(9);
  show(FFile.Actions().ExportCsv, csv);
  show(FFile.Actions().ImportCsv, csv);
  const TSshRoad::TActions& sshActions = FSsh.Actions();
  const bool ssh = product.IsSupported(19);
  for (QAction* a : {sep[4], sshActions.Settings, sshActions.Status, sshActions.Read,
                     sshActions.Write, sshActions.Cancel, sshActions.Update}) {
    show(a, ssh);
  }
  FEditing.ShowMoveButtonsForPage();
  QAction* scd = FEditing.Actions().SCD;
  QAction* plc = FPlc.Actions().PLC;
  show(scd, product.IsSupported(10));
  show(plc, FPlc.HasBridge());
  // Read back from the two actions, so it must follow their update. With no SCD support but a
  // bridge present, the separator still shows.
  show(sep[2], scd->isVisible() || plc->isVisible());

  // The two status pages exclude each other: with feature 19 the first shows, without it the
  // second.
  showPage(FView.TabSheet_Status, ssh);
  showPage(FView.statusInfoPage, !ssh);
  FSerial.SetStatusErrorInfoVisible(product.ProductType != 0);
  showPage(FView.QJIOPage, product.IoKind == kIoKindQJLine || product.IoKind == kIoKindQJN);
  showPage(FView.TabSheet_LinuxConf, product.IsSupported(9));
  const bool kxpIO = product.HasKXP2IO() || product.IoKind == kIoKindKXPIO;
  showPage(FView.TabSheet_KXPIO_N, kxpIO);
  if (kxpIO) {
    // The page may be shown before there is a configuration; the frame is then left as it is.
    if (TKXSetupData* config = FDocument.GetSetupData()) FSession.LoadKXPFrame(*config);
  }

  // Overrides the command line's choice, so it has to stand before the value is handed to the
  // grids.
  if (product.ProductType == 6) {
    FGroupObjects = false;
    showPage(FView.formulaConfPage, false);
  }
  FGrids.SetGroupObjects(FGroupObjects);
  const bool qjIO = product.IoKind == kIoKindQJLine || product.IoKind == kIoKindQJN;
  // QJFrame() is asked only for a product with QJ I/O. Otherwise the member is used as it stands,
  // and a null frame is skipped.
  if (TFrame_QJio* frame = qjIO ? FEditing.QJFrame() : FEditing.Frame_QJio1) {
    frame->ShowLinePages(product.IoKind == kIoKindQJLine);
  }
  // The page the user was on may just have been hidden. The port page is the fallback because
  // nothing in this method hides it.
  if (pages->currentIndex() < 0 || !pages->isTabVisible(pages->currentIndex())) {
    pages->setCurrentWidget(FView.portConfPage);
  }
  // Before the menu first opens too: a hidden item's shortcut must not reach its road.
  UpdateCommonMenu();
}

void TProductViews::UpdateConvertMenus() {
  const std::string code = FProductSettings.GetProductCode();
  FActions.CodeMenu->setText(AnsiToQString(code));
  const TLinuxDeviceInfo* info = FDocument.GetDeviceInfo();
  const bool queryDone = info != nullptr && info->IsQueryDone();
  // Stays empty until the query is done. The texts below then end after "Convert to", but offer is
  // false and both items are hidden.
  const std::string deviceCode = queryDone ? info->GetProductCode() : std::string();
  const bool offer = queryDone && deviceCode != code;
  FActions.DeviceCodeMenu->setText(AnsiToQString(fmt::format(" Convert to {}", deviceCode)));
  FActions.ConvertToCode->setText(AnsiToQString(fmt::format("Convert to {}", deviceCode)));
  FActions.DeviceCodeMenu->setVisible(offer);
  FActions.ConvertToCode->setVisible(offer);
  // Letters are handed out again because the new text of ConvertToCode replaces the one that
  // carried its letter.
  GiveAccessLetters(*FActions.CodeMenuMenu);
  // The menu bar places its corner at the size it had when it was set: set again, it takes the
  // room the new texts need.
  if (QWidget* corner = FActions.CodeMenu->parentWidget()) {
    // Acts only if the button's parent sits in a menu bar as its right corner; placed anywhere
    // else, it is left alone.
    if (auto* bar = qobject_cast<QMenuBar*>(corner->parentWidget())) {
      if (bar->cornerWidget(Qt::TopRightCorner) == corner) {
        bar->setCornerWidget(corner, Qt::TopRightCorner);
      }
    }
  }
  UpdateButtonTints();
}

// Converts by putting the open configuration aside as the previous one, starting a new one for the
// product and copying the old contents into it. The same or an unknown code returns before the
// user is asked anything.
void TProductViews::ChangeProduct(const std::string& Code) {
  if (Code == FProductSettings.GetProductCode() || !IsKnownProductCode(Code)) return;
  // Still modified after a failed save, it is converted all the same.
  if (FFile.AskSaveChanges() == mb::IDCANCEL) return;
  TKXSetupData* current = FDocument.GetSetupData();
  // A missing or still new configuration holds nothing to convert, so selecting the product is
  // enough.
  if (current == nullptr || current->IsNew()) {
    SelectProduct(Code, true);
    return;
  }
  FSession.AttachNewConfiguration();
  // The grids must drop their records before SelectProduct replaces what they show.
  FSession.ResetGridViews();
  SelectProduct(Code, true);
  // Fetched again because current was read before the new configuration was attached and no longer
  // stands for the open one.
  TKXSetupData* converted = FDocument.GetSetupData();
  converted->Assign(FDocument.GetPreviousSetupData(), true);
  // Only after Assign, which reads from the previous configuration.
  FSession.FreePreviousConfiguration();
  FSession.BuildLinuxFileTree();
  TellUnsupportedPorts(*converted);
}

void TProductViews::TellUnsupportedPorts(TKXSetupData& Config) {
  std::string ports;
  for (int i = 0; i < Config.GetPrtCount(); ++i) {
    const Port* port = Config.Ports().GetItem(i);
    const int protocol = port->GetProtocol();
    // The protocol number doubles as the feature number, so a protocol the product has needs no
    // mention.
    if (FProductSettings.HasFeature(protocol)) continue;
    const std::string& comment = port->GetComment();
    // A protocol outside the name table, negative ones included, gets an empty name and is listed
    // as "[]" instead of reading past the table.
    const std::string_view name =
        protocol >= 0 && static_cast<size_t>(protocol) < ProtocolNames.size()
            ? ProtocolNames[static_cast<size_t>(protocol)]
            : std::string_view();
    // Ports are counted from 1 for the user: index 2 with the comment "Feeder" is listed as "Port
    // 3 (Feeder)". Without a comment the brackets are left out.
    ports += fmt::format("\r\nPort {}{}: protocol [{}]", i + 1,
                         comment.empty() ? std::string() : " (" + comment + ")", name);
  }
  // No message when the product supports the protocol of every port.
  if (ports.empty()) return;
  const std::string code = FProductSettings.GetProductCode();
  ShowMessageBox(FView.Window,
                 fmt::format("{} does not support these ports' protocols:{}\r\nThe ports are kept "
                             "as they were; change or remove them before the configuration is "
                             "written to a device.",
                             code, ports),
                 "Converted to " + code, mb::MB_OK | mb::MB_ICONWARNING);
}

// Unlike ChangeProduct, this neither asks about saving itself nor carries the open configuration
// over; SelectProduct starts a new one.
void TProductViews::SwitchToDeviceProduct(const std::string& Code) {
  if (IsKnownProductCode(Code) && Code != FProductSettings.GetProductCode()) {
    SelectProduct(Code, true);
  }
}

TForm_Code& TProductViews::GetForm_Code() {
  if (FFormCode == nullptr) {
    // Created with the main window as parent and kept for later calls, so callers get the same
    // dialog each time.
    FFormCode = new TForm_Code(FView.Window);
  }
  return *FFormCode;
}

void TProductViews::menuConvertToClick() {
  TForm_Code& dialog = GetForm_Code();
  // Set on each opening, because the dialog is reused and would otherwise still hold the code from
  // its last use.
  dialog.ProductCode = FProductSettings.GetProductCode();
  if (dialog.exec() == QDialog::Accepted) ChangeProduct(dialog.ProductCode);
}

void TProductViews::menuDevCodeClick() {
  // Edits still open in a grid are finished first, so that they count when the user is asked about
  // saving.
  FDocument.FinishGridEdits();
  const TLinuxDeviceInfo* info = FDocument.GetDeviceInfo();
  if (info == nullptr) return;
  const std::string deviceCode = info->GetProductCode();
  // The menu texts may be older than the device information, so the code is checked again at the
  // click.
  if (deviceCode == FProductSettings.GetProductCode() || !IsKnownProductCode(deviceCode)) return;
  if (FFile.AskSaveChanges() == mb::IDCANCEL) return;
  ChangeProduct(deviceCode);
}

void TProductViews::KXD1Click() {
  FDocument.FinishGridEdits();
  UpdateCommonMenu();
}

void TProductViews::UpdateCommonMenu() {
  const TToolsRoad::TActions& tools = FTools.Actions();
  const TProductConfSettings& p = FProductSettings;
  const uint8_t type = p.ProductType;
  // Items that were not created are passed over, so the list below needs no checks of its own.
  auto show = [](QAction* Item, bool Visible) {
    if (Item != nullptr) Item->setVisible(Visible);
  };
  show(tools.DirectTranslation, p.IsSupported(4));
  show(tools.IntervalGroups, type == 0);
  show(tools.ModemSettings, type == 0 || type == 5 || type == 6);
  show(tools.VPN, p.IsSupported(14));
  show(tools.Comtrade, p.IsSupported(10) && p.IsLinux);
  show(tools.IPsec, p.IsSupported(15));
  show(tools.Timezones, p.IsSupported(2));
  show(tools.L2TP, p.IsSupported(13));
  show(tools.StaticRouting, p.IsSupported(9));
  show(tools.SNMP, p.IsSupported(9));
  const TKXSetupData* config = FDocument.GetSetupData();
  // Asks the configuration's own product settings, not the editor's; with no configuration the
  // item is hidden.
  show(tools.TransparentConnections,
       config != nullptr && config->GetProductSettings().HasFeature(18));
  const TSerialRoad::TActions& serial = FSerial.Actions();
  const bool iec = p.IsSupported(18);
  for (QAction* item : {serial.ReadMenu, serial.WriteMenu, serial.Cancel, serial.ResetMenu}) {
    show(item, iec);
  }
  // A submenu is shown or hidden through the action that stands for it in its parent menu.
  if (FView.SSH1 != nullptr) show(FView.SSH1->menuAction(), p.IsSupported(19));
}

QWidget* TProductViews::ButtonOf(QAction* Action) const {
  return Action != nullptr && FView.ToolBar_Main != nullptr
             ? FView.ToolBar_Main->widgetForAction(Action)
             : nullptr;
}

void TProductViews::UpdateButtonTints() {
  if (FView.ToolBar_Main == nullptr) return;
  const TLinuxDeviceInfo* info = FDocument.GetDeviceInfo();
  // Without device information there is nothing to compare, so it does not count as another
  // product.
  const bool otherProduct =
      info != nullptr && info->GetProductCode() != FProductSettings.GetProductCode();
  const TSshRoad::TActions& ssh = FSsh.Actions();
  QWidget* write = ButtonOf(ssh.Write);
  QWidget* update = ButtonOf(ssh.Update);
  // A disabled button gets the invalid colour, which takes off any earlier fill.
  FillButton(write, ssh.Write->isEnabled() && otherProduct ? kMismatchColor : QColor());
  QColor updateFill;
  if (ssh.Update->isEnabled()) {
    // A mismatch or an invalid mark outranks offered updates, so the offer colour appears only
    // when neither applies.
    if (otherProduct || (update != nullptr && GetTag(update) == -1)) {
      updateFill = kMismatchColor;
    } else if (const TKXUpdateCategoryList* offers = FSession.UpdateOffers();
               offers != nullptr && offers->Count() > 0) {
      const QColor bar = FView.ToolBar_Main->palette().color(QPalette::Button);
      // The offer colour is mixed with the tool bar's own button colour, so the result follows the
      // theme; both are packed for BlendColor and the result is unpacked again.
      updateFill = FromColorValue(BlendColor(ColorValue(kOfferColor), ColorValue(bar), 128));
    }
  }
  // If no case above applied, updateFill is still invalid and the button returns to its own look.
  FillButton(update, updateFill);
}

}  // namespace qor
