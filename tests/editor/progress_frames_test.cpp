/*
 * Drives the progress frame as a transfer would: a Begin call lists the steps, SetStepState moves
 * a step on by its key, and the tests read the outcome from the step lines or the text document
 * they are drawn into. After a SetStepState, a test that reads a row calls Draw first, which runs
 * the redraw timer's handler by hand, since no event loop runs here. In the states used, 1 is not
 * begun, 2 running, 3 done, 4 failed, 5 skipped and 6 the finished end step.
 */
#include "editor/dialogs/progress_frames.h"
#include "test_access.h"

#include <string>
#include <vector>

#include "foundation/ui_services.h"
#include "recorded_questions.h"
#include "scoped_registration.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QThread>
#include <QTimer>

namespace qor {
namespace {

// Index counts from 0 while the drawn numbers count from 1, so Row(frame, 0) gives " 1. Write
// file". A block past the end has an empty text, so a missing row fails the comparison instead of
// crashing.
QString Row(TFrame_ProgressInfo& Frame, int Index) {
  return TProgressFramesTestAccess::RichEdit1(
             *TProgressFramesTestAccess::Frame_ProgressSteps1(Frame))
      ->document()
      ->findBlockByNumber(Index)
      .text();
}

// The format of a character of a row.
QTextCharFormat FormatAt(TFrame_ProgressInfo& Frame, int Row, int Column) {
  QTextDocument* document =
      TProgressFramesTestAccess::RichEdit1(*TProgressFramesTestAccess::Frame_ProgressSteps1(Frame))
          ->document();
  QTextCursor cursor(document);
  // charFormat() describes the character before the cursor, hence the + 1: column 5 of the first
  // row puts the cursor at 6 and reads the character at 5. In " 1. Write file" column 1 is the
  // step's number and column 5 lies in its name.
  cursor.setPosition(document->findBlockByNumber(Row).position() + Column + 1);
  return cursor.charFormat();
}

void Draw(TFrame_ProgressInfo& Frame) {
  TProgressFramesTestAccess::Frame_ProgressSteps1(Frame)->Timer_ProgressUpdateTimer();
}

TEST(ProgressFrames, OpenerListsTheRoadsSteps) {
  TFrame_ProgressInfo frame;
  frame.BeginWriteTarXz();
  EXPECT_EQ(frame.FileKind, 3);
  EXPECT_EQ(frame.IsRead, 0);
  EXPECT_EQ(frame.PanelHeight, 100);
  EXPECT_TRUE(TProgressFramesTestAccess::Label_Info(frame)->text().endsWith("] Write tar.xz"));
  EXPECT_EQ(TProgressFramesTestAccess::Button_Cancel(frame)->text(), "Cancel");
  EXPECT_TRUE(
      TProgressFramesTestAccess::Frame_ProgressSteps1(frame)->Timer_ProgressUpdate->isActive());
  // Nothing has called Draw here: the opener itself must put the rows into the text.
  const QString expected[] = {" 1. Write file", " 2. MD5 check", " 3. Apply confirmation",
                              " 4. Applying and sending reset", " 5. Done"};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Row(frame, i), expected[i]);
  EXPECT_EQ(FormatAt(frame, 0, 5).foreground().color(), QColor(Qt::gray));
  EXPECT_EQ(FormatAt(frame, 0, 1).fontWeight(), QFont::Bold);
}

TEST(ProgressFrames, LeavingAStepFreezesItAsDone) {
  TFrame_ProgressInfo frame;
  frame.BeginReadTarXz();
  frame.SetStepState("DOWNLOAD", 2, "Connecting..");
  Draw(frame);
  const QRegularExpression running(R"(^ 1\. Read file \(00:00\.\d{3}\) Connecting\.\.$)");
  EXPECT_TRUE(running.match(Row(frame, 0)).hasMatch()) << Row(frame, 0).toStdString();
  EXPECT_EQ(FormatAt(frame, 0, 5).fontWeight(), QFont::Bold);

  // DOWNLOAD is not reported as done; starting MD5 is what moves it from state 2 to 3 and stops
  // its time.
  frame.SetStepState("MD5", 2, "md5sum ok");
  Draw(frame);
  TProgressLine* download =
      TProgressFramesTestAccess::Frame_ProgressSteps1(frame)->Lines().GetLine(0);
  EXPECT_EQ(download->State, 3);
  const QString frozen = Row(frame, 0);
  EXPECT_EQ(FormatAt(frame, 0, 5).fontWeight(), QFont::Normal);
  EXPECT_TRUE(QRegularExpression(R"(^ 2\. MD5 check \(00:00\.0\d\d\) md5sum ok$)")
                  .match(Row(frame, 1))
                  .hasMatch())
      << Row(frame, 1).toStdString();
  // With a running clock 30 ms would change the printed milliseconds, so an equal row shows that
  // the time was fixed when the step was left.
  QThread::msleep(30);
  Draw(frame);
  EXPECT_EQ(Row(frame, 0), frozen);
}

TEST(ProgressFrames, GeneralErrorKeepsASpecificOne) {
  TFrame_ProgressInfo frame;
  frame.BeginReadBin();
  frame.SetStepState("MD5", 4, "md5sum error");
  // The leading "#" marks a general note. MD5 has already failed with a text of its own, so the
  // note must not replace it.
  frame.SetStepState("MD5", 4, "#Error: check log");
  EXPECT_EQ(TProgressFramesTestAccess::Frame_ProgressSteps1(frame)->Lines().GetLine(1)->Text,
            "md5sum error");
  // DOWNLOAD is running, not failed, so its text "Connected" gives way to the note, which is drawn
  // without the "#".
  frame.SetStepState("DOWNLOAD", 2, "Connected");
  frame.SetStepState("DOWNLOAD", 4, "#Error: check log");
  Draw(frame);
  EXPECT_TRUE(Row(frame, 0).endsWith(") Error: check log")) << Row(frame, 0).toStdString();
  // A general note over a general note: still shown without its mark.
  frame.SetStepState("DOWNLOAD", 2, "Connected");
  frame.SetStepState("DOWNLOAD", 4, "#Exited on signal SIGKILL (Killed)");
  Draw(frame);
  EXPECT_TRUE(Row(frame, 0).endsWith(") Exited on signal SIGKILL (Killed)"));
  EXPECT_EQ(FormatAt(frame, 0, 5).foreground().color(), QColor(Qt::red));
  EXPECT_EQ(TProgressFramesTestAccess::Button_Cancel(frame)->text(), "Close");
  EXPECT_EQ(frame.CancelTag, 1);
}

TEST(ProgressFrames, UnlistedKeyOnlyClosesTheRunningStep) {
  TFrame_ProgressInfo frame;
  frame.BeginGetLogs();
  frame.SetStepState("CMD", 2, {});
  // OPEN has no line in the list for logs. Starting it still ends CMD, but no line takes its
  // place, so the current line stays the first one, now done.
  frame.SetStepState("OPEN", 2, "Opening..");
  TFrame_ProgressSteps& steps = *TProgressFramesTestAccess::Frame_ProgressSteps1(frame);
  EXPECT_EQ(steps.Lines().GetLine(0)->State, 3);
  EXPECT_EQ(steps.CurrentLine(), steps.Lines().GetLine(0));
  for (int i = 1; i < steps.Lines().Count(); ++i) EXPECT_EQ(steps.Lines().GetLine(i)->State, 1);
}

TEST(ProgressFrames, SkippedStepIsStruckOutAndLeavesNoCurrentLine) {
  TFrame_ProgressInfo frame;
  frame.BeginReadTarXz();
  frame.SetStepState("MD5", 5, {});
  Draw(frame);
  EXPECT_EQ(TProgressFramesTestAccess::Frame_ProgressSteps1(frame)->CurrentLine(), nullptr);
  EXPECT_EQ(Row(frame, 1), " 2. MD5 check");
  EXPECT_TRUE(FormatAt(frame, 1, 5).fontStrikeOut());
  // A step that begins closes a running one; a skipped one must keep state 5 and not become 3.
  frame.SetStepState("DOWNLOAD", 2, {});
  EXPECT_EQ(TProgressFramesTestAccess::Frame_ProgressSteps1(frame)->Lines().GetLine(1)->State, 5);
}

TEST(ProgressFrames, SaveStepAsksForTheFileAndEndsTheRoad) {
  TFrame_ProgressInfo frame;
  frame.BeginGetLogs();
  QString saved;
  int dialogs = 0;
  frame.DeviceHost = [] { return QString("10.0.0.2"); };
  frame.ExecDialog = [&](QFileDialog& dialog) {
    ++dialogs;
    EXPECT_EQ(dialog.windowTitle(), "Save Logs");
    dialog.selectFile("/tmp/logs.tar.gz");
    return true;
  };
  frame.SaveLogsTo = [&](const QString& file, QString&) {
    saved = file;
    return true;
  };
  // The box may stay open for minutes: the step and its time end before it shows.
  struct TBoxAfterTheEnd : test::TRecordedQuestions {
    TFrame_ProgressSteps* Steps = nullptr;
    int ShowMessageBox(void* Owner, std::string_view Text, std::string_view Caption,
                       uint32_t Flags) override {
      EXPECT_EQ(Steps->Lines().GetLine(4)->State, 3);
      EXPECT_EQ(Steps->Lines().GetLine(5)->State, 6);
      EXPECT_FALSE(Steps->Timer_ProgressUpdate->isActive());
      return TRecordedQuestions::ShowMessageBox(Owner, Text, Caption, Flags);
    }
  } boxes;
  // Must be set before SetStepState, which asks for the file, saves and shows the box before it
  // returns.
  boxes.Steps = TProgressFramesTestAccess::Frame_ProgressSteps1(frame);
  test::TScopedRegistration<TUiServices*> guard{SetUiServices, &boxes};
  frame.SetStepState("SAVE", 2, {});
  EXPECT_EQ(dialogs, 1);
  EXPECT_TRUE(saved.endsWith("logs.tar.gz"));
  EXPECT_EQ(boxes.Asked, std::vector<std::string>{"Logs written:\r\n" + saved.toStdString()});
  EXPECT_FALSE(TProgressFramesTestAccess::Button_Save(frame)->isHidden());
  EXPECT_EQ(TProgressFramesTestAccess::Frame_ProgressSteps1(frame)->Lines().GetLine(5)->State, 6);
  EXPECT_EQ(TProgressFramesTestAccess::Button_Cancel(frame)->text(), "Close");
  EXPECT_FALSE(
      TProgressFramesTestAccess::Frame_ProgressSteps1(frame)->Timer_ProgressUpdate->isActive());
}

TEST(ProgressFrames, ASaveThatFailsFailsTheSaveStepAndNotDone) {
  TFrame_ProgressInfo frame;
  frame.BeginGetLogs();
  frame.ExecDialog = [&](QFileDialog& dialog) {
    dialog.selectFile("/nonexistent/logs.tar.gz");
    return true;
  };
  // The save is refused here, whatever the path; the text put into error becomes the text of the
  // save step.
  frame.SaveLogsTo = [&](const QString&, QString& error) {
    error = "the folder is read-only";
    return false;
  };
  frame.SetStepState("SAVE", 2, {});
  TFrame_ProgressSteps& steps = *TProgressFramesTestAccess::Frame_ProgressSteps1(frame);
  EXPECT_EQ(steps.Lines().GetLine(4)->State, 4);
  EXPECT_EQ(steps.Lines().GetLine(4)->Text, "the folder is read-only");
  // The end step stays untouched, yet the button reads Close and Save is shown: a failed save also
  // ends the road.
  EXPECT_EQ(steps.Lines().GetLine(5)->State, 1);
  EXPECT_EQ(TProgressFramesTestAccess::Button_Cancel(frame)->text(), "Close");
  EXPECT_FALSE(TProgressFramesTestAccess::Button_Save(frame)->isHidden());
}

TEST(ProgressFrames, CancelOnlyWhileTheRoadRuns) {
  TFrame_ProgressInfo frame;
  int cancels = 0;
  frame.OnCancelTransfers = [&] { ++cancels; };
  frame.BeginReadBin();
  TProgressFramesTestAccess::Button_Cancel(frame)->click();
  // State 6 on the end step finishes the road, so the second click must not reach
  // OnCancelTransfers: one call from two clicks.
  frame.SetStepState("DONE", 6, {});
  TProgressFramesTestAccess::Button_Cancel(frame)->click();
  EXPECT_EQ(cancels, 1);
}

TEST(ProgressFrames, SaveOriginalCopiesTheDownloadedFile) {
  QTemporaryDir folder;
  const QString source = folder.filePath("kxSetup.bin");
  const QString target = folder.filePath("copy.bin");
  QFile file(source);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("image");
  // Closed before the copy so that the bytes have left the buffer and the source is complete on
  // disk.
  file.close();
  TFrame_ProgressInfo frame;
  frame.DownloadedFile = [&](int kind) { return kind == 2 ? source : QString(); };
  frame.ExecDialog = [&](QFileDialog& dialog) {
    EXPECT_EQ(dialog.nameFilters(), QStringList{"bin (*.bin)"});
    dialog.selectFile(target);
    return true;
  };
  frame.BeginReadBin();
  EXPECT_TRUE(TProgressFramesTestAccess::Button_SaveOrig(frame)->isHidden());
  // The downloaded file is offered once its checksum is reported good; before that the button
  // stays hidden.
  frame.SetStepState("MD5", 2, "md5sum ok");
  EXPECT_FALSE(TProgressFramesTestAccess::Button_SaveOrig(frame)->isHidden());
  test::TRecordedQuestions boxes;
  test::TScopedRegistration<TUiServices*> guard{SetUiServices, &boxes};
  TProgressFramesTestAccess::Button_SaveOrig(frame)->click();
  QFile copy(target);
  ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
  EXPECT_EQ(copy.readAll(), "image");
  EXPECT_EQ(boxes.Asked,
            std::vector<std::string>{"Configuration written:\r\n" + target.toStdString()});
  // A copy that cannot be written says so, and why.
  boxes.Asked.clear();
  frame.ExecDialog = [&](QFileDialog& dialog) {
    dialog.selectFile(folder.filePath("no/such/folder/copy.bin"));
    return true;
  };
  TProgressFramesTestAccess::Button_SaveOrig(frame)->click();
  ASSERT_EQ(boxes.Asked.size(), 1u);
  EXPECT_TRUE(boxes.Asked[0].starts_with("Configuration not written\r\n")) << boxes.Asked[0];
}

TEST(ProgressFrames, LowFrameStopsTheRedraw) {
  // Inside the editor's panel, which sets its height.
  QWidget panel;
  auto* frame = new TFrame_ProgressInfo(&panel);
  frame->BeginReadBin();
  // A hidden widget gets its resize event only once shown, so without this the resizes below would
  // not reach the frame at once.
  panel.show();
  QTimer* timer = TProgressFramesTestAccess::Frame_ProgressSteps1(*frame)->Timer_ProgressUpdate;
  // The redraw is switched by height: 20 pixels stop it and 80 start it again, so the limit lies
  // between them.
  frame->resize(300, 20);
  EXPECT_FALSE(timer->isActive());
  frame->resize(300, 80);
  EXPECT_TRUE(timer->isActive());
}

}  // namespace
}  // namespace qor
