#pragma once
// The generated machines of installed programs, shared by the benchmarks of
// the lister and of the wizard's list and by the tests that check them: a
// 64-bit Windows 7 of Programs programs, each tenth of them laid out one way:
// NSIS programs with their folders and a desktop shortcut each (made once the
// machine is open), Windows Installer packages, Inno Setup programs of a
// 32-bit installer, the user's own programs, vendor keys and orphans whose
// files are gone. Names are made of three of forty syllables, a number and
// one of sixteen kinds of program.
#include <QString>
#include <QStringList>

#include "platform/shell_link.h"
#include "support/machine_fixture.h"
#include "support/program_records.h"

// A cheap scramble for made-up but repeatable names.
inline quint32 GeneratedScramble(quint32 N) {
    N ^= N >> 16;
    N *= 0x45d9f3bu;
    N ^= N >> 16;
    return N;
}

inline const char* const kSyllables[] = {
    "zor", "vex", "lum", "tar", "quil", "bri", "mon", "kes", "dra", "pel", "sor", "wyn", "gal", "fen",
    "rho", "cal", "nim", "bas", "tro",  "vel", "ark", "bel", "cyn", "dov", "eli", "fux", "gor", "hal",
    "ist", "jun", "kor", "lio", "mur",  "nex", "orb", "pax", "qua", "ryn", "sil", "tiv"};
inline const char* const kKinds[] = {"Notes",   "Paint",  "Mail",     "Player",  "Studio", "Maps",
                                     "Planner", "Reader", "Recorder", "Scanner", "Editor", "Browser",
                                     "Backup",  "Sync",   "Viewer",   "Suite"};

// A made-up but repeatable program name, different for every Index: three
// of forty syllables, the number, and one of sixteen kinds of program.
inline QString ProgramName(int Index) {
    const quint32 h = GeneratedScramble(quint32(Index) + 7u);
    QString word =
        QString::fromLatin1(kSyllables[h % 40]) + kSyllables[(h / 40) % 40] + kSyllables[(h / 1600) % 40];
    word[0] = word[0].toUpper();
    return word + QString::number(Index) + u' ' + QString::fromLatin1(kKinds[(h / 64000) % 16]);
}

struct TGeneratedPrograms {
    QStringList Shortcuts;  // made once the machine is open
    QStringList Targets;
};

// The programs, on a machine laid out as Windows 7 x64 already.
inline TGeneratedPrograms LayOutPrograms(TMachineFixture& M, int Programs) {
    using namespace program_records;
    TGeneratedPrograms made;
    for (int i = 0; i < Programs; ++i) {
        const QString name = ProgramName(i);
        const QString file = QString(name).remove(u' ').toLower() + ".exe";
        const QString publisher = QStringLiteral("Vendor %1 Ltd").arg(i % 97);
        switch (i % 10) {
            case 0:
            case 1:
            case 2:
            case 3: {  // NSIS, 64-bit, with a desktop shortcut
                const QString folder = "C:\\Program Files\\" + name;
                NsisProgram(M, name, folder, publisher, fv64);
                M.File(folder + "\\" + file, PlainExe()).File(folder + "\\uninstall.exe", PlainExe());
                made.Shortcuts << "C:\\users\\user\\Desktop\\" + name + ".lnk";
                made.Targets << folder + "\\" + file;
                break;
            }
            case 4:
            case 5: {  // Windows Installer package
                const QString guid =
                    QStringLiteral("{%1-1111-4222-8333-%2}")
                        .arg(i, 8, 16, QLatin1Char('0'))
                        .arg(quint64(GeneratedScramble(quint32(i))), 12, 16, QLatin1Char('0'));
                const QString folder = "C:\\Program Files\\" + name;
                MsiProgram(M, guid.toUpper(), name, folder, publisher, fv64);
                M.File(folder + "\\" + file, PlainExe());
                break;
            }
            case 6:
            case 7: {  // Inno Setup, 32-bit installer
                const QString folder = "C:\\Program Files (x86)\\" + name;
                InnoProgram(M, QStringLiteral("App%1").arg(i), name, folder, publisher, fv32);
                M.File(folder + "\\" + file, PlainExe()).File(folder + "\\unins000.exe", PlainExe());
                break;
            }
            case 8:  // the user's own
                UninstallKey(
                    M, kUserUninstall + QStringLiteral("User%1").arg(i),
                    {{"DisplayName", name},
                     {"Publisher", publisher},
                     {"UninstallString", "C:\\users\\user\\AppData\\Local\\" + name + "\\uninstall.exe"}});
                break;
            default:  // a vendor key, and an orphan whose files are gone
                M.Value("HKLM\\Software\\" + publisher + "\\" + name, "InstallDir",
                        "C:\\Program Files\\" + name, fv64);
                UninstallKey(
                    M, kUninstall + QStringLiteral("Orphan%1").arg(i),
                    {{"DisplayName", name + " Old"},
                     {"Publisher", publisher},
                     {"UninstallString", "C:\\Program Files\\Gone" + QString::number(i) + "\\unins000.exe"}},
                    fv32);
                break;
        }
    }
    return made;
}

// The desktop shortcuts, once the machine is open and current.
inline void MakeShortcuts(const TGeneratedPrograms& Made) {
    for (int i = 0; i < Made.Shortcuts.size(); ++i) {
        TShellLink link;
        link.SetPath(Made.Targets[i]);
        link.Save(Made.Shortcuts[i]);
    }
}
