// The wizard's software list of a prefix made by Wine itself, with a program
// a real NSIS installer put there: the program is offered once, nothing of
// Windows' own folder is offered, and the desktop shortcut, which Wine keeps
// in HOME outside the prefix, is not offered and cannot be removed from there.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "core/start_up.h"
#include "core/window_registry.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "foundation/system_info.h"
#include "platform/exit_windows.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "software/installed_apps_types.h"
#include "support/core_fixture.h"
#include "support/test_env.h"
#include "support/wine/wine_prefix.h"
#include "support/wine/wine_programs.h"

namespace {

TEST(SoftwareListWine, TheNsisProgramOnceAndNothingOfWindows) {
    TWinePrefix wine;
    if (!wine.Available()) GTEST_SKIP() << wine.SkipReason();
    if (!wine_programs::NsisAvailable()) GTEST_SKIP() << "makensis is not installed";
    std::string error;
    ASSERT_TRUE(wine.Create(error)) << error;
    ASSERT_TRUE(wine_programs::InstallWineNotes(wine, error)) << error;
    // The program's folder with its English texts, where the 32-bit program would lie.
    const QString appHost =
        QDir(wine.DriveC()).filePath(QStringLiteral("Program Files (x86)/Vexlo/Languages"));
    ASSERT_TRUE(QDir().mkpath(appHost));
    ASSERT_TRUE(QFile::copy(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages/English.lng"),
                            appHost + QStringLiteral("/English.lng")));

    TCoreFixture core;  // clean global records
    TMachineOptions options;
    options.ServerRoot = QDir(wine.Path()).filePath(QStringLiteral("no-server"));
    QString why;
    auto machine = TMachine::Open(wine.Path(), options, why);
    ASSERT_TRUE(machine) << why.toStdString();
    SetCurrentMachine(machine.get());
    ClearSessionEndJournal();
    TestMessageBox().Clear();
    InitalizeApplication();
    Product.Name = QStringLiteral("Vexlo");
    Product.Version = QStringLiteral("1.0.0.0");
    RegisterVexloForm();
    xf2_CreateForm(kVexloFormNumber);
    ASSERT_TRUE(xf2_ShowForm(kVexloFormNumber, -1, 0));
    auto* form = static_cast<TVexloForm*>(xf2_to_TForm(kVexloFormNumber));
    ASSERT_TRUE(form);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    TestClock().Advance(1000);
    QTest::mouseClick(form->NextBtn, Qt::LeftButton);
    QApplication::processEvents();
    ASSERT_EQ(form->FStep, kStepSoftwareListReady);

    int notes = 0;
    QString desktopLink;
    QStringList rows;
    TAdvOutlookList* list = form->AdvResultsList1;
    const QString windows = GetWindowsDir();
    ASSERT_FALSE(windows.isEmpty());
    for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item)) {
        const TCrapItem* crap = form->CrapItemOf(item);
        if (!crap) continue;
        QString where = crap->Filename;
        if (crap->CrapType == ctSoftware && crap->App) {
            if (crap->App->Name == QLatin1String("Wine Notes")) ++notes;
            where = crap->App->InstallPath;
        }
        rows << form->RLI1->GetItemsDataEx(item, 0) + QStringLiteral(" : ") + where;
        EXPECT_FALSE(where.startsWith(windows, Qt::CaseInsensitive))
            << "offered from the Windows folder: " << rows.last().toStdString();
        if (crap->CrapType == ctFile && crap->Filename.endsWith(QLatin1String("\\Wine Notes.lnk")))
            desktopLink = crap->Filename;
    }
    EXPECT_EQ(notes, 1) << rows.join(u'\n').toStdString();
    // The shortcut lies in HOME, through the profile's Desktop link, which leads out of
    // the machine: not offered, and the machine refuses to remove it there.
    EXPECT_TRUE(desktopLink.isEmpty()) << rows.join(u'\n').toStdString();
    EXPECT_FALSE(DeleteFileW(GetDesktopDir() + QStringLiteral("Wine Notes.lnk")));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_TRUE(QFile::exists(wine.Home() + QStringLiteral("/Wine Notes.lnk")) ||
                QFile::exists(wine.Home() + QStringLiteral("/Desktop/Wine Notes.lnk")));

    form->close();
    QApplication::sendPostedEvents();
    QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
    xf2_FreeForms();
    xf2_UnregisterForms();
    SetCurrentMachine(nullptr);
}

}  // namespace
