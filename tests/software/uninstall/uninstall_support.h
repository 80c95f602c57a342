#pragma once
// A small removal run for the runner's tests: a Windows 7 machine, one
// program record, the run log and the abort flag.
#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "foundation/fast_registry.h"
#include "platform/files.h"
#include "platform/processes.h"
#include "platform/program_fixtures.h"
#include "platform/string_list.h"
#include "software/app_uninstaller.h"
#include "software/installed_apps_types.h"
#include "support/core_fixture.h"
#include "support/stand_in_scripts.h"

inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

struct TUninstallRun {
    TCoreFixture F;
    TMachineFixture& M;
    TStringList Log;
    bool Aborted = false;
    TInstalledApp App;
    std::unique_ptr<TAppUninstaller> U;

    explicit TUninstallRun(bool Win64 = true) : M(F.Machine) { M.Win64(Win64).Windows7(); }
    ~TUninstallRun() { U.reset(); }

    // Opens the machine and makes the runner, set up as the wizard sets it up.
    TAppUninstaller& Open(bool KillEmAll = false) {
        F.Open();
        U = std::make_unique<TAppUninstaller>(nullptr, nullptr, nullptr, nullptr);
        U->Setup(&Log, nullptr, KillEmAll, true, &Aborted);
        U->SetApp(&App);
        return *U;
    }

    QStringList Lines() const { return Log.ToStringList(); }
    QStringList Starting(const QString& Start) const {
        QStringList out;
        for (const QString& line : Lines())
            if (line.startsWith(Start)) out << line;
        return out;
    }
    bool Logged(const QString& Line) const { return Lines().contains(Line); }
};

// The words the wizard adds after the built-in ones, on an English system.
inline TAppUninstaller::TLocalizedWords EnglishWizardWords() {
    TAppUninstaller::TLocalizedWords words;
    words.SystemNext = {"Next >", "Continue", "Yes"};  // shell32 50116, user32 810 and 805
    words.SystemNo = {"No"};                           // user32 806
    words.SystemFinish = {"OK"};                       // user32 800
    return words;
}

inline void AddEnglishWizardWords(TAppUninstaller& U) {
    U.AddWizardButtonWords(EnglishWizardWords());
}

// How many of the lines start with Start.
inline int Count(const QStringList& Lines, const QString& Start) {
    int n = 0;
    for (const QString& line : Lines) n += line.startsWith(Start) ? 1 : 0;
    return n;
}

// Whether the key (a full path) opens, in the 64-bit view.
inline bool KeyExists64(const QString& Key) {
    TFastRegistry registry(true, 0, true, true);
    return registry.OpenKey(Key, false);
}

// Whether the key (a full path) holds the value, in the 64-bit view.
inline bool ValueExists64(const QString& Key, const QString& Name) {
    TFastRegistry registry(true, 0, true, true);
    return registry.OpenKey(Key, false) && registry.ValueExists(Name);
}

inline bool PathExists(const QString& Path) {
    return GetFileAttributesW(Path) != INVALID_FILE_ATTRIBUTES;
}

// The ids of the running processes whose file name is Name.
inline QList<DWORD> PidsNamed(const QString& Name) {
    QList<DWORD> pids;
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.szExeFile.compare(Name, Qt::CaseInsensitive) == 0) pids << entry.th32ProcessID;
    CloseHandle(snapshot);
    return pids;
}

inline bool Running(DWORD Pid) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    PROCESSENTRY32W entry;
    entry.dwSize = sizeof(entry);
    bool found = false;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        if (entry.th32ProcessID == Pid) found = true;
    CloseHandle(snapshot);
    return found;
}

// A stand-in window of a chosen caption and class that stays until it is closed.
inline QString PlainWindow(const QString& Caption, const QString& Class = QStringLiteral("#32770")) {
    return QStringLiteral(
               "start page main\npage main class \"%1\" caption \"%2\"\nstatic \"One.\"\nstatic \"Two.\"\n"
               "button \"OK\" id 1 default click exit 0\non close exit 0\n")
        .arg(Class, Caption);
}
