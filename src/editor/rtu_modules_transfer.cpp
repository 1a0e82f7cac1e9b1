#include "editor/rtu_modules.h"

namespace qor {

// The exchange with a module over the IEC link: its state and its commands.
struct TRTUModules::TTransfer {};

void TRTUModules::TTransferDeleter::operator()(TTransfer* Transfer) const {
  delete Transfer;
}

void TRTUModules::InitTransfer() {
  FTransfer.reset(new TTransfer);
}
void TRTUModules::ClearWriteSequence() {}
void TRTUModules::ConfigureTransfer() {}
void TRTUModules::StartRead() {}
void TRTUModules::StartWrite() {}
void TRTUModules::Interrupt() {}
void TRTUModules::SendCommand(int) {}
void TRTUModules::Timer1Timer() {}
void TRTUModules::CommonArrived() {}

}  // namespace qor
