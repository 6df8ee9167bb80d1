#pragma once
// The browser engine, kept out of the program's start: its code lives in a small module that the
// program carries inside itself and loads when the pane makes its view (the engine's libraries
// are large, and loading them would hold up the window by far more than the window needs itself).
// Only the browser pane uses this.

#include <QString>
#include <QUrl>

class QWidget;

namespace platform::gui::engine {

// Loads the module and, with it, the engine's libraries (once per process); makes the view as a
// child of parent: a page of its own profile (nothing kept on disk) that runs no script and loads
// only what MayLoad (PanePolicy.h) allows. Throws std::runtime_error when the module cannot be
// loaded.
QWidget* MakeView(QWidget* parent);

// Shows the page text in a view that MakeView made; relative addresses in it resolve against base,
// which is also the page file shown (empty for an inline page).
void SetHtml(QWidget* view, const QString& html, const QUrl& base);

}  // namespace platform::gui::engine
