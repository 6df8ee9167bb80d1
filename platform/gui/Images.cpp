#include "platform/gui/Images.h"

#include <QImageReader>

namespace platform::gui {

QImage ReadPng(const QString& path) {
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  return reader.read();
}

}  // namespace platform::gui
