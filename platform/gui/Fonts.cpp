#include "platform/gui/Fonts.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <algorithm>

namespace platform::gui {
namespace {

struct Style {
  QStringList names;  // the names a layout may give the style
  QStringList faces;  // installed faces of the style, best first
};

// Song (Ming) faces: the Windows faces where a user installed them, then AR PL UMing, whose
// bitmaps are drawn for small sizes, then the outline Song faces of the Noto and Source Han
// families.
const Style kStyles[] = {
    {{QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("新宋体"),
      QStringLiteral("NSimSun")},
     {QStringLiteral("SimSun"), QStringLiteral("NSimSun"), QStringLiteral("AR PL UMing CN"),
      QStringLiteral("AR PL UMing TW"), QStringLiteral("AR PL UMing HK"),
      QStringLiteral("Noto Serif CJK SC"), QStringLiteral("Source Han Serif SC"),
      QStringLiteral("Source Han Serif CN"), QStringLiteral("AR PL SungtiL GB"),
      QStringLiteral("Noto Serif CJK TC")}},
};

}  // namespace

QStringList InstalledFacesFor(const QString& layoutName) {
  const QStringList installed = QFontDatabase::families();
  const auto isInstalled = [&](const QString& face) {
    return installed.contains(face, Qt::CaseInsensitive);
  };
  QStringList faces;
  if (isInstalled(layoutName)) faces << layoutName;
  for (const Style& style : kStyles) {
    if (!style.names.contains(layoutName, Qt::CaseInsensitive)) continue;
    for (const QString& face : style.faces) {
      if (isInstalled(face) && !faces.contains(face, Qt::CaseInsensitive)) faces << face;
    }
  }
  return faces;
}

QFont LayoutFont(const QString& layoutName, int pixelHeight) {
  QFont font;
  QStringList families{layoutName};
  for (const QString& face : InstalledFacesFor(layoutName)) {
    if (!families.contains(face, Qt::CaseInsensitive)) families << face;
  }
  // Faces that cover Chinese in any style, for a machine without a face of the layout's style.
  families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("WenQuanYi Micro Hei");
  font.setFamilies(families);
  font.setPixelSize(pixelHeight);
  font.setWeight(QFont::Normal);
  font.setItalic(false);
  return font;
}

int LineHeight(const QFont& font) {
  const QFontMetrics metrics(font);
  return std::max(metrics.height(), metrics.lineSpacing());
}

}  // namespace platform::gui
