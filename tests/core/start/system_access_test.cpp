// The system access check on fixture machines: the messages in the owner's
// panel and their order, what the registry and file tests leave behind, and
// the virus-scanner warning on virtual days.
#include <gtest/gtest.h>

#include <QDir>

#include "core/file_verificator.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/start_up.h"
#include "core/system_access.h"
#include "foundation/fast_registry.h"
#include "platform/privileges.h"
#include "platform/processes.h"
#include "support/core_fixture.h"
#include "support/test_env.h"
#include "xform_fixture.h"

namespace {

std::string S(const QString& Text) {
    return Text.toStdString();
}

const QString kAvira = QStringLiteral("C:\\Program Files (x86)\\Avira\\avgnt.exe");

// A machine laid out by Lay, the program started on it, and the tutorial's
// stand-in owning the messages.
class TAccessRun {
public:
    // The order matters: the machine is laid out before Open, the program starts on the opened
    // machine, and the message texts come after the window is shown. Lay runs after the defaults,
    // so a case can override them; without Lay the machine stays a plain Windows 7 with the
    // program's folder.
    explicit TAccessRun(const std::function<void(TMachineFixture&)>& Lay = nullptr) {
        // Several runs can follow one another in one process. A privilege enabled by an earlier
        // case would otherwise satisfy a later PrivilegeEnabled check.
        ResetTokenPrivileges();
        F.Machine.Windows7().Folder(TCoreFixture::AppDir());
        if (Lay) Lay(F.Machine);
        F.Open();
        InitalizeApplication();
        // Lets the verificator's background work finish, so that the check under test does not run
        // beside it.
        Tools.ThreadedFileVerificator->WaitFor();
        Form = std::make_unique<TTestXForm>(QStringLiteral("TutorialForm"));
        Form->ShowNow();
        // The texts of the language file, after the showing translated the window.
        L.Errors[90] = QStringLiteral("E90 {1}");
        // The short texts begin with the markers that Messages looks for. Filled in, this one
        // reads for example "E104 avgnt.exe" followed by the program's full path.
        L.Errors[98] = QStringLiteral("E98");
        L.Errors[104] = QStringLiteral("E104 {1} {2}");
        L.Infos[7] = QStringLiteral("I7");
    }
    // The window goes before the fixture it was opened on.
    ~TAccessRun() { Form.reset(); }

    // The panel's lines, each reduced to the message's own text.
    QStringList Messages() const {
        // Cuts off whatever the panel puts before a marker and drops lines without one. An empty
        // result therefore means that none of the four messages was shown, not that the panel is
        // empty.
        QStringList found;
        for (const QString& line : PanelText(*Form).split(u'\n'))
            for (const char* key : {"E90", "E98", "E104", "I7"}) {
                // The search stops at the first marker found, so a panel line adds at most one
                // entry and the list keeps the panel's order.
                const qsizetype at = line.indexOf(QLatin1String(key));
                if (at >= 0) {
                    found << line.mid(at).trimmed();
                    break;
                }
            }
        return found;
    }
    // Whether any test key is left below the nine keys, in the saved hives.
    bool TestKeyInTheHives() {
        // Reads the saved hive files instead of asking the registry, so a key left in either view
        // would be found. The flush must come first, or the files would lack the latest changes.
        QString error;
        EXPECT_TRUE(CurrentMachine()->Flush(error)) << S(error);
        for (const char* hive : {"system.reg", "user.reg"}) {
            QFile file(QDir(F.Machine.Folder()).filePath(QLatin1String(hive)));
            // A hive file that cannot be opened counts as one without the key.
            if (file.open(QIODevice::ReadOnly) && file.readAll().contains("write_access_test")) return true;
        }
        return false;
    }
    bool TestFileLeft() {
        return F.Machine.HostExists(QStringLiteral("C:\\windows\\") + kAccessTestFileName);
    }

    // Declared before Form, so the machine is built before the window and destroyed after it.
    TCoreFixture F;
    std::unique_ptr<TTestXForm> Form;
};

// The check has lasting and passing effects: the two privileges stay enabled, while the test keys
// and the test file must be gone again.
TEST(SystemAccess, ACleanRunShowsNothingAndLeavesNothing) {
    TAccessRun r;
    VerifySystemAccess(r.Form.get());
    EXPECT_EQ(r.Messages(), QStringList());
    EXPECT_TRUE(PrivilegeEnabled(QStringLiteral("SeBackupPrivilege")));
    EXPECT_TRUE(PrivilegeEnabled(QStringLiteral("SeRestorePrivilege")));
    EXPECT_FALSE(r.TestKeyInTheHives());
    EXPECT_FALSE(r.TestFileLeft());
    for (const QString& key : AccessTestKeys())
        for (bool view64 : {false, true}) {
            // A key written in one registry view need not show in the other, so both are searched.
            TFastRegistry registry(true, 0, view64, true);
            EXPECT_FALSE(registry.KeyExists(key + kAccessTestKeyName)) << S(key);
        }
}

// The machine holds none of the privileges, so a check that did run would have something to
// report. The two reasons to stop are tried one at a time: first a terminated run with a window,
// then a normal run without one.
TEST(SystemAccess, NothingHappensWhenTheRunEndsOrNoWindowOwnsTheMessages) {
    TAccessRun r([](TMachineFixture& M) { M.Privileges(false, false, false); });
    Env.RunTimeMode = rtmTerminated;
    VerifySystemAccess(r.Form.get());
    Env.RunTimeMode = rtmNormal;
    VerifySystemAccess(nullptr);
    EXPECT_EQ(r.Messages(), QStringList());
    EXPECT_EQ(Tools.MsgManager->MessagesShown(), 0);
    // Reading this setting also stores its default, as the test of the advanced messages shows.
    // Once flushed, a file without the name proves that the check turned back before its first
    // step.
    Tools.Settings->FlushCaches();
    EXPECT_FALSE(r.F.Machine.ReadHost(TCoreFixture::App("Settings\\Interface.dat")).contains("AdvancedData"))
        << "no setting read";
}

// The whole list is compared, so a missing, additional or misplaced message fails the case.
// RestoreEnabled tells whether the check got as far as enabling the second privilege.
TEST(SystemAccess, EachFailureShowsItsMessagesInOrder) {
    struct TCase {
        const char* What;
        std::function<void(TMachineFixture&)> Lay;
        QStringList Expected;
        bool RestoreEnabled;
    };
    const QString program = QStringLiteral("C:\\Program Files (x86)\\Vexlo\\Vexlo.exe");
    const TCase cases[] = {
        {"no backup privilege: named, the restore privilege not tried, the virus check still runs",
         [](TMachineFixture& M) {
             // The restore privilege is held here, yet it must end up disabled: the failure of the
             // backup privilege ends that step before the restore privilege is tried.
             M.Privileges(false, true, true).File(kAvira, "MZ").Process(900, 4, kAvira);
         },
         {"E90 SeBackupPrivilege", "E98", "E104 avgnt.exe " + program},
         false},
        {"no restore privilege",
         [](TMachineFixture& M) { M.Privileges(true, false, true); },
         {"E90 SeRestorePrivilege", "E98"},
         false},
        {"a standard user",
         [](TMachineFixture& M) {
             // The privileges are still held, so both get enabled. The user's lack of rights shows
             // up as I7, ahead of the access failure E98.
             M.Administrator(false).Facts([](TMachineFacts& f) { f.StandardUser = true; });
         },
         {"I7", "E98"},
         true},
        {"the ninth key refuses changes",
         [](TMachineFixture& M) {
             M.Facts([](TMachineFacts& f) {
                 f.ReadOnlyKeys << QStringLiteral(
                     "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion");
             });
         },
         {"E98"},
         true},
        {"the first key refuses changes",
         [](TMachineFixture& M) {
             // The refusal is set on a parent key and also covers the keys below it. However many
             // test keys it hits, E98 appears once.
             M.Facts(
                 [](TMachineFacts& f) { f.ReadOnlyKeys << QStringLiteral("HKLM\\Software\\Wow6432Node"); });
         },
         {"E98"},
         true},
        {"the test file cannot be seen",
         [](TMachineFixture& M) {
             // The registry part succeeds here; the file test alone leads to the same E98.
             M.Facts([](TMachineFacts& f) {
                 f.DeniedPaths << QStringLiteral("C:\\windows\\") + kAccessTestFileName;
             });
         },
         {"E98"},
         true},
    };
    for (const TCase& c : cases) {
        // Each case gets a new run, so messages and privileges of the previous case cannot leak
        // in.
        TAccessRun r(c.Lay);
        VerifySystemAccess(r.Form.get());
        EXPECT_EQ(r.Messages(), c.Expected) << c.What;
        EXPECT_EQ(PrivilegeEnabled(QStringLiteral("SeRestorePrivilege")), c.RestoreEnabled) << c.What;
        EXPECT_FALSE(r.TestKeyInTheHives()) << c.What;
    }
}

// A refusing key below which the test key's value cannot be written: the
// first eight keys were written and cleaned, nothing is left.
TEST(SystemAccess, TheFirstEightKeysAreCleanedWhenTheNinthRefuses) {
    TAccessRun r([](TMachineFixture& M) {
        M.Facts([](TMachineFacts& f) {
            f.ReadOnlyKeys << QStringLiteral(
                "HKLM\\Software\\Wow6432Node\\Microsoft\\Windows NT\\CurrentVersion");
        });
    });
    // True means that access failed. With keys 0 to 7 writable and key 8 refusing, DoVerify gives
    // false eight times and true once, and the check over all nine gives true.
    EXPECT_TRUE(VerifyRegistryAccess());
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(DoVerify(AccessTestKeys()[i])) << S(AccessTestKeys()[i]);
    EXPECT_TRUE(DoVerify(AccessTestKeys()[8]));
    EXPECT_FALSE(r.TestKeyInTheHives());
}

// Each of the 14 days has two checks. On days 0 to 9 the first check warns and the second stays
// silent; days 10 to 13 bring nothing, which makes 10 warnings in all.
TEST(SystemAccess, TheVirusScannerWarningComesOnceADayAndTenTimesInAll) {
    TAccessRun r([](TMachineFixture& M) { M.File(kAvira, "MZ").Process(900, 4, kAvira); });
    int warnings = 0;
    for (int day = 0; day < 14; ++day) {
        for (int check = 0; check < 2; ++check) {
            // Messages stay in the panel, so a new warning is found by the difference between the
            // counts before and after.
            const int before = r.Messages().size();
            VerifyAntiVirus(r.Form.get());
            const int shown = r.Messages().size() - before;
            EXPECT_EQ(shown, check == 0 && day < 10 ? 1 : 0) << "day " << day << " check " << check;
            warnings += shown;
        }
        // 86400000 milliseconds are exactly one day, so the next two checks fall on a new date.
        TestClock().Advance(86400000u);
    }
    EXPECT_EQ(warnings, 10);
    EXPECT_EQ(Tools.Settings->GetData("Misc", "AntiVirWarning", "Count", qint32(0)), 10);
}

// The process list has the scanners in the opposite order, fssm32.exe first. The name in the
// message thus shows that the scanner list decides, not the order of the processes.
TEST(SystemAccess, OfTwoScannersTheFirstOfTheListIsNamed) {
    const QString first = QStringLiteral("C:\\Program Files\\Symantec\\rtvscan.exe");
    const QString last = QStringLiteral("C:\\Program Files\\F-Secure\\fssm32.exe");
    TAccessRun r([&](TMachineFixture& M) {
        M.File(first, "MZ").File(last, "MZ").Process(900, 4, last).Process(901, 4, first);
    });
    VerifyAntiVirus(r.Form.get());
    // Stops the test here if there is no message, since the next line reads the first entry.
    ASSERT_EQ(r.Messages().size(), 1);
    EXPECT_TRUE(r.Messages()[0].startsWith("E104 rtvscan.exe ")) << S(r.Messages()[0]);
}

// The settings file can hold anything, so the check must cope with values it would not write
// itself. Apart from the huge count, which is already past the limit of ten, each case still warns
// once on each of the three days.
TEST(SystemAccess, StoredWarningSettingsOfAnyKindGiveAtMostOneWarningADay) {
    struct TCase {
        const char* What;
        const char* Count;
        const char* LastShown;
        int Warnings;  // over three days of two checks each
    };
    const TCase cases[] = {
        {"a negative count", "-1000000", "0", 3},      {"a huge count", "2147483647", "0", 0},
        {"a count that is no number", "many", "0", 3}, {"a last day that is no number", "0", "yesterday", 3},
        {"a last day far ahead", "0", "99999999", 3},
    };
    for (const TCase& c : cases) {
        TAccessRun r([](TMachineFixture& M) { M.File(kAvira, "MZ").Process(900, 4, kAvira); });
        // Stored as text, which lets a case put words where the check expects numbers.
        Tools.Settings->AddData("Misc", "AntiVirWarning", "Count", QString::fromLatin1(c.Count));
        Tools.Settings->AddData("Misc", "AntiVirWarning", "LastShown", QString::fromLatin1(c.LastShown));
        int warnings = 0;
        for (int day = 0; day < 3; ++day) {
            for (int check = 0; check < 2; ++check) {
                const int before = r.Messages().size();
                VerifyAntiVirus(r.Form.get());
                const int shown = r.Messages().size() - before;
                // Inside the loop only the upper bound is checked, as the huge count gives no
                // warning at all; the exact total follows after the three days.
                EXPECT_LE(shown, check == 0 ? 1 : 0) << c.What << ", day " << day;
                warnings += shown;
            }
            TestClock().Advance(86400000u);
        }
        EXPECT_EQ(warnings, c.Warnings) << c.What;
    }
}

TEST(SystemAccess, WithTheWarningOffTheProcessListIsNotRead) {
    // The scanner is installed and running, so nothing but the setting can keep the warning away.
    TAccessRun r([](TMachineFixture& M) { M.File(kAvira, "MZ").Process(900, 4, kAvira); });
    Tools.Settings->AddData("Misc", "WarningPanels", "AntiVirus", false);
    const int reads = ProcessTableReads();
    VerifyAntiVirus(r.Form.get());
    EXPECT_EQ(ProcessTableReads(), reads);
    EXPECT_EQ(r.Messages(), QStringList());
    Tools.Settings->AddData("Misc", "WarningPanels", "AntiVirus", true);
    VerifyAntiVirus(r.Form.get());
    EXPECT_GT(ProcessTableReads(), reads) << "the count sees a read";
}

// With nothing stored, the default is the opposite of the simple interface flag, and it is written
// back. A stored value wins over that default.
TEST(SystemAccess, TheAdvancedMessagesFollowTheSettingAndTheSimpleInterface) {
    struct TCase {
        const char* What;
        bool Simple;
        const char* Stored;  // null: none
        bool Shown;
        const char* Written;
    };
    const TCase cases[] = {
        {"simple interface, nothing stored", true, nullptr, false, "AdvancedData=False"},
        {"full interface, nothing stored", false, nullptr, true, "AdvancedData=True"},
        {"stored on in the simple interface", true, "True", true, "AdvancedData=True"},
    };
    for (const TCase& c : cases) {
        TAccessRun r;
        Env.SimpleGUImode = c.Simple;
        if (c.Stored)
            Tools.Settings->AddData("Interface", "Messaging", "AdvancedData", QString::fromLatin1(c.Stored));
        // Starts from the opposite of the expected state, so a check that leaves the switch alone
        // fails.
        Tools.MsgManager->SetShowAdvMessages(!c.Shown);
        VerifySystemAccess(r.Form.get());
        EXPECT_EQ(Tools.MsgManager->ShowAdvMessages(), c.Shown) << c.What;
        // The written value may still be in the cache; the file is read only after the flush.
        Tools.Settings->FlushCaches();
        EXPECT_TRUE(r.F.Machine.ReadHost(TCoreFixture::App("Settings\\Interface.dat")).contains(c.Written))
            << c.What;
    }
}

}  // namespace
