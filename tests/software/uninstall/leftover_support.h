#pragma once
// A removal run for the left-over tests: the runner of uninstall_support.h
// made as the wizard makes it (the desktop and start-menu folders, the
// ignore-list builder, the wizard's kept folders) with the core's safety net
// behind the safe deletion; and a picture of a whole machine (its files below
// drive_c, its registry keys and values as the hive files hold them) to tell
// what a run changed.
#include <QFile>
#include <QSet>
#include <QStringList>
#include <memory>

#include "core/safety_net.h"
#include "core/start_up.h"
#include "foundation/core_services.h"
#include "foundation/ignore_list.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "support/folder_snapshot.h"
#include "uninstall_support.h"

inline const QString kDesktop = QStringLiteral("C:\\users\\user\\Desktop\\");
inline const QString kStartMenu =
    QStringLiteral("C:\\users\\user\\AppData\\Roaming\\Microsoft\\Windows\\Start Menu\\");
inline const QString kPrograms = kStartMenu + QStringLiteral("Programs\\");

struct TLeftoverRun : TUninstallRun {
    std::unique_ptr<TSafetyNet> Net;
    std::unique_ptr<THiveScrubIgnoreListBuilder> Builder;
    QStringList IgnoreDirs;
    QStringList GlobalIgnore;
    // Desktops of other user accounts, as the wizard lists them beside the user's own.
    QStringList OtherDesktops;
    // The wizard's detected program folders (the runner adds the two Program Files folders it reads).
    QStringList ProgramDirs = {QStringLiteral("C:\\Program Files\\")};

    explicit TLeftoverRun(bool Win64 = true) : TUninstallRun(Win64) {}
    ~TLeftoverRun() {
        U.reset();
        Tools.SafetyNet = nullptr;
        ResetCoreServices();
    }

    // Opens the machine, puts the safety net behind the safe deletion and makes the runner.
    TAppUninstaller& OpenRemoval() {
        F.Open();
        StartSafety();
        Builder = std::make_unique<THiveScrubIgnoreListBuilder>(true);
        TStringList desktop, startMenu, ignore, programs;
        for (const QString& dir : ProgramDirs) programs.Add(dir);
        desktop.Add(kDesktop);
        for (const QString& dir : OtherDesktops) desktop.Add(dir);
        startMenu.Add(kStartMenu);
        for (const QString& dir : IgnoreDirs) ignore.Add(dir);
        U = std::make_unique<TAppUninstaller>(Builder.get(), &desktop, &startMenu, &programs);
        U->Setup(&Log, &ignore, false, true, &Aborted);
        U->SetApp(&App);
        return *U;
    }

    // The machine as saved, let go and opened again, with a new runner.
    TAppUninstaller& Reopen() {
        U.reset();
        Tools.SafetyNet = nullptr;
        M.Close();
        return OpenRemoval();
    }

    int Finalize() {
        U->BuildShortcutList();
        return U->FinalizeUninstallation(0, 1);
    }

private:
    void StartSafety() {
        Net = std::make_unique<TSafetyNet>(QString());
        Tools.SafetyNet = Net.get();
        GlobalVars.GlobalIgnoreList = std::make_unique<TIgnoreList>(true);
        GlobalVars.GlobalIgnoreList->SetData(GlobalIgnore, false);
        InstallCoreServices();
    }
};

// The keys and values of the machine's hive files, a line each ("user.reg
// [Software\\AcmeNote]" and the same followed by a value line), times left out.
inline QSet<QString> RegistryPicture(const TMachineFixture& M) {
    QSet<QString> lines;
    for (const char* hive : {"system.reg", "user.reg", "userdef.reg"}) {
        QFile file(M.Folder() + u'/' + QLatin1String(hive));
        if (!file.open(QIODevice::ReadOnly)) continue;
        QString key;
        for (const QByteArray& raw : file.readAll().split('\n')) {
            const QString line = QString::fromUtf8(raw).trimmed();
            if (line.startsWith(u'[')) {
                key = QLatin1String(hive) + u' ' + line.left(line.indexOf(u']') + 1);
                lines.insert(key);
            } else if (!key.isEmpty() && (line.startsWith(u'"') || line.startsWith(u'@'))) {
                lines.insert(key + u' ' + line);
            }
        }
    }
    return lines;
}

// The files and folders below drive_c, with the digests of the files.
inline QSet<QString> FilePicture(const TMachineFixture& M) {
    QSet<QString> lines;
    for (const QString& line : FolderSnapshot(M.Folder() + QStringLiteral("/drive_c")))
        lines.insert(line.toLower());
    return lines;
}

struct TMachinePicture {
    QSet<QString> Files, Registry;
};

inline TMachinePicture Picture(const TMachineFixture& M) {
    return {FilePicture(M), RegistryPicture(M)};
}

// What is in Before and not in After, sorted.
inline QStringList Gone(const QSet<QString>& Before, const QSet<QString>& After) {
    QStringList out = (Before - After).values();
    out.sort();
    return out;
}
