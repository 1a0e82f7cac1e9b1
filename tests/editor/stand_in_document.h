/*
 * Getters hand out plain pointers and references into members that the document owns, so they stay
 * good only while the document lives and the member is not replaced. The members are public: a
 * test sets an answer before the call and reads the record after it. Counters and vectors grow
 * with each call and nothing here resets them, so a later check also sees what earlier steps left.
 */
#pragma once

// A document without the editor form: it holds a configuration, answers every question with a
// set answer and records what it was asked to show, refresh and log.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "editor/document/editor_document.h"
#include "editor/grids/grid_binder.h"
#include "foundation/ui_services.h"
#include "model/setup_data.h"

namespace qor::test {

class TStandInDocument : public TEditorDocument {
 public:
  TKXSetupData* GetSetupData() const override { return Setup.get(); }
  TKXSetupData* GetPreviousSetupData() const override { return Previous.get(); }
  // Setup is read without a null check and has to stay set, while Previous starts out null and is
  // then returned as null.
  bool IsModified() const override { return Setup->IsModified(); }
  const std::string& CurrentFileName() const override { return FileName; }
  int CurrentFileKind() const override { return FileKind; }
  void SetCurrentFile(const std::string& Name, int Kind) override {
    FileName = Name;
    FileKind = Kind;
  }
  bool IsExternalEditorLocked() const override { return Locked; }
  void FinishGridEdits() override { ++GridEditsFinished; }
  const TLinuxDeviceInfo* GetDeviceInfo() const override { return DeviceInfo; }
  void RefreshGrids(TQorGrid* Grid) override { Refreshed.push_back(Grid); }
  void UpdateProductViews() override {}
  void RefreshLinuxView() override { ++LinuxViewRefreshes; }
  // The method is const but the settings can still be changed, because a const unique_ptr does not
  // make its target const.
  TDataToGridCommonSettings& GridSettings() const override { return *Settings; }
  void ShowDeviceObjects(Device& Dev) override { Shown.push_back(&Dev); }
  // Caption and flags are dropped. Answer also serves AskYesNo, so a test that wants a refusal
  // sets it before either call.
  int MessageBox(std::string_view Text, std::string_view, uint32_t) override {
    Messages.emplace_back(Text);
    return Answer;
  }
  int AskYesNo(std::string_view Text, std::string_view) override {
    Messages.emplace_back(Text);
    return Answer;
  }
  void Log(std::string_view Kind, std::string_view Text) override {
    Logged.push_back(std::string(Kind) + ": " + std::string(Text));
  }

  std::unique_ptr<TKXSetupData> Setup = std::make_unique<TKXSetupData>();
  std::unique_ptr<TKXSetupData> Previous;
  std::unique_ptr<TDataToGridCommonSettings> Settings =
      std::make_unique<TDataToGridCommonSettings>();
  std::string FileName;
  int FileKind = 0;
  bool Locked = false;
  int Answer = mb::IDYES;
  int LinuxViewRefreshes = 0;
  int GridEditsFinished = 0;
  const TLinuxDeviceInfo* DeviceInfo = nullptr;
  std::vector<TQorGrid*> Refreshed;
  std::vector<Device*> Shown;
  std::vector<std::string> Messages;
  std::vector<std::string> Logged;
};

}  // namespace qor::test
