#include "editor/helpers/qt_services.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QGridLayout>
#include <QMessageBox>
#include <QMetaObject>
#include <QPalette>
#include <QSpacerItem>
#include <QWidget>

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <limits>
#include <vector>

namespace qor {

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page leaves the byte undefined (kept as C1 control).
constexpr std::array<char16_t, 32> cHighTable = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

std::string DisplayableReason(std::string_view Reason) {
  constexpr size_t kMost = 160;
  std::string shown;
  for (const char c : Reason.substr(0, Reason.find_first_of("\r\n"))) {
    const auto byte = static_cast<unsigned char>(c);
    // Control characters, and the bytes the texts' code page leaves without a character.
    const bool none = byte < 0x20 || byte == 0x7F || byte == 0x81 || byte == 0x8D || byte == 0x8F ||
                      byte == 0x90 || byte == 0x9D;
    shown += none ? '?' : c;
  }
  const bool more = shown.size() > kMost || Reason.find_first_of("\r\n") != std::string_view::npos;
  if (shown.size() > kMost) shown.resize(kMost);
  return more ? shown + "..." : shown;
}

QString AnsiToQString(std::string_view Text) {
  QString result;
  result.reserve(static_cast<qsizetype>(Text.size()));
  for (char c : Text) {
    const auto byte = static_cast<unsigned char>(c);
    char16_t unit = byte;
    if (byte >= 0x80 && byte < 0xA0 && cHighTable[byte - 0x80] != 0) unit = cHighTable[byte - 0x80];
    result.append(QChar(unit));
  }
  return result;
}

std::string QStringToAnsi(const QString& Text) {
  std::string result;
  result.reserve(static_cast<std::size_t>(Text.size()));
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const char16_t unit = Text.at(i).unicode();
    if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF) ||
        (unit >= 0x80 && unit < 0xA0 && cHighTable[unit - 0x80] == 0)) {
      result.push_back(static_cast<char>(unit));
      continue;
    }
    const auto* found = std::find(cHighTable.begin(), cHighTable.end(), unit);
    if (found != cHighTable.end()) {
      result.push_back(static_cast<char>(0x80 + (found - cHighTable.begin())));
    } else {
      // A surrogate pair is one character, so one "?".
      if (QChar::isHighSurrogate(unit) && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate())
        ++i;
      result.push_back('?');
    }
  }
  return result;
}

QString CharactersWithoutCodePage(const QString& Text) {
  QString lacking;
  for (qsizetype i = 0; i < Text.size(); ++i) {
    QString character(Text.at(i));
    if (Text.at(i).isHighSurrogate() && i + 1 < Text.size() && Text.at(i + 1).isLowSurrogate())
      character += Text.at(++i);
    if (QStringToAnsi(character) != "?" || character == QStringLiteral("?")) continue;
    if (!lacking.contains(character)) lacking += character;
  }
  return lacking;
}

std::string CodePageRefusal(const QString& Text) {
  const QString lacking = CharactersWithoutCodePage(Text);
  if (lacking.isEmpty()) return {};
  // Named by their code points: the reason is a Windows-1252 text, which cannot show them.
  std::string names;
  for (const char32_t c : lacking.toUcs4()) {
    names += fmt::format("{}U+{:04X}", names.empty() ? "" : ", ", static_cast<uint32_t>(c));
  }
  return fmt::format(cCodePageRefusedFmt, names);
}

std::string CharactersAnsiLacks(const QString& Text, std::size_t Most) {
  std::string names;
  std::size_t named = 0;
  for (const char32_t c : CharactersWithoutCodePage(Text).toUcs4()) {
    if (named == Most) return names + ", ...";
    ++named;
    names += fmt::format("{}U+{:04X}", names.empty() ? "" : ", ", static_cast<uint32_t>(c));
  }
  return names;
}

QAction* MakeNamedAction(QObject* Parent, const char* Name, const QString& Text,
                         const QString& Hint) {
  auto* action = new QAction(Text, Parent);
  action->setObjectName(QString::fromLatin1(Name));
  if (!Hint.isEmpty()) {
    action->setToolTip(Hint);
    action->setStatusTip(Hint);
  }
  return action;
}

QColor ColorToQColor(uint32_t Color) {
  const uint32_t rgb = UiServices().ResolveColor(Color);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

// --- TQtMainThread ---

// Re-arms the QTimer when a round ends, also by an exception, so the other timers keep running;
// calls a raise left queued get a drain of their own.
class TQtMainThread::TRearm {
 public:
  explicit TRearm(TQtMainThread& Self) : FSelf(Self), FExceptions(std::uncaught_exceptions()) {}
  ~TRearm() {
    if (std::uncaught_exceptions() > FExceptions) FSelf.ScheduleDrain();
    // A pump refused on another thread leaves the QTimer alone.
    if (FSelf.IsMainThread()) FSelf.ArmTimer();
  }
  TRearm(const TRearm&) = delete;
  TRearm& operator=(const TRearm&) = delete;

 private:
  TQtMainThread& FSelf;
  const int FExceptions;
};

TQtMainThread::TQtMainThread() {
  FTimer.setSingleShot(true);
  FTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&FTimer, &QTimer::timeout, this, [this] { Drain(); });
  FCore.SetChangeHook([this] { ScheduleDrain(); });
}

TQtMainThread::~TQtMainThread() {
  TMainThreadService* self = this;
  if (MainThread() == self) SetMainThread(nullptr);
  // Senders are released before our link waits out the workers inside it; the core's own link
  // was never handed out.
  FCore.EndSends();
  EndLink();
}

void TQtMainThread::ScheduleDrain() {
  if (FDrainScheduled.exchange(true)) return;
  QMetaObject::invokeMethod(
      this, [this] { Drain(); }, Qt::QueuedConnection);
}

void TQtMainThread::Drain() {
  FDrainScheduled = false;
  TRearm rearm{*this};
  FCore.ProcessPending();
}

void TQtMainThread::ArmTimer() {
  const auto next = FCore.NextDue();
  if (!next) {
    FTimer.stop();
    return;
  }
  const auto wait =
      std::chrono::ceil<std::chrono::milliseconds>(*next - std::chrono::steady_clock::now());
  FTimer.start(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
      wait.count(), 0, std::numeric_limits<int>::max())));
}

std::size_t TQtMainThread::ProcessPending() {
  TRearm rearm{*this};
  return FCore.ProcessPending();
}

bool TQtMainThread::PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  TRearm rearm{*this};
  return FCore.PumpUntil(Done, TimeoutMs);
}

// --- TQtUiServices ---

namespace {

struct TButton {
  int Answer;
  QMessageBox::StandardButton Button;
};

// A window manager cuts a caption wider than its window: the box gets the width of its caption
// with the title bar's buttons beside it, within the screen.
void FitToCaption(QMessageBox& Box) {
  auto* grid = qobject_cast<QGridLayout*>(Box.layout());
  if (grid == nullptr) return;
  grid->addItem(new QSpacerItem(CaptionWidth(Box), 0, QSizePolicy::Minimum, QSizePolicy::Minimum),
                grid->rowCount(), 0, 1, grid->columnCount());
}

}  // namespace

int TQtUiServices::ShowMessageBox(void* Owner, std::string_view Text, std::string_view Caption,
                                  uint32_t Flags) {
  static const std::array<std::vector<TButton>, 6> cButtons = {{
      {{mb::IDOK, QMessageBox::Ok}},
      {{mb::IDOK, QMessageBox::Ok}, {mb::IDCANCEL, QMessageBox::Cancel}},
      {{mb::IDABORT, QMessageBox::Abort},
       {mb::IDRETRY, QMessageBox::Retry},
       {mb::IDIGNORE, QMessageBox::Ignore}},
      {{mb::IDYES, QMessageBox::Yes},
       {mb::IDNO, QMessageBox::No},
       {mb::IDCANCEL, QMessageBox::Cancel}},
      {{mb::IDYES, QMessageBox::Yes}, {mb::IDNO, QMessageBox::No}},
      {{mb::IDRETRY, QMessageBox::Retry}, {mb::IDCANCEL, QMessageBox::Cancel}},
  }};
  uint32_t type = Flags & mb::MB_TYPEMASK;
  if (type > 5) type = 0;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (Flags & 0xF0) {
    case mb::MB_ICONHAND:
      icon = QMessageBox::Critical;
      break;
    case mb::MB_ICONQUESTION:
      icon = QMessageBox::Question;
      break;
    case mb::MB_ICONEXCLAMATION:
      icon = QMessageBox::Warning;
      break;
    case mb::MB_ICONASTERISK:
      icon = QMessageBox::Information;
      break;
    default:
      break;
  }
  QString text = AnsiToQString(Text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox box(icon, AnsiToQString(Caption), text, QMessageBox::NoButton,
                  static_cast<QWidget*>(Owner));
  box.setTextFormat(Qt::PlainText);
  for (const auto& button : cButtons[type]) box.addButton(button.Button);
  const int defaultAnswer = mb::DefaultButton(Flags);
  for (const auto& button : cButtons[type]) {
    if (button.Answer == defaultAnswer) box.setDefaultButton(button.Button);
  }
  // Escape answers as the Windows box does: Cancel where there is one, else the only OK.
  if (type == 1 || type == 3 || type == 5) box.setEscapeButton(QMessageBox::Cancel);
  if (type == 0) box.setEscapeButton(QMessageBox::Ok);
  FitToCaption(box);
  box.exec();
  const auto pressed = box.standardButton(box.clickedButton());
  for (const auto& button : cButtons[type]) {
    if (button.Button == pressed) return button.Answer;
  }
  // Closed without a button: Cancel where there is one, else the default.
  if (type == 1 || type == 3 || type == 5) return mb::IDCANCEL;
  return defaultAnswer;
}

uint32_t TQtUiServices::ResolveColor(uint32_t Color) {
  if ((Color & 0xFF000000u) == 0) return Color;
  // The Windows system colour numbers that forms use, mapped onto the palette.
  QPalette::ColorGroup group = QPalette::Active;
  QPalette::ColorRole role;
  switch (Color & 0xFFu) {
    case 4:
      role = QPalette::Window;
      break;  // menu
    case 5:
      role = QPalette::Base;
      break;  // window
    case 7:
      role = QPalette::WindowText;
      break;  // menu text
    case 8:
      role = QPalette::Text;
      break;  // window text
    case 13:
      role = QPalette::Highlight;
      break;
    case 14:
      role = QPalette::HighlightedText;
      break;
    case 15:
      role = QPalette::Button;
      break;  // button face
    case 16:
      role = QPalette::Mid;
      break;  // button shadow
    case 17:
      role = QPalette::Text;
      group = QPalette::Disabled;
      break;  // grey text
    case 18:
      role = QPalette::ButtonText;
      break;
    case 20:
      role = QPalette::Light;
      break;  // button highlight
    case 21:
      role = QPalette::Shadow;
      break;  // 3D dark shadow
    case 22:
      role = QPalette::Midlight;
      break;  // 3D light
    case 23:
      role = QPalette::ToolTipText;
      break;  // info text
    case 24:
      role = QPalette::ToolTipBase;
      break;  // info background
    default:
      role = QPalette::Window;
      break;
  }
  const QColor color = QApplication::palette().color(group, role);
  return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
         (static_cast<uint32_t>(color.blue()) << 16);
}

// --- TQtServicesInstaller ---

TQtServicesInstaller::TQtServicesInstaller() : FPreviousUi(SetUiServices(&FUiServices)) {
  SetMainThread(&FMainThread);
}

TQtServicesInstaller::~TQtServicesInstaller() {
  SetUiServices(FPreviousUi);
  if (MainThread() == &FMainThread) SetMainThread(nullptr);
}

}  // namespace qor
