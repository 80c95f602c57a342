#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

#include "foundation/fast_registry.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/reg_iterator.h"
#include "platform/machine.h"
#include "platform/registry_api.h"
#include "qstring_print.h"
#include "support/wine/wine_prefix.h"

// In a program of its own: Wine runs through QProcess, whose child shares the
// address space for a moment, which the race checker cannot follow; the
// thread tests of the walker stay apart from it.
namespace {

// Every key a plain enumeration lists below Root in a view, as full paths
// with a trailing backslash; it leaves out what every walk leaves out: the
// machine's classes, runaway paths and, in the 32-bit view, the 64-bit view's node.
void PlainListing(HKEY Root, const QString& Full, const QString& Path, DWORD View, QSet<QString>& Keys) {
    Keys.insert(Full);
    HKEY key = 0;
    if (RegOpenKeyExW(Root, Path, 0, KEY_READ | View, &key) != ERROR_SUCCESS) return;
    QString name;
    for (DWORD i = 0;
         RegEnumKeyExW(key, i, &name, nullptr, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS; ++i) {
        const QString child = Path.isEmpty() ? name : Path + u'\\' + name;
        const QString childFull = Full + name + u'\\';
        if (childFull.compare("HKEY_LOCAL_MACHINE\\Software\\Classes\\", Qt::CaseInsensitive) == 0) continue;
        if (IsInvalidKey(child)) continue;
        if (View == KEY_WOW64_32KEY && childFull.contains("\\wow6432node", Qt::CaseInsensitive)) continue;
        HKEY opened = 0;
        if (RegOpenKeyExW(Root, child, 0, KEY_READ | View, &opened) != ERROR_SUCCESS) continue;
        RegCloseKey(opened);
        PlainListing(Root, childFull, child, View, Keys);
    }
    RegCloseKey(key);
}

QStringList Some(const QSet<QString>& Keys) {
    QStringList list(Keys.begin(), Keys.end());
    list.sort();
    return list.mid(0, 8);
}

// On a prefix wineboot made, the walker with empty lists visits, per root and
// view, exactly the keys a plain enumeration lists.
TEST(TRegIteratorOnWine, VisitsWhatAPlainEnumerationLists) {
    std::string skip, error;
    std::unique_ptr<TMachine> machine = OpenFreshWineMachine(skip, error);
    if (!machine && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(machine) << error;
    SetCurrentMachine(machine.get());
    // The prefix of 64-bit Wine alone is served to a 64-bit process; the walker's two views
    // are compared with plain enumerations as a 32-bit program on 64-bit Windows walks them.
    Detect64bitWindows();
    ASSERT_FALSE(Is64bitWindows());
    GLOBAL_is64bitWindows.store(1);

    struct TRoot {
        const char* Name;
        HKEY Root;
    };
    const TRoot roots[] = {{"HKEY_LOCAL_MACHINE", HKEY_LOCAL_MACHINE},
                           {"HKEY_CURRENT_USER", HKEY_CURRENT_USER},
                           {"HKEY_CLASSES_ROOT", HKEY_CLASSES_ROOT},
                           {"HKEY_USERS", HKEY_USERS}};
    for (const TRoot& root : roots)
        for (const T64BitRegSettings view : {rs32BitView, rs64BitView}) {
            QSet<QString> expected;
            PlainListing(root.Root, QLatin1String(root.Name) + u'\\', QString(),
                         view == rs32BitView ? KEY_WOW64_32KEY : KEY_WOW64_64KEY, expected);
            TRegIterator walker(nullptr, nullptr, nullptr, nullptr, {dpEntryNames});
            QSet<QString> visited;
            int entries = 0;
            walker.OnKey = [&](const QString& Key) { visited.insert(Key); };
            walker.OnEntry = [&](const QString&, const QString&, const QString&) { ++entries; };
            ASSERT_EQ(walker.Start(QLatin1String(root.Name), view), 0) << root.Name;
            EXPECT_GT(visited.size(), 50) << root.Name << " view " << view;
            if (root.Root != HKEY_CURRENT_USER) {
                EXPECT_GT(entries, 50) << root.Name << " view " << view;
            }
            EXPECT_TRUE(visited == expected)
                << root.Name << " view " << view << ": walked only " << Some(visited - expected).join(", ")
                << "; listed only " << Some(expected - visited).join(", ");
        }
    SetCurrentMachine(nullptr);
    GLOBAL_is64bitWindows.store(-1);
}

}  // namespace
