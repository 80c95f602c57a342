// The built-in ignore lists on a machine made by Wine itself: every verified
// key opens, the user's hive is found, and nothing of the build is left behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <unistd.h>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_list.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_error_verificator.h"
#include "platform/machine.h"
#include "platform/registry_api.h"
#include "qstring_print.h"
#include "support/wine/wine_prefix.h"

namespace {

bool OpensInEitherView(const QString& Key) {
    TFastRegistry registry(true, 1);
    return registry.OpenKey(Key);
}

// Leaves the machine current for the test's body and lets it go afterwards.
class TCurrentMachine {
public:
    explicit TCurrentMachine(std::unique_ptr<TMachine> Machine) : FMachine(std::move(Machine)) {
        SetCurrentMachine(FMachine.get());
        Detect64bitWindows();
    }
    ~TCurrentMachine() {
        SetCurrentMachine(nullptr);
        GLOBAL_is64bitWindows.store(-1);
    }
    TMachine& Machine() { return *FMachine; }

private:
    std::unique_ptr<TMachine> FMachine;
};

// The registry of the shared fresh prefix in a machine of its own, which the
// builds may write to (their marker keys) without touching the shared one.
bool CopyRegistry(const QString& Prefix, const QString& Copy) {
    QDir copy(Copy);
    if (!copy.mkpath("drive_c") || !copy.mkpath("dosdevices")) return false;
    if (symlink("../drive_c", QFile::encodeName(copy.filePath("dosdevices/c:")).constData()) != 0)
        return false;
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"})
        if (!QFile::copy(QDir(Prefix).filePath(hive), copy.filePath(hive))) return false;
    return true;
}

}  // namespace

TEST(IgnoreListsOnWine, EveryBuiltInIgnoreKeyOpensOnAFreshPrefix) {
    std::string skip, failure;
    const TWinePrefix* fresh = FreshWinePrefix(skip, failure);
    if (!fresh && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(fresh) << failure;
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid() && CopyRegistry(fresh->Path(), copy.path()));
    QString error;
    auto opened = TMachine::Open(copy.path(), TMachineOptions(), error);
    ASSERT_TRUE(opened) << error.toStdString();
    TCurrentMachine current(std::move(opened));
    // 64-bit Wine alone: the program runs there as a 64-bit process, in the native views.
    ASSERT_FALSE(Is64bitWindows());

    for (TSafetySetting level : {ssSafest, ssDefault, ssAggressive, ssMostAggressive}) {
        SCOPED_TRACE(int(level));
        THiveScrubIgnoreListBuilder builder(false);
        builder.SetSafetySetting(level);
        builder.BuildLists();
        EXPECT_FALSE(builder.CurrentUserKey().isEmpty());
        const TStringList& verified = builder.VerifiedIgnoreKeys();
        // A fresh prefix has a good many of the keys Windows keeps for itself.
        EXPECT_GT(verified.Count(), 10);
        for (int i = 0; i < verified.Count(); ++i) EXPECT_TRUE(OpensInEitherView(verified[i])) << verified[i];
        // And every candidate that opens is covered by a verified key: itself or one it lies below.
        const TStringList& raw = builder.RawIgnoreKeys();
        int covered = 0;
        for (int i = 0; i < raw.Count(); ++i) {
            const QString& line = raw[i];
            if (!line.startsWith("hkey_", Qt::CaseInsensitive) || !OpensInEitherView(line)) continue;
            bool root = false;
            for (int r = 0; r < builder.Roots().Count(); ++r)
                root = root || line.compare(builder.Roots()[r], Qt::CaseInsensitive) == 0 ||
                       line.compare(builder.Roots()[r] + "\\", Qt::CaseInsensitive) == 0;
            if (root) continue;
            bool found = false;
            for (int v = 0; v < verified.Count() && !found; ++v)
                found = line.contains(verified[v], Qt::CaseInsensitive);
            EXPECT_TRUE(found) << line;
            ++covered;
        }
        EXPECT_GE(covered, verified.Count());

        TFastStringList keys, words;
        builder.GetRegIteratorIgnoreKeys(keys, words, false);
        for (int i = 0; i < verified.Count(); ++i) EXPECT_GE(keys.IndexOf(verified[i]), 0) << verified[i];
        EXPECT_EQ(words.Count(), 13);

        // The verifier takes the lists and judges keys of the prefix.
        TRegistryErrorVerificator verifier(&builder);
        TRegistryErrorEx windows;
        windows.Key = "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\";
        windows.Entry = "CurrentVersion";
        windows.ErrorCode = 1;
        EXPECT_TRUE(verifier.ValidateError(windows, 0));
        EXPECT_EQ(windows.Key, "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows NT\\CurrentVersion\\");
        TRegistryErrorEx missing = windows;
        missing.Key = "HKEY_LOCAL_MACHINE\\Software\\Wow6432Node\\NoSuchVendor\\";
        missing.Entry.clear();
        missing.FullKey = true;
        EXPECT_FALSE(verifier.ValidateError(missing, 0));
    }
    // Only the builds' own marker keys were written, and they are gone.
    HKEY software = 0;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &software), ERROR_SUCCESS);
    for (DWORD i = 0;; ++i) {
        QString name;
        if (RegEnumKeyExW(software, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        EXPECT_FALSE(name.startsWith("Temp_", Qt::CaseInsensitive)) << name;
    }
    RegCloseKey(software);
}
