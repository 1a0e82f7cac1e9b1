#pragma once

// The log window: the last 500 messages of the editor's log, each with its time and tag.

#include <QDialog>

#include <string_view>

class QPlainTextEdit;

namespace qor {

class TLogForm : public QDialog {
 public:
  static constexpr int kMaxLines = 500;
  // What the window shows when it first opens.
  static constexpr int kShownColumns = 100;
  static constexpr int kShownLines = 25;

  explicit TLogForm(QWidget* Parent = nullptr);

  // "%s: [%s] %s" of the local date and time, Tag and Text (Windows-1252); the oldest line goes
  // once the window holds kMaxLines. Never raises. Main thread only: other threads hand their
  // messages to it first.
  void AddLine(std::string_view Tag, std::string_view Text);

 private:
  friend struct TLogFormTestAccess;

  QPlainTextEdit* RichEdit1 = nullptr;
};

// Made on first use and kept.
TLogForm* GetLogForm(QWidget* Parent = nullptr);

}  // namespace qor
