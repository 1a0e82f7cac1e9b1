// What an RTU module reports is outside input: whatever words it holds, a read must show them as
// texts that a write turns back into the same words. Octet 0 picks the module kind; the rest are
// the module's words (common words, then the AI, DI, formula and DO rows), little-endian,
// repeated as far as the image needs them. The version word always names the kind picked.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "comm/iec_channels.h"
#include "comm/rtu_transfer.h"
#include "core/core_init.h"
#include "formats/rtu_module_csv.h"

namespace {

// A failed check names its line before it stops.
void Check(bool ok, int line = __builtin_LINE()) {
  if (ok) return;
  std::fprintf(stderr, "rtu_module_image: check at line %d failed\n", line);
  __builtin_trap();
}

constexpr qor::TRTUModuleKind kKinds[] = {qor::rmkDI, qor::rmkAI, qor::rmkDO, qor::rmkCombi};

// A window that says yes and shows nothing.
class TSilentWindow : public qor::TRTUTransferHost {
 public:
  void CommonToControls() override {}
  void GridsFilled() override {}
  void UpdateDoubleInputs() override {}
  void SetMessage(const std::string& Text) override { Message = Text; }
  void SetProgress(int) override {}
  bool Confirm(const std::string&) override { return true; }
  std::string Message;
};

using TImage = qor::TRTUParamImageData;

template <class TRows>
void Fill(TRows& Rows, const std::vector<uint16_t>& Words, std::size_t& At) {
  for (auto& row : Rows) {
    for (auto& word : row) word = Words[At++ % Words.size()];
  }
}

template <class TRows>
void Mark(TRows& Rows) {
  for (auto& row : Rows) row.fill(1);
}

// The words of the section just posted equal the module's, as far as the image's counts go.
template <class TRows>
void Same(const TRows& Sent, const TRows& Module, int Rows, int Width) {
  for (int r = 0; r < Rows; ++r) {
    for (int p = 0; p < Width; ++p) {
      const auto ri = static_cast<std::size_t>(r);
      const auto pi = static_cast<std::size_t>(p);
      Check(Sent[ri][pi] == Module[ri][pi]);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* /*argc*/, char*** /*argv*/) {
  qor::InitCore();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  const qor::TRTUModuleKind kind = kKinds[data[0] % 4];
  std::vector<uint16_t> words;
  for (std::size_t i = 1; i + 1 < size; i += 2) {
    words.push_back(static_cast<uint16_t>(data[i] | (data[i + 1] << 8)));
  }

  qor::TIecTables tables;
  tables.Access([](qor::TIecTableData& table) {
    table.Channels[1].Controllers[1].ControllerNumber = 1;
    table.Channels[1].BaudCode = 8;
  });
  qor::TRTUParamImage image;
  qor::TRTUModuleData module;
  module.Selected = kind;
  module.Configure();
  TSilentWindow window;
  qor::TRTUTransfer transfer(module, window, tables, image);
  transfer.ConfigureModule();

  // The module's answer to a read.
  TImage sent = image.Access([&](TImage& d) {
    std::size_t at = 0;
    for (auto& word : d.CommonWords) word = words[at++ % words.size()];
    Fill(d.AIWords, words, at);
    Fill(d.DIWords, words, at);
    Fill(d.FormulaWords, words, at);
    Fill(d.DOWords, words, at);
    uint16_t& version = d.CommonWords[qor::cRTUVersionWord];
    // A DI module of version 4 shows 20 of its rows; that is what it has.
    if ((version >> 8 & 0x0F) == 4) version = static_cast<uint16_t>(version ^ 0x0100);
    version = static_cast<uint16_t>((version & 0x0FFF) | (kind << 12));
    // The first input has no operator, and operators beyond "XOR" have no text to come back
    // from.
    for (auto& row : d.FormulaWords) {
      for (std::size_t w = 1; w < row.size(); ++w) {
        if (w == 1 || (row[w] >> 8 & 0x7F) > 3) row[w] = static_cast<uint16_t>(row[w] & 0x80FF);
      }
    }
    d.CommonReceived.fill(1);
    Mark(d.AIReceived);
    Mark(d.DIReceived);
    Mark(d.FormulaReceived);
    Mark(d.DOReceived);
    d.RequestCommon = true;
    d.RequestAI = kind == qor::rmkAI || kind == qor::rmkCombi;
    d.RequestDI = kind == qor::rmkDI || kind == qor::rmkCombi;
    d.RequestDO = kind == qor::rmkDO || kind == qor::rmkCombi;
    return d;
  });
  Check(transfer.ImageToGrids() == qor::TRTUTransfer::cReadComplete);
  Check(module.Kind == kind);

  // The whole write sequence, each step confirmed at once.
  const auto done = [&] {
    image.Access([](TImage& d) {
      d.CommonReceived.fill(1);
      Mark(d.AIReceived);
      Mark(d.DIReceived);
      Mark(d.FormulaReceived);
      Mark(d.DOReceived);
    });
    tables.Access(
        [](qor::TIecTableData& table) { table.Channels[1].Controllers[1].TransferDone = 1; });
    transfer.Tick();
  };
  transfer.WriteCommand();
  int steps = 0;
  for (int guard = 0; guard < 8; ++guard) {
    transfer.Tick();
    if (!transfer.WritePending()) break;
    ++steps;
    image.Access([&](TImage& d) {
      if (d.RequestCommon) {
        for (std::size_t w = 0; w < qor::cRTUCommonWordsEncoded; ++w) {
          const uint16_t mask = w == 8 ? 0x1F : 0xFFFF;
          Check((d.CommonWords[w] & mask) == (sent.CommonWords[w] & mask));
        }
      }
      if (d.RequestAI) Same(d.AIWords, sent.AIWords, d.AIRows, d.AIParams);
      if (d.RequestDI) {
        Same(d.DIWords, sent.DIWords, d.DIRows, d.DIParams);
        Same(d.FormulaWords, sent.FormulaWords, d.FormulaRows, d.FormulaWordsPerRow);
      }
      if (d.RequestDO) Same(d.DOWords, sent.DOWords, d.DORows, d.DOParams);
    });
    done();
  }
  Check(window.Message == "OK");
  Check(steps == (kind == qor::rmkCombi ? 4 : 2));
  Check(tables.Access([](qor::TIecTableData& table) {
    return table.Channels[1].Controllers[1].ResetCommand;
  }) == 1);
  return 0;
}
