// The removal of start-up entries: each kind as the wizard lists it on a
// 64-bit machine of its own, taken out by the removal's second pass. What the
// row names is gone, every other key and value of the registry is as it was,
// byte for byte, and the counter counts only what is gone.
#include <gtest/gtest.h>

#include <QFile>
#include <QSet>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "forms/removal_run.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "foundation/system_dir_detector.h"
#include "platform/files.h"
#include "support/folder_snapshot.h"
#include "support/program_records.h"
#include "support/registry_snapshot.h"
#include "support/shortcut.h"
#include "support/windows/wizard_driver.h"

// The overload stands in the global namespace, where QString lives, so argument-dependent lookup
// finds it from inside the test library. A failed comparison then shows the quoted text, also for
// each element of a QStringList.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

namespace {

using program_records::Program;

// The folder constants end in a backslash, so a bare file name can be appended to them.
const QString kEvil = QStringLiteral("C:\\Program Files\\Evil\\");
const QString kEvil32 = QStringLiteral("C:\\Program Files (x86)\\Evil\\");
const QString kCurrentVersion = QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion");
const QString kWinlogon = QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
const QString kSessionManager = QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager");
const QString kStartup =
    QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\Programs\\Startup\\");

// The machine's files, the wizard's own log (written as it goes) left out.
// The folder detector the program's start runs writes its cache files once
// its worker is done: a snapshot comes after that, never while it may still come.
void SettleTheFolderDetector() {
    // With no detector there is no worker to wait for, and a snapshot can be taken at once.
    if (!Tools.SystemDirs) return;
    Tools.SystemDirs->WaitFor();
    // After the wait the main thread still has events to deliver before the worker may count as
    // ended. The limit of 100 turns keeps a stuck worker from hanging the test; the expectation
    // below reports it instead.
    for (int i = 0; i < 100 && Tools.SystemDirs->ThreadRunning(); ++i) {
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    EXPECT_FALSE(Tools.SystemDirs->ThreadRunning()) << "the folder detector did not finish";
}

// Settling comes before the snapshot, so two calls around a removal differ by what the removal did
// and not by a cache file that arrived in between.
QStringList Files(TMachineFixture& M) {
    SettleTheFolderDetector();
    QStringList files = FolderSnapshot(M.Folder());
    // The hive files are written after each removal; the registry is compared on its own.
    files.removeIf([](const QString& Line) {
        // The log is matched anywhere in the line, but the hive files by a prefix that starts at
        // the root and ends in a blank. A file such as /system.reg.bak, or one of the same name
        // deeper down, therefore stays in the comparison.
        return Line.contains(QLatin1String("Vexlo.log")) || Line.startsWith(QLatin1String("/system.reg ")) ||
               Line.startsWith(QLatin1String("/user.reg ")) ||
               Line.startsWith(QLatin1String("/userdef.reg "));
    });
    return files;
}

// Bytes are compared as hex text so that a mismatch can be read in the test output, terminators
// included.
QString Hex(const QByteArray& Data) {
    return QString::fromLatin1(Data.toHex());
}

// Gives the text's UTF-16 code units in the machine's byte order, without a terminator: "ab"
// becomes 4 bytes. The array copies the bytes, so it may outlive Text.
QByteArray Utf16(const QString& Text) {
    return QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
}

// A QSet has no fixed order. Sorting makes two sets comparable as lists and keeps the failure
// output stable.
QStringList Sorted(const QSet<QString>& Set) {
    QStringList list(Set.begin(), Set.end());
    list.sort();
    return list;
}

// Must build lines exactly as the registry snapshot writes them, since they are looked up as whole
// strings. The key is lower-cased, while the value's name keeps its case. A REG_SZ value Native
// under Run becomes "VAL hklm\software\...\run|Native|1|" followed by the data in hex.
QString ValueLine(const QString& Key, const QString& Name, DWORD Type, const QByteArray& Data) {
    return QStringLiteral("VAL ") + Key.toLower() + u'|' + Name + u'|' + QString::number(Type) + u'|' +
           Hex(Data);
}

// The terminator is part of the stored data: "a" becomes 61 00 00 00, and an empty text is still
// two zero bytes.
QByteArray Sz(const QString& Text) {
    return Utf16(Text + QChar(0));
}

// Each item gets its own terminator and one more closes the list. {"one"} gives 10 bytes: three
// letters and two terminators. An empty list gives just the closing one.
QByteArray Multi(const QStringList& Items) {
    QString text;
    for (const QString& item : Items) text += item + QChar(0);
    return Utf16(text + QChar(0));
}

// A value that is rewritten shows up twice, with its old line in Gone and its new line in Added. A
// value or key that is deleted outright has lines in Gone and an empty Added.
struct TCase {
    const char* Label;
    // The listed row must report this kind as its source; aikFolder also tells the test to write
    // the shortcut.
    TAutorunItemKind Kind;
    QString Target;  // the row's file
    // Runs before the machine is started, so it can lay down registry content but cannot use the
    // machine's own calls.
    std::function<void(TMachineFixture&)> Setup;
    QStringList Gone;              // lines of the registry that go
    QStringList Added;             // lines that are new (a part written back)
    QString GoneFile = QString();  // a file that goes
};

// The setups run after this function has returned, so the lambdas that need its local strings
// capture them by copy. The keys here name the place where a value is stored, which for the 32-bit
// view includes Wow6432Node.
std::vector<TCase> Cases() {
    const QString run = QStringLiteral("hklm\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run");
    const QString wowRun =
        QStringLiteral("hklm\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Run");
    const QString winlogon =
        QStringLiteral("hklm\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
    const QString session = QStringLiteral("hklm\\SYSTEM\\CurrentControlSet\\Control\\Session Manager");
    const QString providers = QStringLiteral("hklm\\SYSTEM\\CurrentControlSet\\Control\\SecurityProviders");
    const QString lsa = QStringLiteral("hklm\\SYSTEM\\CurrentControlSet\\Control\\Lsa");
    const QString bho = QStringLiteral(
        "hklm\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Browser Helper "
        "Objects\\{E3E3E3E3-0000-0000-"
        "0000-000000000003}");
    const QString hooks =
        QStringLiteral("hklm\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\ShellExecuteHooks");
    const QString sso =
        QStringLiteral("hklm\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\ShellServiceObjectDelayLoad");
    const QString stub =
        QStringLiteral("hklm\\SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{E7}");
    const QString userinitBefore =
        QStringLiteral("C:\\windows\\system32\\userinit.exe,") + kEvil + QStringLiteral("evil.exe,");
    const QStringList bootBefore = {QStringLiteral("autocheck autochk *"),
                                    kEvil + QStringLiteral("bootev.exe")};
    const QString e2 = QStringLiteral("{E2E2E2E2-0000-0000-0000-000000000002}");
    const QString e3 = QStringLiteral("{E3E3E3E3-0000-0000-0000-000000000003}");
    const QString e4 = QStringLiteral("{E4E4E4E4-0000-0000-0000-000000000004}");
    const QString e5 = QStringLiteral("{E5E5E5E5-0000-0000-0000-000000000005}");
    // Registers a class id's in-process server as the default value of InprocServer32. The
    // class-id kinds store just the id, and this link leads from the id to the row's file. No case
    // lists these lines in Gone, so the registration has to survive the removal.
    const auto server = [](TMachineFixture& M, const QString& Clsid, const QString& File) {
        M.Value(
            QStringLiteral("HKLM\\SOFTWARE\\Classes\\CLSID\\") + Clsid + QStringLiteral("\\InprocServer32"),
            QString(), File, fv64);
    };
    return {
        {"a Run value of the 64-bit view",
         aikKeyGroupFiles,
         kEvil + "native.exe",
         [](TMachineFixture& M) {
             M.Value(QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                     QStringLiteral("Native"), kEvil + "native.exe", fv64);
             // A neighbour in the same key, absent from Gone: its loss would show up as an extra
             // difference.
             M.Value(QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                     QStringLiteral("Keep"), QStringLiteral("C:\\windows\\system32\\keep.exe"), fv64);
         },
         {ValueLine(run, "Native", REG_SZ, Sz(kEvil + "native.exe"))},
         {}},
        {"a Run value of the 32-bit view (Wow6432Node)",
         aikKeyGroupFiles,
         kEvil32 + "wow.exe",
         [](TMachineFixture& M) {
             // Written through the 32-bit view under the plain path, yet expected in Gone under
             // Wow6432Node, where that view keeps it.
             M.Value(QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                     QStringLiteral("Tool"), kEvil32 + "wow.exe", fv32);
             // The same name in the other view is another entry and stays.
             M.Value(QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run"),
                     QStringLiteral("Tool"), QStringLiteral("C:\\windows\\system32\\keep.exe"), fv64);
         },
         {ValueLine(wowRun, "Tool", REG_SZ, Sz(kEvil32 + "wow.exe"))},
         {}},
        {"a third-party part of Userinit",
         aikValue,
         kEvil + "evil.exe",
         [userinitBefore](TMachineFixture& M) {
             // The value itself must stay, for it also holds the system's log-on program. The
             // removal has to write back a shorter text.
             M.Value(kWinlogon, QStringLiteral("Userinit"), userinitBefore, fv64);
         },
         {ValueLine(winlogon, "Userinit", REG_SZ, Sz(userinitBefore))},
         {ValueLine(winlogon, "Userinit", REG_SZ,
                    Sz(QStringLiteral("C:\\windows\\system32\\userinit.exe,")))}},
        {"an item of BootExecute",
         aikValue,
         kEvil + "bootev.exe",
         [bootBefore](TMachineFixture& M) {
             // Here the parts are separate items of a multi-string, so one whole item goes and the
             // closing terminator remains.
             M.MultiValue(kSessionManager, QStringLiteral("BootExecute"), bootBefore, fv64);
         },
         {ValueLine(session, "BootExecute", REG_MULTI_SZ, Multi(bootBefore))},
         {ValueLine(session, "BootExecute", REG_MULTI_SZ, Multi({QStringLiteral("autocheck autochk *")}))}},
        {"an item of the security providers, after a blank",
         aikValue,
         kEvil + "evilsp.dll",
         [](TMachineFixture& M) {
             // The separator and its blank go with the part: "credssp.dll, " plus the file becomes
             // "credssp.dll". No comma is left, because the text did not end in one before.
             M.Value(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\SecurityProviders"),
                     QStringLiteral("SecurityProviders"), "credssp.dll, " + kEvil + "evilsp.dll", fv64);
         },
         {ValueLine(providers, "SecurityProviders", REG_SZ, Sz("credssp.dll, " + kEvil + "evilsp.dll"))},
         {ValueLine(providers, "SecurityProviders", REG_SZ, Sz(QStringLiteral("credssp.dll")))}},
        {"an item of the LSA's notification packages",
         aikValue,
         kEvil + "evilnp.dll",
         [](TMachineFixture& M) {
             M.MultiValue(QStringLiteral("HKLM\\SYSTEM\\CurrentControlSet\\Control\\Lsa"),
                          QStringLiteral("Notification Packages"), {"scecli", kEvil + "evilnp.dll"}, fv64);
         },
         {ValueLine(lsa, "Notification Packages", REG_MULTI_SZ, Multi({"scecli", kEvil + "evilnp.dll"}))},
         {ValueLine(lsa, "Notification Packages", REG_MULTI_SZ, Multi({QStringLiteral("scecli")}))}},
        {"a shortcut in the start-up folder",
         aikFolder,
         kEvil + "linked.exe",
         [](TMachineFixture&) {},
         {},
         {},
         kStartup + "Evil.lnk"},
        {"kind 2: a protocol handler's sub-key",
         aikKeySubFoldersCLSID,
         kEvil + "evilp.dll",
         [=](TMachineFixture& M) {
             // The sub-key names the handler and its CLSID value holds the id, so the whole
             // sub-key has to go. The parent's default value, set next, shows whether the removal
             // reached too high.
             M.Value(QStringLiteral("HKLM\\SOFTWARE\\Classes\\PROTOCOLS\\Handler\\evilp"),
                     QStringLiteral("CLSID"), e2, fv64);
             M.Value(QStringLiteral("HKLM\\SOFTWARE\\Classes\\PROTOCOLS\\Handler"), QString(),
                     QStringLiteral("keep"), fv64);
             server(M, e2, kEvil + "evilp.dll");
         },
         // The classes key is one key that both views show, under three spellings.
         [&] {
             // One removal accounts for six lines: for each of the three spellings, the key itself
             // and its CLSID value.
             QStringList gone;
             for (const char* spelling :
                  {"hklm\\SOFTWARE\\Classes\\", "hklm\\SOFTWARE\\Classes\\Wow6432Node\\",
                   "hklm\\SOFTWARE\\Wow6432Node\\Classes\\"}) {
                 const QString key = QLatin1String(spelling) + QStringLiteral("PROTOCOLS\\Handler\\evilp");
                 gone << QStringLiteral("KEY ") + key.toLower() << ValueLine(key, "CLSID", REG_SZ, Sz(e2));
             }
             return gone;
         }(),
         {}},
        {"kind 3: a browser helper object's sub-key",
         aikKeyFoldersCLSID,
         kEvil + "bho.dll",
         [=](TMachineFixture& M) {
             // The sub-key's name is the class id and it holds no values, so a single KEY line is
             // all that disappears.
             M.Key(kCurrentVersion + QStringLiteral("\\Explorer\\Browser Helper Objects\\") + e3, fv64);
             M.Value(kCurrentVersion + QStringLiteral("\\Explorer\\Browser Helper Objects"), QString(),
                     QStringLiteral("keep"), fv64);
             server(M, e3, kEvil + "bho.dll");
         },
         {QStringLiteral("KEY ") + bho.toLower()},
         {}},
        {"kind 4: a shell execute hook's value",
         aikKeyNamesCLSID,
         kEvil + "hook.dll",
         [=](TMachineFixture& M) {
             // The class id is the value's name and the data is mere text, so the removal has to
             // find the value by the id.
             M.Value(kCurrentVersion + QStringLiteral("\\Explorer\\ShellExecuteHooks"), e4,
                     QStringLiteral("hook"), fv64);
             M.Value(kCurrentVersion + QStringLiteral("\\Explorer\\ShellExecuteHooks"), QString(),
                     QStringLiteral("keep"), fv64);
             server(M, e4, kEvil + "hook.dll");
         },
         {ValueLine(hooks, e4, REG_SZ, Sz(QStringLiteral("hook")))},
         {}},
        {"kind 5: a delay-loaded shell object's value",
         aikKeyValuesCLSID,
         kEvil + "sso.dll",
         [=](TMachineFixture& M) {
             // The reverse of the hook: the value has an ordinary name and the class id is its
             // data. The id leads to the file, but the name decides what is deleted.
             M.Value(kCurrentVersion + QStringLiteral("\\ShellServiceObjectDelayLoad"),
                     QStringLiteral("EvilSSO"), e5, fv64);
             M.Value(kCurrentVersion + QStringLiteral("\\ShellServiceObjectDelayLoad"), QString(),
                     QStringLiteral("keep"), fv64);
             server(M, e5, kEvil + "sso.dll");
         },
         {ValueLine(sso, "EvilSSO", REG_SZ, Sz(e5))},
         {}},
        {"kind 7: an Active Setup stub",
         aikSubFolders,
         kEvil + "stub.exe",
         [](TMachineFixture& M) {
             const QString key =
                 QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Active Setup\\Installed Components\\{E7}");
             // StubPath alone is expected to go. The key and its Version value remain, although
             // the entry is listed by its sub-key.
             M.Value(key, QStringLiteral("StubPath"), kEvil + "stub.exe", fv64);
             M.Value(key, QStringLiteral("Version"), QStringLiteral("1,0"), fv64);
         },
         {ValueLine(stub, "StubPath", REG_SZ, Sz(kEvil + "stub.exe"))},
         {}},
    };
}

// The start-up row of the list whose file is Target.
TCrapItem* StartupRow(TVexloForm* Form, const QString& Target) {
    // Walks the rows from the top and returns the first match, or null when the file is not
    // listed. Rows without an item are passed over, and the path is compared without regard to
    // case, as Windows treats file names.
    TAdvOutlookList* list = Form->AdvResultsList1;
    for (POGLItem row = list->GetNextItem(nullptr); row; row = list->GetNextItem(row)) {
        TCrapItem* item = Form->CrapItemOf(row);
        if (item && item->CrapType == ctStartup && item->Filename.compare(Target, Qt::CaseInsensitive) == 0)
            return item;
    }
    return nullptr;
}

TEST(RemovalStartup, EachKindTakesOutWhatItsRowNamesAndNothingElse) {
    // A fresh machine for each case keeps one removal from hiding or causing differences in the
    // next.
    for (const TCase& c : Cases()) {
        SCOPED_TRACE(c.Label);
        TWizardMachine m;
        TMachineFixture& f = m.F.Machine;
        // Every machine gets all the program files, whichever entry it registers. The case's setup
        // therefore decides what starts, and the target exists for the later check that it stays.
        for (const char* file : {"native.exe", "evil.exe", "bootev.exe", "evilsp.dll", "evilnp.dll",
                                 "linked.exe", "evilp.dll", "bho.dll", "hook.dll", "sso.dll", "stub.exe"})
            f.File(kEvil + QLatin1String(file), Program(QStringLiteral("Evil")));
        f.File(kEvil32 + QStringLiteral("wow.exe"), Program(QStringLiteral("Evil")));
        c.Setup(f);
        m.Start();
        // A shortcut is written through the machine's own calls, once it is open.
        if (c.Kind == aikFolder) {
            ASSERT_TRUE(Shortcut(kStartup + "Evil.lnk", kEvil + "linked.exe"));
        }
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        d.Next();
        // The rows exist once the list step is ready; looking for one earlier would fail for the
        // wrong reason.
        ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady);
        TCrapItem* item = StartupRow(d.Form, c.Target);
        ASSERT_TRUE(item) << "not listed";
        EXPECT_EQ(item->StartApp.SourceKind, c.Kind);

        // Taken after the wizard has started and listed, so whatever those steps wrote is already
        // in it and the difference belongs to the removal.
        const QSet<QString> before = RegistrySnapshot();
        // Checks the expected lines against the state before the removal, which tells a wrong
        // setup or a misspelt key from a removal that did not work.
        for (const QString& line : c.Gone) EXPECT_TRUE(before.contains(line)) << line.toStdString();
        const QStringList filesBefore = Files(f);
        // Set to zero so that the count afterwards belongs to this one row.
        d.Form->FStartupsRemoved = 0;
        d.Form->RemoveSecondPassRow(*item, false, {}, 30);
        const QSet<QString> after = RegistrySnapshot();
        // The hive files hold the removal at once, before the run goes on.
        const QSet<QString> saved = SavedRegistrySnapshot(f.Folder());
        // An empty set would pass the next check without proving anything. The two differences
        // together demand that the hive files and the live registry are equal.
        EXPECT_FALSE(saved.isEmpty());
        EXPECT_TRUE((saved - after).isEmpty()) << "only saved:\n"
                                               << Sorted(saved - after).join(u'\n').toStdString();
        EXPECT_TRUE((after - saved).isEmpty()) << "not saved:\n"
                                               << Sorted(after - saved).join(u'\n').toStdString();

        // Both directions are compared for equality, not mere inclusion. For Userinit one old line
        // must vanish and one new line appear; any further change to the registry fails the case.
        EXPECT_EQ(Sorted(before - after), Sorted(QSet<QString>(c.Gone.begin(), c.Gone.end())));
        EXPECT_EQ(Sorted(after - before), Sorted(QSet<QString>(c.Added.begin(), c.Added.end())));
        EXPECT_EQ(d.Form->FStartupsRemoved, 1);
        if (!c.GoneFile.isEmpty()) {
            EXPECT_FALSE(GetFileAttributesW(c.GoneFile) != INVALID_FILE_ATTRIBUTES);
            // The shortcut is gone by name, and the count shows that the number of files fell by
            // exactly one.
            EXPECT_EQ(filesBefore.size() - 1, Files(f).size());
        } else {
            EXPECT_EQ(Files(f), filesBefore);
        }
        EXPECT_TRUE(GetFileAttributesW(c.Target) != INVALID_FILE_ATTRIBUTES) << "the program itself stays";
        EXPECT_FALSE(d.LogTexts().join(u'\n').contains(QStringLiteral("Not removed: ")))
            << d.LogTexts().join(u'\n').toStdString();
    }
}

// Records that name nothing removable: nothing changes, nothing is counted, the reason is logged.
TEST(RemovalStartup, RecordsThatNameNothingRemovableChangeNothingAndAreNotCounted) {
    const QString hooks = kCurrentVersion + QStringLiteral("\\Explorer\\ShellExecuteHooks");
    // Takes its argument by value because replace works in place. The first four characters, HKLM,
    // give way to the long root name, which the hand-made records use; the setup below keeps the
    // short form.
    const QString full = [](QString K) {
        return K.replace(0, 4, QStringLiteral("HKEY_LOCAL_MACHINE"));
    }(hooks);
    const QString winlogon = [](QString K) {
        return K.replace(0, 4, QStringLiteral("HKEY_LOCAL_MACHINE"));
    }(kWinlogon);
    struct TBad {
        const char* Label;
        TStartingApp App;
    };
    // Fills in a source record directly, without the wizard's list, so that it can name things a
    // scan would not offer. Key and name go into both pairs of fields.
    const auto record = [](TAutorunItemKind Kind, const QString& Key, const QString& Name,
                           const QString& Part) {
        TStartingApp app;
        app.StartupByRegKey = Key;
        app.StartupRegEntry = Name;
        app.SourceKind = Kind;
        app.SourceKey = Key;
        app.SourceName = Name;
        app.ValuePart = Part;
        return app;
    };
    // Each record fails at a different point: no name, a missing key or sub-key, the wrong type, a
    // part that is absent, or a log-on program that must stay. An empty part with aikValue stands
    // for the whole value.
    const TBad cases[] = {
        {"kind 5 without a value name (the default value)",
         record(aikKeyValuesCLSID, full, QString(), QString())},
        {"kind 2 without a sub-key", record(aikKeySubFoldersCLSID, full, QString(), QString())},
        {"kind 3 naming a sub-key that is not there", record(aikKeyFoldersCLSID, full, "{NOPE}", QString())},
        {"a part of a value of the wrong type", record(aikValue, full, "Number", "C:\\x.exe")},
        {"a part no longer in the value", record(aikValue, winlogon, "Userinit", "C:\\gone.exe")},
        {"Windows' own Userinit program",
         record(aikValue, winlogon, "Userinit", "C:\\windows\\system32\\userinit.exe")},
        {"the whole log-on value", record(aikValue, winlogon, "Userinit", QString())},
        {"a key that does not exist", record(aikKeyGroupFiles, full + "\\Nope", "Run", QString())},
        {"a start-up file already gone",
         [] {
             // Identified by its file alone, with the registry fields left empty; the shortcut is
             // never created on this machine.
             TStartingApp app;
             app.StartupByFile = kStartup + "Gone.lnk";
             app.SourceKind = aikFolder;
             return app;
         }()},
    };
    // One machine serves all the records, since none of them may change it.
    TWizardMachine m;
    TMachineFixture& f = m.F.Machine;
    // The default value and the {E4} hook give a careless removal something to lose: a record
    // without a name could otherwise hit the default value unnoticed. Number is a DWORD, so it has
    // no text from which a part could be cut.
    f.Value(hooks, QString(), QStringLiteral("keep"), fv64)
        .Value(hooks, QStringLiteral("{E4}"), QStringLiteral("hook"), fv64)
        .DwordValue(hooks, QStringLiteral("Number"), 7, fv64)
        .Value(kWinlogon, QStringLiteral("Userinit"), QStringLiteral("C:\\windows\\system32\\userinit.exe,"),
               fv64);
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    for (const TBad& c : cases) {
        SCOPED_TRACE(c.Label);
        TCrapItem item;
        item.CrapType = ctStartup;
        item.Filename = QStringLiteral("C:\\x.exe");
        item.StartApp = c.App;
        const QSet<QString> before = RegistrySnapshot();
        const QStringList files = Files(f);
        d.Form->FStartupsRemoved = 0;
        // The message is the same for every record. Searching from this position on keeps a line
        // logged for an earlier record from satisfying the check for this one.
        const qsizetype lines = d.Form->FLog.size();
        d.Form->RemoveSecondPassRow(item, false, {}, 30);
        EXPECT_EQ(Sorted(RegistrySnapshot()), Sorted(before));
        EXPECT_EQ(Files(f), files);
        EXPECT_EQ(d.Form->FStartupsRemoved, 0);
        // The list's contains compares whole entries, so the log text must be exactly this.
        EXPECT_TRUE(d.LogTexts().mid(lines).contains(QStringLiteral("Not removed: C:\\x.exe")))
            << d.LogTexts().mid(lines).join(u'\n').toStdString();
    }
}

// Works on plain bytes without a machine, so separators and terminators can be checked exactly.
TEST(RemovalValueParts, OnlyThePartGoesAndTheRestKeepsItsBytes) {
    struct TPartCase {
        const char* Label;
        DWORD Type;
        QByteArray Data;
        QString Part;
        bool Found;
        // When this is true no remaining data is compared; After is then merely filled in.
        bool NothingLeft;
        QByteArray After;
    };
    // A part takes one separator with it. Removing a.exe from "a.exe, b.exe, c.exe" leaves "b.exe,
    // c.exe", and removing b.exe leaves "a.exe, c.exe". A missing terminator is not added: 22
    // bytes of "a.exe,b.exe" shrink to 10. In a multi-string a part may be a whole item or a piece
    // of one, as "kerb,evil" becoming "kerb" shows.
    const TPartCase cases[] = {
        {"the last of a comma list, its trailing comma kept", REG_SZ, Sz("a.exe,b.exe,"), "b.exe", true,
         false, Sz("a.exe,")},
        {"the first, with blanks after the separators", REG_SZ, Sz("a.exe, b.exe, c.exe"), "a.exe", true,
         false, Sz("b.exe, c.exe")},
        {"the middle", REG_EXPAND_SZ, Sz("a.exe, b.exe, c.exe"), "b.exe", true, false, Sz("a.exe, c.exe")},
        {"a text without terminator", REG_SZ, Utf16("a.exe,b.exe"), "a.exe", true, false, Utf16("b.exe")},
        {"the only one", REG_SZ, Sz("b.exe"), "b.exe", true, true, Sz("")},
        {"differing in case only", REG_SZ, Sz("A.EXE,b.exe"), "a.exe", true, false, Sz("b.exe")},
        {"a multi-string item", REG_MULTI_SZ, Multi({"one", "two", "three"}), "two", true, false,
         Multi({"one", "three"})},
        {"a part inside a multi-string item", REG_MULTI_SZ, Multi({"msv1_0", "kerb,evil"}), "evil", true,
         false, Multi({"msv1_0", "kerb"})},
        {"the last multi-string item", REG_MULTI_SZ, Multi({"two"}), "two", true, true, Multi({})},
        {"a part that is not there", REG_SZ, Sz("a.exe"), "b.exe", false, false, {}},
        {"a number", REG_DWORD, QByteArray(4, '\1'), "1", false, false, {}},
        {"an odd byte count", REG_SZ, QByteArray(3, 'a'), "a", false, false, {}},
        {"an empty part", REG_SZ, Sz("a.exe"), "", false, false, {}},
    };
    for (const TPartCase& c : cases) {
        SCOPED_TRACE(c.Label);
        const TValuePartEdit edit = RemoveValuePart(c.Type, c.Data, c.Part);
        EXPECT_EQ(edit.Found, c.Found);
        // A problem text is present exactly when nothing was found, so every refusal has a reason
        // to log.
        EXPECT_EQ(edit.Problem.isEmpty(), c.Found);
        // The remaining fields have no expected values for a refused edit.
        if (!c.Found) continue;
        EXPECT_EQ(edit.NothingLeft, c.NothingLeft);
        if (!c.NothingLeft) {
            EXPECT_EQ(Hex(edit.Data), Hex(c.After));
        }
    }
}

}  // namespace
