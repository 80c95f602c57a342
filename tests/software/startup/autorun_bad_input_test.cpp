// Where a plain reading of the start-up places goes wrong, and damaged input:
// each item names the value or sub-key that holds it and the part of a shared
// value it is, multi-strings are lists, a missing start-up folder lists
// nothing, a damaged value ends nothing but itself, and damaged files, links
// and over-long texts give no entry or one without description.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDirIterator>

#include "autorun_machine.h"
#include "foundation/fast_registry.h"
#include "platform/win_registry_types.h"
#include "support/folder_snapshot.h"

using namespace autorun_machine;

// GoogleTest finds this printer by argument-dependent lookup, so it stays in the global namespace,
// where QString is declared, and outside the unnamed namespace below. Failed comparisons then show
// the text in quotes.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

// The path has no hive in front, so one constant serves both the per-user value under HKCU and the
// common one under HKLM.
const QString kShellFolders =
    QStringLiteral("Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders");

// Carries one test from describing a machine to reading the results: values and files are added
// first, then Analyze opens the machine and runs, then Named and Paths look through the items.
// Both lookups use the analyzer without a check, so they need Open or Analyze to have run.
struct TSmall {
    TMachineFixture M;
    std::unique_ptr<TAutorunAnalyzer> A;
    int Steps = 0;
    explicit TSmall(bool Win64 = true) { M.Win64(Win64).Windows7(); }
    // The order matters: the machine is opened before the bitness is detected, and the analyzer is
    // built last from the machine's own Is64Bit. The step callback captures this, so the struct
    // must stay where it is while the analyzer lives.
    TAutorunAnalyzer& Open() {
        M.Open();
        Detect64bitWindows();
        A = std::make_unique<TAutorunAnalyzer>(M.Machine()->Is64Bit(), QStringLiteral("C:\\windows\\"));
        A->OnStepAnalysis = [this](TAutorunAnalyzer*) { ++Steps; };
        return *A;
    }
    // Opens the machine only when no analyzer exists yet, so a test may call Open itself, do
    // something in between, and still keep the same analyzer here.
    void Analyze(bool Basic = false) {
        if (!A) Open();
        A->AnalyzeStartupSoftware(nullptr, Basic);
    }
    // Matches the entry name exactly, case included, and keeps the analyzer's order, which the
    // list comparisons below depend on. The pointers refer to the analyzer's own items and are not
    // to be kept beyond it.
    QList<const TAutorunAnalyzerItem*> Named(const QString& Name) const {
        QList<const TAutorunAnalyzerItem*> found;
        for (int i = 0; i < A->getItemCount(); ++i)
            if (A->getItem(i)->LoadedFromEntry == Name) found << A->getItem(i);
        return found;
    }
    QStringList Paths() const {
        QStringList paths;
        for (int i = 0; i < A->getItemCount(); ++i) paths << A->getItem(i)->Path;
        return paths;
    }
};

}  // namespace

// Every registry item names a value or sub-key that is there, in the 64-bit
// spelling of its key, and a part is a part of that value as it stands.
TEST(AutorunSources, EveryItemNamesWhereItIsRegistered) {
    for (bool win64 : {true, false}) {
        TMachineFixture m;
        Build(m, win64);
        m.Open();
        Detect64bitWindows();
        Shortcuts();
        TAutorunAnalyzer a(win64, QStringLiteral("C:\\windows\\"));
        a.AnalyzeStartupSoftware(nullptr, false);
        // Without a lower bound the loop below would pass on an empty or nearly empty result.
        ASSERT_GT(a.getItemCount(), 30);
        for (int i = 0; i < a.getItemCount(); ++i) {
            const TAutorunAnalyzerItem& item = *a.getItem(i);
            const std::string what = item.Path.toStdString() + " in " + item.SourceKey.toStdString();
            ASSERT_FALSE(item.SourceName.isEmpty()) << what;
            // A start-up folder item has no registry key behind it; its source is the file itself,
            // so the registry checks are skipped for it.
            if (item.SourceKind == aikFolder) {
                EXPECT_TRUE(item.SourceKey.isEmpty()) << what;
                EXPECT_EQ(item.SourceName, item.LoadedFromFile) << what;
                continue;
            }
            // A fresh registry object for each item means the key must open from the recorded
            // spelling alone, with no position left over from the item before.
            TFastRegistry reg(true, 0, true, true);
            ASSERT_TRUE(reg.OpenKey(item.SourceKey)) << what;
            // A source name may be a value or a sub-key, so both are looked up first; the kinds
            // that allow only one of them are narrowed down afterwards.
            const bool isValue = reg.ValueExists(item.SourceName);
            const bool isKey = reg.KeyExists(item.SourceName);
            EXPECT_TRUE(isValue || isKey) << what << " " << item.SourceName.toStdString();
            // The kinds whose entry name is empty or no value still name theirs.
            if (item.SourceKind == aikKeySubFoldersCLSID || item.SourceKind == aikKeyFoldersCLSID) {
                EXPECT_TRUE(isKey) << what;
            }
            if (item.SourceKind == aikKeyValuesCLSID || item.SourceKind == aikKeyNamesCLSID ||
                item.SourceKind == aikKeyGroupFiles || item.SourceKind == aikValue) {
                EXPECT_TRUE(isValue) << what;
            }
            // An empty part makes no claim about a piece of the value. Otherwise the part must
            // occur in the stored text unchanged, so that it can be found there again.
            if (!item.ValuePart.isEmpty()) {
                const QString value = reg.ReadStringEx(item.SourceName);
                EXPECT_TRUE(value.contains(item.ValuePart)) << what << " " << item.ValuePart.toStdString();
            }
        }
    }
}

// Userinit's two programs are two parts: removing one leaves the other and the log-on.
TEST(AutorunSources, PartsOfSharedValues) {
    TSmall s;
    s.M.Value(kWinlogon, "Userinit", "C:\\windows\\system32\\userinit.exe,C:\\Tools\\hook.exe", fv64)
        .Value(kWinlogon, "UIHost", "C:\\Tools\\ui.exe, C:\\Tools\\ui2.exe", fv64)
        .File("C:\\windows\\system32\\userinit.exe", "MZ")
        .File("C:\\Tools\\hook.exe", "MZ")
        .File("C:\\Tools\\ui.exe", "MZ")
        .File("C:\\Tools\\ui2.exe", "MZ")
        .MultiValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Lsa", "Notification Packages",
                    {"scecli", "C:\\Tools\\n1.dll", "C:\\Tools\\n2.dll"}, fv64)
        .MultiValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Lsa", "Security Packages",
                    {"C:\\Tools\\s1.dll,C:\\Tools\\s2.dll", "C:\\Tools\\s3.dll"}, fv64)
        .MultiValue("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager", "BootExecute",
                    {"autocheck autochk *", "C:\\Tools\\boot.exe /x"}, fv64)
        .File("C:\\windows\\system32\\autochk.exe", "MZ");
    s.Analyze(true);
    // Joins the part and the resolved path as "part=path", so one list comparison checks both of
    // them, the number of items and their order.
    const auto parts = [&](const char* Name) {
        QStringList list;
        for (const auto* item : s.Named(QString::fromUtf8(Name))) list << item->ValuePart + u'=' + item->Path;
        return list;
    };
    EXPECT_EQ(parts("Userinit"),
              (QStringList{"C:\\windows\\system32\\userinit.exe=C:\\windows\\system32\\userinit.exe",
                           "C:\\Tools\\hook.exe=C:\\Tools\\hook.exe"}));
    EXPECT_EQ(parts("UIHost"),
              (QStringList{"C:\\Tools\\ui.exe=C:\\Tools\\ui.exe", "C:\\Tools\\ui2.exe=C:\\Tools\\ui2.exe"}));
    // The bare name scecli gives no item, while the two full paths do, although this test creates
    // no file for either.
    EXPECT_EQ(parts("Notification Packages"),
              (QStringList{"C:\\Tools\\n1.dll=C:\\Tools\\n1.dll", "C:\\Tools\\n2.dll=C:\\Tools\\n2.dll"}));
    // Two strings give three parts: the first string is split again at its comma, the second is
    // taken whole.
    EXPECT_EQ(parts("Security Packages"),
              (QStringList{"C:\\Tools\\s1.dll=C:\\Tools\\s1.dll", "C:\\Tools\\s2.dll=C:\\Tools\\s2.dll",
                           "C:\\Tools\\s3.dll=C:\\Tools\\s3.dll"}));
    // Here each string is one command line, so the part keeps its arguments while the path is only
    // the program: "autocheck autochk *" leads to autochk.exe in system32, and "C:\Tools\boot.exe
    // /x" drops the /x.
    EXPECT_EQ(parts("BootExecute"), (QStringList{"autocheck autochk *=C:\\windows\\system32\\autochk.exe",
                                                 "C:\\Tools\\boot.exe /x=C:\\Tools\\boot.exe"}));
    for (const auto* item : s.Named("BootExecute")) {
        EXPECT_EQ(item->SourceKey, "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager");
        EXPECT_EQ(item->CommandLine, item->ValuePart);
    }
}

// A start-up folder the registry does not name is no folder: the row is skipped, and
// neither the drive's root nor the current folder is listed in its place.
TEST(AutorunSources, AMissingStartupFolderListsNothing) {
    for (bool win64 : {true, false}) {
        TSmall s(win64);
        // The folder values exist but are empty. On 64-bit Windows the common one is written to
        // each view; on 32-bit both calls use the default view and the second merely repeats the
        // first. The stray file in the drive's root would show up if an empty folder name were
        // searched as a path.
        s.M.Value("HKCU\\" + kShellFolders, "Startup", "")
            .Value("HKLM\\" + kShellFolders, "Common Startup", "", win64 ? fv64 : fvDefault)
            .Value("HKLM\\" + kShellFolders, "Common Startup", "", win64 ? fv32 : fvDefault)
            .File("C:\\stray.exe", "MZ")
            .File(kUserStartup + "\\listed.exe", "MZ");
        s.Analyze(true);
        for (const QString& path : s.Paths())
            EXPECT_FALSE(path.contains("stray", Qt::CaseInsensitive)) << path.toStdString();
        // The usual start-up folder does hold a program, but the registry no longer points there,
        // so falling back to the well-known location would fail here.
        EXPECT_FALSE(s.Paths().contains(kUserStartup + "\\listed.exe"));
        const int rows = win64 ? 39 : 37;
        const int skipped = win64 ? 4 : 2;
        // For 64-bit this is (39 - 3 - 4) * 2 = 64 steps, for 32-bit (37 - 3 - 2) * 1 = 32. A row
        // added to or removed from the analyzer's table changes these numbers.
        EXPECT_EQ(s.Steps, (rows - 3 - skipped) * (win64 ? 2 : 1));
        for (int i = 0; i < int(s.A->KnownKeys().size()); ++i)
            if (s.A->KnownKeys()[i]->Kind() == aikFolder) {
                EXPECT_TRUE(s.A->KnownKeys()[i]->Path().isEmpty());
            }
    }
}

// A value of the wrong kind counts as missing; the services after it and
// every later row are still read.
TEST(AutorunSources, ADamagedValueEndsNothingButItself) {
    TSmall s;
    const QString services = kServices;
    // Each service spoils one thing and keeps the rest readable. AaaText has its numbers as text,
    // AabBinary has the same four bytes as the number 2 but stored as binary, AacNumberPath has a
    // number for its path, and AaeDriverText has its type as text. AadDllNumber spoils only
    // ServiceDll, so its ImagePath still counts and host.exe is expected. The names sort ahead of
    // ZzzGood, which stands for the services after them.
    s.M.Value(services + "AaaText", "Start", "2", fv64)
        .Value(services + "AaaText", "Type", "16", fv64)
        .ExpandValue(services + "AaaText", "ImagePath", "C:\\Tools\\text.exe", fv64)
        .BinaryValue(services + "AabBinary", "Start", QByteArray("\x02\0\0\0", 4), 3, fv64)
        .ExpandValue(services + "AabBinary", "ImagePath", "C:\\Tools\\binary.exe", fv64)
        .DwordValue(services + "AacNumberPath", "Start", 2, fv64)
        .DwordValue(services + "AacNumberPath", "Type", 16, fv64)
        .DwordValue(services + "AacNumberPath", "ImagePath", 7, fv64)
        .DwordValue(services + "AadDllNumber", "Start", 2, fv64)
        .DwordValue(services + "AadDllNumber", "Type", 32, fv64)
        .DwordValue(services + "AadDllNumber\\Parameters", "ServiceDll", 1, fv64)
        .ExpandValue(services + "AadDllNumber", "ImagePath", "C:\\Tools\\host.exe -k x", fv64)
        .Value(services + "AaeDriverText", "Type", "1", fv64)
        .ExpandValue(services + "AaeDriverText", "ImagePath", "C:\\Tools\\drv.sys", fv64);
    Service(s.M, "ZzzGood", 2, 0x10, "C:\\Tools\\good.exe");
    // Userinit as a number gives no item. ScreenSaveActive as a number must not hide the screen
    // saver, which is still expected below.
    s.M.DwordValue(kWinlogon, "Userinit", 5, fv64)
        .DwordValue("HKCU\\Control Panel\\Desktop", "ScreenSaveActive", 1)
        .Value("HKCU\\Control Panel\\Desktop", "SCRNSAVE.EXE", "C:\\Tools\\saver.scr");
    // All the programs exist, so a path absent from the result is due to its damaged value and not
    // to a missing file.
    for (const char* f : {"text.exe", "binary.exe", "host.exe", "drv.sys", "good.exe", "saver.scr"})
        s.M.File(QStringLiteral("C:\\Tools\\") + QLatin1String(f), "MZ");
    s.Analyze(false);
    const QStringList paths = s.Paths();
    EXPECT_FALSE(paths.contains("C:\\Tools\\text.exe"));
    EXPECT_FALSE(paths.contains("C:\\Tools\\binary.exe"));
    EXPECT_FALSE(paths.contains("C:\\Tools\\drv.sys"));
    EXPECT_TRUE(paths.contains("C:\\Tools\\host.exe"));
    EXPECT_TRUE(paths.contains("C:\\Tools\\good.exe"));
    EXPECT_TRUE(paths.contains("C:\\Tools\\saver.scr"));
    EXPECT_TRUE(s.Named("Userinit").isEmpty());
}

// Damaged registrations, links and files, and over-long texts: no entry, or
// one without description, and the rows after them still read.
TEST(AutorunSources, DamagedInput) {
    TSmall s;
    const QString bho = QStringLiteral(
        "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper Objects\\");
    const QString noServer = QStringLiteral("{99999999-0000-0000-0000-000000000001}");
    // Only the first 300 bytes are kept, so the file starts like a program but breaks off.
    const QByteArray damagedPe = program_records::Program("Acme", "1.0", "Acme Ltd", "Acme").left(300);
    // 76 is 0x4C, the header size a link states in its first field, so the file ends where the
    // header does and nothing follows it.
    QByteArray brokenLink(76, '\0');
    brokenLink[0] = 0x4C;  // a link header that stops short
    // 3 + 5000 + 4 = 5007 characters, far beyond the classic Windows path limit of 260.
    const QString longPath = "C:\\" + QString(5000, u'a') + ".exe";
    QString manyParts;
    // Every part ends in a comma, the last one too, so the value ends in an empty part. The count
    // of exactly 2000 below shows that it adds no item.
    for (int i = 0; i < 2000; ++i) manyParts += QStringLiteral("C:\\Tools\\p%1.exe,").arg(i);
    // The helper object's class key exists but has no server beneath it. The file inside
    // folder.lnk is there only to make folder.lnk a folder. ProviderOrder mixes empty names with
    // one that climbs out of its key.
    s.M.Key(bho + noServer, fv64)
        .Key(kClsid + noServer, fv64)
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad", "Climb",
               "..\\..\\..\\Run", fv64)
        .Value("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad", "Long",
               QString(3000, u'{'), fv64)
        .File(kUserStartup + "\\broken.lnk", brokenLink)
        .File(kUserStartup + "\\empty.lnk", QByteArray())
        .File(kUserStartup + "\\folder.lnk\\inside.txt", "a folder named like a link")
        .File("C:\\Tools\\damaged.exe", damagedPe)
        .File("C:\\Tools\\text.exe", "not a program at all")
        .File("C:\\Tools\\p1999.exe", "MZ")
        .File("C:\\Tools\\saver.scr", "MZ")
        .Value("HKCU\\Control Panel\\Desktop", "SCRNSAVE.EXE", "C:\\Tools\\saver.scr")
        .Value(kWinlogon, "Userinit", manyParts, fv64)
        .Value("HKLM\\SYSTEM\\CurrentControlSet\\Control\\NetworkProvider\\Order", "ProviderOrder",
               ",,\\..\\x,,", fv64);
    RunValue(s.M, "Damaged", "C:\\Tools\\damaged.exe", fv64);
    RunValue(s.M, "Text", "C:\\Tools\\text.exe", fv64);
    RunValue(s.M, "Long", longPath, fv64);
    RunValue(s.M, "LongQuoted", u'"' + longPath + "\" /x", fv64);
    // The path has 17 characters; with its closing null that is 18 UTF-16 units, or 36 bytes.
    // Unlike the number, this binary value is expected to be read as text and to give an item.
    s.M.DwordValue(kRun, "Number", 12, fv64)
        .BinaryValue(kRun, "Binary", QByteArray(reinterpret_cast<const char*>(u"C:\\Tools\\text.exe\0"), 36),
                     3, fv64);
    s.Open();
    // The snapshot is taken with the machine closed, and after a first opening, so whatever
    // opening writes is already part of it. The machine is then opened again for the analysis,
    // with the analyzer built before.
    const QStringList before = [&] {
        s.M.Close();
        const QStringList snapshot = FolderSnapshot(s.M.Folder());
        s.M.Open();
        return snapshot;
    }();
    s.Analyze(false);
    const QStringList paths = s.Paths();
    for (const QString& path : paths) {
        EXPECT_FALSE(path.contains(noServer)) << path.toStdString();
        EXPECT_FALSE(path.endsWith(".lnk", Qt::CaseInsensitive)) << path.toStdString();
    }
    // A folder named like a link is no link, and Windows starts no folder.
    EXPECT_FALSE(paths.contains(kUserStartup + "\\folder.lnk"));
    ASSERT_EQ(s.Named("Damaged").size(), 1);
    // The cut-off program is still listed as found and with its real size; only the description is
    // lost.
    EXPECT_TRUE(s.Named("Damaged")[0]->FileFound);
    EXPECT_TRUE(s.Named("Damaged")[0]->Description.isEmpty());
    EXPECT_EQ(s.Named("Damaged")[0]->FileSize, damagedPe.size());
    ASSERT_EQ(s.Named("Text").size(), 1);
    EXPECT_TRUE(s.Named("Text")[0]->Description.isEmpty());
    // Either outcome is allowed for the over-long paths: no item at all, or one whose file is not
    // found.
    for (const auto* item : s.Named("Long") + s.Named("LongQuoted")) EXPECT_FALSE(item->FileFound);
    EXPECT_TRUE(s.Named("Number").isEmpty());
    ASSERT_EQ(s.Named("Binary").size(), 1);
    EXPECT_EQ(s.Named("Binary")[0]->Path, "C:\\Tools\\text.exe");
    // Only p1999.exe was created here, yet every part gets an item, so a missing file does not
    // drop its entry.
    EXPECT_EQ(s.Named("Userinit").size(), 2000);
    EXPECT_TRUE(paths.contains("C:\\Tools\\saver.scr"));
    s.M.Close();
    // Equal snapshots show that the analysis left the machine's folder as it was.
    EXPECT_EQ(FolderSnapshot(s.M.Folder()), before);
}

// SYSTEM is one key in both views: a service is read once, and its
// %ProgramFiles% is the machine's own folder, not the 32-bit one.
TEST(AutorunSources, ServicesAreReadInTheMachinesOwnView) {
    TSmall s;
    Service(s.M, "AcmeSvc", 2, 0x10, "%ProgramFiles%\\Acme\\svc.exe");
    // Both folders hold the program, so finding a file cannot settle the choice; only how
    // %ProgramFiles% is expanded can.
    s.M.File("C:\\Program Files\\Acme\\svc.exe", "MZ").File("C:\\Program Files (x86)\\Acme\\svc.exe", "MZ");
    s.Analyze(false);
    const auto items = s.Named("ImagePath");
    // A second item here would mean the service was read once for each registry view.
    ASSERT_EQ(items.size(), 1);
    EXPECT_EQ(items[0]->Path, "C:\\Program Files\\Acme\\svc.exe");
    EXPECT_EQ(items[0]->LoadedFromKey, "HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Services\\AcmeSvc");
}

// On 64-bit Windows a 32-bit program's file in SysWOW64, named as System32
// as a 32-bit program names it, is there; so is a 64-bit one in System32.
TEST(AutorunSources, FilesOfBothKindsOfProgramAreThere) {
    TSmall s;
    // Each program is created in one folder only. WowTool is registered in the 32-bit view under a
    // System32 name, so it is found only if that name is taken to SysWOW64.
    s.M.File("C:\\windows\\syswow64\\wowtool.exe",
             program_records::Program("Wow", "1.0", "Wow Ltd", "A 32-bit tool"))
        .File("C:\\windows\\system32\\nativetool.exe",
              program_records::Program("Native", "1.0", "Native Ltd", "A 64-bit tool"));
    RunValue(s.M, "WowTool", "C:\\windows\\system32\\wowtool.exe", fv32);
    RunValue(s.M, "NativeTool", "C:\\windows\\system32\\nativetool.exe", fv64);
    RunValue(s.M, "NoTool", "C:\\windows\\system32\\notool.exe", fv64);
    s.Analyze(true);
    ASSERT_EQ(s.Named("WowTool").size(), 1);
    EXPECT_TRUE(s.Named("WowTool")[0]->FileFound);
    // The description comes from inside the file, so this shows that the right file was opened and
    // not merely reported as there.
    EXPECT_EQ(s.Named("WowTool")[0]->Description, "A 32-bit tool");
    ASSERT_EQ(s.Named("NativeTool").size(), 1);
    EXPECT_TRUE(s.Named("NativeTool")[0]->FileFound);
    EXPECT_EQ(s.Named("NativeTool")[0]->Publisher, "Native Ltd");
    // The counter-example: with no such file in either folder the entry is still listed, but
    // marked as not found.
    ASSERT_EQ(s.Named("NoTool").size(), 1);
    EXPECT_FALSE(s.Named("NoTool")[0]->FileFound);
}
