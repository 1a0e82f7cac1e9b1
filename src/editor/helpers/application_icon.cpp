#include "editor/helpers/application_icon.h"

#include <QIconEngine>
#include <QString>

namespace qor {

namespace {

// The program's own sizes, read when the icon is first drawn or measured: Qt decodes every file
// an icon is given at once, which cost each start all seven images, though most platforms draw
// one or two of them and the offscreen one none.
class TOwnIconSizes final : public QIconEngine {
 public:
  void paint(QPainter* Painter, const QRect& Rect, QIcon::Mode Mode, QIcon::State State) override {
    Icon().paint(Painter, Rect, Qt::AlignCenter, Mode, State);
  }
  QSize actualSize(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
    return Icon().actualSize(Size, Mode, State);
  }
  // Size is in device pixels here: the icon within is asked at a ratio of 1.
  QPixmap pixmap(const QSize& Size, QIcon::Mode Mode, QIcon::State State) override {
    return Icon().pixmap(Size, 1.0, Mode, State);
  }
  QList<QSize> availableSizes(QIcon::Mode Mode, QIcon::State State) override {
    return Icon().availableSizes(Mode, State);
  }
  QIconEngine* clone() const override { return new TOwnIconSizes(*this); }
  QString key() const override { return QStringLiteral("qorOwnIconSizes"); }
  bool isNull() override { return false; }

 private:
  QIcon& Icon() {
    if (FIcon.isNull()) {
      for (int size : {16, 24, 32, 48, 64, 128, 256}) {
        FIcon.addFile(QStringLiteral(":/qor/icons/qor-%1.png").arg(size), QSize(size, size));
      }
    }
    return FIcon;
  }
  QIcon FIcon;
};

}  // namespace

// The program's own sizes, which an installation also puts into the icon theme as "qor": looking
// that up at start read the theme's index and folders (29 million instructions on X11) to find
// the same images.
QIcon ApplicationIcon() {
  return QIcon(new TOwnIconSizes);
}

}  // namespace qor
