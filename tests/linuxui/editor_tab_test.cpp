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
  editor->Session().GetProductSettings().SetProductCode("KXH");
  editor->ShowEditor();
  // The frame is made when its page first shows, not with the editor.
  EXPECT_EQ(editor->findChild<QWidget*>(QStringLiteral("LinuxConfFrame1")), nullptr);
  auto* page = editor->findChild<QWidget*>(QStringLiteral("TabSheet_LinuxConf"));
  editor->Pages()->setCurrentWidget(page);
  auto* frame = dynamic_cast<TLinuxFilesFrame*>(
      editor->findChild<QWidget*>(QStringLiteral("LinuxConfFrame1")));
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->parentWidget(), page);
  EXPECT_TRUE(frame->isVisibleTo(page));
  EXPECT_EQ(editor->Session().GetLinuxConfFrame(), frame);
  EXPECT_EQ(GetLinuxConfFrame_UI(), frame);
  ASSERT_NE(frame->GetSelected(), nullptr);
  EXPECT_EQ(frame->GetSelected()->GetKey(), "dns.conf");
  TLinuxConf* linux = GetLinuxConf(*GetCurrentSetupData());
  ASSERT_NE(linux, nullptr);
  EXPECT_EQ(frame->GetSelected()->GetFile(), linux->Network().DnsConf());
  DestroyMainform_kxd();
}

}  // namespace
}  // namespace qor::test
