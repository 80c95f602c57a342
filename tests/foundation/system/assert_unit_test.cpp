/*
 * Checks what a failed assertion leaves behind: a line in the log in memory, a saved log file and
 * a message box. The fixture replaces the lookup of the desktop folder and the writing of the file
 * before it starts the log, and undoes both afterwards, because these settings outlive a single
 * test. Further tests leave out the replacements to check the lookup in the user's registry, or
 * fail an assertion on a worker thread to see the box wait for the main thread.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <thread>

#include "foundation/assert_unit.h"
#include "platform/threads.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

const QString kDesktop = "C:\\users\\tester\\Desktop";
const QString kLogPath = kDesktop + "\\zq88HX_AssertLog.txt";

// The desktop is a Windows folder; the log the unit writes there lands in a temporary folder.
class AssertExTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(FDir.isValid());
        SetAssertDesktopDirProvider([] { return kDesktop; });
        // Records the path the unit asked for but writes to the temporary folder, and reports
        // success only if every byte was written. It captures the fixture, so it must be taken out
        // again before the fixture is destroyed.
        SetAssertFileWriter([this](const QString& Path, const QByteArray& Data) {
            FWrittenPaths << Path;
            QFile file(FDir.filePath("zq88HX_AssertLog.txt"));
            return file.open(QIODevice::WriteOnly) && file.write(Data) == Data.size();
        });
        InitalizeAssert();
    }
    void TearDown() override {
        FinalizeAssert();
        SetAssertFileWriter(nullptr);
        SetAssertDesktopDirProvider(nullptr);
    }
    // A missing file gives an empty result, so comparing with the expected bytes also fails when
    // nothing was saved.
    QByteArray SavedLog() {
        QFile file(FDir.filePath("zq88HX_AssertLog.txt"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir FDir;
    // Gets one entry per save, so its size counts the saves.
    QStringList FWrittenPaths;
};

TEST_F(AssertExTest, StartsTheLogWithItsTwoHeaderLines) {
    EXPECT_EQ(AssertLogLines(), QStringList({"zq88 Halvix AssertEx Log", "15.12.2026 12:00:00"}));
    // Starting the log touches no file; the header lines reach the disk with the first save.
    EXPECT_TRUE(FWrittenPaths.isEmpty());
}

struct CheckCase {
    DWORD Pointer1, Pointer2;
    bool RequireSame;
    const char* Logged;  // nullptr: the check holds
};
// Covers equal and different numbers with both settings of RequireSame: 5 and 6 fail when they
// must be the same, 5 and 5 fail when they must differ.
constexpr CheckCase kCheckCases[] = {
    {5, 5, true, nullptr},
    {5, 6, false, nullptr},
    {5, 6, true, "AssertEx1 (RS) FAILED! Desc=\"x\""},
    {5, 5, false, "AssertEx2 (RD) FAILED! Desc=\"x\""},
};

TEST_F(AssertExTest, AFailedCheckIsLoggedSavedShownAndReported) {
    for (const auto& c : kCheckCases) {
        // Starts the log anew for each case. Otherwise the failure of the third case would still
        // stand at index 2 when the fourth looks there for its own.
        InitalizeAssert();
        FWrittenPaths.clear();
        TestMessageBox().Clear();
        const bool held = AssertEx(c.Pointer1, c.Pointer2, c.RequireSame, "x");
        const std::string label =
            std::to_string(c.Pointer1) + (c.RequireSame ? "==" : "!=") + std::to_string(c.Pointer2);
        if (c.Logged == nullptr) {
            EXPECT_TRUE(held) << label;
            EXPECT_EQ(AssertLogLines().size(), 2) << label;
            EXPECT_TRUE(FWrittenPaths.isEmpty()) << label;
            EXPECT_TRUE(TestMessageBox().Shown().empty()) << label;
            continue;
        }
        EXPECT_FALSE(held) << label;
        // Index 2 is the first line after the two headers. value() gives an empty string if the
        // line is missing, so the check fails instead of reading past the end.
        EXPECT_EQ(AssertLogLines().value(2), QString("[15.12.2026 12:00:00] - ") + c.Logged) << label;
        EXPECT_EQ(FWrittenPaths, QStringList({kLogPath})) << label;
        EXPECT_EQ(TestMessageBox().ShownTexts(), QStringList({c.Logged})) << label;
    }
}

TEST_F(AssertExTest, TheFileHoldsEveryLineInTheAnsiCodePage) {
    // The clock counts in milliseconds: 65000 moves it from 12:00:00 to 12:01:05, while the header
    // keeps the time at which the log was started.
    TestClock().Advance(65000);
    AssertEx(1, 2, true, QString::fromUtf16(u"café Ω"));
    AssertEx_Log("second");
    // The é becomes the single byte E9, and the Ω, which the code page lacks, a question mark. The
    // writer replaces the file on each save, so the header and the first line are still there only
    // because the unit passes the whole log each time.
    const QByteArray expected =
        "zq88 Halvix AssertEx Log\r\n15.12.2026 12:00:00\r\n"
        "[15.12.2026 12:01:05] - AssertEx1 (RS) FAILED! Desc=\"caf\xE9 ?\"\r\n"
        "[15.12.2026 12:01:05] - second\r\n";
    EXPECT_EQ(SavedLog(), expected);
    EXPECT_EQ(FWrittenPaths.size(), 2);
}

TEST_F(AssertExTest, ADesktopFolderWithItsBackslashIsNotDoubled) {
    SetAssertDesktopDirProvider([] { return kDesktop + "\\"; });
    EXPECT_EQ(AssertEx_GetDesktopDir(), kDesktop + "\\");
    AssertEx_Log("t");
    EXPECT_EQ(FWrittenPaths, QStringList({kLogPath}));
}

TEST_F(AssertExTest, WithoutADesktopFolderTheLogIsKeptButNotSaved) {
    SetAssertDesktopDirProvider(nullptr);
    EXPECT_EQ(AssertEx_GetDesktopDir(), "");
    EXPECT_FALSE(AssertEx(1, 2, true, "no desktop"));
    EXPECT_TRUE(FWrittenPaths.isEmpty());
    // Two header lines and the failure. A missing folder stops only the saving; the check still
    // returns false and shows its box.
    EXPECT_EQ(AssertLogLines().size(), 3);
    EXPECT_EQ(TestMessageBox().Shown().size(), 1u);
}

// Without a provider the desktop folder is the user's Shell Folders value,
// and the log is written there on the machine.
TEST(AssertExDesktop, TheDesktopFolderComesFromTheUsersShellFolders) {
    const QString key = "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
    const QString desktop = "C:\\users\\tester\\Desktop";
    struct Case {
        const char* Label;
        bool WithValue;
        QString Expected;
    };
    // The registry value has no final backslash, but the folder is returned with one. With no
    // value the folder is empty and no file may appear.
    for (const Case& c : {Case{"value present", true, desktop + "\\"}, Case{"value missing", false, ""}}) {
        auto machine = std::make_unique<TMachineFixture>();
        TMachineFixture& m = *machine;
        m.Folder(desktop).Key(key);
        if (c.WithValue) m.Value(key, "Desktop", desktop);
        ASSERT_NE(m.Open(), nullptr) << c.Label;
        SetAssertDesktopDirProvider(nullptr);
        EXPECT_EQ(AssertEx_GetDesktopDir(), c.Expected) << c.Label;
        InitalizeAssert();
        EXPECT_FALSE(AssertEx(1, 2, true, "desk"));
        EXPECT_EQ(m.HostExists(desktop + "\\zq88HX_AssertLog.txt"), c.WithValue) << c.Label;
        if (c.WithValue) {
            EXPECT_TRUE(m.ReadHost(desktop + "\\zq88HX_AssertLog.txt").contains("Desc=\"desk\"")) << c.Label;
        }
        // The log is closed while the machine still exists. The provider is reset last, so that
        // the next case looks the folder up on its own machine.
        FinalizeAssert();
        machine.reset();
        SetAssertDesktopDirProvider(nullptr);  // forgets the machine's folder
    }
}

TEST_F(AssertExTest, AWorkerHandsTheBoxToTheMainThread) {
    bool held = true;
    std::thread worker(
        [&held] { held = AssertEx(GetCurrentThreadId(), MainThreadId(), true, "TWorker.Run"); });
    // The join returns only because AssertEx doesn't wait for the box to be shown. If it did, the
    // worker and the main thread would wait for each other.
    worker.join();
    const QString text = "AssertEx1 (RS) FAILED! Desc=\"TWorker.Run\"";
    EXPECT_FALSE(held);
    EXPECT_EQ(AssertLogLines().value(2), "[15.12.2026 12:00:00] - " + text);
    EXPECT_EQ(FWrittenPaths.size(), 1);
    EXPECT_TRUE(TestMessageBox().Shown().empty());

    // The box was posted to the main thread and appears once the posted events are delivered,
    // which the test does by hand because no event loop is running.
    QCoreApplication::sendPostedEvents();
    const auto shown = TestMessageBox().Shown();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].Text, text);
    EXPECT_EQ(shown[0].ThreadId, MainThreadId());
}

TEST_F(AssertExTest, AssertingOnTheMainThreadHoldsThere) {
    // With RequireSame true the call demands the main thread, with false it demands any other, so
    // only the second call fails here and shows a box.
    EXPECT_TRUE(AssertEx(GetCurrentThreadId(), MainThreadId(), true, "TForm.Show"));
    EXPECT_FALSE(AssertEx(GetCurrentThreadId(), MainThreadId(), false, "TWorker.Execute"));
    EXPECT_EQ(TestMessageBox().ShownTexts(),
              QStringList({"AssertEx2 (RD) FAILED! Desc=\"TWorker.Execute\""}));
}

}  // namespace
