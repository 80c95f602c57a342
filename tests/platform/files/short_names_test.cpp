// 8.3 names: "C:\PROGRA~1\..." opens what Windows gives that short name, and
// the long and short forms of a path are spelled as the folders list them.
#include <gtest/gtest.h>

#include "platform/files.h"
#include "platform/handles.h"
#include "platform/machine.h"
#include "support/machine_fixture.h"

namespace {

// Returns the long spelling, or the error code in angle brackets when the call returns 0. One
// string comparison can then check success and failure alike: "<2>" stands for
// ERROR_FILE_NOT_FOUND.
QString LongForm(const QString& Path) {
    QString out;
    const DWORD length = GetLongPathNameW(Path, &out, 1024);
    return length ? out : QStringLiteral("<%1>").arg(GetLastError());
}

// The reverse of LongForm, with the same "<code>" form for a failure.
QString ShortForm(const QString& Path) {
    QString out;
    const DWORD length = GetShortPathNameW(Path, &out, 1024);
    return length ? out : QStringLiteral("<%1>").arg(GetLastError());
}

// A laid out and opened machine for one test. The file calls find it as the current machine, which
// lasts only as long as the fixture, so a test keeps this object in a local for its whole body.
struct TShortMachine {
    TMachineFixture M;
    TShortMachine() {
        M.Windows7()
            .File("C:\\Program Files\\App\\app.exe", "MZ long")
            .File("C:\\Program Files (x86)\\Old\\old.exe", "MZ x86")
            .File("C:\\Program Files (x86)\\Old\\Read Me First.txt", "text")
            .File("C:\\Program Files (x86)\\Old\\Read Me Later.txt", "text")
            .File("C:\\Program Files (x86)\\Old\\Long Extension.html", "html")
            .File("C:\\Program Files (x86)\\Old\\a+b;c.dll", "MZ")
            .File("C:\\Program Files (x86)\\Old\\SHORT.TXT", "short");
        M.Open();
    }
};

}  // namespace

// Numbered in name order: Program Files, Program Files (x86), ProgramData.
TEST(ShortNames, ProgramFoldersAreNumberedInNameOrder) {
    TShortMachine s;
    // The rows show how a short name is built: spaces are dropped, the first six characters are
    // kept, "+" and ";" become "_", and the extension is cut to three letters. So "Long
    // Extension.html" gives LONGEX~1.HTM and "a+b;c.dll" gives A_B_C~1.DLL. SHORT.TXT already fits
    // 8.3, so it is only matched without regard to case and comes back as stored.
    struct {
        const char* Short;
        const char* Long;
    } rows[] = {
        {"C:\\PROGRA~1", "C:\\Program Files"},
        {"C:\\PROGRA~2", "C:\\Program Files (x86)"},
        {"C:\\PROGRA~3", "C:\\ProgramData"},
        {"C:\\progra~1\\App\\app.exe", "C:\\Program Files\\App\\app.exe"},
        {"C:\\PROGRA~2\\Old\\README~1.TXT", "C:\\Program Files (x86)\\Old\\Read Me First.txt"},
        {"C:\\PROGRA~2\\Old\\README~2.TXT", "C:\\Program Files (x86)\\Old\\Read Me Later.txt"},
        {"C:\\PROGRA~2\\Old\\LONGEX~1.HTM", "C:\\Program Files (x86)\\Old\\Long Extension.html"},
        {"C:\\PROGRA~2\\Old\\A_B_C~1.DLL", "C:\\Program Files (x86)\\Old\\a+b;c.dll"},
        {"C:\\PROGRA~2\\Old\\short.txt", "C:\\Program Files (x86)\\Old\\SHORT.TXT"},
        {"C:\\", "C:\\"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(LongForm(row.Short).toStdString(), row.Long) << row.Short;
        // The attribute call gets the short path itself, so it must resolve the name without a
        // conversion first.
        EXPECT_NE(GetFileAttributesW(row.Short), INVALID_FILE_ATTRIBUTES) << row.Short;
    }
    EXPECT_EQ(ShortForm("C:\\Program Files (x86)\\Old\\Read Me Later.txt").toStdString(),
              "C:\\PROGRA~2\\Old\\README~2.TXT");
    // Parts that already fit 8.3, here App and app.exe, keep their stored case.
    EXPECT_EQ(ShortForm("C:\\Program Files\\App\\app.exe").toStdString(), "C:\\PROGRA~1\\App\\app.exe");
}

TEST(ShortNames, OpenReadAndFindThroughAShortName) {
    TShortMachine s;
    QByteArray data;
    ASSERT_TRUE(ReadWholeFile("C:\\PROGRA~1\\App\\app.exe", data));
    EXPECT_EQ(data, "MZ long");
    WIN32_FIND_DATAW find;
    const HANDLE h = FindFirstFileW("C:\\PROGRA~2", &find);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The search was for the short name, but the entry found reports its long one.
    EXPECT_EQ(QString(find.cFileName).toStdString(), "Program Files (x86)");
    FindClose(h);
}

// A short name nothing has, a missing component and a too small buffer.
TEST(ShortNames, MissingPartsAndSmallBuffers) {
    TShortMachine s;
    EXPECT_EQ(GetFileAttributesW("C:\\PROGRA~9"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(LongForm("C:\\PROGRA~9\\x.exe").toStdString(), "<2>");
    EXPECT_EQ(LongForm("C:\\PROGRA~1\\App\\gone.exe").toStdString(), "<2>");
    // Only the failure is checked here, not which error it gives.
    EXPECT_EQ(LongForm("relative~1").toStdString().front(), '<');
    QString out;
    // A buffer of 5 is too small, so the result is the size needed with the terminator: 16
    // characters and 1, which is 17. The output stays empty.
    EXPECT_EQ(GetLongPathNameW("C:\\PROGRA~1", &out, 5), DWORD(strlen("C:\\Program Files") + 1));
    EXPECT_TRUE(out.isEmpty());
    // On success the result leaves the terminator out. It is 17 again, but this time for 16
    // characters and the kept trailing backslash.
    EXPECT_EQ(GetLongPathNameW("C:\\PROGRA~1\\", &out, 100), DWORD(strlen("C:\\Program Files\\")));
    EXPECT_EQ(out.toStdString(), "C:\\Program Files\\");
}

// Names that only look like short names, or stand beside real 8.3 names.
TEST(ShortNames, LookAlikesAndTakenNumbers) {
    TMachineFixture m;
    m.Windows7()
        .File("C:\\Data\\~DF1234.TMP", "temp")
        .File("C:\\Data\\REPORT~1.TXT", "a real 8.3 name")
        .File("C:\\Data\\Report Final.txt", "long")
        .File("C:\\Data\\a~b.txt", "tilde in a long name");
    m.Open();
    // A real name is found as itself; the long name's short name skips the number in use.
    EXPECT_EQ(LongForm("C:\\Data\\REPORT~1.TXT").toStdString(), "C:\\Data\\REPORT~1.TXT");
    EXPECT_EQ(LongForm("C:\\Data\\REPORT~2.TXT").toStdString(), "C:\\Data\\Report Final.txt");
    EXPECT_EQ(ShortForm("C:\\Data\\Report Final.txt").toStdString(), "C:\\Data\\REPORT~2.TXT");
    EXPECT_EQ(LongForm("C:\\Data\\~DF1234.TMP").toStdString(), "C:\\Data\\~DF1234.TMP");
    EXPECT_EQ(GetFileAttributesW("C:\\Data\\~DF9999.TMP"), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(LongForm("C:\\Data\\a~b.txt").toStdString(), "C:\\Data\\a~b.txt");
    // "a~b.txt" fits 8.3 as it is, so no numbered name is made for it.
    EXPECT_EQ(GetFileAttributesW("C:\\Data\\AB~1.TXT"), INVALID_FILE_ATTRIBUTES);
}
