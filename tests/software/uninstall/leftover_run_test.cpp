// Whole removals on the virtual clock: an NSIS-like program whose own
// uninstaller leaves a log file, its settings key, a desktop shortcut and a
// start-menu group; after Run the machine differs from before by exactly the
// program's things. An orphan whose uninstaller is gone gets the same clean-up.
#include <limits>

#include "leftover_support.h"
#include "support/shortcut.h"
#include "support/windows/scripted_person.h"

namespace {

const QString kFolder = QStringLiteral("C:\\Program Files (x86)\\AcmeNote");
// The uninstaller, a 32-bit program, writes its key through its own view.
const QString kUninstallKey =
    QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");
constexpr qint64 kNoLimit = std::numeric_limits<int>::max();

void InstallAcmeNote(TLeftoverRun& R, bool WithUninstaller) {
    TRemoval removal;
    removal.Files = {kFolder + "\\AcmeNote.exe", kFolder + "\\readme.txt", kFolder + "\\uninstall.exe"};
    removal.Keys = {kUninstallKey};
    R.M.File(kFolder + "\\AcmeNote.exe", "MZ")
        .File(kFolder + "\\readme.txt", "hello")
        .File(kFolder + "\\AcmeNote.log", "a log the uninstaller leaves")
        .Value(kUninstallKey, "DisplayName", "AcmeNote")
        .Value(kUninstallKey, "UninstallString", "\"" + kFolder + "\\uninstall.exe\"")
        .Value("HKCU\\Software\\AcmeNote", "LastFile", "C:\\users\\user\\notes.txt")
        .Value("HKCU\\Software\\AcmeNote\\Window", "Left", "10")
        // Beside it, what must stay: another program of the same vendor folder and key.
        .File("C:\\Program Files (x86)\\AcmeNoteViewer\\viewer.exe", "MZ")
        .Value("HKCU\\Software\\AcmeNoteViewer", "Zoom", "2")
        .Folder(kPrograms + "AcmeNote");
    if (WithUninstaller) R.M.StandIn(kFolder + "\\uninstall.exe", NsisLikeUninstaller(removal));
    R.App.Name = QStringLiteral("AcmeNote");
    R.App.InstallPath = kFolder + u'\\';
    R.App.ExeName = kFolder + "\\AcmeNote.exe";
    R.App.Uninstaller = "\"" + kFolder + "\\uninstall.exe\"";
    R.App.UninstallerExe = kFolder + "\\uninstall.exe";
    R.App.RegistryPath = QStringLiteral(
        "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\AcmeNote");
    R.App.FileList.Add(kDesktop + "AcmeNote.lnk");
    R.App.FileList.Add(kFolder + "\\AcmeNote.exe");
}

void MakeShortcuts() {
    ASSERT_TRUE(Shortcut(kDesktop + "AcmeNote.lnk", kFolder + "\\AcmeNote.exe"));
    ASSERT_TRUE(Shortcut(kPrograms + "AcmeNote\\AcmeNote.lnk", kFolder + "\\AcmeNote.exe"));
    ASSERT_TRUE(Shortcut(kDesktop + "Viewer.lnk", "C:\\Program Files (x86)\\AcmeNoteViewer\\viewer.exe"));
}

QStringList Matching(const QSet<QString>& Lines, const QString& Word) {
    QStringList out;
    for (const QString& line : Lines)
        if (line.contains(Word, Qt::CaseInsensitive)) out << line;
    out.sort();
    return out;
}

// Everything of AcmeNote and nothing else: its files, folder, shortcuts and
// start-menu group, its Uninstall key and its settings key with their values.
void ExpectOnlyAcmeNoteGone(const TMachinePicture& Before, const TMachinePicture& After,
                            const QStringList& AddedFiles) {
    QStringList expectedFiles;
    for (const QString& line : Matching(Before.Files, "acmenote"))
        if (!line.contains(QLatin1String("acmenoteviewer")) &&
            !line.startsWith(QLatin1String("/users/user/desktop/viewer.lnk")))
            expectedFiles << line;
    EXPECT_EQ(Gone(Before.Files, After.Files), expectedFiles);
    EXPECT_GE(expectedFiles.size(), 7);
    EXPECT_EQ(Gone(After.Files, Before.Files), AddedFiles);
    QStringList expectedKeys;
    for (const QString& line : Matching(Before.Registry, "acmenote"))
        if (!line.contains(QLatin1String("acmenoteviewer"), Qt::CaseInsensitive)) expectedKeys << line;
    EXPECT_EQ(Gone(Before.Registry, After.Registry), expectedKeys);
    EXPECT_EQ(expectedKeys.size(), 7);  // two keys of two values, one of one value
    // The hive files write a key without values only as a leaf: a parent
    // emptied of its last sub-key shows up as a line of its own, yet it was there.
    QStringList added;
    for (const QString& line : Gone(After.Registry, Before.Registry)) {
        const QString below = line.chopped(1) + QStringLiteral("\\\\");
        bool existed = false;
        for (const QString& old : Before.Registry) existed = existed || old.startsWith(below);
        if (!line.endsWith(u']') || !existed) added << line;
    }
    EXPECT_EQ(added, QStringList());
}

}  // namespace

TEST(LeftoverRun, AfterTheNsisUninstallerOnlyTheProgramsThingsAreGone) {
    TLeftoverRun r;
    InstallAcmeNote(r, true);
    r.OpenRemoval();
    MakeShortcuts();
    TAppUninstaller& u = r.Reopen();
    const TMachinePicture before = Picture(r.M);
    TScriptedPerson person;
    person.Press(QStringLiteral("&Next >"), 40000)
        .Press(QStringLiteral("&Uninstall"), 45000)
        .Press("&Finish", 52000);
    EXPECT_EQ(u.Run(false, true, kNoLimit), 1);
    EXPECT_EQ(person.Record(), QStringList({"pressed &Next >", "pressed &Uninstall", "pressed &Finish"}));
    const QStringList log = r.Lines();
    r.Reopen();
    const TMachinePicture after = Picture(r.M);
    // NSIS's copy of itself stays in the temporary folder, as Windows leaves it.
    QStringList added;
    for (const QString& line : Gone(after.Files, before.Files))
        if (line.contains(QLatin1String("~nsua.tmp"))) added << line;
    ExpectOnlyAcmeNoteGone(before, after, added);
    EXPECT_TRUE(log.contains("Files in installation dir after uninstallation: 1"));
    EXPECT_TRUE(log.contains("Deleting: " + kFolder + "\\"));
    EXPECT_TRUE(log.contains("Deleting: " + kDesktop + "AcmeNote.lnk"));
    EXPECT_TRUE(log.contains("Deleting: " + kPrograms + "AcmeNote\\"));
    EXPECT_TRUE(log.contains("Deleting key: hkey_current_user\\Software\\AcmeNote"));
    EXPECT_TRUE(log.contains(QStringLiteral("Final uninstallation result: 1")));
}

// The orphan: the uninstaller's file is gone, nothing runs, and the left-over
// removal takes the same things away.
TEST(LeftoverRun, AnOrphanWithoutItsUninstallerGetsTheSameCleanUp) {
    TLeftoverRun r;
    InstallAcmeNote(r, false);
    r.OpenRemoval();
    MakeShortcuts();
    TAppUninstaller& u = r.Reopen();
    const TMachinePicture before = Picture(r.M);
    EXPECT_EQ(u.Run(false, true, kNoLimit), 1);
    const QStringList log = r.Lines();
    r.Reopen();
    const TMachinePicture after = Picture(r.M);
    ExpectOnlyAcmeNoteGone(before, after, {});
    EXPECT_TRUE(log.contains(QStringLiteral("DoRun Res: 0, CPR: 2")));
    EXPECT_TRUE(log.contains("Deleting: " + kFolder + "\\AcmeNote.exe"));
}
