#pragma once

// A configuration that the SCL dialogs reach through their context, a file choice the test
// answers, and the errors that reach the handler of unhandled errors.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QTimer>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/helpers/exceptions.h"
#include "iec61850ui/iec61850ui.h"
#include "model/setup_data.h"
#include "scoped_registration.h"
#include "shared_data.h"

namespace qor::test {

class SclDialogTest : public testing::Test {
 protected:
  SclDialogTest() {
    Config.GetProductSettings().SetProductCode("KXH");
    Config.Clear();
    Config.ClearModified();
  }
  ~SclDialogTest() override { DestroyIec61850Dialogs(); }

  // A file of the shared SCL set, read in place.
  static std::string Scl(std::string_view Name) { return SharedData("scl/" + std::string(Name)); }

  // A port of the protocol with one device of Objects objects after its status object.
  Device* AddDevice(int Protocol, int Objects) {
    Port* port = Config.InsertPortsSilent(nullptr, -1, 1);
    port->SetProtocol(static_cast<uint8_t>(Protocol));
    Device* dev = Config.InsertDevicesSilent(nullptr, false, -1, 1);
    dev->PortIndex = port->Index;
    if (Objects > 0) Config.InsertObjectsSilent(dev->Index, nullptr, -1, Objects);
    return dev;
  }

  template <class T>
  static T* Child(QWidget* Parent, const char* Name) {
    T* child = Parent->findChild<T*>(QString::fromLatin1(Name));
    EXPECT_NE(child, nullptr) << Name;
    return child;
  }

  TKXSetupData Config;
  std::vector<std::string> Chosen;  // what the next file choice answers
  int Choices = 0;
  std::vector<std::string> Errors;
  TScopedRegistration<TIec61850UIContext> Context{&SetIec61850UIContext,
                                                  TIec61850UIContext{[this] { return &Config; }}};
  TScopedRegistration<TIec61850OpenFunc> Open{&SetIec61850Open, [this](QWidget*) {
                                                ++Choices;
                                                return Chosen;
                                              }};
  // Each test starts without the reader of opened configurations, which RegisterIec61850UI sets.
  TScopedRegistration<T61850DataList::TFileReader> NoOpenReader{&Register61850OpenReader, {}};
  TScopedRegistration<TExceptionHandler> Handler{
      &RegisterExceptionHandler,
      [this](std::string_view Message) { Errors.emplace_back(Message); }};
};

}  // namespace qor::test
