#pragma once
// The system theme, as the XDG desktop portal reports it, and the window
// background chosen from it before the page paints.
#include <QColor>

namespace corvane::shell {

enum class SystemTheme { Dark, Light, Unknown };

// org.freedesktop.appearance color-scheme: 1 dark, 2 light; 0, an error or no portal: unknown.
SystemTheme query_system_theme();

// rgb(236, 239, 247) for a light theme, rgb(8, 9, 15) for a dark one or no answer.
QColor background_for(SystemTheme theme);

}  // namespace corvane::shell
