#pragma once
// The smallest machine a lister test needs (Windows 7, 64- or 32-bit, the
// program's folder made), a run of the lister on it, and reading its results.
#include <QString>
#include <QStringList>
#include <memory>
#include <ostream>

#include "foundation/wow64_detector.h"
#include "platform/machine.h"
#include "software/installed_apps.h"
#include "support/core_fixture.h"

// Texts in failure messages as text.
inline void PrintTo(const QString& S, std::ostream* Os) {
    *Os << '"' << S.toStdString() << '"';
}

struct TSmall {
    TCoreFixture F;
    TMachineFixture& M;
    explicit TSmall(bool Win64 = true) : M(F.Machine) { M.Win64(Win64).Windows7().Folder(F.AppDir()); }
    void Open() {
        F.Open();
        Detect64bitWindows();
    }
    // Opens the machine unless it is open already, then lists its programs.
    std::unique_ptr<TFastStringList> Run(TInstalledAppLister& Lister,
                                         const TStringList* IgnoreDirs = nullptr) {
        if (!CurrentMachine()) Open();
        return Lister.GetInstalledApps(nullptr, nullptr, IgnoreDirs, nullptr, nullptr);
    }
};

// The entry of that name the run kept, or none.
inline const TInstalledApp* Find(const TFastStringList& List, const QString& Name) {
    for (int i = 0; i < List.Count(); ++i) {
        const auto* app = static_cast<const TInstalledApp*>(List.Objects(i));
        if (app && !app->Deleted && app->Name == Name) return app;
    }
    return nullptr;
}

// The trace lines that start with Start.
inline QStringList Matching(const TStringList& Log, const QString& Start) {
    QStringList lines;
    for (int i = 0; i < Log.Count(); ++i)
        if (Log[i].startsWith(Start)) lines << Log[i];
    return lines;
}
