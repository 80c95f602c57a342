// Lays out the Wine template of a test run (see support/wine/wine_prefix.h):
//   make_wine_template <folder>
// Without Wine it makes nothing and says so; the Wine tests then skip themselves.
#include <QCoreApplication>
#include <QStandardPaths>
#include <cstdio>
#include <string>

#include "support/wine/wine_prefix.h"

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = application.arguments();
    if (arguments.size() != 2) {
        std::fprintf(stderr, "usage: make_wine_template <folder>\n");
        return 2;
    }
    if (QStandardPaths::findExecutable("wineboot").isEmpty()) {
        std::printf("wine is not installed: no template is made\n");
        return 0;
    }
    std::string error;
    if (!MakeWineTemplate(arguments[1], error)) {
        std::fprintf(stderr, "the Wine template was not made: %s\n", error.c_str());
        return 1;
    }
    std::printf("the Wine template is in %s\n", qPrintable(arguments[1]));
    return 0;
}
