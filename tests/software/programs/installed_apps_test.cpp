// The installed-program lister on small fixture machines.
#include <gtest/gtest.h>

#include <cstdio>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QStringList>

#include "foundation/file_utils.h"
#include "foundation/wow64_detector.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "platform/machine_registry.h"
#include "realistic_machine_logs.h"
#include "software/installed_apps.h"
#include "support/core_fixture.h"
#include "support/program_records.h"
#include "support/shortcut.h"

using namespace program_records;

// Texts in failure messages as text.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

struct TRun {
    std::unique_ptr<TFastStringList> List;
    QStringList Log;
};

QStringList Live(const TFastStringList& List) {
    QStringList names;
    for (int i = 0; i < List.Count(); ++i) {
        const auto* app = static_cast<const TInstalledApp*>(List.Objects(i));
        if (app && !app->Deleted) names << app->Name;
    }
    return names;
}

const TInstalledApp* Find(const TFastStringList& List, const QString& Name) {
    for (int i = 0; i < List.Count(); ++i) {
        const auto* app = static_cast<const TInstalledApp*>(List.Objects(i));
        if (app && !app->Deleted && app->Name == Name) return app;
    }
    return nullptr;
}

QStringList ReadLog() {
    QByteArray data;
    if (!ReadWholeFile(TCoreFixture::App("Software.log"), data)) return {QStringLiteral("<no log>")};
    QStringList lines = QString::fromLatin1(data).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
    return lines;
}

// Opens the fixture's machine with the program's folder, and asks the machine anew whether it is 64-bit.
void OpenMachine(TCoreFixture& F) {
    F.Open();
    Detect64bitWindows();
}

TRun RunLister(TInstalledAppLister& Lister, bool* Aborted = nullptr) {
    TRun run;
    run.List = Lister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, Aborted);
    run.Log = ReadLog();
    return run;
}

// A 64-bit machine (or its 32-bit twin) with the kinds of records that real
// installers leave: an NSIS program with its folder and shortcut, a Windows
// Installer package with its product properties, an Inno Setup program of a
// 32-bit installer, a program of the user, an orphan whose files are gone, a
// component and an update of a product, vendor keys, and an install log.
void RealisticMachine(TCoreFixture& F, bool Win64) {
    TMachineFixture& m = F.Machine;
    m.Win64(Win64).Windows7().Folder(F.AppDir());
    const TFixtureView v64 = Win64 ? fv64 : fvDefault;
    const TFixtureView v32 = Win64 ? fv32 : fvDefault;
    const QString pf = QStringLiteral("C:\\Program Files");
    const QString pf32 = Win64 ? QStringLiteral("C:\\Program Files (x86)") : pf;

    NsisProgram(m, "Acme Notes", pf + "\\Acme Notes", "Acme Ltd", v64);
    m.File(pf + "\\Acme Notes\\uninstall.exe", PlainExe())
        .File(pf + "\\Acme Notes\\acmenotes.exe", Program("Acme Notes", "2.1.0", "Acme Ltd"));

    const QString guid = QStringLiteral("{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}");
    MsiProgram(m, guid, "PhotoQuick Album", pf + "\\PhotoQuick", "PhotoQuick Labs", v64);
    m.File(pf + "\\PhotoQuick\\photoquick.exe", PlainExe());

    InnoProgram(m, "TidyTools", "Tidy Tools", pf32 + "\\Tidy Tools", "Tidy Software", v32);
    m.File(pf32 + "\\Tidy Tools\\tidytools.exe", PlainExe())
        .File(pf32 + "\\Tidy Tools\\unins000.exe", PlainExe())
        .File(pf32 + "\\Tidy Tools\\install.log",
              InstallLog({pf32 + "\\Tidy Tools\\tidy.dll", "relative\\file.txt"},
                         {"Software\\Tidy Software\\Tools"}));

    UninstallKey(m, kUserUninstall + "SearchBar",
                 {{"DisplayName", "SearchBar Helper"},
                  {"Publisher", "Free Offers"},
                  {"UninstallString", "C:\\users\\user\\AppData\\Local\\SearchBar\\uninstall.exe"}});
    m.File("C:\\users\\user\\AppData\\Local\\SearchBar\\uninstall.exe", PlainExe());

    UninstallKey(m, kUninstall + "OldGame",
                 {{"DisplayName", "Old Game Demo"},
                  {"Publisher", "Retro Pixel"},
                  {"InstallLocation", pf32 + "\\Old Game Demo"},
                  {"UninstallString", pf32 + "\\Old Game Demo\\unins000.exe"}},
                 v32);
    UninstallKey(m, kUninstall + "AcmeSpell",
                 {{"DisplayName", "Acme Spell Checker"},
                  {"Publisher", "Acme Ltd"},
                  {"ParentKeyName", "Acme Notes"},
                  {"UninstallString", pf + "\\Acme Notes\\spell\\remove.exe"}},
                 v64);
    UninstallKey(m, kUninstall + "KB123456",
                 {{"DisplayName", "Update for Acme Notes (KB123456)"},
                  {"Publisher", "Acme Ltd"},
                  {"ReleaseType", "Update"},
                  {"UninstallString", pf + "\\Acme Notes\\kb\\remove.exe"}},
                 v64);
    UninstallKey(m, kUninstall + "Runtime",
                 {{"DisplayName", "Acme Runtime"},
                  {"Publisher", "Acme Ltd"},
                  {"UninstallString", "msiexec /x runtime"}},
                 v64);
    m.DwordValue(kUninstall + "Runtime", "SystemComponent", 1, v64);

    m.Value("HKLM\\Software\\Zenith Labs\\Zenith Mail\\10", "InstallDir", pf + "\\Zenith Mail", v64)
        .Value("HKCU\\Software\\Aaa\\Bbb\\Ccc", "Name", "Deep Key");
    m.File(pf + "\\Zenith Mail\\zenithmail.exe", PlainExe());
}

// A record in one line: name, publisher, version, folder, executable, key,
// uninstaller, its program, source, where found, files, keys.
QString Describe(const TInstalledApp& A) {
    return QStringList({A.Name, A.Publisher, A.Version, A.InstallPath, A.ExeName, A.RegistryPath,
                        A.Uninstaller, A.UninstallerExe, QString::number(int(A.Scanned.From)), A.Scanned.Path,
                        A.FileList.ToStringList().join(u';'), A.RegList.ToStringList().join(u';')})
        .join(u'|');
}

QStringList DescribeLive(const TFastStringList& List) {
    QStringList lines;
    for (int i = 0; i < List.Count(); ++i) {
        const auto* app = static_cast<const TInstalledApp*>(List.Objects(i));
        if (app && !app->Deleted) lines << Describe(*app);
    }
    return lines;
}

QStringList Lines(const char* Text) {
    return QString::fromUtf8(Text).split(u'\n');
}

}  // namespace

// The realistic machine and its 32-bit twin: the trace line for line and
// the records. Among them: the NSIS program merged with its folder and
// desktop shortcut, under its Uninstall key, its quiet uninstaller taken;
// the Installer package and its product properties as one entry that
// removes the package ("/X"); the Inno program spelled under Wow6432Node on
// the 64-bit machine; the user's program once (its HKEY_USERS copy: 4); the
// orphan without folder; the component, the update and the hidden runtime
// (21); Zenith Labs\Zenith Mail\10 scanned and Aaa\Bbb\Ccc skipped; the
// install log's file and key, its relative path dropped.
TEST(InstalledAppListerRealistic, TraceAndRecordsOnBothMachines) {
    struct TCase {
        bool Win64;
        const char* Log;
        const char* Records;
    };
    for (const TCase& c : {TCase{true, kLog64, kRecords64}, TCase{false, kLog32, kRecords32}}) {
        SCOPED_TRACE(c.Win64 ? "64-bit" : "32-bit");
        TCoreFixture f;
        RealisticMachine(f, c.Win64);
        OpenMachine(f);
        ASSERT_TRUE(::Shortcut("C:\\users\\user\\Desktop\\Acme Notes.lnk",
                               "C:\\Program Files\\Acme Notes\\acmenotes.exe"));
        TInstalledAppLister lister(false);
        TRun run = RunLister(lister);
        ASSERT_TRUE(run.List);
        // To lay the expected texts out anew: VEXLO_PRINT_REALISTIC=1 prints what the lister gives.
        if (qEnvironmentVariableIsSet("VEXLO_PRINT_REALISTIC"))
            std::printf("=====LOG%d\n%s\n=====REC%d\n%s\n=====END\n", c.Win64 ? 64 : 32,
                        qPrintable(run.Log.join(u'\n')), c.Win64 ? 64 : 32,
                        qPrintable(DescribeLive(*run.List).join(u'\n')));
        EXPECT_EQ(run.Log, Lines(c.Log));
        EXPECT_EQ(DescribeLive(*run.List), Lines(c.Records));
        const TInstalledApp* notes = Find(*run.List, "Acme Notes");
        ASSERT_TRUE(notes);
        EXPECT_EQ(notes->Scanned.From, SOURCE_REGISTRY_UNINSTALLKEY);
        EXPECT_EQ(notes->Uninstaller, "\"C:\\Program Files\\Acme Notes\\uninstall.exe\" /S");
        EXPECT_EQ(notes->Version, "2.1.0");
        const TInstalledApp* tidy = Find(*run.List, "Tidy Tools");
        ASSERT_TRUE(tidy);
        EXPECT_EQ(tidy->RegistryPath.contains("\\Wow6432Node\\"), c.Win64);
        EXPECT_EQ(Live(*run.List).count("SearchBar Helper"), 1);
    }
}

// The lister only reads: afterwards every file of the machine folder is as
// it was, but "Software.log", and the registry is unchanged.
TEST(InstalledAppListerRealistic, LeavesTheMachineAsItWas) {
    TCoreFixture f;
    RealisticMachine(f, true);
    OpenMachine(f);
    ASSERT_TRUE(::Shortcut("C:\\users\\user\\Desktop\\Acme Notes.lnk",
                           "C:\\Program Files\\Acme Notes\\acmenotes.exe"));
    f.Machine.Close();
    auto snapshot = [&f]() {
        QStringList files;
        QDirIterator it(f.Machine.Folder(), QDir::Files | QDir::Hidden | QDir::System,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (path.endsWith("Software.log")) continue;
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            files << path + u' ' +
                         QString::fromLatin1(
                             QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex());
        }
        files.sort();
        return files;
    };
    const QStringList before = snapshot();
    OpenMachine(f);
    {
        TInstalledAppLister lister(true);
        TRun run = RunLister(lister);
        ASSERT_TRUE(run.List);
        EXPECT_FALSE(run.Log.isEmpty());
    }
    EXPECT_FALSE(CurrentMachine()->Registry().Modified());
    f.Machine.Close();
    EXPECT_EQ(snapshot(), before);
}

// An abort before the lists are joined gives no list and no trace file; one
// during the passes gives what was done so far, and the trace is written.
TEST(InstalledAppListerRealistic, Aborts) {
    TCoreFixture f;
    RealisticMachine(f, true);
    OpenMachine(f);
    {
        bool aborted = true;
        TInstalledAppLister lister(false);
        EXPECT_FALSE(lister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, &aborted));
        EXPECT_FALSE(SafeFileExists(f.App("Software.log")));
        EXPECT_TRUE(lister.DebugSL.IsEmpty());
    }
    {
        // Set by the first admission test of the shortcut scan, the last source.
        bool aborted = false;
        TInstalledAppLister lister(false);
        lister.Options.ScanForShortcuts = true;
        auto filter = [&aborted, &lister](const TInstalledApp&) {
            for (int i = 0; i < lister.DebugSL.Count(); ++i)
                if (lister.DebugSL[i].startsWith("Can add software \"Internet Explorer\"")) aborted = true;
            return true;
        };
        EXPECT_FALSE(lister.GetInstalledApps(nullptr, nullptr, nullptr, filter, &aborted));
        EXPECT_FALSE(SafeFileExists(f.App("Software.log")));
    }
    {
        // Set once pass 1 has begun: it ends there, the later passes do nothing.
        bool aborted = false;
        TInstalledAppLister lister(false);
        auto filter = [&aborted, &lister](const TInstalledApp&) {
            if (lister.DebugSL.Count() > 0 &&
                lister.DebugSL[lister.DebugSL.Count() - 1].startsWith("Found software: "))
                aborted = true;
            return true;
        };
        auto list = lister.GetInstalledApps(nullptr, nullptr, nullptr, filter, &aborted);
        ASSERT_TRUE(list);
        const QStringList log = ReadLog();
        EXPECT_EQ(log.filter("Found software: ").size(), 1);
        EXPECT_TRUE(log.filter("Verify2").isEmpty());
        EXPECT_EQ(log.last(), lister.DebugSL[lister.DebugSL.Count() - 1]);
    }
}
