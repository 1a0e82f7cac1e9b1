#include "editor/helpers/application_icon.h"

#include <QString>

namespace qor {

QIcon ApplicationIcon() {
  QIcon own;
  for (int size : {16, 24, 32, 48, 64, 128, 256}) {
    own.addFile(QStringLiteral(":/qor/icons/qor-%1.png").arg(size), QSize(size, size));
  }
  return QIcon::fromTheme(QStringLiteral("qor"), own);
}

}  // namespace qor
