// The save dialog service: the filter notation, the places the machine
// accepts, the scripted double, and the Qt dialog on the offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include "platform/clock.h"
#include "platform/save_dialog.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

TEST(SaveDialog, FilterEntriesAreDescriptionAndMaskPairs) {
    // Bars separate the parts and semicolons separate masks within a part. The blank before
    // "*.old" is dropped, and the closing bar starts no third entry, so the text yields exactly
    // two pairs.
    const auto entries = ParseSaveDialogFilter(QStringLiteral("Text (*.txt)|*.txt|Logs|*.log; *.old|"));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].Description, QStringLiteral("Text (*.txt)"));
    EXPECT_EQ(entries[0].Masks, QStringList{QStringLiteral("*.txt")});
    EXPECT_EQ(entries[1].Masks, (QStringList{QStringLiteral("*.log"), QStringLiteral("*.old")}));
    EXPECT_TRUE(ParseSaveDialogFilter(QString()).empty());
}

TEST(SaveDialog, OnlyPlacesInsideTheMachineHaveAWindowsPath) {
    TMachineFixture m;
    m.Windows7().Folder(QStringLiteral("C:\\Out")).DriveOutside(u'Z');
    m.Open();
    QString refusal;
    EXPECT_EQ(
        SaveDialogWindowsPath(m.HostPath(QStringLiteral("C:\\Out")) + QStringLiteral("/new.txt"), refusal)
            .toLower(),
        QStringLiteral("c:\\out\\new.txt"));
    EXPECT_TRUE(refusal.isEmpty());
    // Lying below the fixture's folder is not enough to be accepted: z: leads out of the machine,
    // and user.reg belongs to no drive. Each refusal is an empty path together with a reason in
    // the second argument.
    struct TOutsideCase {
        const char* Label;
        QString HostPath;
    } cases[] = {
        {"the host's own folder", m.OutsidePath(QStringLiteral("list.txt"))},
        {"a drive that leads outside", m.Folder() + QStringLiteral("/dosdevices/z:/list.txt")},
        {"the machine folder's own files", m.Folder() + QStringLiteral("/user.reg")},
    };
    for (const TOutsideCase& c : cases) {
        SCOPED_TRACE(c.Label);
        EXPECT_TRUE(SaveDialogWindowsPath(c.HostPath, refusal).isEmpty());
        EXPECT_TRUE(refusal.contains(QStringLiteral("outside the Windows machine"))) << refusal.toStdString();
    }
}

TEST(SaveDialog, TheScriptedDialogAnswersInTurnAndTakesItsTime) {
    TScriptedSaveDialog dialog;
    dialog.QueueAnswer({QStringLiteral("C:\\a.txt"), 3, 250});
    TSaveDialogRequest request;
    request.InitialDir = QStringLiteral("C:\\");
    TSaveDialogAnswer answer;
    const DWORD start = GetTickCount();
    EXPECT_TRUE(dialog.Execute(request, answer));
    // The queued 250 must appear in the tick count as exactly that many milliseconds. Unsigned
    // subtraction stays right even if the counter wraps between the two reads.
    EXPECT_EQ(GetTickCount() - start, 250u);
    EXPECT_EQ(answer.FileName, QStringLiteral("C:\\a.txt"));
    EXPECT_EQ(answer.FilterIndex, 3);
    // Nothing queued: cancelled at once.
    EXPECT_FALSE(dialog.Execute(request, answer));
    // The cancelled call is recorded as well, so requests can be checked whether or not an answer
    // was queued.
    ASSERT_EQ(dialog.Requests().size(), 2u);
    EXPECT_EQ(dialog.Requests()[1].InitialDir, QStringLiteral("C:\\"));
}

TEST(SaveDialog, ServiceIsSetAndResetForTests) {
    TScriptedSaveDialog dialog;
    SetSaveDialogService(&dialog);
    EXPECT_EQ(&SaveDialogService(), &dialog);
    // The registered service is a local object, so it must be taken out before the test returns. A
    // null pointer brings back the Qt dialog.
    SetSaveDialogService(nullptr);
    EXPECT_NE(dynamic_cast<TQtSaveDialog*>(&SaveDialogService()), nullptr);
}

// Types the first of Names into the open file dialog and accepts it once
// the event loop runs; the next name waits for the next showing.
void TypeIntoFileDialog(QStringList Names, QString* Directory = nullptr) {
    // Ends the chain of timers once the last name has been typed.
    if (Names.isEmpty()) return;
    // The timer has to be armed before Execute is called, since that call blocks in the dialog's
    // own event loop. A zero timer fires as soon as that loop runs, when the dialog is the active
    // modal widget.
    QTimer::singleShot(0, [Names, Directory]() mutable {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        // Read before a name is typed, so it is the folder the dialog opened in. The recursive
        // call passes no pointer, so a second showing cannot overwrite it.
        if (Directory) *Directory = dialog->directory().absolutePath();
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (!edit) return;
        edit->setText(Names.takeFirst());
        // QFileDialog::accept is protected, so it is invoked by name. In the same thread this runs
        // at once, and the next timer is armed only after it returns.
        QMetaObject::invokeMethod(dialog, "accept");
        TypeIntoFileDialog(Names);
    });
}

TEST(SaveDialog, TheQtDialogOpensInTheMachineAndRefusesPlacesOutsideIt) {
    TMachineFixture m;
    m.Windows7().Folder(QStringLiteral("C:\\Out"));
    m.Open();
    TQtSaveDialog dialog;
    TSaveDialogRequest request;
    request.InitialDir = QStringLiteral("C:\\Out\\");
    request.Filter = QStringLiteral("Text|*.txt|Values|*.csv|");
    // First a place outside the machine (refused, the dialog comes back), then one inside.
    QString opened;
    TypeIntoFileDialog({m.OutsidePath(QStringLiteral("outside.txt")),
                        m.HostPath(QStringLiteral("C:\\Out")) + QStringLiteral("/list.csv")},
                       &opened);
    TSaveDialogAnswer answer;
    ASSERT_TRUE(dialog.Execute(request, answer));
    // Both sides are resolved first, because one folder may be reached by two spellings through
    // symbolic links.
    EXPECT_EQ(QDir(opened).canonicalPath(), QDir(m.HostPath(QStringLiteral("C:\\Out"))).canonicalPath());
    EXPECT_EQ(answer.FileName.toLower(), QStringLiteral("c:\\out\\list.csv"));
    // The typed name ends in .csv, the mask of the second pair, yet the index stays 1: a typed
    // name does not choose a filter.
    EXPECT_EQ(answer.FilterIndex, 1);
    // Exactly one message means the first name was refused once and the second was accepted
    // silently.
    ASSERT_EQ(TestMessageBox().ShownTexts().size(), 1);
    EXPECT_TRUE(TestMessageBox().ShownTexts()[0].contains(QStringLiteral("outside the Windows machine")));
}

}  // namespace
