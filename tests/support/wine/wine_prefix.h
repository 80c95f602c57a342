#pragma once
// A machine made by Wine itself, for the tests that check our reading of real
// data: wineboot lays out a fresh 64-bit prefix in a temporary folder, with
// HOME, the XDG folders and TMPDIR in a temporary folder of its own, so that
// nothing Wine writes (menu entries, file associations, caches, its server's
// socket) reaches the host's home. Both folders go when the object does.
//
// Debian's Wine runs 64-bit programs only; the prefix's SysWOW64 stays empty.
//
// wineboot takes a quarter of a minute, so a test run makes it once: the
// test "wine_template" runs make_wine_template, which lays out a template
// (a fresh prefix and the home wineboot wrote into) before any Wine test, and
// ctest names it to each of them in VEXLO_WINE_TEMPLATE. Create then copies
// it, with the prefix's links into the template's home turned to its own
// home, which leaves the same state wineboot would. Without that variable (a
// test program started by hand) Create runs wineboot itself.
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
//
// or, to read it through the machine, OpenFreshWineMachine(skip, error) in its place.
#include "platform/machine.h"

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>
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

    // A fresh prefix: the run's template copied, or wineboot -i and a wait
    // for its server; false with a reason on failure.
    bool Create(std::string& Error);
    // Whether Create copied the run's template rather than running wineboot.
    bool FromTemplate() const { return FFromTemplate; }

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
    bool FFromTemplate = false;

    bool Boot(std::string& Error);
    bool CopyTemplate(const QString& Template, std::string& Error);
};

// Lays out the run's template in Folder (whatever was there goes): a prefix
// wineboot made, the home it wrote into, and last the stamp that says both
// are whole. false with a reason on failure; nothing half made stays.
bool MakeWineTemplate(const QString& Folder, std::string& Error);

// The template of this test run, from VEXLO_WINE_TEMPLATE; empty when none is named.
QString WineTemplateFolder();

// A prefix wineboot made, once per test program, for the tests that read a
// fresh prefix and change nothing in it. nullptr with Skip set when Wine is
// not installed, with Error set when wineboot failed (each later call answers the same).
const TWinePrefix* FreshWinePrefix(std::string& Skip, std::string& Error);

// That prefix opened read-only as a machine. Empty with Skip or Error set as
// FreshWinePrefix sets them, or with Error set when the machine would not open.
std::unique_ptr<TMachine> OpenFreshWineMachine(std::string& Skip, std::string& Error);
