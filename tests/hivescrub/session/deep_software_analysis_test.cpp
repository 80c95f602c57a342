// The deep software analysis through the completion pipeline with the
// engine's own software knowledge: a known software that is gone but whose
// traces the built-in lists keep from the user is looked for in the registry,
// and what is left of it is reported, grouped under its name, not counted.
#include <gtest/gtest.h>

#include <functional>

#include "foundation/fast_string_list.h"
#include "hivescrub/software_functions.h"
#include "qstring_print.h"
#include "session_fixture.h"

namespace {

// A finding the built-in lists refuse ("Synaptics." is one of their words)
// under the publisher's key of the software.
TRegistryErrorEx Refused(int Index) {
    TRegistryErrorEx e;
    e.Key = QStringLiteral("HKEY_CURRENT_USER\\Software\\Nullsoft\\Winamp\\K%1\\").arg(Index);
    e.Entry = QStringLiteral("Driver");
    e.Value = QStringLiteral("C:\\x\\Synaptics.dll");
    e.ErrorCode = 120;
    return e;
}

const QString kLeft = QStringLiteral("HKEY_CURRENT_USER\\Software\\Nullsoft\\Winamp\\");
const QString kLeftOptions = QStringLiteral("HKEY_CURRENT_USER\\Software\\Nullsoft\\Winamp\\Options\\");
const QString kRun = QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run\\");

}  // namespace

TEST(DeepSoftwareAnalysis, AKnownSoftwareGoneLeavesCode230UnderItsName) {
    struct TCase {
        const char* Why;
        int Refused;
        std::function<void(TMachineFixture&)> Installed;
        bool Reported;
    };
    const TCase cases[] = {
        {"seven refused findings, the program gone", 7, [](TMachineFixture&) {}, true},
        {"six are not enough", 6, [](TMachineFixture&) {}, false},
        {"installed: a key of its name under Software", 7,
         [](TMachineFixture& f) { f.Value("HKLM\\Software\\Winamp", "Version", "5"); }, false},
        {"installed: its program in the start menu", 7,
         [](TMachineFixture& f) {
             f.File("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\Winamp\\winamp.exe", "MZ");
             f.File("C:\\Users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\winamp.exe", "MZ");
         },
         false},
    };
    for (const TCase& c : cases) {
        ReleaseSoftwareCaches();
        TSessionFixture f;
        f.Fixture()
            .Value("HKCU\\Software\\Nullsoft\\Winamp\\Options", "Skin", "Classic")
            .Value("HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Run", "Winamp Agent",
                   "C:\\Program Files\\Winamp\\winampa.exe");
        c.Installed(f.Fixture());
        THiveScrubEngine& engine = f.Open();
        for (int i = 0; i < c.Refused; ++i) engine.Errors().AddError(Refused(i));
        engine.ProcessResults();

        const TRecordedEvent* left = f.Find(kLeft);
        const TRecordedEvent* options = f.Find(kLeftOptions);
        const TRecordedEvent* run = f.Find(kRun, "Winamp Agent");
        if (c.Reported) {
            for (const TRecordedEvent* e : {left, options}) {
                ASSERT_NE(e, nullptr) << c.Why;
                EXPECT_EQ(e->Item.ErrorCode, 230) << c.Why;
                // The analysis names software in lower case, and the listing
                // spells the paths it builds from the name that way.
                EXPECT_EQ(e->Group, "item 31 winamp") << c.Why;
                EXPECT_TRUE(e->Item.FullKey) << c.Why;
            }
            ASSERT_NE(run, nullptr) << "a value the listing found, its name without the separator's spaces";
            EXPECT_EQ(run->Item.ErrorCode, 230);
            EXPECT_EQ(run->Group, "item 19") << "the Run key names no software";
        } else {
            EXPECT_EQ(left, nullptr) << c.Why;
            EXPECT_EQ(options, nullptr) << c.Why;
            EXPECT_EQ(run, nullptr) << c.Why;
        }
        for (const TRegistryErrorEx& item : f.Items()) EXPECT_EQ(item.ErrorCode, 230) << c.Why << item.Key;
        EXPECT_EQ(engine.RegErrors(), 0) << c.Why << ": the deep analysis' findings are not counted";
        EXPECT_EQ(engine.SeveritySum(), 0) << c.Why;
    }
    ReleaseSoftwareCaches();
}

// The engine's own knowledge names the groups of ordinary findings too.
TEST(DeepSoftwareAnalysis, FindingsUnderAKnownSoftwareAreGroupedByIt) {
    TSessionFixture f;
    f.Fixture().Value("HKCU\\Software\\Winamp\\Settings", "Last", "C:\\Winamp\\x.cfg");
    THiveScrubEngine& engine = f.Open();
    EXPECT_EQ(engine.GetPossibleSoftwareName("HKEY_CURRENT_USER\\Software\\Winamp\\Settings\\"), "Winamp");
    EXPECT_EQ(engine.GetPossibleSoftwareName("HKEY_CURRENT_USER\\Software\\Nullsoft\\Winamp\\"), "Winamp");
    EXPECT_EQ(engine.GetPossibleSoftwareName("HKEY_CURRENT_USER\\Software\\Zorbix\\"), "");
    TRegistryErrorEx e;
    e.Key = "HKEY_CURRENT_USER\\Software\\Winamp\\Settings\\";
    e.Entry = "Last";
    e.Value = "C:\\Winamp\\x.cfg";
    e.ErrorCode = 210;
    engine.AddToScreen(e, QString());
    ASSERT_EQ(f.Items().size(), 1u);
    EXPECT_EQ(f.Events.back().Group, "item 31 Winamp");
}

// On 64-bit Windows the listing reads the program's own (32-bit) view; a key it
// found there is reported as the 64-bit view spells it, which is how the live
// check opens it.
TEST(DeepSoftwareAnalysis, KeysOfThe32BitViewAreReportedWithTheirNode) {
    ReleaseSoftwareCaches();
    TSessionFixture f;
    f.Fixture()
        .Value("HKLM\\Software\\Nullsoft\\Winamp\\Options", "Skin", "Classic", fv32)
        .Value("HKLM\\Software\\Nullsoft\\Winamp", "Version", "5", fv32);
    THiveScrubEngine& engine = f.Open();
    for (int i = 0; i < 7; ++i) engine.Errors().AddError(Refused(i));
    engine.ProcessResults();
    QStringList keys;
    for (const TRegistryErrorEx& item : f.Items()) keys << item.Key + " | " + item.Entry;
    const TRecordedEvent* node =
        f.Find("HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\Nullsoft\\winamp\\Options\\");
    ASSERT_NE(node, nullptr) << keys.join("\n").toStdString();
    EXPECT_EQ(node->Item.ErrorCode, 230);
    ReleaseSoftwareCaches();
}

// The user's software branch is one key in both views: a twin of a left-over
// below the user's own "Wow6432Node" does not rename it, and the left-over is
// the key reported.
TEST(DeepSoftwareAnalysis, AUsersKeyKeepsItsTextWhateverTwinItHas) {
    ReleaseSoftwareCaches();
    TSessionFixture f;
    f.Fixture()
        .Value("HKCU\\Software\\Nullsoft\\Winamp\\Options", "Skin", "Classic")
        .Value("HKCU\\Software\\Wow6432Node\\Nullsoft\\Winamp\\Options", "Skin", "Modern");
    THiveScrubEngine& engine = f.Open();
    for (int i = 0; i < 7; ++i) engine.Errors().AddError(Refused(i));
    engine.ProcessResults();
    QStringList keys;
    for (const TRegistryErrorEx& item : f.Items()) keys << item.Key;
    EXPECT_TRUE(keys.contains(kLeftOptions, Qt::CaseInsensitive)) << keys.join("\n").toStdString();
    for (const QString& key : keys)
        EXPECT_FALSE(key.contains("Wow6432Node", Qt::CaseInsensitive)) << key.toStdString();
    ReleaseSoftwareCaches();
}
