#pragma once

#include <QString>

namespace ll {

// A file the program ships (the help file, the tip file): beside the program in
// `programFolder` (a build tree, or a copy placed there), else in the shared data folder of
// an installed program. When neither holds it, the path beside the program, so that a
// message names the place it belongs.
QString programFile(const QString &name, const QString &programFolder);
// The same for the running program.
QString programFile(const QString &name);

} // namespace ll
