/*
 * Places screenshots under the build folder compiled in, "." when none is defined.
 */
#include "support/windows/screenshot.h"

#ifndef VEXLO_BUILD_DIR
#define VEXLO_BUILD_DIR "."
#endif

QString ScreenshotFolder() {
    return QStringLiteral(VEXLO_BUILD_DIR "/screenshots");
}
