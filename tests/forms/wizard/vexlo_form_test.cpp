// The wizard's roads through its steps, its confirmations, the restore point,
// the end of a run and its log, driven as a person drives the window.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRadioButton>
#include <QStackedWidget>

#include "components/adv_outlook_list.h"
#include "components/halvix_panel.h"
#include "components/hx_group_box.h"
#include "components/result_list_iterator.h"
#include "core/system_helpers.h"
#include "foundation/restore_point.h"
#include "foundation/string_utils.h"
#include "platform/exit_windows.h"
#include "platform/program_process.h"
#include "platform/system_restore.h"
#include "support/wizard_driver.h"

namespace {

// Rows of the software list, added where the listing routines add theirs.
void AddRows(TVexloForm* Form, int Count) {
    Form->OnSoftwareListFilled = [Count](TVexloForm* Sender) {
        for (int i = 0; i < Count; ++i)
            Sender->RLI1->AddItem(QStringLiteral("Other programs"), QStringLiteral("Program %1").arg(i + 1),
                                  QStringList(), nullptr);
    };
}

void TickAll(TAdvOutlookList* List) {
    for (POGLItem item = List->GetNextItem(nullptr); item; item = List->GetNextItem(item))
        if (!List->IsGroupItem(item)) List->CheckItem(item, true);
}

QStringList Steps(std::initializer_list<int> Numbers) {
    QStringList names;
    for (int n : Numbers) names << StepName(n);
    return names;
}

class WizardTest : public testing::Test {
protected:
    void SetUp() override { M.Start(); }
    TWizardMachine M;
};

TEST_F(WizardTest, ShowsTheWelcomePageFirst) {
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    EXPECT_EQ(d.Form->FStep, 1);
    EXPECT_EQ(d.Form->CurrentPage(), 1);
    EXPECT_EQ(d.Form->pcBack->count(), 1);
    EXPECT_TRUE(d.Form->ButtonPanel->isVisible());
    EXPECT_FALSE(d.Form->gbWhenDoneOptions->isVisible());
    EXPECT_TRUE(TestMessageBox().Shown().empty());
    EXPECT_TRUE(d.Screenshot(QStringLiteral("wizard_page1_welcome")));
}

}  // namespace
