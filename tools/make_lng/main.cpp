// make_lng SOURCE OUTPUT          writes the language file built from SOURCE
// make_lng --check SOURCE FILE    fails unless FILE holds exactly those bytes
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

#include "lng_builder.h"

namespace {

// Returns 1 so that main can print the reason and end with a failing exit status in one statement.
int Fail(const QString& Text) {
    std::fprintf(stderr, "make_lng: %s\n", qPrintable(Text));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    const bool check = !args.isEmpty() && args[0] == QLatin1String("--check");
    // With the flag gone, args[0] is the source and args[1] the file in both modes.
    if (check) args.removeFirst();
    if (args.size() != 2) return Fail(QStringLiteral("usage: make_lng [--check] SOURCE OUTPUT"));
    QFile source(args[0]);
    if (!source.open(QIODevice::ReadOnly)) return Fail(args[0] + QStringLiteral(": ") + source.errorString());
    QByteArray bytes;
    QString error;
    if (!BuildLanguageFile(QString::fromUtf8(source.readAll()), args[0], bytes, error)) return Fail(error);
    QFile target(args[1]);
    if (check) {
        if (!target.open(QIODevice::ReadOnly))
            return Fail(args[1] + QStringLiteral(": ") + target.errorString());
        // The same source gives the same bytes on each build, so a plain comparison is enough.
        if (target.readAll() != bytes)
            return Fail(args[1] + QStringLiteral(" is not what ") + args[0] +
                        QStringLiteral(" gives; run make_lng to build it again"));
        return 0;
    }
    // Written beside the target first, then put in its place.
    const QString temporary = args[1] + QStringLiteral(".tmp");
    QFile out(temporary);
    // write may leave bytes in QFile's buffer; flush brings a failure such as a full disk to light
    // before the old target is touched.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(bytes) != bytes.size() ||
        !out.flush())
        return Fail(temporary + QStringLiteral(": ") + out.errorString());
    out.close();
    // QFile::rename does not overwrite, so the old file has to go first. A missing target is no
    // error here, and one that cannot be removed makes the rename fail.
    QFile::remove(args[1]);
    if (!QFile::rename(temporary, args[1])) return Fail(args[1] + QStringLiteral(": cannot be replaced"));
    return 0;
}
