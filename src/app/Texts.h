#pragma once
// The window's side of the program's texts: the engine's UTF-8 texts as Qt strings, and the
// short caption that the dialogs and their message boxes carry (the main window and its
// start-up messages carry the program's title, kProgramTitle).

#include <QString>

#include <string_view>

namespace app {

inline constexpr std::string_view kDialogCaption = "QY PPC Sync";

inline QString qText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace app
