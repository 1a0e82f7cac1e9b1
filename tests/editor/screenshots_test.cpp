// The pictures of the README: run with QOR_GRAB_DIR=<folder> to write launcher.png and
// editor.png there; without it the test does nothing.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QPixmap>

#include <cstdlib>

#include "editor/entry/launcher.h"
#include "editor/form/editor_form.h"

namespace qor {
namespace {

TEST(Screenshots, LauncherAndEditor) {
  const char* folder = std::getenv("QOR_GRAB_DIR");
  if (folder == nullptr || *folder == '\0') GTEST_SKIP() << "QOR_GRAB_DIR not set";
  const QDir dir(QString::fromLocal8Bit(folder));
  DestroyMainform_kxd();
  DestroyForm2_main();
  TForm2_main* launcher = GetForm2_main();
  launcher->show();
  launcher->FormShow();
  QApplication::processEvents();
  EXPECT_TRUE(launcher->grab().save(dir.filePath("launcher.png")));

  launcher->OpenFamily("KXP-C1-D");
  ASSERT_TRUE(Mainform_kxdExists());
  TMainform_kxd* editor = GetMainform_kxd();
  editor->resize(1100, 700);
  QApplication::processEvents();
  EXPECT_TRUE(editor->grab().save(dir.filePath("editor.png")));

  editor->hide();
  DestroyMainform_kxd();
  DestroyForm2_main();
}

}  // namespace
}  // namespace qor
