/*
 * Provides the Qt side of the editor's services: text conversion between Windows-1252 and QString,
 * work on the main thread, message boxes and system colours. Calls from other threads go into a
 * queue and timers into a table, both guarded by one mutex. The main thread empties them either
 * from Qt's event loop or through an explicit pump, and it runs the callbacks with the mutex
 * released so that they may post, send or change timers. One QTimer is armed for the earliest due
 * entry. The installer registers the services for its own lifetime.
 */
#include "editor/qt_services.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <array>
#include <exception>
#include <stdexcept>

namespace qor {

namespace {

// Windows-1252 0x80..0x9F; 0 where the code page leaves the byte undefined (kept as C1 control).
constexpr std::array<char16_t, 32> cHighTable = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

constexpr const char* cEndedText = "the main thread service has ended";

}  // namespace

// Each byte becomes exactly one UTF-16 unit. For example, 0x80 takes table entry 0 and becomes
// U+20AC, 0x81 has a 0 entry and stays U+0081, and 0xE9 stays U+00E9.
QString AnsiToQString(std::string_view Text) {
  QString result;
  result.reserve(static_cast<qsizetype>(Text.size()));
  for (char c : Text) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could turn negative and miss
    // the range test.
    const auto byte = static_cast<unsigned char>(c);
    char16_t unit = byte;
    if (byte >= 0x80 && byte < 0xA0 && cHighTable[byte - 0x80] != 0)
      unit = cHighTable[byte - 0x80];
    result.append(QChar(unit));
  }
  return result;
}

// The reverse of AnsiToQString, so any byte string survives the round trip. U+0178 is found at
// index 31 and gives 0x9F. A character outside the code page becomes "?".
std::string QStringToAnsi(const QString& Text) {
  std::string result;
  result.reserve(static_cast<std::size_t>(Text.size()));
  for (qsizetype i = 0; i < Text.size(); ++i) {
    const char16_t unit = Text.at(i).unicode();
    // U+0000 has to be taken here, since the search below would match it to one of the table's 0
    // entries.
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

// Red is in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255. System colours are
// resolved to such a value first.
QColor ColorToQColor(uint32_t Color) {
  const uint32_t rgb = UiServices().ResolveColor(Color);
  return QColor(static_cast<int>(rgb & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                static_cast<int>((rgb >> 16) & 0xFF));
}

// --- TQtMainThread ---

struct TQtMainThread::TSendState {
  // Done and Error are written under FMutex. The sender shares ownership of the state, so it can
  // still read Error after the queue entry is gone.
  bool Done = false;
  std::exception_ptr Error;
};

// The constructing thread becomes the main thread, so this object must be created on the thread
// that runs the Qt event loop.
TQtMainThread::TQtMainThread() : FMainId(std::this_thread::get_id()) {
  FTimer.setSingleShot(true);
  FTimer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&FTimer, &QTimer::timeout, this, [this] {
    // Re-armed even when a timer's call raises, so the others keep running.
    struct TRearm {
      TQtMainThread* Self;
      ~TRearm() { Self->ArmTimer(); }
    } rearm{this};
    RunDueTimers();
  });
}

// Waiting senders are released with an error, while queued posts are dropped without running. The
// members may go only after the last sender has left, because each one still needs the mutex and
// condition variable on its way out.
TQtMainThread::~TQtMainThread() {
  TMainThreadService* self = this;
  if (MainThread() == self) SetMainThread(nullptr);
  std::unique_lock lock(FMutex);
  FEnded = true;
  for (auto& call : FQueue) {
    if (!call.SendState) continue;
    call.SendState->Error = std::make_exception_ptr(std::runtime_error(cEndedText));
    call.SendState->Done = true;
    call.SendState.reset();
  }
  FSendCv.notify_all();
  // FEnded is already set, so a Send that arrives while the mutex is free throws instead of
  // queueing.
  lock.unlock();
  EndLink();
  lock.lock();
  FSendCv.wait(lock, [this] { return FSenders == 0; });
}

// The caller must hold FMutex. One pending Qt event serves any number of queued calls; the
// notification is for a PumpUntil that is waiting and does not get Qt events.
void TQtMainThread::ScheduleDrainLocked() {
  FWakeCv.notify_all();
  if (FDrainScheduled || FEnded) return;
  FDrainScheduled = true;
  QMetaObject::invokeMethod(this, [this] { Drain(); }, Qt::QueuedConnection);
}

// The call is queued even when posted from the main thread. The null state marks it as having no
// waiting sender.
void TQtMainThread::Post(std::function<void()> Call) {
  std::lock_guard lock(FMutex);
  FQueue.push_back(TCall{std::move(Call), nullptr});
  ScheduleDrainLocked();
}

// On the main thread the call runs at once, ahead of queued ones, since waiting for itself would
// block for ever. From another thread it blocks until the call has run, and an exception from the
// call is raised again here.
void TQtMainThread::Send(std::function<void()> Call) {
  if (IsMainThread()) {
    Call();
    return;
  }
  auto state = std::make_shared<TSendState>();
  std::unique_lock lock(FMutex);
  // Tested under the same lock as the push, so a call is either refused here or seen by the
  // destructor's loop.
  if (FEnded) throw std::runtime_error(cEndedText);
  FQueue.push_back(TCall{std::move(Call), state});
  ++FSenders;
  ScheduleDrainLocked();
  // The condition variable is shared by all senders and the destructor, so each sender waits for
  // its own state.
  FSendCv.wait(lock, [&] { return state->Done; });
  if (--FSenders == 0) FSendCv.notify_all();
  lock.unlock();
  if (state->Error) std::rethrow_exception(state->Error);
}

TMainThreadService::TTimerId TQtMainThread::StartTimer(int IntervalMs, bool Repeating,
                                                       std::function<void()> Call) {
  // A repeating timer of 0 ms would fire again within the same round for ever.
  const auto interval = std::chrono::milliseconds(std::max(IntervalMs, Repeating ? 1 : 0));
  TTimerId id;
  {
    std::lock_guard lock(FMutex);
    id = FNextTimerId++;
    FTimers[id] = TTimer{TClock::now() + interval, interval, Repeating,
                         std::make_shared<std::function<void()>>(std::move(Call))};
    FWakeCv.notify_all();
  }
  RequestArm();
  return id;
}

// An unknown Id is ignored. A call that RunDueTimers has already taken still runs, as it holds its
// own share of the function.
void TQtMainThread::StopTimer(TTimerId Id) {
  {
    std::lock_guard lock(FMutex);
    FTimers.erase(Id);
  }
  RequestArm();
}

bool TQtMainThread::IsMainThread() const {
  return std::this_thread::get_id() == FMainId;
}

void TQtMainThread::Wake() {
  std::lock_guard lock(FMutex);
  // The flag keeps a wake that comes before PumpUntil starts to wait from being lost.
  FWoken = true;
  FWakeCv.notify_all();
}

// A QTimer may be started and stopped only on its own thread, so other threads queue the arming
// there.
void TQtMainThread::RequestArm() {
  if (IsMainThread()) {
    ArmTimer();
  } else {
    QMetaObject::invokeMethod(this, [this] { ArmTimer(); }, Qt::QueuedConnection);
  }
}

void TQtMainThread::ArmTimer() {
  TClock::time_point next = TClock::time_point::max();
  {
    std::lock_guard lock(FMutex);
    for (const auto& [id, timer] : FTimers) next = std::min(next, timer.Due);
  }
  if (next == TClock::time_point::max()) {
    FTimer.stop();
    return;
  }
  // Rounding up keeps the timer from firing before the entry is due: 2.3 ms left becomes 3. An
  // overdue entry gives 0, and a wait too long for int is cut short, after which the timeout
  // simply arms again.
  const auto wait = std::chrono::ceil<std::chrono::milliseconds>(next - TClock::now());
  FTimer.start(static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
      wait.count(), 0, std::numeric_limits<int>::max())));
}

void TQtMainThread::Drain() {
  {
    std::lock_guard lock(FMutex);
    // Cleared before the calls run, so that a call which posts can schedule the next drain.
    FDrainScheduled = false;
  }
  RunCalls();
}

// An exception from a posted call passes on to whoever is draining; one from a sent call is stored
// for its sender.
void TQtMainThread::RunCall(TCall& Call) {
  if (!Call.SendState) {
    if (Call.Fn) Call.Fn();
    return;
  }
  std::exception_ptr error;
  try {
    if (Call.Fn) Call.Fn();
  } catch (...) {
    error = std::current_exception();
  }
  std::lock_guard lock(FMutex);
  Call.SendState->Error = std::move(error);
  Call.SendState->Done = true;
  Call.SendState.reset();
  FSendCv.notify_all();
}

std::size_t TQtMainThread::RunCalls() {
  std::size_t count;
  {
    std::lock_guard lock(FMutex);
    // The count is fixed at the start so that calls which post more cannot keep the round going.
    // With three queued and the first posting a fourth, three run now.
    count = FQueue.size();
  }
  std::size_t ran = 0;
  for (std::size_t i = 0; i < count; ++i) {
    TCall call;
    {
      std::lock_guard lock(FMutex);
      // A call that pumps the queue itself may already have taken the rest.
      if (FQueue.empty()) break;
      call = std::move(FQueue.front());
      FQueue.pop_front();
      // A call that raises leaves the rest queued: they get a drain of their own.
      if (!FQueue.empty()) ScheduleDrainLocked();
    }
    ++ran;
    RunCall(call);
  }
  return ran;
}

// Runs what was due when the round began, earliest first. The table is searched anew each time
// because a callback may start or stop timers.
std::size_t TQtMainThread::RunDueTimers() {
  const auto roundStart = TClock::now();
  std::size_t ran = 0;
  for (;;) {
    std::shared_ptr<std::function<void()>> fn;
    {
      std::lock_guard lock(FMutex);
      auto next = FTimers.end();
      for (auto it = FTimers.begin(); it != FTimers.end(); ++it) {
        if (it->second.Due <= roundStart &&
            (next == FTimers.end() || it->second.Due < next->second.Due))
          next = it;
      }
      if (next == FTimers.end()) break;
      fn = next->second.Fn;
      if (next->second.Repeating) {
        auto& timer = next->second;
        // Adding to the old due time keeps the rhythm: with an interval of 100, an entry due at
        // 1000 and run at 1030 is next due at 1100. If the round starts at 1250, 1100 has passed
        // too, so the next one is 100 after now.
        timer.Due += timer.Interval;
        // A loop that fell behind does not fire the missed rounds one after the other.
        if (timer.Due <= roundStart) timer.Due = TClock::now() + timer.Interval;
      } else {
        FTimers.erase(next);
      }
    }
    ++ran;
    if (*fn) (*fn)();
  }
  return ran;
}

std::size_t TQtMainThread::ProcessPending() {
  if (!IsMainThread()) throw std::logic_error("the main thread is pumped from another thread");
  const std::size_t ran = RunCalls() + RunDueTimers();
  ArmTimer();
  return ran;
}

// Runs queued calls and timers until Done holds, testing it after each round and before the
// deadline. A negative TimeoutMs means no limit, and 0 allows a single round unless a timer has
// fallen due meanwhile.
bool TQtMainThread::PumpUntil(const std::function<bool()>& Done, int TimeoutMs) {
  if (!IsMainThread()) throw std::logic_error("the main thread is pumped from another thread");
  const bool limited = TimeoutMs >= 0;
  const auto deadline = TClock::now() + std::chrono::milliseconds(std::max(TimeoutMs, 0));
  for (;;) {
    RunCalls();
    RunDueTimers();
    if (Done()) {
      ArmTimer();
      return true;
    }
    std::unique_lock lock(FMutex);
    const auto now = TClock::now();
    if (limited && now >= deadline) {
      lock.unlock();
      ArmTimer();
      return false;
    }
    auto wakeAt = limited ? deadline : TClock::time_point::max();
    for (const auto& [id, timer] : FTimers) wakeAt = std::min(wakeAt, timer.Due);
    // The deadline is still ahead here, so only a due timer can cause this; it gets another round
    // without waiting.
    if (wakeAt <= now) continue;
    auto ready = [&] { return !FQueue.empty() || FWoken; };
    if (wakeAt == TClock::time_point::max()) {
      FWakeCv.wait(lock, ready);
    } else {
      FWakeCv.wait_until(lock, wakeAt, ready);
    }
    FWoken = false;
  }
}

// --- TQtUiServices ---

namespace {

struct TButton {
  int Answer;
  QMessageBox::StandardButton Button;
};

}  // namespace

// The low bits of Flags choose the button set by index into cButtons, so the order of its rows is
// part of the logic. The result is the mb answer paired with the pressed Qt button.
int TQtUiServices::ShowMessageBox(void* Owner, std::string_view Text, std::string_view Caption,
                                  uint32_t Flags) {
  static const std::array<std::vector<TButton>, 6> cButtons = {{
      {{mb::IDOK, QMessageBox::Ok}},
      {{mb::IDOK, QMessageBox::Ok}, {mb::IDCANCEL, QMessageBox::Cancel}},
      {{mb::IDABORT, QMessageBox::Abort},
       {mb::IDRETRY, QMessageBox::Retry},
       {mb::IDIGNORE, QMessageBox::Ignore}},
      {{mb::IDYES, QMessageBox::Yes}, {mb::IDNO, QMessageBox::No},
       {mb::IDCANCEL, QMessageBox::Cancel}},
      {{mb::IDYES, QMessageBox::Yes}, {mb::IDNO, QMessageBox::No}},
      {{mb::IDRETRY, QMessageBox::Retry}, {mb::IDCANCEL, QMessageBox::Cancel}},
  }};
  uint32_t type = Flags & mb::MB_TYPEMASK;
  // An unknown type would index past the six rows, so it is shown with OK alone.
  if (type > 5) type = 0;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  switch (Flags & 0xF0) {
    case mb::MB_ICONHAND: icon = QMessageBox::Critical; break;
    case mb::MB_ICONQUESTION: icon = QMessageBox::Question; break;
    case mb::MB_ICONEXCLAMATION: icon = QMessageBox::Warning; break;
    case mb::MB_ICONASTERISK: icon = QMessageBox::Information; break;
    default: break;
  }
  QString text = AnsiToQString(Text);
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  // Owner must have been a QWidget pointer when it was turned into void*, as the cast cannot
  // adjust it. Null gives a box without a parent.
  QMessageBox box(icon, AnsiToQString(Caption), text, QMessageBox::NoButton,
                  static_cast<QWidget*>(Owner));
  // Otherwise Qt guesses the format, and text that looks like HTML would be rendered as markup.
  box.setTextFormat(Qt::PlainText);
  for (const auto& button : cButtons[type]) box.addButton(button.Button);
  const int defaultAnswer = mb::DefaultButton(Flags);
  for (const auto& button : cButtons[type]) {
    if (button.Answer == defaultAnswer) box.setDefaultButton(button.Button);
  }
  // Escape answers as the Windows box does: Cancel where there is one, else the only OK.
  if (type == 1 || type == 3 || type == 5) box.setEscapeButton(QMessageBox::Cancel);
  if (type == 0) box.setEscapeButton(QMessageBox::Ok);
  box.exec();
  const auto pressed = box.standardButton(box.clickedButton());
  for (const auto& button : cButtons[type]) {
    if (button.Button == pressed) return button.Answer;
  }
  // Closed without a button: Cancel where there is one, else the default.
  if (type == 1 || type == 3 || type == 5) return mb::IDCANCEL;
  return defaultAnswer;
}

// A zero top byte means a plain colour, returned unchanged. Otherwise the low byte is the system
// colour number: 0x8000000F gives 15, the button face. Unlisted numbers take the window colour.
uint32_t TQtUiServices::ResolveColor(uint32_t Color) {
  if ((Color & 0xFF000000u) == 0) return Color;
  // The Windows system colour numbers that forms use, mapped onto the palette.
  QPalette::ColorGroup group = QPalette::Active;
  QPalette::ColorRole role;
  switch (Color & 0xFFu) {
    case 4: role = QPalette::Window; break;         // menu
    case 5: role = QPalette::Base; break;           // window
    case 7: role = QPalette::WindowText; break;     // menu text
    case 8: role = QPalette::Text; break;           // window text
    case 13: role = QPalette::Highlight; break;
    case 14: role = QPalette::HighlightedText; break;
    case 15: role = QPalette::Button; break;        // button face
    case 16: role = QPalette::Mid; break;           // button shadow
    case 17: role = QPalette::Text; group = QPalette::Disabled; break;  // grey text
    case 18: role = QPalette::ButtonText; break;
    case 20: role = QPalette::Light; break;         // button highlight
    case 21: role = QPalette::Shadow; break;        // 3D dark shadow
    case 22: role = QPalette::Midlight; break;      // 3D light
    case 23: role = QPalette::ToolTipText; break;   // info text
    case 24: role = QPalette::ToolTipBase; break;   // info background
    default: role = QPalette::Window; break;
  }
  const QColor color = QApplication::palette().color(group, role);
  return static_cast<uint32_t>(color.red()) | (static_cast<uint32_t>(color.green()) << 8) |
         (static_cast<uint32_t>(color.blue()) << 16);
}

// --- TQtServicesInstaller ---

TQtServicesInstaller::TQtServicesInstaller() : FPreviousUi(SetUiServices(&FUiServices)) {
  // FMainThread is a member and thus complete before this body runs; the thread that creates the
  // installer becomes the main thread.
  SetMainThread(&FMainThread);
}

// Both services are unregistered here, before the members they point to are destroyed. The earlier
// UI services come back, while the main thread is only cleared, and only if it is still this one.
TQtServicesInstaller::~TQtServicesInstaller() {
  SetUiServices(FPreviousUi);
  if (MainThread() == &FMainThread) SetMainThread(nullptr);
}

}  // namespace qor
