#pragma once
// A machine made by Wine itself, for the tests that check our reading of real
// data: wineboot lays out a fresh 64-bit prefix in a temporary folder, with
// HOME, the XDG folders and TMPDIR in a temporary folder of its own, so that
// nothing Wine writes (menu entries, file associations, caches, its server's
// socket) reaches the host's home. Both folders go when the object does.
//
// Debian's Wine runs 64-bit programs only; the prefix's SysWOW64 stays empty.
//
//   TWinePrefix wine;
//   if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
//   ASSERT_TRUE(wine.Create(error)) << error;
//   ASSERT_TRUE(wine.Run({"C:\\setup.exe", "/S"}, error)) << error;   // waits for wineserver too
//
// A test that only reads a fresh prefix takes the one its test program shares:
//
//   std::string skip, error;
//   const TWinePrefix* fresh = FreshWinePrefix(skip, error);
//   if (!fresh && !skip.empty()) GTEST_SKIP() << skip;
//   ASSERT_TRUE(fresh) << error;
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <string>

class TWinePrefix {
public:
    TWinePrefix();
    ~TWinePrefix();
    TWinePrefix(const TWinePrefix&) = delete;
    TWinePrefix& operator=(const TWinePrefix&) = delete;

    // Whether wine, wineboot and wineserver are on PATH; if not, SkipReason says so.
    bool Available() const;
    std::string SkipReason() const;

    // wineboot -i, then waits for the server; false with a reason on failure.
    bool Create(std::string& Error);

    QString Path() const { return FPrefix.path(); }  // the prefix: system.reg, drive_c, ...
    QString Home() const { return FHome.path(); }    // HOME while Wine runs (its Desktop link lands here)
    QString DriveC() const { return FPrefix.filePath("drive_c"); }
    QProcessEnvironment Environment() const { return FEnv; }

    // Runs "wine <Arguments...>" in the prefix and then waits for its server to
    // end, so the hives on disk are complete. The exit code goes to ExitCode.
    bool Run(const QStringList& Arguments, std::string& Error, int* ExitCode = nullptr,
             int TimeoutMs = 240000);
    // Runs a host program (makensis, wixl, ...) with the prefix's environment.
    bool RunHost(const QString& Program, const QStringList& Arguments, std::string& Error,
                 int* ExitCode = nullptr, int TimeoutMs = 240000);
    // Waits for the prefix's wineserver to end.
    bool WaitServer(std::string& Error);

private:
    QTemporaryDir FPrefix;
    QTemporaryDir FHome;
    QProcessEnvironment FEnv;
    QString FWine, FWineboot, FWineserver;
    bool FCreated = false;
};

// A prefix wineboot made, once per test program, for the tests that read a
// fresh prefix and change nothing in it. nullptr with Skip set when Wine is
// not installed, with Error set when wineboot failed (each later call answers the same).
const TWinePrefix* FreshWinePrefix(std::string& Skip, std::string& Error);
