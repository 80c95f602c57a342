// seal_xdat KIND SOURCE OUTPUT          writes SOURCE sealed as the protected file KIND
// seal_xdat --check KIND SOURCE FILE    fails unless FILE opens as KIND and holds what SOURCE gives
//
// KIND is MetaDB or HistoryCleaner.
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <cstdio>

#include "xdat_sealer.h"

namespace {

// The result is the exit status, the same for wrong usage, a failed read or write and a failed
// check.
int Fail(const QString& Text) {
    std::fprintf(stderr, "seal_xdat: %s\n", qPrintable(Text));
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    QStringList args = application.arguments().mid(1);
    const bool check = !args.isEmpty() && args[0] == QLatin1String("--check");
    if (check) args.removeFirst();
    TProtectedIniFile kind = pifMetaDB;
    // The count is tested first, so args[0] is read only when three arguments are there.
    // XdatFileKind also sets kind, which both modes then use.
    if (args.size() != 3 || !XdatFileKind(args[0], kind))
        return Fail(QStringLiteral("usage: seal_xdat [--check] MetaDB|HistoryCleaner SOURCE OUTPUT"));
    QFile source(args[1]);
    if (!source.open(QIODevice::ReadOnly)) return Fail(args[1] + QStringLiteral(": ") + source.errorString());
    const QString text = QString::fromUtf8(source.readAll());
    QString error;
    if (check) {
        QString expected, held;
        // Brings the source to the form a sealed file holds, without its remarks, so that the two
        // texts can be compared.
        if (!IniSourceToStoreText(text, expected, error)) return Fail(args[1] + QStringLiteral(": ") + error);
        QFile sealed(args[2]);
        if (!sealed.open(QIODevice::ReadOnly)) return Fail(args[2] + QStringLiteral(": ") + sealed.errorString());
        if (!OpenXdat(sealed.readAll(), kind, held, error)) return Fail(args[2] + QStringLiteral(": ") + error);
        // Texts are compared and not bytes: each seal has a salt of its own, so sealing the same
        // source again gives other bytes.
        if (held != expected)
            return Fail(args[2] + QStringLiteral(" does not hold what ") + args[1] +
                        QStringLiteral(" gives; run seal_xdat to seal it again"));
        return 0;
    }
    QByteArray bytes;
    if (!SealXdat(text, kind, bytes, error)) return Fail(args[1] + QStringLiteral(": ") + error);
    // QSaveFile writes to a temporary file and puts it in the target's place at commit, so a
    // failed run leaves the old file as it was.
    QSaveFile out(args[2]);
    // commit comes last and is reached only when the full count of bytes was taken.
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        return Fail(args[2] + QStringLiteral(": ") + out.errorString());
    return 0;
}
