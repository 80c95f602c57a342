// Times of the lister's name knowledge on 2,500 program names of a realistic
// mix (well-known products, generic words, vendor names with versions, folder
// and shortcut spellings), each beside the plain way of asking the same in
// the same run: the known and generic verdicts beside a scan of every table
// entry, the name comparison of 250 names pair by pair beside a case-blind
// equality test of the same pairs, and the name variations beside the bare
// separator replacements they start from.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <functional>

#include "foundation/fast_string_utils.h"
#include "software/software_names.h"

using namespace InstalledApps;

namespace {

qint64 Time(const std::function<void()>& Work) {
    QElapsedTimer Timer;
    Timer.start();
    Work();
    return Timer.nsecsElapsed();
}

void Report(const char* Name, qint64 Ns, const char* BaselineName, qint64 BaselineNs) {
    std::printf("%-40s %9.2f ms   (%s: %.2f ms, ratio %.2f)\n", Name, double(Ns) / 1e6, BaselineName,
                double(BaselineNs) / 1e6, BaselineNs ? double(Ns) / double(BaselineNs) : 0.0);
}

QStringList MakeNames(int Count) {
    static const char* const Vendors[] = {"Acme", "Contoso", "Fabrikam", "Northwind", "Tailspin", "Litware"};
    static const char* const Products[] = {"Photo Studio", "Backup Tools", "PDF Reader",  "Media Player",
                                           "Setup",        "Updater",      "Driver Pack", "Sound Recorder",
                                           "Notes",        "Common Files", "Toolbar",     "Web Browser"};
    QStringList names;
    for (int i = 0; i < Count; ++i) {
        const QString vendor = QString::fromLatin1(Vendors[i % 6]);
        const QString product = QString::fromLatin1(Products[(i / 6) % 12]);
        switch (i % 5) {
            case 0:
                names << KnownNames[std::size_t(i % 179)].toString() +
                             QStringLiteral(" %1.%2").arg(i % 9).arg(i % 7);
                break;
            case 1:
                names << vendor + u' ' + product + QStringLiteral(" %1").arg(i);
                break;
            case 2:
                names << vendor + QString(product).remove(u' ') + QString::number(i);  // a folder spelling
                break;
            case 3:
                names << DangerousNames[std::size_t(i % 199)].toString() + u' ' +
                             DangerousNames[std::size_t((i * 7) % 199)].toString();
                break;
            default:
                names << product + QStringLiteral(" (x64 edition) v%1 \u2122").arg(i);  // a shortcut spelling
                break;
        }
    }
    return names;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication App(argc, argv);
    const QStringList names = MakeNames(2500);
    int sink = 0;  // printed at the end, so no timed work is optimised away

    // The word lists are built before the clock starts: start-up builds them.
    BuildKnownSoftwareNameList();
    BuildGenericSoftwareNameList();

    const qint64 scanKnownNs = Time([&] {
        for (const QString& name : names)
            for (const QStringView known : KnownNames)
                if (FastPosEx(known, name, 1, false) > 0) {
                    ++sink;
                    break;
                }
    });
    const qint64 knownNs = Time([&] {
        for (const QString& name : names) sink += IsKnownSoftwareName(name);
    });
    const qint64 knownCachedNs = Time([&] {
        for (const QString& name : names) sink += IsKnownSoftwareName(name);
    });
    Report("IsKnownSoftwareName, 2,500 first asks", knownNs, "scan of 179 names", scanKnownNs);
    Report("IsKnownSoftwareName, 2,500 cached", knownCachedNs, "scan of 179 names", scanKnownNs);

    const QStringList forms = IA_GenericSoftwareNames().GetList();
    const qint64 scanGenericNs = Time([&] {
        for (const QString& name : names)
            for (const QString& form : forms)
                if (StringCompare(form, name)) {
                    ++sink;
                    break;
                }
    });
    const qint64 genericNs = Time([&] {
        for (const QString& name : names) sink += IsGenericSoftwareName(name);
    });
    const qint64 genericCachedNs = Time([&] {
        for (const QString& name : names) sink += IsGenericSoftwareName(name);
    });
    const QString formsCount = QString::number(forms.size());
    const QByteArray scanName = QStringLiteral("scan of %1 forms").arg(formsCount).toLatin1();
    Report("IsGenericSoftwareName, 2,500 first asks", genericNs, scanName.constData(), scanGenericNs);
    Report("IsGenericSoftwareName, 2,500 cached", genericCachedNs, scanName.constData(), scanGenericNs);

    const QStringList few = names.mid(0, 250);
    const qint64 equalNs = Time([&] {
        for (int i = 0; i < few.size(); ++i)
            for (int j = i + 1; j < few.size(); ++j) sink += StringCompare(few[i], few[j]);
    });
    const qint64 compareNs = Time([&] {
        for (int i = 0; i < few.size(); ++i)
            for (int j = i + 1; j < few.size(); ++j) sink += SoftwareNameCompare(few[i], few[j]);
    });
    Report("SoftwareNameCompare, 31,125 pairs", compareNs, "equality of the pairs", equalNs);

    const qint64 replaceNs = Time([&] {
        for (const QString& name : names) {
            QStringList raw;
            raw << QString(name).replace(u' ', u'.') << QString(name).remove(u' ')
                << QString(name).replace(u' ', u'-') << QString(name).replace(u' ', u'_');
            sink += int(raw.size());
        }
    });
    const qint64 variationsNs = Time([&] {
        for (const QString& name : names) sink += GenerateSoftwareNameVariations(name)->Count();
    });
    Report("GenerateSoftwareNameVariations, 2,500", variationsNs, "separator replacements", replaceNs);
    std::printf("(checksum %d)\n", sink);
    return 0;
}
