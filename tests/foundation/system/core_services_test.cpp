/*
 * Checks the process-wide table of service callbacks behind CoreServices(): the cautious answers
 * it gives by default, how a partly filled table is completed when it is installed, and how the
 * fake stands in for it. The fake installs itself when constructed, answers from its own public
 * fields and records what it was asked. Because the table outlives a test, each change is undone,
 * by ResetCoreServices or by the fake going out of scope.
 */
#include <gtest/gtest.h>

#include <QWidget>

#include "foundation/core_services.h"
#include "platform/win_types.h"
#include "support/fake_core_services.h"

namespace {

TEST(CoreServices, DefaultsAreCautious) {
    ResetCoreServices();
    const TCoreServices& s = CoreServices();
    EXPECT_TRUE(s.IsDangerousFile(u"C:\\temp\\a.txt"_qs)) << "without a safety net nothing may be deleted";
    EXPECT_TRUE(s.IsDangerousDir(u"C:\\temp\\"_qs, false));
    EXPECT_FALSE(s.DebugMode());
    EXPECT_FALSE(s.DevelopMode());
    EXPECT_EQ(s.GlobalIgnoreList(), nullptr);
    EXPECT_EQ(s.GetData(u"FileIO"_qs, u"MRU"_qs, u"LastDir"_qs, u"C:\\x\\"_qs), u"C:\\x\\"_qs);
    // With nobody to ask, the answer is a refusal: IDNO if cancelling is not offered, IDCANCEL if
    // it is.
    EXPECT_EQ(s.ShowConfirmation(nullptr, u"Overwrite?"_qs, false, false), IDNO);
    EXPECT_EQ(s.ShowConfirmation(nullptr, u"Overwrite?"_qs, true, false), IDCANCEL);
    s.ShowErrorMessage(nullptr, u"nothing happens"_qs);
    EXPECT_EQ(s.GetForm(nullptr), nullptr);
    EXPECT_TRUE(s.SaveListAs(0).isEmpty());
    EXPECT_TRUE(s.ProductFullName().isEmpty());
    EXPECT_TRUE(s.ProgramDir().isEmpty());
    EXPECT_FALSE(s.ApplicationTerminating());
}

TEST(CoreServices, MembersLeftEmptyKeepTheirDefaults) {
    TCoreServices partial;
    partial.DebugMode = [] { return true; };
    // Only DebugMode is set here, so installing the table has to supply the defaults for the rest;
    // otherwise the calls below would reach empty members.
    SetCoreServices(partial);
    EXPECT_TRUE(CoreServices().DebugMode());
    EXPECT_TRUE(CoreServices().IsDangerousFile(u"x"_qs));
    EXPECT_EQ(CoreServices().Infos(33), QString());
    ResetCoreServices();
    EXPECT_FALSE(CoreServices().DebugMode());
}

TEST(CoreServices, FakeAnswersAndRecords) {
    TFakeCoreServices fake;
    fake.DangerousDirs << u"C:\\Windows"_qs;
    fake.GlobalIgnoreListData.AddData(u"keepme", false);
    // One answer is queued for two questions: the first takes IDNO, the second finds the queue
    // empty and gets IDYES.
    fake.ConfirmationAnswers.push_back(IDNO);
    fake.InfoTexts[33] = u"No file name was chosen."_qs;

    const TCoreServices& s = CoreServices();
    // The listed folder is matched without regard to case or to the closing backslash.
    EXPECT_TRUE(s.IsDangerousDir(u"c:\\windows\\"_qs, false));
    EXPECT_FALSE(s.IsDangerousDir(u"c:\\windows\\"_qs, true));
    EXPECT_FALSE(s.IsDangerousFile(u"C:\\temp\\a.txt"_qs));
    EXPECT_EQ(fake.AskedFiles, QStringList{u"C:\\temp\\a.txt"_qs});
    ASSERT_NE(s.GlobalIgnoreList(), nullptr);
    EXPECT_TRUE(s.GlobalIgnoreList()->Query(u"C:\\KeepMe\\x"));

    EXPECT_EQ(s.GetData(u"FileIO"_qs, u"MRU"_qs, u"LastDir"_qs, u"C:\\def\\"_qs), u"C:\\def\\"_qs);
    EXPECT_EQ(fake.Settings.value(TFakeCoreServices::SettingsKey(u"FileIO"_qs, u"MRU"_qs, u"LastDir"_qs)),
              u"C:\\def\\"_qs)
        << "a missing key gets its default written";
    EXPECT_EQ(s.ShowConfirmation(nullptr, u"Overwrite a?"_qs, true, false), IDNO);
    EXPECT_EQ(s.ShowConfirmation(nullptr, u"Overwrite b?"_qs, true, false), IDYES);
    ASSERT_EQ(fake.Confirmations.size(), 2);
    EXPECT_TRUE(fake.Confirmations[0].AllowCancel);
    s.ShowErrorMessage(nullptr, u"failed"_qs);
    EXPECT_EQ(fake.ErrorMessages, QStringList{u"failed"_qs});
    EXPECT_EQ(s.Infos(33), u"No file name was chosen."_qs);
    EXPECT_EQ(s.ProductFullName(), u"Vexlo Test Edition"_qs);

    QWidget window;
    QObject child(&window);
    EXPECT_EQ(s.GetForm(&child), &window);
    EXPECT_EQ(s.GetForm(nullptr), nullptr);
}

TEST(CoreServices, FakeUninstallsItself) {
    { TFakeCoreServices fake; }
    // A fake still installed would answer false for this path, as it does in the test above.
    EXPECT_TRUE(CoreServices().IsDangerousFile(u"C:\\temp\\a.txt"_qs));
}

}  // namespace
