#pragma once
#include <QPalette>
#include <QString>

namespace TVX {

// The dark theme's palette, built on top of the application's current palette.
QPalette darkPalette();
// The gray theme's palette, built on top of the dark one.
QPalette grayPalette();

// Applies a theme by name ("Default", "Gray", "Dark"; exact case): sets its palette,
// then a new "Fusion" style. Any other name leaves the palette as it is but still
// renews the style.
void applyApplicationTheme(const QString &name);

} // namespace TVX
