/*
 * Drives the editor's main window as a user would and checks that its Linux menu entries bring up
 * dialogs with the right titles, then that two entries of the Linux files tree lead to the same
 * SNMP dialog. Context, frame factory and dialog getters are global registrations, so they are
 * wrapped in scoped objects before RegisterLinuxUI fills them.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDialog>

#include <string>
#include <utility>

#include "editor/form/editor_form.h"
#include "editor/helpers/editor_interfaces.h"
#include "linuxui/linux_files_frame.h"
#include "linuxui/linuxui.h"
#include "linuxui/settings_dialog.h"
#include "linuxui_fixture.h"
#include "scoped_registration.h"

namespace qor::test {
namespace {

// The editor's menu entries and the Linux tab's "Form" entries open the dialogs the program's
// start-up registers.
TEST(LinuxMenuDialogsTest, TheMenuAndTheLinuxTabOpenTheRegisteredDialogs) {
  TScopedRegistration<TLinuxUIContext> context(
      &SetLinuxUIContext,
      EditorContext(&Mainform_kxdExists, &GetCurrentSetupData, &GetLinuxConfFrame));
  TScopedRegistration<TLinuxConfFrameFactory> factory(&RegisterLinuxConfFrameFactory, nullptr);
  // Binds one dialog kind, because the scoped registration calls a function of the getter alone
  // while RegisterLinuxDialogGetter also needs the kind.
  auto getter = [](TLinuxDialog Which) {
    return [Which](TDialogGetter Getter) {
      return RegisterLinuxDialogGetter(Which, std::move(Getter));
    };
  };
  TScopedRegistration<TDialogGetter> routing(getter(TLinuxDialog::StaticRouting), nullptr);
  TScopedRegistration<TDialogGetter> snmp(getter(TLinuxDialog::SNMP), nullptr);
  TScopedRegistration<TDialogGetter> comtrade(getter(TLinuxDialog::Comtrade), nullptr);
  TScopedRegistration<TDialogGetter> time(getter(TLinuxDialog::Time), nullptr);
  TScopedRegistration<TDialogGetter> zones(getter(TLinuxDialog::TZList), nullptr);
  // An editor left by an earlier test goes first, so the one fetched below is used only after the
  // getters are in place.
  DestroyMainform_kxd();
  RegisterLinuxUI(EditorContext(&Mainform_kxdExists, &GetCurrentSetupData, &GetLinuxConfFrame));
  TMainform_kxd* editor = GetMainform_kxd();
  editor->Session().GetProductSettings().SetProductCode("KXH");
  editor->ShowEditor();

  struct Case {
    QAction* Item;
    const char* Title;
  };
  for (const Case& c :
       {Case{editor->findChild<QAction*>(QStringLiteral("menuStaticRouting1")), "Static Routing"},
        Case{editor->findChild<QAction*>(QStringLiteral("menuSNMP1")), "SNMP"},
        Case{editor->findChild<QAction*>(QStringLiteral("menuComtrade1")), "Comtrade"}}) {
    SCOPED_TRACE(c.Title);
    ASSERT_TRUE(c.Item->isEnabled());
    std::string seen;
    // Armed before trigger(), which comes back only once the modal dialog is closed.
    WhenModal([&seen](QWidget* Modal) {
      seen = Modal->windowTitle().toStdString();
      if (auto* dialog = qobject_cast<QDialog*>(Modal)) dialog->reject();
    });
    c.Item->trigger();
    EXPECT_EQ(seen, c.Title);
  }

  auto* frame = dynamic_cast<TLinuxFilesFrame*>(editor->Session().GetLinuxConfFrame());
  ASSERT_NE(frame, nullptr);
  frame->BuildFileTree();
  for (const char* key : {"snmpd.conf", "snmpd"}) {
    TConfigElem* entry = frame->FindEntry(key);
    ASSERT_NE(entry, nullptr) << key;
    ASSERT_TRUE(entry->GetFormGetter()) << key;
    EXPECT_EQ(entry->GetFormGetter()(), GetFormSNMP()) << key;
  }
  EXPECT_EQ(GetFormSNMP()->windowTitle(), "SNMP");
  // Both are torn down while the scoped registrations still stand; those end with the test's
  // scope.
  DestroyMainform_kxd();
  DestroyLinuxDialogs();
}

}  // namespace
}  // namespace qor::test
