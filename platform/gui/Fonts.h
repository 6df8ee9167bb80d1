#pragma once
// Fonts of the layout by the names it gives them, resolved to the installed face of the same style.

#include <QFont>
#include <QString>
#include <QStringList>

namespace platform::gui {

// The installed faces that stand in for a font name of the layout, best first: the face itself
// where it is installed, otherwise faces of the same style (a Song face for 宋体) that cover
// Chinese. Empty for a name of no known style.
QStringList InstalledFacesFor(const QString& layoutName);

// The layout's font: its name, resolved to an installed face of the same style, at a character
// height in pixels.
QFont LayoutFont(const QString& layoutName, int pixelHeight);

// The height of one line of text in a font: nothing shorter shows a line unclipped.
int LineHeight(const QFont& font);

}  // namespace platform::gui
