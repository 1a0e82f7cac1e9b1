#include <gtest/gtest.h>

#include <QTabWidget>

#include "editor/form/editor_form.h"
#include "editor/helpers/editor_interfaces.h"
#include "linuxconf/linux_conf.h"
#include "linuxconf/network_settings.h"
#include "linuxui/linux_files_frame.h"
#include "linuxui/linuxui.h"
#include "scoped_registration.h"

namespace qor::test {
namespace {

// The editor with the Linux tab registered as the program's start-up registers it.
TEST(EditorLinuxTabTest, TheEditorMakesTheTabAndFeedsItFromItsConfiguration) {
  TScopedRegistration<TLinuxUIContext> context(
      &SetLinuxUIContext,
      EditorContext(&Mainform_kxdExists, &GetCurrentSetupData, &GetLinuxConfFrame));
  TScopedRegistration<TLinuxConfFrameFactory> factory(
      &RegisterLinuxConfFrameFactory, [](QWidget* Parent) { return new TLinuxFilesFrame(Parent); });
  DestroyMainform_kxd();
  TMainform_kxd* editor = GetMainform_kxd();
  editor->GetProductSettings().SetProductCode("KXH");
  editor->ShowEditor();
  auto* frame = dynamic_cast<TLinuxFilesFrame*>(editor->GetLinuxConfFrame());
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(GetLinuxConfFrame_UI(), frame);
  editor->Pages()->setCurrentWidget(
      editor->findChild<QWidget*>(QStringLiteral("TabSheet_LinuxConf")));
  ASSERT_NE(frame->GetSelected(), nullptr);
  EXPECT_EQ(frame->GetSelected()->GetKey(), "dns.conf");
  TLinuxConf* linux = GetLinuxConf(*GetCurrentSetupData());
  ASSERT_NE(linux, nullptr);
  EXPECT_EQ(frame->GetSelected()->GetFile(), linux->Network().DnsConf());
  DestroyMainform_kxd();
}

}  // namespace
}  // namespace qor::test
