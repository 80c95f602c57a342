#pragma once
// What the wizard's roads on the bundled sample machine share (the machine
// itself is support/windows/sample_wizard_machine.h): the person at the
// screen who answers the stand-in uninstallers' windows, ticking a row of a
// result list by click and space bar, and the changes between two snapshots.
#include <gtest/gtest.h>

#include <algorithm>

#include <QPoint>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <vector>

#include "components/adv_outlook_list.h"
#include "components/result_list_iterator.h"
#include "forms/vexlo_form.h"
#include "platform/program_fixtures.h"
#include "platform/window_view.h"
#include "support/folder_snapshot.h"
#include "support/windows/screenshot.h"

// A person at the screen: answers each stand-in window the way a user removing
// the program would, one click per look, through the Qt window the view shows.
class TStandInPerson {
public:
    explicit TStandInPerson(TWindowTableView& View, const QString& DialogShotName = "removal_standin_dialog")
        : FView(View), FShotName(DialogShotName) {
        FTimer.setInterval(0);
        QObject::connect(&FTimer, &QTimer::timeout, [this] { Look(); });
        FTimer.start();
    }
    QStringList DeclineIn;  // windows whose caption starts so get "Cancel" pressed: the person says no
    QStringList Clicked;    // "window caption: button caption"
    QStringList Closed;     // the windows closed by their close box
    QString DialogShot;     // the screenshot of the first stand-in dialog

private:
    TWindowTableView& FView;
    QString FShotName;
    QTimer FTimer;

    bool Press(HWND Window, HWND Button, const QString& Caption) {
        FView.Refresh();
        QWidget* widget = FView.WidgetOf(Button);
        if (!widget || !widget->isVisible() || !widget->isEnabled()) return false;
        if (DialogShot.isEmpty()) {
            if (QWidget* top = FView.WindowOf(Window)) DialogShot = SaveScreenshot(*top, FShotName);
        }
        QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, QPoint(6, widget->height() / 2));
        Clicked << WindowText(Window).trimmed() + QStringLiteral(": ") + Caption;
        return true;
    }

    void Look() {
        static const QStringList kOrder = {
            "I will restart later", "&Next >", "&Uninstall", "&Yes", "Yes", "&Finish", "&Close", "OK"};
        for (HWND window : TopLevelWindows()) {
            if (!IsWindowVisible(window)) continue;
            const QString caption = WindowText(window);
            if (ClassOf(window) == QLatin1String("IEFrame")) {
                // The maker's page: read, then closed.
                PostMessageW(window, WM_CLOSE, 0, 0);
                Closed << caption;
                return;
            }
            std::vector<HWND> buttons;
            for (HWND child : Descendants(window))
                if (ClassOf(child).contains(QLatin1String("button"), Qt::CaseInsensitive) &&
                    IsWindowVisible(child) && IsWindowEnabled(child))
                    buttons.push_back(child);
            const bool decline = std::any_of(DeclineIn.begin(), DeclineIn.end(),
                                             [&](const QString& Start) { return caption.startsWith(Start); });
            for (const QString& wanted : decline ? QStringList{QStringLiteral("Cancel")} : kOrder)
                for (HWND button : buttons) {
                    if (WindowText(button) != wanted) continue;
                    // A radio already chosen is passed over.
                    if (wanted.startsWith(QLatin1String("I will")) &&
                        SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED)
                        continue;
                    if (Press(window, button, wanted)) return;
                }
        }
    }
};

// The software list's row of that caption (any letter case); null when there is none.
inline POGLItem SoftwareRowOf(TVexloForm* Form, const QString& Caption) {
    TAdvOutlookList* list = Form->AdvResultsList1;
    for (POGLItem row = list->GetNextItem(nullptr); row; row = list->GetNextItem(row))
        if (!list->IsGroupItem(row) &&
            Form->RLI1->GetItemsDataEx(row, 0).compare(Caption, Qt::CaseInsensitive) == 0)
            return row;
    return POGLItem();
}

// Ticks or unticks a row as a person does: a click on it, then the space bar.
inline void ToggleByKeys(TAdvOutlookList* List, POGLItem Row) {
    TOutlookGroupedListControl* list = List->List();
    list->ScrollIntoView(Row, false);
    const QRect rect = list->GetRealRect(Row, false);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      QPoint(rect.left() + 200, rect.top() + rect.height() / 2));
    QTest::keyClick(list, Qt::Key_Space);
}

// What changed between two snapshots: the lines that went and those that came.
struct TChange {
    QStringList Gone, Came;
};
inline TChange Changed(const QSet<QString>& Before, const QSet<QString>& After) {
    TChange change;
    for (const QString& line : Before - After) change.Gone << line;
    for (const QString& line : After - Before) change.Came << line;
    change.Gone.sort();
    change.Came.sort();
    return change;
}

// The files and folders of the machine's drive C:, as FolderSnapshot lines.
inline QSet<QString> DriveFiles(const QString& Machine) {
    const QStringList lines = FolderSnapshot(Machine + QStringLiteral("/drive_c"));
    return QSet<QString>(lines.begin(), lines.end());
}
