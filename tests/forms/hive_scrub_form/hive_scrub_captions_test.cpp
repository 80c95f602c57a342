// The scan modules' captions the wizard's registry page takes from the
// registry cleaner's check list: made hidden on first need, the list's
// translated items in the module table's order, with the roots of the
// registry-wide crawls, in the program's English and in another language.
#include <gtest/gtest.h>

#include <QListWidget>

#include "core/program_translator.h"
#include "core/start_up.h"
#include "core/trans_handler.h"
#include "hive_scrub_form_fixture.h"
#include "support/language_file.h"

namespace {

// The wizard's modules: every targeted scan but 7, then the five crawls.
const QList<int> kWizardModules = {2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 13, 100, 101, 102, 103, 104};

// Reads the rows from top to bottom, so a comparison with Expected checks their order as well as
// their texts.
QStringList Lines(const QListWidget& List) {
    QStringList lines;
    for (int i = 0; i < List.count(); ++i) lines << List.item(i)->text();
    return lines;
}

// The lines InitHiveScrubModuleList gives for kWizardModules with these item captions.
QStringList Expected(const QStringList& Items) {
    // Items is indexed by module number, with the list's heading at 0. Module 2 therefore gives "
    // Add / Remove software list scan" from kEnglish, with the leading blank the wizard's rows
    // carry.
    QStringList lines;
    for (const int module : kWizardModules) {
        if (module < 100) {
            lines << u' ' + Items[module];
            continue;
        }
        // The position in this table is the module number less 100, so 103 stands for HKEY_USERS.
        // The order must follow the crawl numbers.
        static const char* const roots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER", "HKEY_CURRENT_CONFIG",
                                            "HKEY_USERS", "HKEY_CLASSES_ROOT"};
        // The five crawls share the caption of item 1 and differ only by root: 103 gives " File
        // reference scan (HKEY_USERS)".
        lines << QStringLiteral(" %1 (%2)").arg(Items[1], QLatin1String(roots[module - 100]));
    }
    // The rows are compared in plain character order, not in the order of kWizardModules. In
    // German " Öffnen mit" comes last, because Ö has a higher code than the unaccented letters.
    lines.sort();
    return lines;
}

// The index is the module number, so an entry added or removed in the middle would shift the
// captions after it. Item 7 stays here although the wizard's list leaves that module out.
const QStringList kEnglish = {"-- Performed scans --",
                              "File reference scan",
                              "Add / Remove software list scan",
                              "File extension scan",
                              "Font entry scan",
                              "Menu order scan",
                              "Obsolete software scan",
                              "Left-over software data scan",
                              "Help file entry scan",
                              "Application path scan",
                              "Open With entry scan",
                              "Shared Component entry scan",
                              "MRU/History data scan",
                              "ActiveX/COM/DCOM/OLE/DDE scan"};

// Keeps the positions of kEnglish: GermanFile writes the items in this order and the test reads
// them back by the same index.
const QStringList kGerman = {QString::fromUtf8("-- Durchgeführte Prüfungen --"),
                             QStringLiteral("Dateiverweise"),
                             QStringLiteral("Softwareliste"),
                             QStringLiteral("Dateiendungen"),
                             QStringLiteral("Schriftarten"),
                             QString::fromUtf8("Menüreihenfolge"),
                             QStringLiteral("Veraltete Software"),
                             QStringLiteral("Softwarereste"),
                             QStringLiteral("Hilfedateien"),
                             QStringLiteral("Programmpfade"),
                             QString::fromUtf8("Öffnen mit"),
                             QStringLiteral("Gemeinsame Komponenten"),
                             QStringLiteral("Verlaufsdaten"),
                             QStringLiteral("ActiveX/COM")};

// Writes the form's section with the title under key 0 and the check list under one key, its items
// joined by ||| with the same mark before the first and after the last.
QByteArray GermanFile() {
    TLanguageFile lng;
    lng.Language = QStringLiteral("German");
    lng.Body = QStringLiteral("[HiveScrubForm]\n0=Registry-Reiniger\nGH6rx4=|||") +
               kGerman.join(QStringLiteral("|||")) + QStringLiteral("|||\n");
    return LanguageFileBytes(lng);
}

// The first InitHiveScrubModuleList call has to create the form, the second finds it already
// there. This covers both ways to the captions, and the second shows that they follow a change of
// language.
TEST(HiveScrubCaptions, TheWizardsModuleCaptionsInEnglishAndInAnotherLanguage) {
    THiveScrubMachine m;
    m.M.F.Machine.File(TCoreFixture::App("Languages\\German.lng"), GermanFile());
    m.Start();
    ASSERT_FALSE(xf2_IsCreated(kHiveScrubFormNumber));
    QListWidget list;
    // The row belongs to the list through its parent argument. It must be gone after the call,
    // since the comparison below allows no extra row.
    new QListWidgetItem(QStringLiteral("left from before"), &list);
    InitHiveScrubModuleList(kWizardModules, &list);
    ASSERT_TRUE(xf2_IsCreated(kHiveScrubFormNumber)) << "made on first need";
    auto* form = static_cast<THiveScrubForm*>(xf2_to_TForm(kHiveScrubFormNumber));
    EXPECT_FALSE(form->isVisible()) << "and left hidden";
    EXPECT_TRUE(form->HSE) << "with its engine";
    EXPECT_EQ(form->CheckListBox1->count(), kModuleItemCount);
    EXPECT_EQ(Lines(list), Expected(kEnglish));
    for (int i = 0; i < list.count(); ++i) {
        // Each row carries its progress object as a QObject pointer under Qt::UserRole. The cast
        // gives null for an empty role or an object of another type, which the assertion then
        // catches.
        auto* progress =
            dynamic_cast<TModuleProgressItem*>(list.item(i)->data(Qt::UserRole).value<QObject*>());
        ASSERT_TRUE(progress);
        EXPECT_FALSE(progress->Completed);
        EXPECT_TRUE(kWizardModules.contains(progress->ThreadID));
    }

    QString message;
    ASSERT_TRUE(ChangeLanguage(Env.AppDirs.LangDir + QStringLiteral("German.lng"), message, false));
    // Filled a second time without clearing the list first: the English rows must be replaced, not
    // added to. The German texts have to arrive before the test calls TranslateForm on the window.
    InitHiveScrubModuleList(kWizardModules, &list);
    EXPECT_EQ(Lines(list), Expected(kGerman));
    // The window itself shows the same texts once translated.
    Tools.Translator->TranslateForm(form);
    // Compares by index over the whole check list, so the heading and module 7, which the wizard's
    // list does not show, are covered too.
    for (int i = 0; i < kModuleItemCount; ++i)
        EXPECT_EQ(form->CheckListBox1->item(i)->text(), kGerman[i]) << i;
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Registry-Reiniger"));
}

TEST(HiveScrubCaptions, TheEnglishCaptionsOfTheWindowsControls) {
    THiveScrubMachine m;
    m.Start();
    THiveScrubDriver d;
    ASSERT_TRUE(d.Show());
    QStringList tabs;
    // The order of Pages gives the tab numbers the driver works with: Options is 2, Advanced
    // options 4, Ignore words 6.
    for (TdobImageTab* page : d.Form->Pages) tabs << page->Caption();
    EXPECT_EQ(tabs, QStringList({"Engine settings", "Additional safety", "Options", "Mode",
                                 "Advanced options", "Search words", "Ignore words", "Grouping"}));
    EXPECT_EQ(d.Form->chkAntiVirus->text(), QStringLiteral("Anti-Virus && Anti-Malware software"))
        << "Qt shows the doubled mark as one";
    EXPECT_EQ(d.Form->CheckListBox1->item(8)->text(), QStringLiteral("Help file entry scan"));
    EXPECT_EQ(d.Form->CheckListBox2->item(5)->text(),
              QStringLiteral("Don't show the Scan Report after finished"));
    EXPECT_EQ(d.Form->StartBtn->text(), QStringLiteral("Start"));
    // Only a part of the title is required, so the whole title is printed when the check fails.
    EXPECT_EQ(d.Form->windowTitle().contains(QStringLiteral("Registry Cleaner")), true)
        << d.Form->windowTitle().toStdString();
}

}  // namespace
