/*
 * Exercises TRestorePoint against a Windows 7 machine laid in a fixture folder, from loading
 * srclient.dll to the point's folder on the host. A test lays the library with the exports it
 * wants, opens the machine and then constructs the object, since construction is what looks the
 * library up. From there a begin yields a sequence number, and the manifest and hive copies stored
 * under that number are read back from the host. Where the library's answer matters, a spy takes
 * the place of the object's RestoreSet pointer. The spy and the message box log are shared state,
 * so they are cleared between uses.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <thread>

#include "foundation/restore_point.h"
#include "platform/registry_api.h"
#include "platform/threads.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"
#include "support/wine/pe_exports_image.h"

namespace {

// Keeps the "HKLM\" prefix that the fixture's value calls use; SetDword cuts it off again.
const char* const kSystemRestoreKey = "HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\SystemRestore";
const char* const kLibrary = "C:\\windows\\syswow64\\srclient.dll";

// A file that can't be opened reads as empty, the same as an empty one, so a caller that must tell
// them apart checks for existence first.
QByteArray ReadHostFile(const QString& Path) {
    QFile file(Path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A manifest that is absent or not valid JSON gives an empty object, whose "state" reads as an
// empty string, so the checks on it fail without a crash.
QJsonObject Manifest(qint64 Seq) {
    return QJsonDocument::fromJson(ReadHostFile(RestorePointHostFolder(Seq) + "/manifest.json")).object();
}

// Stands between the object and the library: counts the calls, keeps the last
// record, and answers as told or passes the call on.
struct TLibrarySpy {
    // Everything here is static because RestoreSet is a plain function pointer and carries no
    // object with it.
    static inline int Calls = 0;
    static inline RESTOREPOINTINFOW Last{};
    static inline bool PassOn = true;
    // Used only with PassOn off. Left at their zeros, Answer and Status together make a refusal
    // that gives no reason.
    static inline BOOL Answer = 0;
    static inline STATEMGRSTATUS Status{};

    static BOOL Set(const RESTOREPOINTINFOW* Info, STATEMGRSTATUS* Out) {
        ++Calls;
        // Copies the whole record, because the pointer belongs to the caller and may not outlive
        // the call.
        Last = *Info;
        if (PassOn) return SRSetRestorePointW(Info, Out);
        *Out = Status;
        return Answer;
    }
    // The statics outlive a test, so SetUp calls this to keep one test's count and canned answer
    // out of the next.
    static void Reset() {
        Calls = 0;
        Last = RESTOREPOINTINFOW{};
        PassOn = true;
        Answer = 0;
        Status = STATEMGRSTATUS{};
    }
};

class RestorePointTest : public ::testing::Test {
protected:
    TMachineFixture m;
    void SetUp() override {
        TLibrarySpy::Reset();
        m.Windows7().Value("HKLM\\Software\\Vendor\\Tool", "Version", "1.0");
    }
    // Returns the fixture so that further values can be chained on. The tests call it before
    // Open(), as the library has to be there when the object looks for it.
    TMachineFixture& WithLibrary(const QStringList& Exports = {"SRRemoveRestorePoint", "SRSetRestorePointA",
                                                               "SRSetRestorePointW"}) {
        return m.File(kLibrary, pe_exports::ClientLibrary(Exports));
    }
    QString Hive(const char* Name) const { return m.Folder() + u'/' + QLatin1String(Name); }
    QString PointsFolder() { return m.Machine()->Folder() + "/restore-points"; }
    // Writes through the live registry API, so the machine must already be open; values laid
    // before that go through the fixture. mid(5) turns "HKLM\Software\Vendor\Tool" into
    // "Software\Vendor\Tool", and the 64-bit flag keeps the path from being redirected to the
    // 32-bit view. A failed ASSERT leaves only this helper, not the test.
    void SetDword(const char* Path, const char* Name, DWORD Value) {
        HKEY key = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, QString::fromLatin1(Path).mid(5), 0, QString(), 0,
                                  KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        EXPECT_EQ(RegSetValueExW(key, Name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&Value), 4),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
};

}  // namespace

TEST_F(RestorePointTest, WithoutTheLibraryOneWarningThenNothing) {
    m.Open();
    TRestorePoint point;
    const auto shown = TestMessageBox().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, "System Restore interface not present.");
    EXPECT_EQ(shown[0].Type, MB_OK | MB_ICONWARNING);
    EXPECT_FALSE(point.Initialized);
    EXPECT_EQ(point.DLLHandle, HMODULE(0));
    // Without the library a begin gives the same code as a switched-off System Restore, and adds
    // no second box to the one from construction.
    EXPECT_EQ(point.RestoreBegin("Before removing Tool"), DWORD(ERROR_SERVICE_DISABLED));
    EXPECT_FALSE(point.Enabled);
    EXPECT_EQ(point.Seq, 0);
    EXPECT_EQ(point.Internal_RestoreEnd(1), DWORD(ERROR_SERVICE_DISABLED));
    EXPECT_EQ(TestMessageBox().Shown().size(), 1u);
    EXPECT_FALSE(QFile::exists(PointsFolder()));
}

struct TMissingCase {
    QStringList exports;
    const char* warning;
};

TEST_F(RestorePointTest, AMissingEntryPointIsNamed) {
    const TMissingCase cases[] = {
        {{"SRRemoveRestorePoint", "SRSetRestorePointA"}, "Did not find SRSetRestorePointW"},
        {{"SRSetRestorePointW"}, "Did not find SRRemoveRestorePoint"},
        {{}, "Did not find SRSetRestorePointW"},  // the first one missing is named
    };
    for (const auto& c : cases) {
        TestMessageBox().Clear();
        // Each case needs its own machine with its own export list; the fixture's m is not opened
        // in this test.
        TMachineFixture machine;
        machine.Windows7().File(kLibrary, pe_exports::ClientLibrary(c.exports));
        machine.Open();
        TRestorePoint point;
        EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{c.warning}) << c.warning;
        EXPECT_FALSE(point.Initialized) << c.warning;
        // The library stays loaded even though an entry point is lacking, so Initialized, not the
        // handle, tells whether the object can be used.
        EXPECT_NE(point.DLLHandle, HMODULE(0)) << c.warning;
        EXPECT_EQ(point.RestoreBegin("x"), DWORD(ERROR_SERVICE_DISABLED)) << c.warning;
        EXPECT_FALSE(point.Enabled) << c.warning;
        EXPECT_EQ(TestMessageBox().Shown().size(), 1u) << c.warning;
    }
}

TEST_F(RestorePointTest, TheLibraryIsUnloadedWithTheObject) {
    WithLibrary();
    m.Open();
    HMODULE module = 0;
    {
        TRestorePoint point;
        module = point.DLLHandle;
        ASSERT_NE(module, HMODULE(0));
        EXPECT_TRUE(point.Initialized);
    }
    // The handle was saved before the object went away. Freeing it fails only if the destructor
    // has already given up the last reference.
    EXPECT_FALSE(FreeLibrary(module));
    EXPECT_TRUE(TestMessageBox().Shown().empty());
}

TEST_F(RestorePointTest, BeginsAndEndsAnUninstallPoint) {
    WithLibrary();
    m.Open();
    TRestorePoint point;
    ASSERT_TRUE(point.Initialized);
    EXPECT_EQ(point.RestoreBegin("Before removing Tool"), DWORD(ERROR_SUCCESS));
    EXPECT_TRUE(point.Enabled);
    EXPECT_EQ(point.Seq, 1);
    QJsonObject manifest = Manifest(point.Seq);
    EXPECT_EQ(manifest["state"].toString(), "begun");
    EXPECT_EQ(manifest["type"].toInteger(), APPLICATION_UNINSTALL);
    EXPECT_EQ(manifest["description"].toString(), "Before removing Tool");
    EXPECT_EQ(point.Internal_RestoreEnd(point.Seq), DWORD(ERROR_SUCCESS));
    // The manifest must be read again, as the first object is a snapshot from before the end. The
    // end adds its own type beside the one from the begin.
    manifest = Manifest(point.Seq);
    EXPECT_EQ(manifest["state"].toString(), "ended");
    EXPECT_EQ(manifest["endType"].toInteger(), APPLICATION_INSTALL);
    EXPECT_EQ(point.Internal_RestoreEnd(point.Seq), DWORD(ERROR_INVALID_DATA));  // shows nothing
    EXPECT_EQ(point.Internal_RestoreEnd(77), DWORD(ERROR_INVALID_DATA));
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    // A failed end leaves the object usable, unlike a failed begin, which clears Initialized.
    EXPECT_TRUE(point.Initialized);
}

TEST_F(RestorePointTest, ABegunPointCanBeCancelled) {
    WithLibrary();
    m.Open();
    TRestorePoint point;
    ASSERT_EQ(point.RestoreBegin("Cancelled run"), DWORD(ERROR_SUCCESS));
    // Cancelling has no method of its own: it is an end record with the cancelled type and the
    // begun point's number, sent straight through RestoreSet.
    RESTOREPOINTINFOW info{};
    info.dwEventType = END_SYSTEM_CHANGE;
    info.dwRestorePtType = CANCELLED_OPERATION;
    info.llSequenceNumber = point.Seq;
    STATEMGRSTATUS status{};
    EXPECT_TRUE(point.RestoreSet(&info, &status));
    EXPECT_EQ(Manifest(point.Seq)["state"].toString(), "cancelled");
    // A cancelled point loses its hive copy but keeps its manifest, and it can't be ended
    // afterwards.
    EXPECT_FALSE(QFile::exists(RestorePointHostFolder(point.Seq) + "/system.reg"));
    EXPECT_EQ(point.Internal_RestoreEnd(point.Seq), DWORD(ERROR_INVALID_DATA));
}

TEST_F(RestorePointTest, DisabledSystemRestoreIsSilentAndLeavesTheObjectInert) {
    WithLibrary().DwordValue(kSystemRestoreKey, "DisableSR", 1, fv64);
    m.Open();
    TRestorePoint point;
    ASSERT_TRUE(point.Initialized);
    // The pointer is swapped after construction, once the object has found its entry points.
    point.RestoreSet = &TLibrarySpy::Set;
    EXPECT_EQ(point.RestoreBegin("Before removing Tool"), DWORD(ERROR_SERVICE_DISABLED));
    EXPECT_EQ(TLibrarySpy::Calls, 1);
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    EXPECT_FALSE(point.Initialized);
    EXPECT_FALSE(point.Enabled);
    SetDword(kSystemRestoreKey, "DisableSR", 0);  // the library would now make a point
    EXPECT_EQ(point.RestoreBegin("Second try"), DWORD(ERROR_SERVICE_DISABLED));
    EXPECT_EQ(point.Internal_RestoreEnd(1), DWORD(ERROR_SERVICE_DISABLED));
    // Still one call: the later begin and end were turned away by the object itself and did not
    // reach the library.
    EXPECT_EQ(TLibrarySpy::Calls, 1);
    EXPECT_FALSE(point.Enabled);
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    EXPECT_FALSE(QFile::exists(PointsFolder()));
}

TEST_F(RestorePointTest, AnotherFailureIsShownAndLeavesTheObjectInert) {
    WithLibrary();
    m.Open();
    TRestorePoint point;
    point.RestoreSet = &TLibrarySpy::Set;
    TLibrarySpy::PassOn = false;
    // With Answer still 0 the call fails with status 1460 and number 42; the begin returns the
    // first and stores the second in Seq.
    TLibrarySpy::Status = {ERROR_TIMEOUT, 42};
    EXPECT_EQ(point.RestoreBegin("x"), DWORD(ERROR_TIMEOUT));
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{"The call timed out."});
    EXPECT_EQ(point.Seq, 42);  // kept also on failure
    EXPECT_FALSE(point.Enabled);
    EXPECT_FALSE(point.Initialized);
    EXPECT_EQ(point.RestoreBegin("x"), DWORD(ERROR_SERVICE_DISABLED));
    EXPECT_EQ(TLibrarySpy::Calls, 1);
    EXPECT_EQ(TestMessageBox().Shown().size(), 1u);
}

TEST_F(RestorePointTest, ARefusalWithoutAStatusIsNoSuccess) {
    WithLibrary();
    m.Open();
    TRestorePoint point;
    point.RestoreSet = &TLibrarySpy::Set;
    TLibrarySpy::PassOn = false;
    // The library answers false while its status says 0, which is success. The begin must not pass
    // that 0 on, so it reports 1359 instead.
    EXPECT_EQ(point.RestoreBegin("x"), DWORD(ERROR_INTERNAL_ERROR));
    EXPECT_FALSE(point.Enabled);
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{"An internal error occurred."});
}

TEST_F(RestorePointTest, ADescriptionIsCutTo255Characters) {
    WithLibrary();
    m.Open();
    // 300 characters, so the cut keeps the 100 a's and 155 of the b's. The other descriptions are
    // one exactly at the limit, one beyond ASCII and an empty one.
    const QString text = QString(100, u'a') + QString(200, u'b');
    for (const QString& description : {text, text.left(255), QStringLiteral("Größe ✓"), QString()}) {
        TRestorePoint point;
        point.RestoreSet = &TLibrarySpy::Set;
        ASSERT_EQ(point.RestoreBegin(description), DWORD(ERROR_SUCCESS));
        const QString expected = description.left(255);
        EXPECT_EQ(QString::fromUtf16(TLibrarySpy::Last.szDescription, expected.size()), expected);
        EXPECT_EQ(TLibrarySpy::Last.szDescription[expected.size()], u'\0');
        EXPECT_EQ(TLibrarySpy::Last.dwEventType, BEGIN_SYSTEM_CHANGE);
        EXPECT_EQ(TLibrarySpy::Last.dwRestorePtType, APPLICATION_UNINSTALL);
        // A begin sends 0 as its number; the real one comes back in the status.
        EXPECT_EQ(TLibrarySpy::Last.llSequenceNumber, 0);
        EXPECT_EQ(Manifest(point.Seq)["description"].toString(), expected);
    }
}

TEST_F(RestorePointTest, HiveCopiesAreTheMachineAtTheBegin) {
    WithLibrary();
    m.Open();
    SetDword("HKLM\\Software\\Vendor\\Tool", "Build", 7);  // unsaved yet
    TRestorePoint point;
    ASSERT_EQ(point.RestoreBegin("Before removing Tool"), DWORD(ERROR_SUCCESS));
    const QString folder = RestorePointHostFolder(point.Seq);
    QHash<QString, QByteArray> atBegin;
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
        if (!QFile::exists(Hive(hive))) continue;
        atBegin[hive] = ReadHostFile(Hive(hive));
        EXPECT_EQ(ReadHostFile(folder + u'/' + QLatin1String(hive)), atBegin[hive]) << hive;
    }
    // The value was only set in the running registry, so finding it in the hive file shows that
    // the begin saved the hives before copying them.
    EXPECT_TRUE(atBegin["system.reg"].contains("\"Build\"=dword:00000007"));
    SetDword("HKLM\\Software\\Vendor\\Tool", "Build", 8);
    QString error;
    // Without this the hive file might still hold 7, and the unchanged copy would prove nothing.
    ASSERT_TRUE(m.Machine()->Flush(error));
    EXPECT_NE(ReadHostFile(Hive("system.reg")), atBegin["system.reg"]);
    EXPECT_EQ(point.Internal_RestoreEnd(point.Seq), DWORD(ERROR_SUCCESS));
    for (auto it = atBegin.begin(); it != atBegin.end(); ++it)
        EXPECT_EQ(ReadHostFile(folder + u'/' + it.key()), it.value()) << it.key().toStdString();
}

TEST_F(RestorePointTest, NothingIsWrittenOutsideTheMachine) {
    WithLibrary();
    m.Open();
    {
        TRestorePoint point;
        ASSERT_EQ(point.RestoreBegin("Inside"), DWORD(ERROR_SUCCESS));
        EXPECT_EQ(point.Internal_RestoreEnd(point.Seq), DWORD(ERROR_SUCCESS));
    }
    const QDir::Filters all = QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden;
    EXPECT_TRUE(QDir(m.Outside()).entryList(all).isEmpty());
    // The real folder has to move aside first, since a link can't be made over an existing name.
    // The link then leads the points folder out of the machine, and the begin must refuse to
    // follow it.
    QFile::rename(PointsFolder(), PointsFolder() + ".old");
    ASSERT_TRUE(QFile::link(m.Outside(), PointsFolder()));
    TRestorePoint point;
    EXPECT_EQ(point.RestoreBegin("Outside"), DWORD(ERROR_ACCESS_DENIED));
    // Access denied has no sentence of its own, so the box shows the bare number.
    EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList{"5"});
    EXPECT_FALSE(point.Enabled);
    EXPECT_TRUE(QDir(m.Outside()).entryList(all).isEmpty());
}

struct TErrorText {
    DWORD status;
    const char* text;
};

// Codes with a known meaning get a sentence and the rest their decimal number. 4294967295, the
// largest DWORD, would come out as -1 if printed as signed.
TEST(RestorePointShowError, TextsOfTheStatusCodes) {
    const TErrorText cases[] = {
        {10, "The function was called in safe mode."},
        {13, "The sequence number is invalid."},
        {80, "Pending file rename operations exist."},
        {112, "System Restore is in Standby Mode because disk space is low."},
        {1058, "System Restore is disabled."},
        {1359, "An internal error occurred."},
        {1460, "The call timed out."},
        {0, "0"},
        {5, "5"},
        {1057, "1057"},
        {4294967295u, "4294967295"},
    };
    TRestorePoint point;  // no machine: inert, after its one warning
    for (const auto& c : cases) {
        TestMessageBox().Clear();
        point.ShowError(c.status);
        const auto shown = TestMessageBox().Shown();
        ASSERT_EQ(shown.size(), 1u) << c.status;
        EXPECT_EQ(shown[0].Text, c.text) << c.status;
        EXPECT_EQ(shown[0].Type, MB_OK) << c.status;
    }
}

TEST(RestorePointShowError, ABoxAskedForOnAnotherThreadAppearsOnTheMainThread) {
    TRestorePoint point;
    // Drops the warning from constructing the object without a machine, so that only the worker's
    // box is counted.
    TestMessageBox().Clear();
    std::thread worker([&point] { point.ShowError(13); });
    // The join returns before any events are processed, so ShowError must queue its box and not
    // wait for it; waiting would hang both threads here.
    worker.join();
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    QCoreApplication::processEvents();
    const auto shown = TestMessageBox().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, "The sequence number is invalid.");
    EXPECT_EQ(shown[0].ThreadId, MainThreadId());
}
