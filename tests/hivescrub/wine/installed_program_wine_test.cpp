// A program an NSIS installer put on a prefix Wine made keeps its settings
// through every scan: its key below the user's "Software", whose value names
// a file the program has not made yet, is its own while the program is
// listed, at every level. Once the program's uninstaller ran, the same key is
// what the program left behind, and the scans find it.
#include <gtest/gtest.h>

#include <QDir>

#include "qstring_print.h"
#include "support/wine/wine_programs.h"
#include "wine_session_scan.h"

namespace {

const QString kPublisherKey = QStringLiteral("HKEY_CURRENT_USER\\Software\\Wine Test Ltd");
const QString kProductKey = kPublisherKey + QStringLiteral("\\Wine Notes");

// The findings of Scan on the program's keys.
QStringList ProgramFindings(const TWineSessionScan& Scan) {
    QStringList lines;
    for (const auto& f : Scan.Findings)
        if (f.Key.startsWith(kPublisherKey, Qt::CaseInsensitive))
            lines << QStringLiteral("%1 | %2 (code %3)").arg(f.Key, f.Entry).arg(f.Code);
    return lines;
}

TEST(InstalledProgramOnWine, ItsSettingsStayWhileItIsInstalledAndAreFoundOnceItIsGone) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    if (!wine_programs::NsisAvailable()) GTEST_SKIP() << "makensis is not installed";
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    ASSERT_TRUE(wine_programs::InstallWineNotes(wine, error)) << error;
    // What the program writes once it ran: the last file it will save.
    int exitCode = -1;
    ASSERT_TRUE(wine.Run({"reg", "add", kProductKey, "/v", "LastFile", "/d",
                          "C:\\users\\Public\\Documents\\Wine Notes\\letter.wnote", "/f"},
                         error, &exitCode))
        << error;
    ASSERT_EQ(exitCode, 0);
    const QString folder = QDir(wine.DriveC()).filePath(QStringLiteral("Program Files/Wine Notes"));
    ASSERT_TRUE(QFile::exists(folder + "/uninstall.exe"));

    constexpr TSafetySetting kLevels[] = {ssSafest, ssDefault, ssAggressive, ssMostAggressive};
    for (TSafetySetting safety : kLevels) {
        SCOPED_TRACE(testing::Message() << "installed, safety level " << int(safety));
        TWineSessionScan scan;
        ScanWinePrefix(wine, safety, CleanerWindowModules(), scan);
        if (HasFatalFailure()) return;
        EXPECT_GT(scan.Keys, 3000);
        EXPECT_EQ(ProgramFindings(scan), QStringList()) << scan.Found.join("\n").toStdString();
    }

    ASSERT_TRUE(wine.Run({"C:\\Program Files\\Wine Notes\\uninstall.exe", "/S"}, error, &exitCode)) << error;
    ASSERT_TRUE(wine.WaitServer(error)) << error;
    ASSERT_FALSE(QFile::exists(folder + "/uninstall.exe"));

    for (TSafetySetting safety : kLevels) {
        SCOPED_TRACE(testing::Message() << "uninstalled, safety level " << int(safety));
        TWineSessionScan scan;
        ScanWinePrefix(wine, safety, CleanerWindowModules(), scan);
        if (HasFatalFailure()) return;
        const QStringList found = ProgramFindings(scan);
        const bool productFound =
            std::any_of(scan.Findings.begin(), scan.Findings.end(), [](const TWineSessionScan::TFinding& f) {
                return f.Key.compare(kProductKey + u'\\', Qt::CaseInsensitive) == 0 ||
                       f.Key.compare(kPublisherKey + u'\\', Qt::CaseInsensitive) == 0;
            });
        EXPECT_TRUE(productFound) << found.join("\n").toStdString() << "\nall:\n"
                                  << scan.Found.join("\n").toStdString();
    }
}

}  // namespace
