#pragma once
// Opening a web address with the desktop's default handler.

#include <QString>
#include <functional>

namespace platform::gui {

// Opens the address in the user's web browser; the outcome is not reported.
void OpenUrl(const QString& address);

// Receives each address in place of the desktop; tests install one, an empty hook removes it.
using OpenUrlHook = std::function<void(const QString& address)>;
void SetOpenUrlHook(OpenUrlHook hook);

}  // namespace platform::gui
