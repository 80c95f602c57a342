// What every targeted scan shares: the two passes' views and the keys'
// spelling, progress at most once a second, the stop query polled at every
// key or value, and the object's own analyzer and options.
#include <gtest/gtest.h>

#include "foundation/fast_registry.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/clock.h"
#include "special_fixture.h"
#include "support/test_env.h"

namespace {

const QString kUn = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall");
const QString kNative =
    QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");
const QString kWow = QStringLiteral(
    "HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\");

// Empty "Twin" in both views; "Mixed" empty natively, not in the 32-bit view;
// "Solo" only natively, not empty.
void Twins(TMachineFixture& M) {
    M.Key(kUn + "\\Twin", fv64)
        .Key(kUn + "\\Twin", fv32)
        .Key(kUn + "\\Mixed", fv64)
        .Value(kUn + "\\Mixed", "DisplayName", "Mixed", fv32)
        .Value(kUn + "\\Solo", "DisplayName", "Solo", fv64);
}

// The 64-bit pass sees the native keys and the normal pass the 32-bit ones;
// each finding is spelled for the view that found it, and the analyzer's key
// tests judge the key the scan listed, not its twin of the other view.
TEST(TargetedScanViews, EachPassJudgesAndSpellsTheKeysOfItsOwnView) {
    TScannerMachine m(true);
    Twins(m.Fixture());
    m.Open();
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_UninstallKeys, true),
              QStringList({"210 | " + kNative + "Mixed\\", "210 | " + kNative + "Twin\\"}));
    EXPECT_EQ(m.Run(&TRegistrySpecialScanners::Scan_UninstallKeys, false),
              QStringList({"210 | " + kWow + "Twin\\"}));
}

// A key the two views share (a link below Wow6432Node) keeps its native text
// in the normal pass.
TEST(TargetedScanViews, ASharedKeyKeepsItsNativeText) {
    TScannerMachine m(true);
    m.Fixture()
        .Value("HKLM\\Software\\Microsoft\\Shared Tools\\MSInfo", "Path", "C:\\Common\\gone.exe", fv64)
        .Value("HKLM\\Software\\Microsoft\\Shared Tools\\Own", "Path", "C:\\Common\\own.exe", fv32);
    m.Open();
    const QString native = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Shared Tools\\MSInfo\\");
    const QString own =
        QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Microsoft\\Shared Tools\\Own\\");
    EXPECT_EQ(
        m.Run(&TRegistrySpecialScanners::Scan_Shared1, false),
        QStringList({"200 | " + native + " | C:\\Common\\gone.exe | " + native.chopped(1) + " | Path | 2",
                     "200 | " + own + " | C:\\Common\\own.exe | " + own.chopped(1) + " | Path | 2"}));
}

TEST(TargetedScanViews, SpellKeyTable) {
    TScannerMachine m(true);
    m.Fixture()
        .Key("HKLM\\Software\\Acme", fv64)
        .Key("HKLM\\Software\\Acme", fv32)
        .Key("HKLM\\Software\\OnlyNative", fv64)
        .Key("HKCU\\Software\\Wow6432Node\\Acme")
        .Key("HKCU\\Software\\Acme");
    m.Open();
    const DWORD view32 = KEY_READ | KEY_WOW64_32KEY, view64 = KEY_READ | KEY_WOW64_64KEY;
    struct TRow {
        const char* Key;
        DWORD Access;
        const char* Spelled;
    } rows[] = {
        {"HKEY_LOCAL_MACHINE\\Software\\Acme", view32, "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme"},
        {"HKEY_LOCAL_MACHINE\\Software\\Acme", view64, "HKEY_LOCAL_MACHINE\\Software\\Acme"},
        // Opened natively through the other view's retry: no twin to name.
        {"HKEY_LOCAL_MACHINE\\Software\\OnlyNative", view32, "HKEY_LOCAL_MACHINE\\Software\\OnlyNative"},
        {"HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme", view32,
         "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Acme"},
        {"HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths", view32,
         "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths"},
        // The user's software branch is not redirected, whatever it holds.
        {"HKEY_CURRENT_USER\\Software\\Acme", view32, "HKEY_CURRENT_USER\\Software\\Acme"},
    };
    for (const TRow& row : rows)
        EXPECT_EQ(TRegistrySpecialScanners::SpellKey(QLatin1String(row.Key), row.Access),
                  QLatin1String(row.Spelled))
            << row.Key << " " << row.Access;
}

TEST(TargetedScanViews, OnA32BitMachineKeysKeepTheirText) {
    TScannerMachine m(false);
    m.Fixture().Key("HKLM\\Software\\Acme");
    m.Open();
    EXPECT_EQ(TRegistrySpecialScanners::SpellKey("HKEY_LOCAL_MACHINE\\Software\\Acme", KEY_READ),
              QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\Acme"));
}

// --- Stop -------------------------------------------------------------------

struct TStopCase {
    const char* Name;
    TScan Scan;
    std::function<void(TMachineFixture&, int)> Item;  // lays out item i, which gives one finding
};

// Every loop polls the stop query at its next key or value: stopping once
// three findings are in leaves exactly three.
TEST(TargetedScanStop, EveryScanStopsAtItsNextKeyOrValue) {
    const QString run = QStringLiteral("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
    const QString dlls = QStringLiteral("HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\SharedDlls");
    const std::vector<TStopCase> cases = {
        {"AddRemove", &TRegistrySpecialScanners::Scan_AddRemove,
         [](TMachineFixture& M, int I) { M.Key(kUn + QStringLiteral("\\E%1").arg(I)); }},
        {"UninstallKeys", &TRegistrySpecialScanners::Scan_UninstallKeys,
         [](TMachineFixture& M, int I) { M.Key(kUn + QStringLiteral("\\E%1").arg(I)); }},
        {"RunKeys", &TRegistrySpecialScanners::Scan_RunKeys,
         [run](TMachineFixture& M, int I) {
             M.Value(run, QStringLiteral("V%1").arg(I), QStringLiteral("C:\\Gone\\v%1.exe").arg(I));
         }},
        {"Software", &TRegistrySpecialScanners::Scan_Software,
         [](TMachineFixture& M, int I) {
             M.Value(QStringLiteral("HKCU\\Software\\Gone%1").arg(I), "Path",
                     QStringLiteral("C:\\Program Files\\Gone%1\\gone.exe").arg(I));
         }},
        {"Shared1", &TRegistrySpecialScanners::Scan_Shared1,
         [](TMachineFixture& M, int I) {
             M.Value(QStringLiteral("HKLM\\Software\\Microsoft\\Shared Tools\\T%1").arg(I), "Path",
                     QStringLiteral("C:\\Common\\t%1.dll").arg(I));
         }},
        {"Shared2", &TRegistrySpecialScanners::Scan_Shared2,
         [dlls](TMachineFixture& M, int I) {
             M.DwordValue(dlls, QStringLiteral("C:\\Common\\z%1.dll").arg(I), 0);
         }},
    };
    for (const TStopCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TScannerMachine m(true);
        for (int i = 0; i < 10; ++i) c.Item(m.Fixture(), i);
        m.Open();
        auto whole = m.NewScanner();
        (whole.get()->*c.Scan)(false);
        EXPECT_EQ(whole->Errors().Count(), 10);
        auto stopped = m.NewScanner();
        TRegistrySpecialScanners* scanner = stopped.get();
        stopped->SetStopQuery([scanner] { return scanner->Errors().Count() >= 3; });
        (stopped.get()->*c.Scan)(false);
        EXPECT_EQ(stopped->Errors().Count(), 3);
    }
}

// --- Progress ---------------------------------------------------------------

TEST(TargetedScanProgress, ReportsAtMostOnceASecondWithTheCountsSinceTheLastReport) {
    TScannerMachine m(true);
    for (int i = 0; i < 40; ++i) m.Fixture().Value(kUn + QStringLiteral("\\P%1").arg(i), "DisplayName", "x");
    m.Open();
    auto scanner = m.NewScanner();
    struct TReport {
        qint64 At;
        QString Session;
        int Keys, Values;
    };
    std::vector<TReport> reports;
    scanner->OnUpdateValues = [&](TRegistrySpecialScanners* Sender, const QString& ID, int Keys, int Values) {
        EXPECT_EQ(Sender, scanner.get());
        reports.push_back({TestClock().Elapsed(), ID, Keys, Values});
    };
    // Each reading of the tick count takes 150 ms.
    TestClock().SetTickCountStep(150);
    scanner->Scan_AddRemove(false);
    TestClock().SetTickCountStep(0);
    int keys = 0, values = 0;
    scanner->TakeCounts(keys, values);
    ASSERT_GE(reports.size(), 3u);
    for (std::size_t i = 0; i < reports.size(); ++i) {
        EXPECT_EQ(reports[i].Session, "S-3");
        if (i > 0) {
            EXPECT_GE(reports[i].At - reports[i - 1].At, 1000) << i;
        }
        keys += reports[i].Keys;
        values += reports[i].Values;
    }
    // The list, each entry opened, and each entry's uninstaller read; none
    // is empty, so no value is looked at further.
    EXPECT_EQ(keys, 41);
    EXPECT_EQ(values, 40 + 40);
}

TEST(TargetedScanProgress, NoReportWithinTheFirstSecondOfTheClock) {
    TScannerMachine m(true);
    m.Fixture().Key(kUn + "\\One");
    m.Open();
    auto scanner = m.NewScanner();
    int reports = 0;
    scanner->OnUpdateValues = [&](TRegistrySpecialScanners*, const QString&, int, int) { ++reports; };
    scanner->DoUpdateValues();
    EXPECT_EQ(reports, TestClock().TickCount() >= 1000 ? 1 : 0);
    scanner->DoUpdateValues();
    TestClock().Advance(999);
    scanner->DoUpdateValues();
    EXPECT_EQ(reports, 1);
    TestClock().Advance(1);
    scanner->DoUpdateValues();
    EXPECT_EQ(reports, 2);
}

// --- Options and analyzer -----------------------------------------------------

TEST(TargetedScanObject, TheOptionsAreCopiedAndTheAnalyzerIsItsOwn) {
    TScannerMachine m(true);
    m.Open();
    auto scanner = m.NewScanner();
    TStringList ignore;
    ignore.Add("word");
    TScanOptions options = m.Options();
    options.ConfDir = "C:\\Conf";
    options.SafetySetting = ssSafest;
    options.IgnoreList = &ignore;
    scanner->SetOptions(options);
    ignore.Clear();
    options.ConfDir = "C:\\Other";
    EXPECT_EQ(scanner->Options().ConfDir, "C:\\Conf");
    ASSERT_TRUE(scanner->Options().IgnoreList);
    EXPECT_EQ(scanner->Options().IgnoreList->Count(), 1);
    EXPECT_EQ(scanner->Analyzer().Options().SafetySetting, ssSafest);
    EXPECT_EQ(scanner->Analyzer().GetCommonFileExtCount(), 5);
    EXPECT_EQ(scanner->Errors().Count(), 0);
    EXPECT_GE(scanner->Errors().ReservedSize(), 300);
    // The result caches answer without case.
    scanner->GetOleDataCache().Add(u"HKEY_CLASSES_ROOT\\CLSID\\{A}", QStringLiteral("x"));
    EXPECT_TRUE(scanner->GetOleDataCache().Find(u"hkey_classes_root\\clsid\\{a}"));
}

}  // namespace
