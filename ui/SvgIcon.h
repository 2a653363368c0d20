#pragma once

#include <QIcon>

namespace ll {

// An icon drawn from an SVG file, read the first time it is drawn and then only at the sizes
// asked for. Qt's own SVG icons read their file as soon as they are made and again to draw
// it; the main window makes a dozen of them before its first paint, and window icons are
// often never drawn at all.
QIcon svgIcon(const QString &file);

} // namespace ll
