// Real data: the bundled sample machine, a prefix made by Wine itself, and
// the same prefix after our own NSIS installer wrote a start-up value into it.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "foundation/system_info.h"
#include "foundation/wow64_detector.h"
#include "platform/machine.h"
#include "software/autorun_analyzer.h"
#include "support/folder_snapshot.h"
#include "support/program_records.h"
#include "support/sample_machine.h"
#include "support/wine/wine_prefix.h"

// Runs the autorun analyzer on real machine folders: an unpacked sample machine, and a Wine prefix
// before and after a silent NSIS install. Each stage opens a folder as the current machine, builds
// one analyzer, runs it in basic and then full mode, and checks the items by entry name or
// shortcut file. For the sample and the fresh prefix, a folder snapshot taken before and compared
// after the machine is closed shows that the analysis changed nothing. The installer stage needs
// the prefix made by the stage before it in the same test.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// Opens a machine folder as the current machine for the life of the object.
struct TOpened {
    std::unique_ptr<TMachine> Machine;
    // A failed open is only recorded here, because a fatal gtest assertion cannot return from a
    // constructor. That is why the tests assert Machine again right after building the object.
    explicit TOpened(const QString& Folder) {
        TMachineOptions options;
        options.ServerRoot = QDir(Folder).filePath(QStringLiteral("no-server"));
        QString why;
        Machine = TMachine::Open(Folder, options, why);
        EXPECT_TRUE(Machine) << why.toStdString();
        if (Machine) SetCurrentMachine(Machine.get());
        // Runs after the machine is made current, once for each opened folder, since the tests
        // read Is64bitWindows() right afterwards to build their analyzer.
        Detect64bitWindows();
    }
    // The body runs before the Machine member is destroyed, so the global pointer is cleared while
    // the machine still exists and never dangles.
    ~TOpened() { SetCurrentMachine(nullptr); }
};

// The same registration is never listed twice.
void ExpectNothingTwice(const TAutorunAnalyzer& A, const char* What) {
    QSet<QString> seen;
    for (int i = 0; i < A.getItemCount(); ++i) {
        const TAutorunAnalyzerItem& item = *A.getItem(i);
        // The separator keeps neighbouring fields apart, so "a" with "bc" and "ab" with "c" give
        // different keys. Lower case is used because Windows paths and registry key names ignore
        // case. CommandLine is not in the key, so two items that differ only there count as the
        // same registration.
        const QString key = (item.Path + u'|' + item.LoadedFromKey + u'|' + item.LoadedFromFile + u'|' +
                             item.SourceName + u'|' + item.ValuePart)
                                .toLower();
        EXPECT_FALSE(seen.contains(key)) << What << ": " << key.toStdString();
        seen.insert(key);
    }
}

// Gives the first item whose entry name matches exactly, case included, or null when there is
// none. Callers look the item up again after each analysis instead of keeping the pointer from one
// run to the next.
const TAutorunAnalyzerItem* Named(const TAutorunAnalyzer& A, const QString& Name) {
    for (int i = 0; i < A.getItemCount(); ++i)
        if (A.getItem(i)->LoadedFromEntry == Name) return A.getItem(i);
    return nullptr;
}

// Our own installer: a program, a document beside it, and a start-up value for
// the user that opens the document with a switch (64-bit registry view).
const char* const kNsisScript = R"(Unicode true
Target amd64-unicode
Name "Wine Notes"
OutFile "winenotes-setup.exe"
InstallDir "$PROGRAMFILES64\Wine Notes"
RequestExecutionLevel admin
SilentInstall silent
Section
  SetRegView 64
  SetOutPath "$INSTDIR"
  File "winenotes.exe"
  File "readme.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "DisplayName" "Wine Notes"
  WriteRegStr HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "WineNotesReadme" '"$INSTDIR\readme.txt" /tray'
SectionEnd
Section "Uninstall"
  SetRegView 64
  Delete "$INSTDIR\winenotes.exe"
  Delete "$INSTDIR\readme.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "Software\Microsoft\Windows\CurrentVersion\Uninstall\WineNotes"
  DeleteRegValue HKCU "Software\Microsoft\Windows\CurrentVersion\Run" "WineNotesReadme"
SectionEnd
)";

// A short write counts as failure, just as a failed open does. The file is opened without text
// mode, so bytes such as "\r\n" land unchanged, and its folder must already exist.
bool WriteHost(const QString& Path, const QByteArray& Data) {
    QFile file(Path);
    return file.open(QIODevice::WriteOnly) && file.write(Data) == Data.size();
}

}  // namespace

TEST(AutorunRealData, TheSampleMachine) {
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    QString unpacked;
    ASSERT_TRUE(UnpackSampleMachine(copy.path(), unpacked)) << unpacked.toStdString();
    const QStringList before = FolderSnapshot(copy.path());
    {
        // The inner scope closes the machine before the second snapshot, so anything written while
        // closing would show up as a difference too.
        TOpened opened(copy.path());
        ASSERT_TRUE(opened.Machine);
        ASSERT_TRUE(Is64bitWindows());
        TAutorunAnalyzer a(Is64bitWindows(), GetWindowsDir());
        // Both modes use the same analyzer, so items left over from the basic run would appear as
        // duplicates in the full run.
        for (bool basic : {true, false}) {
            a.AnalyzeStartupSoftware(nullptr, basic);
            ExpectNothingTwice(a, basic ? "basic" : "full");
            const TAutorunAnalyzerItem* tray = Named(a, "PhotoQuickTray");
            ASSERT_TRUE(tray);
            EXPECT_EQ(tray->Path, "C:\\Program Files\\PhotoQuick\\pqtray.exe");
            EXPECT_EQ(tray->LoadedFromKey,
                      "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
            EXPECT_EQ(tray->CommandLine, "\"C:\\Program Files\\PhotoQuick\\pqtray.exe\" /background");
            EXPECT_TRUE(tray->FileFound);
            const TAutorunAnalyzerItem* updater = Named(a, "SearchBarUpdater");
            ASSERT_TRUE(updater);
            EXPECT_EQ(updater->Path, "C:\\users\\user\\AppData\\Local\\SearchBar Helper\\updater.exe");
            EXPECT_EQ(updater->LoadedFromKey,
                      "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
            EXPECT_TRUE(updater->FileFound);
            const TAutorunAnalyzerItem* pad = Named(a, "QuickLaunchPad");
            ASSERT_TRUE(pad);
            EXPECT_EQ(pad->Path, "C:\\Program Files (x86)\\QuickLaunchPad\\qlp.exe");
            // A registration whose program is gone must still be listed, only marked as not found.
            EXPECT_FALSE(pad->FileFound);
            int quickStart = 0;
            for (int i = 0; i < a.getItemCount(); ++i) {
                const TAutorunAnalyzerItem& item = *a.getItem(i);
                // Start-up folder items are recognised by the end of the shortcut's path,
                // whichever Startup folder holds it. Path is then the program the link points to,
                // and LoadedFromKey is empty because no registry key is involved.
                if (!item.LoadedFromFile.endsWith("\\Startup\\Tidy Notes Quick Start.lnk")) continue;
                ++quickStart;
                EXPECT_EQ(item.Path, "C:\\Program Files (x86)\\Tidy Notes\\tidynotes.exe");
                EXPECT_TRUE(item.LoadedFromKey.isEmpty());
                EXPECT_TRUE(item.FileFound);
            }
            EXPECT_EQ(quickStart, 1);
        }
    }
    EXPECT_EQ(FolderSnapshot(copy.path()), before);
}

TEST(AutorunRealData, AFreshWinePrefixAndOurInstaller) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;

    // A fresh prefix: both modes run, nothing twice, the machine unchanged.
    const QStringList before = FolderSnapshot(wine.Path());
    {
        TOpened opened(wine.Path());
        ASSERT_TRUE(opened.Machine);
        TAutorunAnalyzer a(Is64bitWindows(), GetWindowsDir());
        // The program runs as a 64-bit process on this prefix of 64-bit Wine alone: the
        // machine-wide shell folders come from the native view, the common start-up folder too.
        ASSERT_GT(a.KnownKeys().size(), 8u);
        EXPECT_EQ(a.KnownKeys()[7]->Path(),
                  QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\StartUp"));
        for (bool basic : {true, false}) {
            a.AnalyzeStartupSoftware(nullptr, basic);
            ExpectNothingTwice(a, basic ? "basic" : "full");
            for (int i = 0; i < a.getItemCount(); ++i) {
                const TAutorunAnalyzerItem& item = *a.getItem(i);
                EXPECT_TRUE(item.Path.contains(":\\")) << item.Path.toStdString();
                EXPECT_FALSE(item.Path.startsWith("C:\\*"));
            }
        }
    }
    EXPECT_EQ(FolderSnapshot(wine.Path()), before);

    // Our installer writes a start-up value naming a document, quoted, with a switch.
    if (QStandardPaths::findExecutable("makensis").isEmpty()) GTEST_SKIP() << "makensis is not installed";
    // The folder lies on the prefix's drive C, so the host's makensis and the programs in Wine
    // reach the same files, here as C:\setup.
    const QString setup = QDir(wine.DriveC()).filePath("setup");
    ASSERT_TRUE(QDir().mkpath(setup));
    ASSERT_TRUE(WriteHost(setup + "/winenotes.nsi", kNsisScript));
    ASSERT_TRUE(WriteHost(setup + "/winenotes.exe",
                          program_records::Program("Wine Notes", "3.1.4", "Wine Test Ltd", "Wine Notes")));
    ASSERT_TRUE(WriteHost(setup + "/readme.txt", "Read me first.\r\n"));
    int exitCode = -1;
    ASSERT_TRUE(wine.RunHost("makensis", {"-V2", setup + "/winenotes.nsi"}, error, &exitCode)) << error;
    ASSERT_EQ(exitCode, 0);
    ASSERT_TRUE(wine.Run({"C:\\setup\\winenotes-setup.exe", "/S"}, error, &exitCode)) << error;
    ASSERT_EQ(exitCode, 0);
    // Wine's server holds the registry in memory and writes it to the prefix's files later, so
    // opening the folder before it has finished could miss the new value.
    ASSERT_TRUE(wine.WaitServer(error)) << error;
    {
        TOpened opened(wine.Path());
        ASSERT_TRUE(opened.Machine);
        TAutorunAnalyzer a(Is64bitWindows(), GetWindowsDir());
        for (bool basic : {true, false}) {
            a.AnalyzeStartupSoftware(nullptr, basic);
            ExpectNothingTwice(a, basic ? "basic" : "full");
            // Counting instead of stopping at the first match catches the value being listed
            // twice.
            int found = 0;
            for (int i = 0; i < a.getItemCount(); ++i) {
                const TAutorunAnalyzerItem& item = *a.getItem(i);
                if (item.LoadedFromEntry != "WineNotesReadme") continue;
                ++found;
                EXPECT_EQ(item.Path, "C:\\Program Files\\Wine Notes\\readme.txt");
                EXPECT_TRUE(item.FileFound);
                EXPECT_EQ(item.CommandLine, "\"C:\\Program Files\\Wine Notes\\readme.txt\" /tray");
                EXPECT_EQ(item.LoadedFromKey,
                          "HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
                EXPECT_EQ(item.SourceName, "WineNotesReadme");
            }
            EXPECT_EQ(found, 1);
        }
    }
}
