// Images the program carries in its resources.
#pragma once

#include <QImage>
#include <QString>

namespace platform::gui {

// A PNG image, read as PNG only. An image whose format is left to be found from its contents
// loads every image format plugin first, to ask each whether it knows the file.
QImage ReadPng(const QString& path);

}  // namespace platform::gui
