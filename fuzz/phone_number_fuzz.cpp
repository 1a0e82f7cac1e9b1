// Feeds arbitrary text to the packed phone numbers of the modem settings, and arbitrary bytes as
// stored words: an accepted text reads back unchanged, a refused one is no storable number, and
// any stored words decode to a text that packs back to the same text.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/general_settings.h"

namespace {

using qor::EPhoneNumberError;
using qor::TModemSettingsData;
using qor::TPackedPhoneNumber;

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

// Whether the packed form can hold the text, worked out independently of the encoder.
bool Storable(std::string_view text) {
  if (text.empty()) return true;
  const bool plus = text.front() == '+';
  std::string_view digits = plus ? text.substr(1) : text;
  if (digits.empty() || digits.size() > 15) return false;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
  }
  const size_t n = text.size();
  if (n < (plus ? 11u : 10u)) return true;
  uint64_t high = 0;
  for (char c : digits.substr(0, digits.size() - 9))
    high = high * 10 + static_cast<uint64_t>(c - '0');
  return high <= (plus ? 55535u : 9999u);
}

void CheckText(std::string_view text, int slot) {
  TModemSettingsData modem;
  modem.Words.fill(0x5A5A);
  const auto n = static_cast<TModemSettingsData::TPhoneNumber>(slot);
  const TModemSettingsData before = modem;
  bool accepted = true;
  try {
    modem.SetPhoneNumber(n, text);
  } catch (const EPhoneNumberError&) {
    accepted = false;
  }
  Check(accepted == Storable(text));
  if (!accepted) {
    Check(modem.Words == before.Words);
    return;
  }
  Check(modem.GetPhoneNumber(n) == text);
  // The other numbers are untouched.
  for (int other = 0; other < TModemSettingsData::kPhoneNumberCount; ++other) {
    if (other == slot) continue;
    const auto o = static_cast<TModemSettingsData::TPhoneNumber>(other);
    Check(modem.GetPhoneNumber(o) == before.GetPhoneNumber(o));
  }
}

void CheckWords(const uint8_t* data, size_t size) {
  if (size < 7) return;
  TPackedPhoneNumber stored;
  stored.High = static_cast<uint16_t>(data[0] | data[1] << 8);
  stored.Low = static_cast<int32_t>(
      static_cast<uint32_t>(data[2]) | static_cast<uint32_t>(data[3]) << 8 |
      static_cast<uint32_t>(data[4]) << 16 | static_cast<uint32_t>(data[5]) << 24);
  stored.DigitCount = data[6] & 15;
  const std::string text = TModemSettingsData::DecodePhoneNumber(stored);
  if (!Storable(text)) return;
  const TPackedPhoneNumber again = TModemSettingsData::EncodePhoneNumber(text);
  Check(TModemSettingsData::DecodePhoneNumber(again) == text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  CheckText(text, static_cast<int>(size % TModemSettingsData::kPhoneNumberCount));
  CheckWords(data, size);
  return 0;
}
