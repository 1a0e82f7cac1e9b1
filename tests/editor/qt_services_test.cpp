/*
 * Checks the Qt side of what the core asks of its surroundings: text conversion between
 * Windows-1252 and QString, calls and timers on the main thread, message boxes, colours and the
 * program's icon. In the thread tests a worker hands calls to the service while the test's own
 * thread plays the main thread and runs the Qt loop through SpinUntil; flags set by a worker are
 * atomics. A message box blocks its caller, so the answer is armed before the box is opened.
 */
#include "editor/helpers/qt_services.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFontMetrics>
#include <QIcon>
#include <QPalette>
#include <QPixmap>
#include <QWidget>

#include <atomic>
#include <stdexcept>
#include <thread>

#include "editor/helpers/application_icon.h"
#include "modal_answer.h"

namespace qor {
namespace {

// The program's own sizes, whatever the icon theme holds: a window of the application shows the
// program's icon, not Qt's generic one.
TEST(ApplicationIconTest, WindowsGetTheProgramsOwnIconInEverySize) {
  const QIcon icon = ApplicationIcon();
  ASSERT_FALSE(icon.isNull());
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
    EXPECT_EQ(icon.pixmap(size).width(), size) << size;
  }
  const QIcon before = QApplication::windowIcon();
  QApplication::setWindowIcon(icon);
  QWidget window;
  EXPECT_EQ(window.windowIcon().cacheKey(), icon.cacheKey());
  QApplication::setWindowIcon(before);
}

TEST(AnsiText, EveryByteRoundTrips) {
  std::string all;
  // Takes in the zero byte and the codes Windows-1252 leaves undefined, such as 0x81; a length of
  // 256 shows that none is dropped or doubled.
  for (int i = 0; i < 256; ++i) all.push_back(static_cast<char>(i));
  const QString text = AnsiToQString(all);
  ASSERT_EQ(text.size(), 256);
  EXPECT_EQ(QStringToAnsi(text), all);
}

TEST(AnsiText, Conversions) {
  struct Case {
    std::string Ansi;
    QString Unicode;
  };
  const Case cases[] = {
      {"\x80 5", QString::fromUtf8("\u20AC 5")},
      {"\xE4\xF6\xFC", QString::fromUtf8("\u00E4\u00F6\u00FC")},
      {"\x93q\x94", QString::fromUtf8("\u201Cq\u201D")},
      {"\x8A\x9F", QString::fromUtf8("\u0160\u0178")},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AnsiToQString(c.Ansi), c.Unicode) << c.Ansi;
    EXPECT_EQ(QStringToAnsi(c.Unicode), c.Ansi) << c.Ansi;
  }
  // What Windows-1252 lacks becomes one "?" per character, also beyond the 16-bit plane.
  EXPECT_EQ(QStringToAnsi(QString::fromUtf8("a\u0416b\U0001F600c")), "a?b?c");
}

// Runs the Qt loop until Done holds; false only after a limit no working service comes near.
bool SpinUntil(const std::function<bool()>& Done) {
  QElapsedTimer clock;
  clock.start();
  while (!Done() && clock.elapsed() < 30000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  return Done();
}

TEST(QtMainThread, PostFromWorkerRunsOnTheQtLoop) {
  TQtMainThread service;
  std::atomic<bool> ran{false};
  std::thread::id ranOn;
  std::thread worker([&] {
    service.Post([&] {
      ranOn = std::this_thread::get_id();
      ran = true;
    });
  });
  // Post does not wait for the call, so the worker can be joined before the loop runs. ranOn needs
  // no atomic of its own: it is written before ran and read after ran is seen true.
  worker.join();
  EXPECT_TRUE(SpinUntil([&] { return ran.load(); }));
  EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST(QtMainThread, TimersRunFromTheQtLoopInOrder) {
  TQtMainThread service;
  std::string order;
  // Started in the reverse of their due order, so "ab" shows that the delay decides, and the
  // missing "x" that the stopped timer did not fire.
  service.StartSingleShot(20, [&] { order += "b"; });
  service.StartSingleShot(0, [&] { order += "a"; });
  const auto stopped = service.StartSingleShot(5, [&] { order += "x"; });
  service.StopTimer(stopped);
  int ticks = 0;
  TMainThreadService::TTimerId repeating = 0;
  repeating = service.StartRepeating(1, [&] {
    // The timer stops itself from within its own call. Its id is already stored, since no call
    // comes before the loop runs.
    if (++ticks == 3) service.StopTimer(repeating);
  });
  EXPECT_TRUE(SpinUntil([&] { return order == "ab" && ticks == 3; })) << order << ticks;
}

// A wait of the core serves the core's queue and timers only: a Qt event posted before it (input,
// a widget's timer, a command) stays queued until the Qt loop runs again.
TEST(QtMainThread, PumpUntilDispatchesNoQtEvent) {
  TQtMainThread service;
  bool qtEventRan = false;
  QTimer::singleShot(0, [&] { qtEventRan = true; });
  QMetaObject::invokeMethod(
      qApp, [&] { qtEventRan = true; }, Qt::QueuedConnection);
  std::atomic<int> sent{0};
  bool timerRan = false;
  service.StartSingleShot(1, [&] { timerRan = true; });
  std::thread worker([&] { service.Send([&] { sent = 1; }); });
  EXPECT_TRUE(service.PumpUntil([&] { return sent == 1 && timerRan; }, 30000));
  worker.join();
  // Both Qt events set this flag, so one of them slipping through the pump is enough to fail.
  EXPECT_FALSE(qtEventRan);
  EXPECT_TRUE(SpinUntil([&] { return qtEventRan; }));
}

TEST(QtMainThread, SendRaisesTheCallsExceptionInTheSender) {
  TQtMainThread service;
  std::atomic<bool> caught{false};
  std::thread worker([&] {
    try {
      service.Send([] { throw std::runtime_error("bad"); });
    } catch (const std::runtime_error& error) {
      caught = std::string(error.what()) == "bad";
    }
  });
  // The sender is still waiting for its call, so the loop must run before the join; the other
  // order would hang.
  EXPECT_TRUE(SpinUntil([&] { return caught.load(); }));
  worker.join();
}

// The drain the service asks of the Qt loop, held back: the calls queued stay queued.
struct TDrainHeld : QObject {
  bool Asked = false;
  bool eventFilter(QObject* /*Watched*/, QEvent* Event) override {
    // A queued call arrives at a QObject as a MetaCall event, and returning true keeps it from the
    // service. Other events pass.
    if (Event->type() != QEvent::MetaCall) return false;
    Asked = true;
    return true;
  }
};

TEST(QtMainThread, EndingReleasesWaitingSenders) {
  auto service = std::make_unique<TQtMainThread>();
  TDrainHeld held;
  service->installEventFilter(&held);
  // The worker calls through the link because the service is destroyed under it; the link outlives
  // it and then makes Send throw instead of waiting.
  auto link = service->Link();
  std::atomic<bool> released{false};
  std::thread worker([&] {
    try {
      link->Send([] {});
    } catch (const std::runtime_error&) {
      released = true;
    }
  });
  // The service ends while the call waits in its queue: the drain it asked for tells that the
  // call is there.
  EXPECT_TRUE(SpinUntil([&] { return held.Asked; }));
  service.reset();
  worker.join();
  EXPECT_TRUE(released);
  EXPECT_THROW(link->Send([] {}), std::runtime_error);
}

TEST(QtUiServices, MessageBoxShowsTextAndAnswersThePressedButton) {
  TQtUiServices ui;
  struct Case {
    uint32_t Flags;
    QMessageBox::StandardButton Press;
    int Answer;
    QString Default;
  };
  // The MB_DEFBUTTON flags pick by position: without one the first button is the default, and
  // MB_DEFBUTTON3 on Yes, No, Cancel gives Cancel.
  const Case cases[] = {
      {mb::MB_YESNOCANCEL | mb::MB_ICONQUESTION, QMessageBox::No, mb::IDNO, "&Yes"},
      {mb::MB_YESNOCANCEL | mb::MB_DEFBUTTON3, QMessageBox::Cancel, mb::IDCANCEL, "&Cancel"},
      {mb::MB_OKCANCEL | mb::MB_DEFBUTTON2, QMessageBox::Ok, mb::IDOK, "&Cancel"},
      {mb::MB_OK, QMessageBox::Ok, mb::IDOK, "&OK"},
  };
  for (const auto& c : cases) {
    test::TModalAnswer answer;
    answer.Arm(c.Press);
    EXPECT_EQ(ui.ShowMessageBox(nullptr, "Line \x80\r\nnext", "Caption", c.Flags), c.Answer);
    EXPECT_TRUE(answer.Seen);
    EXPECT_EQ(answer.Caption, "Caption");
    // The text goes in as Windows-1252 with CR LF and is shown as Unicode with a bare LF.
    EXPECT_EQ(answer.Text, QString::fromUtf8("Line \u20AC\nnext"));
    EXPECT_EQ(answer.DefaultButtonText.remove('&'), QString(c.Default).remove('&')) << c.Flags;
  }
}

TEST(QtUiServices, AMessageBoxIsAsWideAsItsCaption) {
  TQtUiServices ui;
  const QString caption =
      QStringLiteral("Not configuration file? A caption much longer than the text");
  test::TModalAnswer answer;
  answer.Arm(QMessageBox::Ok);
  ui.ShowMessageBox(nullptr, "File not read.", caption.toStdString(), mb::MB_OK);
  ASSERT_TRUE(answer.Seen);
  QFont bold = QApplication::font();
  bold.setBold(true);
  EXPECT_GT(answer.Width, QFontMetrics(bold).horizontalAdvance(caption));
}

TEST(QtUiServices, SystemColoursComeFromThePalette) {
  TQtUiServices ui;
  const QPalette palette = QApplication::palette();
  auto bgr = [](const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
  };
  EXPECT_EQ(ui.ResolveColor(0xFF000005u), bgr(palette.color(QPalette::Base)));    // window
  EXPECT_EQ(ui.ResolveColor(0xFF00000Fu), bgr(palette.color(QPalette::Button)));  // button face
  // Without 0xFF in the top byte the value is a plain colour and comes back unchanged.
  EXPECT_EQ(ui.ResolveColor(0x4A6EFFu), 0x4A6EFFu);
  // Red is the low byte: 0x4A6EFF splits into FF = 255 red, 6E = 110 green and 4A = 74 blue.
  EXPECT_EQ(ColorToQColor(0x4A6EFFu), QColor(255, 110, 74));
}

}  // namespace
}  // namespace qor
