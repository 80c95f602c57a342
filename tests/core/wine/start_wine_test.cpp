// The start-up's workers and the access check on prefixes wineboot made: the
// file-extension collector on C: and the system access check, which finds
// nothing to say and leaves nothing behind.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include "core/file_ext_collector.h"
#include "core/file_verificator.h"
#include "core/message_manager.h"
#include "core/start_up.h"
#include "core/system_access.h"
#include "core/xform.h"
#include "foundation/core_services.h"
#include "foundation/wow64_detector.h"
#include "platform/machine.h"
#include "platform/privileges.h"
#include "platform/program_process.h"
#include "support/wine/wine_prefix.h"

namespace {

std::string S(const QString& Text) {
    return Text.toStdString();
}

// A machine opened on a prefix and made current while the object lives.
class TWineMachine {
public:
    // On failure returns false with the reason in Error and leaves the current machine as it was.
    // On success the machine is made current before the 64-bit detection runs, because the
    // detection takes no argument and has only the current machine to go by.
    bool Open(const QString& Folder, bool ReadOnly, std::string& Error) {
        TMachineOptions options;
        options.ReadOnly = ReadOnly;
        QString openError;
        FMachine = TMachine::Open(Folder, options, openError);
        if (!FMachine) {
            Error = openError.toStdString();
            return false;
        }
        SetCurrentMachine(FMachine.get());
        Detect64bitWindows();
        return true;
    }
    // The body runs before FMachine is freed, so the current machine never points at a freed
    // object. Storing -1 drops the detected answer, which held for this machine only.
    ~TWineMachine() {
        SetCurrentMachine(nullptr);
        GLOBAL_is64bitWindows.store(-1);
    }
    // Valid only after Open has returned true; before that there is no object to refer to.
    TMachine& Machine() { return *FMachine; }

private:
    std::unique_ptr<TMachine> FMachine;
};

TEST(StartOnWine, TheCollectorOnCListsTheCommonExtensions) {
    std::string skip, error;
    const TWinePrefix* fresh = FreshWinePrefix(skip, error);
    // Null with a reason in skip means the test cannot run here and is skipped; null without one
    // is a real failure and stops at the assertion.
    if (!fresh && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(fresh) << error;
    TWineMachine machine;
    // Opened read-only, since the walk has nothing to write.
    ASSERT_TRUE(machine.Open(fresh->Path(), true, error)) << error;
    TThreadedFileExtCollector collector;
    int finished = 0;
    collector.OnFinished = [&](TThreadedFileExtCollector*) { ++finished; };
    collector.ProcessDirectory(QStringLiteral("C:\\"));
    collector.WaitFor();
    EXPECT_EQ(finished, 1);
    const QStringList common = collector.CommonExts().ToStringList();
    for (const char* ext : {".dll", ".exe"}) EXPECT_TRUE(common.contains(QLatin1String(ext))) << ext;
    EXPECT_LE(common.size(), TFileExtCollectorThread::kCommonExtsLimit);
    // The list holds lower-cased names, and "windows" has no sign that would make it noteworthy.
    EXPECT_FALSE(collector.DirnameList().ToStringList().contains(QStringLiteral("windows")));
}

TEST(StartOnWine, TheAccessCheckShowsNothingAndLeavesNoTestKey) {
    // Makes a prefix of its own, opened for writing below, because the access check needs to
    // write.
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    {
        TWineMachine machine;
        ASSERT_TRUE(machine.Open(wine.Path(), false, error)) << error;
        ResetGlobalRecords();
        ResetTokenPrivileges();
        InitalizeApplication();
        // The start-up has set this worker going; it is waited for before the check runs and
        // before the records are reset.
        Tools.ThreadedFileVerificator->WaitFor();
        {
            // The inner block destroys the form before the records and services are reset.
            TXForm form;
            form.setObjectName(QStringLiteral("TutorialForm"));
            form.show();
            // Texts for the messages, so that none is passed by for having none.
            L.Errors[90] = QStringLiteral("E90 {1}");
            L.Errors[98] = QStringLiteral("E98");
            L.Errors[104] = QStringLiteral("E104 {1} {2}");
            L.Infos[7] = QStringLiteral("I7");
            VerifySystemAccess(&form);
            EXPECT_EQ(Tools.MsgManager->MessagesShown(), 0);
        }
        // The start-up job the showing queued is not run.
        BeginProgramRun();
        ResetGlobalRecords();
        ResetCoreServices();
        ResetTokenPrivileges();
        QString flushError;
        // Writes the registry out, so that the hive files searched below hold its final state. The
        // block then closes the machine before they are read.
        ASSERT_TRUE(machine.Machine().Flush(flushError)) << S(flushError);
    }
    // The files are searched as raw bytes, so a leftover key shows up wherever it lies in the
    // machine's or the user's hive.
    for (const char* hive : {"system.reg", "user.reg"}) {
        QFile file(QDir(wine.Path()).filePath(QLatin1String(hive)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << hive;
        EXPECT_FALSE(file.readAll().contains("write_access_test")) << hive;
    }
    EXPECT_FALSE(QFile::exists(wine.DriveC() + QStringLiteral("/windows/") + kAccessTestFileName));
}

}  // namespace
