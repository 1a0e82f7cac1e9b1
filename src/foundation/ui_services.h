#pragma once

// Services that only the user interface can give (message boxes, system colours), declared here so
// that the core can ask for them. The Qt program installs its implementation at start-up; until
// then, and in tests and headless runs, a default answers without asking anybody. While the
// program runs unattended no box is shown at all, whatever is installed.

#include <atomic>
#include <cstdint>
#include <string_view>

namespace qor {

// Message box flags and answers with the values of the Windows message box.
namespace mb {
inline constexpr uint32_t MB_OK = 0x00;
inline constexpr uint32_t MB_OKCANCEL = 0x01;
inline constexpr uint32_t MB_ABORTRETRYIGNORE = 0x02;
inline constexpr uint32_t MB_YESNOCANCEL = 0x03;
inline constexpr uint32_t MB_YESNO = 0x04;
inline constexpr uint32_t MB_RETRYCANCEL = 0x05;
inline constexpr uint32_t MB_TYPEMASK = 0x0F;
inline constexpr uint32_t MB_ICONHAND = 0x10;
inline constexpr uint32_t MB_ICONERROR = MB_ICONHAND;
inline constexpr uint32_t MB_ICONQUESTION = 0x20;
inline constexpr uint32_t MB_ICONEXCLAMATION = 0x30;
inline constexpr uint32_t MB_ICONWARNING = MB_ICONEXCLAMATION;
inline constexpr uint32_t MB_ICONASTERISK = 0x40;
inline constexpr uint32_t MB_ICONINFORMATION = MB_ICONASTERISK;
inline constexpr uint32_t MB_DEFBUTTON1 = 0x000;
inline constexpr uint32_t MB_DEFBUTTON2 = 0x100;
inline constexpr uint32_t MB_DEFBUTTON3 = 0x200;
inline constexpr uint32_t MB_DEFMASK = 0xF00;

inline constexpr int IDOK = 1;
inline constexpr int IDCANCEL = 2;
inline constexpr int IDABORT = 3;
inline constexpr int IDRETRY = 4;
inline constexpr int IDIGNORE = 5;
inline constexpr int IDYES = 6;
inline constexpr int IDNO = 7;

// The answer of the button that the flags mark as default (MB_DEFBUTTON1..3; the first button when
// the mark names a button the set does not have).
constexpr int DefaultButton(uint32_t Flags) {
  constexpr int buttons[6][3] = {{IDOK, 0, 0},
                                 {IDOK, IDCANCEL, 0},
                                 {IDABORT, IDRETRY, IDIGNORE},
                                 {IDYES, IDNO, IDCANCEL},
                                 {IDYES, IDNO, 0},
                                 {IDRETRY, IDCANCEL, 0}};
  uint32_t type = Flags & MB_TYPEMASK;
  if (type > 5) type = 0;
  uint32_t which = (Flags & MB_DEFMASK) >> 8;
  int answer = which < 3 ? buttons[type][which] : 0;
  return answer != 0 ? answer : buttons[type][0];
}

// The answer of a box nobody may answer: No where the box has it (a save question then saves
// nothing), else Cancel, else its first button (OK, Abort).
constexpr int DeclinedButton(uint32_t Flags) {
  switch (Flags & MB_TYPEMASK) {
    case MB_OKCANCEL:
    case MB_RETRYCANCEL:
      return IDCANCEL;
    case MB_ABORTRETRYIGNORE:
      return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
      return IDNO;
    default:
      return IDOK;
  }
}
}  // namespace mb

class TUiServices {
 public:
  virtual ~TUiServices() = default;
  // Owner is the window the box belongs to (a QWidget* on the Qt side), or null. Text and
  // Caption are Windows-1252. Returns the pressed button (mb::IDOK...).
  virtual int ShowMessageBox(void* Owner, std::string_view Text, std::string_view Caption,
                             uint32_t Flags) = 0;
  // A colour as 0x00BBGGRR; a system colour (high byte set) resolved to its current RGB value.
  virtual uint32_t ResolveColor(uint32_t Color) = 0;
};

// Asks nobody: a message box answers its default button; system colours become black.
class THeadlessUiServices : public TUiServices {
 public:
  int ShowMessageBox(void* /*Owner*/, std::string_view /*Text*/, std::string_view /*Caption*/,
                     uint32_t Flags) override {
    return mb::DefaultButton(Flags);
  }
  uint32_t ResolveColor(uint32_t Color) override { return (Color & 0xFF000000u) != 0 ? 0 : Color; }
};

namespace detail {
inline THeadlessUiServices gHeadlessUiServices;
inline std::atomic<TUiServices*> gUiServices{nullptr};
}  // namespace detail

// The implementation stays owned by the caller and must outlive its use; null restores the
// headless default. Returns the implementation it replaces (null for the default).
inline TUiServices* SetUiServices(TUiServices* Services) {
  return detail::gUiServices.exchange(Services);
}

inline TUiServices& UiServices() {
  TUiServices* services = detail::gUiServices.load();
  return services != nullptr ? *services : detail::gHeadlessUiServices;
}

// Unattended: a run that nobody watches (the automatic SSH run). Safe from any thread.
void SetUnattended(bool On);
bool IsUnattended();
// The caption and text of a box nobody is shown, as one line on standard error and in the
// program log.
void ReportUnattended(std::string_view Caption, std::string_view Text);

// Unattended, the box is reported and declined (mb::DeclinedButton).
inline int ShowMessageBox(void* Owner, std::string_view Text, std::string_view Caption,
                          uint32_t Flags) {
  if (IsUnattended()) {
    ReportUnattended(Caption, Text);
    return mb::DeclinedButton(Flags);
  }
  return UiServices().ShowMessageBox(Owner, Text, Caption, Flags);
}

}  // namespace qor
