#include "foundation/ui_services.h"

#include <cstdio>
#include <string>

#include "foundation/app_log.h"

namespace qor {

namespace {

std::atomic<bool> gUnattended{false};

}  // namespace

void SetUnattended(bool On) {
  gUnattended = On;
}

bool IsUnattended() {
  return gUnattended.load();
}

void ReportUnattended(std::string_view Caption, std::string_view Text) {
  // A caption that ends in its own mark ("Error.") is not marked twice.
  while (!Caption.empty() &&
         (Caption.back() == '.' || Caption.back() == ':' || Caption.back() == ' ')) {
    Caption.remove_suffix(1);
  }
  std::string line(Caption);
  if (!line.empty()) line += ": ";
  // One line, so that a script can take it as one message.
  for (char c : Text) {
    if (c == '\n') {
      if (!line.empty() && line.back() != ' ') line += ' ';
    } else if (c == '\r') {
      continue;
    } else if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
      // Device and tool texts reach a terminal: no control sequence passes.
      line += ' ';
    } else {
      line += c;
    }
  }
  AppLogFile().LogInfo("Unattended", line);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

}  // namespace qor
