// The bundled sample machine (data/sample-machine.tar.gz): it is what
// make_sample_machine lays out today, and it reads as the Windows 7 machine
// with the programs, start-up entries and junk the program is shown on.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <filesystem>

#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "foundation/shortcut.h"
#include "foundation/system_info.h"
#include "foundation/wow64_detector.h"
#include "platform/machine.h"
#include "platform/win_registry_types.h"
#include "support/sample_machine.h"

namespace {

// Every entry below Root: its relative name, with a link's target or a file's bytes.
QMap<QString, QByteArray> Tree(const QString& Root) {
    QMap<QString, QByteArray> tree;
    // Links are listed but not followed, which keeps the walk inside Root. Hidden names and,
    // through the system flag, links with a missing target are included, so they cannot drop out
    // of the comparison unnoticed.
    QDirIterator it(Root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        const QString name = QDir(Root).relativeFilePath(path);
        // Asked before isDir, which follows a link and would take a link to a folder for a folder.
        if (info.isSymLink()) {
            // The target is kept as stored in the link. An absolute path worked out from a
            // relative one would contain the temporary folder and differ between two equal trees.
            tree[name] = "link -> " + QByteArray(std::filesystem::read_symlink(path.toStdString()).c_str());
        } else if (info.isDir()) {
            // A marker in place of bytes, so that empty folders are compared too.
            tree[name] = "folder";
        } else {
            QFile file(path);
            tree[name] = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("unreadable");
        }
    }
    return tree;
}

TEST(SampleMachine, IsWhatTheGeneratorLaysOut) {
    QTemporaryDir out;
    ASSERT_TRUE(out.isValid());
    const QString folder = out.filePath(QStringLiteral("machine"));
    QProcess generator;
    generator.start(QStringLiteral(VEXLO_SAMPLE_GENERATOR), {folder});
    // False if the program did not start or needs more than 120000 ms, which is two minutes.
    ASSERT_TRUE(generator.waitForFinished(120000));
    ASSERT_EQ(generator.exitCode(), 0) << generator.readAllStandardError().toStdString();

    QString error;
    ASSERT_TRUE(UnpackSampleMachine(out.filePath(QStringLiteral("bundled")), error)) << error.toStdString();
    const auto made = Tree(folder);
    const auto bundled = Tree(out.filePath(QStringLiteral("bundled")));
    // Two empty trees would pass both loops below, so an archive that unpacks to nothing must fail
    // here.
    ASSERT_FALSE(bundled.isEmpty());
    for (auto it = made.begin(); it != made.end(); ++it) {
        // Fatal, so the first missing name ends the test. Indexing a missing key would give empty
        // bytes and report a difference instead.
        ASSERT_TRUE(bundled.contains(it.key()))
            << it.key().toStdString() << " is missing: run scripts/make_sample_machine.sh";
        EXPECT_EQ(bundled[it.key()], it.value())
            << it.key().toStdString() << " differs: run scripts/make_sample_machine.sh";
    }
    // The other direction: the loop above cannot see entries that only the archive has.
    for (auto it = bundled.begin(); it != bundled.end(); ++it)
        EXPECT_TRUE(made.contains(it.key())) << it.key().toStdString() << " is no longer laid out";
}

// Gives each test its own unpacked copy of the sample machine, opened and made current.
// SetCurrentMachine gets a plain pointer while FMachine keeps ownership, so TearDown withdraws the
// pointer before the members are destroyed.
class SampleMachineOpened : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FCopy.isValid());
        QString why;
        ASSERT_TRUE(UnpackSampleMachine(FCopy.path(), why)) << why.toStdString();
        TMachineOptions options;
        // Names a path inside the copy that nothing in this fixture creates.
        options.ServerRoot = FCopy.filePath(QStringLiteral("no-server"));
        FMachine = TMachine::Open(FCopy.path(), options, why);
        ASSERT_TRUE(FMachine) << why.toStdString();
        SetCurrentMachine(FMachine.get());
    }
    void TearDown() override { SetCurrentMachine(nullptr); }

    // Returns the names directly below a key, sorted without regard to case so that the tests do
    // not depend on the order the registry lists them in. A key that cannot be opened gives an
    // empty list, the same as one without sub-keys.
    static QStringList SubKeys(HKEY Root, const QString& Key, bool Force64) {
        TFastRegistry registry(true, 0, Force64);
        registry.SetRootKey(Root);
        if (!registry.OpenKey(Key)) return {};
        TStringList names;
        registry.GetKeyNames(names);
        QStringList list;
        for (int i = 0; i < names.Count(); ++i) list << names[i];
        list.sort(Qt::CaseInsensitive);
        return list;
    }

    // Declared before FMachine and so destroyed after it: the machine is closed before its folder
    // is deleted.
    QTemporaryDir FCopy;
    std::unique_ptr<TMachine> FMachine;
};

TEST_F(SampleMachineOpened, ReadsAsWindows7WithItsPrograms) {
    EXPECT_TRUE(Is64bitWindows());
    EXPECT_EQ(GetWindowsDir().toLower().toStdString(), "c:\\windows\\");
    EXPECT_EQ(GetDesktopDir().toStdString(), "C:\\users\\user\\Desktop\\");

    const QString uninstall = QStringLiteral("\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, uninstall, false),
              (QStringList{QStringLiteral("KB2553154"), QStringLiteral("OldGameDemo"),
                           QStringLiteral("TidyNotes"), QStringLiteral("VirusShieldFree")}));
    // The same path with Force64 set shows another view: none of the names listed above may turn
    // up here.
    EXPECT_EQ(SubKeys(HKEY_LOCAL_MACHINE, uninstall, true),
              (QStringList{QStringLiteral("RealtekAudio"), QStringLiteral("VCRedist2010x64"),
                           QStringLiteral("{6A1F3C52-9D0B-4E8F-A2C7-1B5D3E9F0A41}")}));
    EXPECT_EQ(SubKeys(HKEY_CURRENT_USER, uninstall, false), QStringList{QStringLiteral("SearchBarHelper")});

    // The uninstaller of one program is there, the other's is gone.
    EXPECT_TRUE(SafeFileExists(QStringLiteral("C:\\Program Files (x86)\\Tidy Notes\\uninst.exe")));
    EXPECT_FALSE(SafeFileExists(QStringLiteral("C:\\Program Files (x86)\\Old Game Demo\\unins000.exe")));
}

TEST_F(SampleMachineOpened, ShortcutsLeadToTheirPrograms) {
    struct TRow {
        const char* Link;
        const char* Target;
        // False for oldgame.exe and qlp.exe: the link must still be read and give its path though
        // the file is not there.
        bool TargetThere;
    } rows[] = {
        {"C:\\users\\user\\Desktop\\Tidy Notes.lnk", "C:\\Program Files (x86)\\Tidy Notes\\tidynotes.exe",
         true},
        {"C:\\users\\user\\Desktop\\Old Game Demo.lnk", "C:\\Program Files (x86)\\Old Game Demo\\oldgame.exe",
         false},
        {"C:\\users\\Public\\Desktop\\PhotoQuick Viewer.lnk", "C:\\Program Files\\PhotoQuick\\photoquick.exe",
         true},
        {"C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\Tidy Notes "
         "Quick Start.lnk",
         "C:\\Program Files (x86)\\Tidy Notes\\tidynotes.exe", true},
        {"C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\QuickLaunchPad.lnk",
         "C:\\Program Files (x86)\\QuickLaunchPad\\qlp.exe", false},
    };
    for (const TRow& row : rows) {
        // Adds the link's name to a failure in any check of this row.
        SCOPED_TRACE(row.Link);
        TShortcutInfo info;
        ASSERT_TRUE(Shortcut::GetShortcutInfo(QString::fromUtf8(row.Link), info));
        EXPECT_EQ(info.Path.toStdString(), row.Target);
        EXPECT_EQ(SafeFileExists(info.Path), row.TargetThere);
    }
}

}  // namespace
