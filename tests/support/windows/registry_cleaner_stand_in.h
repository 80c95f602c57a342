#pragma once
// A stand-in for the registry-cleaner window (3) while the wizard's tests need
// only what the module list reads from it: its check list of the 14 scan
// modules, "CheckListBox1", in the window's order (entry 1 is the whole
// registry, the crawls' caption; the other numbers are the targeted scans).
// Header only.
#include <QListWidget>
#include <QStringList>

#include "core/window_registry.h"
#include "core/xform.h"

inline const QStringList& StandInModuleCaptions() {
    static const QStringList captions = {QStringLiteral("Scan areas"),
                                         QStringLiteral("Whole registry"),
                                         QStringLiteral("Programs list"),
                                         QStringLiteral("File types"),
                                         QStringLiteral("Fonts"),
                                         QStringLiteral("Start menu order"),
                                         QStringLiteral("Programs and start-up"),
                                         QStringLiteral("Program left-overs"),
                                         QStringLiteral("Help files"),
                                         QStringLiteral("Program paths"),
                                         QStringLiteral("Open With lists"),
                                         QStringLiteral("Shared files"),
                                         QStringLiteral("Recent files lists"),
                                         QStringLiteral("Components")};
    return captions;
}

inline void RegisterRegistryCleanerStandIn() {
    xf2_RegisterForm(3, [] {
        auto* form = new TXForm();
        form->setObjectName(QStringLiteral("HiveScrubForm"));
        auto* checks = new QListWidget(form);
        checks->setObjectName(QStringLiteral("CheckListBox1"));
        for (const QString& caption : StandInModuleCaptions()) new QListWidgetItem(caption, checks);
        return form;
    });
}
