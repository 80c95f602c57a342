// The bundled sample machine (data/sample-machine.tar.gz) as the lister sees
// it: its installed programs, each once (the lister filters nothing here).
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "core/cust_types.h"
#include "foundation/wow64_detector.h"
#include "platform/machine.h"
#include "software/installed_apps.h"
#include "support/core_fixture.h"
#include "support/sample_machine.h"

TEST(InstalledAppListerSample, ListsEachProgramOnce) {
    QTemporaryDir copy;
    ASSERT_TRUE(copy.isValid());
    QString unpacked;
    ASSERT_TRUE(UnpackSampleMachine(copy.path(), unpacked)) << unpacked.toStdString();
    TCoreFixture core;  // clean global records
    TMachineOptions options;
    options.ServerRoot = copy.filePath("no-server");
    QString why;
    auto machine = TMachine::Open(copy.path(), options, why);
    ASSERT_TRUE(machine) << why.toStdString();
    SetCurrentMachine(machine.get());
    Detect64bitWindows();
    Env.AppDirs.AppDir = copy.filePath("trace");  // the trace goes beside the machine, not into it
    {
        TInstalledAppLister lister(false);
        lister.Options.DebugInfo = true;
        auto list = lister.GetInstalledApps(nullptr, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(list);
        QStringList names;
        for (int i = 0; i < list->Count(); ++i) {
            const auto* app = static_cast<const TInstalledApp*>(list->Objects(i));
            if (!app->Deleted) names << app->Name;
        }
        names.sort();
        // QuickLaunchPad, deleted by hand, is known by its settings key alone.
        EXPECT_EQ(names,
                  QStringList({"Microsoft Visual C++ 2010 x64 Redistributable - 10.0.40219", "Old Game Demo",
                               "PhotoQuick Viewer", "QuickLaunchPad", "Realtek High Definition Audio Driver",
                               "SearchBar Helper", "Security Update for Microsoft Office (KB2553154)",
                               "Tidy Notes 3.2", "Virus Shield Free"}))
            << lister.DebugSL.Text().toStdString();
    }
    SetCurrentMachine(nullptr);
}
