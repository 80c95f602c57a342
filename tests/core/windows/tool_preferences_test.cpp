/*
 * Tests how a window's saved settings are named, written, listed and laid out, and how a result
 * list is sorted by its stored order. A typical test puts files in place through F.Core.Machine,
 * calls Open to create the settings object and interface texts, builds a TPrefForm, then shows and
 * hides it or calls a function on it directly. Hiding the window writes the automatic file, which
 * is read back from disk or looked for in the combo box. State is shared through the globals Env,
 * Tools and L, so Open has to run before code that needs Tools.Settings.
 */
#include <gtest/gtest.h>

#include <QComboBox>

#include "components/adv_outlook_list.h"
#include "components/adv_outlook_list_sorter.h"
#include "components/result_list_iterator.h"
#include "core/default_form_actions.h"
#include "core/settings_manager.h"
#include "core/tool_preferences.h"
#include "foundation/file_utils.h"
#include "platform/conversions.h"
#include "platform/files.h"
#include "support/windows/screenshot.h"
#include "xform_fixture.h"

namespace {

// Ends in a backslash so that file and folder names can be appended directly. It matches the
// ConfigDir set in Open plus the Preferences folder.
const QString kPrefs = QStringLiteral("C:\\Settings\\Preferences\\");

// Builds the start of a saved set. The empty line at the end closes the section, so a test can
// append another section straight after it.
QByteArray Header(const char* Description) {
    return QByteArray("[Header]\r\nDescription=") + Description + "\r\n\r\n";
}

// A window with the preference controls in its bottom panel.
class TPrefForm : public TTestXForm {
public:
    QLabel* Save;
    QLabel* Del;
    QComboBox* List;
    QWidget* Strip;

    // The controls get fixed object names because InitalizePreferenceSavingUI receives only the
    // window, not the pointers kept here. With WithList false the combo box is left out and List
    // stays null, so a test that asks for this must not use List.
    explicit TPrefForm(const QString& Name, bool WithList = true) : TTestXForm(Name) {
        // The panel is 40 high. Expected positions in the tests, such as 40 / 2 - 24 / 2 for the
        // list, are worked out from this height and the control sizes below.
        Buttons->resize(500, 40);
        Save = new QLabel(Buttons);
        Save->setObjectName(QStringLiteral("imgSavePref"));
        Save->setGeometry(30, 5, 16, 16);
        Save->setStyleSheet(QStringLiteral("background: #3070c0"));
        Del = new QLabel(Buttons);
        Del->setObjectName(QStringLiteral("imgDelPref"));
        Del->setGeometry(30, 25, 16, 16);
        Del->setStyleSheet(QStringLiteral("background: #c03030"));
        List = WithList ? new QComboBox(Buttons) : nullptr;
        if (List) {
            List->setObjectName(QStringLiteral("cmbSavedSettings"));
            List->setGeometry(60, 8, 150, 24);
            List->setEditable(true);
        }
        Strip = new QWidget(Buttons);
        Strip->setObjectName(QStringLiteral("ButtonPanel2"));
        Strip->setGeometry(300, 0, 200, 40);
    }
};

class ToolPreferencesTest : public testing::Test {
protected:
    // ConfigDir and the settings object have to name the same folder: the preference paths are
    // built from the first, while switches such as PrefSaving are read from the second. The {1} in
    // the save tooltip is replaced by the window title.
    void Open() {
        F.Core.Machine.Folder(QStringLiteral("C:\\Settings"));
        F.Core.Open();
        Env.AppDirs.ConfigDir = QStringLiteral("C:\\Settings\\");
        Tools.Settings = new TSettingsManager(QStringLiteral("C:\\Settings\\"));
        L.PrefSave_1 = QStringLiteral("(Saved settings)");
        L.PrefSaveToolTip1 = QStringLiteral("Save the settings of \"{1}\"");
        L.PrefSaveToolTip2 = QStringLiteral("Delete the chosen settings");
        L.PrefSaveToolTip3 = QStringLiteral("Choose saved settings");
    }
    // The hooks are reached through a function and outlive the fixture, so they are put back to
    // their default state to keep one test from affecting the next.
    void TearDown() override { FormActionHooks() = TFormActionHooks(); }
    TMessageFixture F;
};

// "Form" is removed wherever it stands and in any case, and the rest is trimmed: " Form Tool Form
// " leaves "Tool". A window called just "Form" leaves an empty tool name, for which the path
// functions still return a path, here the bare ".dat".
TEST_F(ToolPreferencesTest, ToolNamesAndFiles) {
    // There is no closing backslash here, unlike in Open. The expected paths still have one, so
    // the separator is added when it is absent.
    Env.AppDirs.ConfigDir = QStringLiteral("C:\\Settings");
    struct TRow {
        const char* Label;
        const char* Window;
        const char* Tool;
    };
    const TRow rows[] = {
        {"the registry cleaner", "HiveScrubForm", "HiveScrub"},
        {"every occurrence, any case", "formRegFORMCleaner", "RegCleaner"},
        {"trimmed", " Form Tool Form ", "Tool"},
        {"only Form", "Form", ""},
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        QWidget form;
        form.setObjectName(QString::fromLatin1(row.Window));
        const QString tool = QString::fromLatin1(row.Tool);
        EXPECT_EQ(ToolNameOf(&form), tool);
        EXPECT_EQ(AutoPreferenceFile(&form), kPrefs + tool + QStringLiteral(".dat"));
        EXPECT_EQ(PreferenceSetFolder(&form), kPrefs + tool + u'\\');
    }
    Env.AppDirs.ConfigDir.clear();
    QWidget form;
    EXPECT_TRUE(AutoPreferenceFile(&form).isEmpty()) << "no settings folder, no file";
    EXPECT_TRUE(ToolNameOf(nullptr).isEmpty());
}

TEST_F(ToolPreferencesTest, TwoHidesLeaveOneAutomaticFile) {
    // The old file carries an [Options] section that the automatic save does not write. Its
    // absence afterwards shows that the file is replaced, not merged.
    F.Core.Machine.File(kPrefs + QStringLiteral("HiveScrub.dat"),
                        Header("Old") + "[Options]\r\nDepth=3\r\n\r\n");
    Open();
    TPrefForm form(QStringLiteral("HiveScrubForm"));
    const QString file = kPrefs + QStringLiteral("HiveScrub.dat");
    QStringList created;
    for (int i = 0; i < 2; ++i) {
        form.ShowNow();
        form.hide();
        // Read before the clock moves on, so it equals the time the hide has just stored. The
        // advance below then gives the second pass a different stamp.
        created << FloatToStr(Now());
        TestClock().Advance(90'000);
    }
    EXPECT_EQ(ReadIniFile(file, QStringLiteral("Header"), QStringLiteral("Description")), "Autosave");
    EXPECT_EQ(ReadIniFile(file, QStringLiteral("Header"), QStringLiteral("Created")), created[1]);
    EXPECT_NE(created[0], created[1]);
    EXPECT_TRUE(ReadIniFile(file, QStringLiteral("Options"), QStringLiteral("Depth")).isEmpty())
        << "nothing else is kept in the file";
    const std::unique_ptr<TFastStringList> files = ListFiles(kPrefs, true, QStringLiteral("*"), false, 5, 0);
    ASSERT_TRUE(files);
    EXPECT_EQ(files->Count(), 1);
    QStringList items;
    for (int i = 0; i < form.List->count(); ++i) items << form.List->itemText(i);
    EXPECT_EQ(items.count(QStringLiteral("Autosave")), 1);
}

// Something other than a file in the automatic file's place is left as it
// is; the hide goes on without a message.
TEST_F(ToolPreferencesTest, AFolderInThePlaceOfTheFileStays) {
    const QString file = kPrefs + QStringLiteral("HiveScrub.dat");
    F.Core.Machine.Folder(file);
    F.Core.Machine.File(file + QStringLiteral("\\kept.txt"), "kept");
    Open();
    TPrefForm form(QStringLiteral("HiveScrubForm"));
    form.ShowNow();
    form.hide();
    EXPECT_TRUE(SafeDirectoryExists(file));
    // The inner file is read back as well, since a folder that had been deleted and created again
    // would also pass the check above.
    QByteArray kept;
    EXPECT_TRUE(ReadWholeFile(file + QStringLiteral("\\kept.txt"), kept));
    EXPECT_EQ(kept, QByteArray("kept"));
    EXPECT_TRUE(PanelText(form).isEmpty());
}

// Without the combo box neither the hide nor a direct save or load creates the preferences folder
// or reports anything. Both actions also accept a null window.
TEST_F(ToolPreferencesTest, AWindowWithoutTheListHasNoFile) {
    Open();
    TPrefForm form(QStringLiteral("WizardForm"), false);
    form.ShowNow();
    form.hide();
    DefaultFormAction_SaveToolPreferences(&form, nullptr, true);
    DefaultFormAction_LoadToolPreferences(&form, nullptr, true);
    EXPECT_FALSE(SafeDirectoryExists(kPrefs));
    EXPECT_TRUE(PanelText(form).isEmpty());
    DefaultFormAction_SaveToolPreferences(nullptr, nullptr, true);
    DefaultFormAction_LoadToolPreferences(nullptr, nullptr, true);
}

TEST_F(ToolPreferencesTest, AWindowNamedOnlyFormIsAnInternalError) {
    Open();
    TPrefForm form(QStringLiteral("Form"));
    form.ShowNow();
    form.activateWindow();
    // Activation is asynchronous in Qt, so the test waits for it before it triggers the message.
    EXPECT_TRUE(QTest::qWaitForWindowActive(&form));
    // The argument is a child widget, not the window. The message still has to appear in the panel
    // of the window that contains it.
    DefaultFormAction_SaveToolPreferences(form.Content, nullptr, true);
    EXPECT_TRUE(PanelText(form).contains(QStringLiteral("Internal Error - dps02")));
    EXPECT_FALSE(SafeFileExists(kPrefs + QStringLiteral(".dat")));
    EXPECT_EQ(form.List->findText(QStringLiteral("Autosave")), -1);
}

// A set is listed by its trimmed Description, and a repeat that differs only in case or outer
// blanks is dropped: " WEEKLY " adds nothing to "Weekly". A file without a header, one with
// another extension and one in a subfolder are passed over.
TEST_F(ToolPreferencesTest, ControlsListTheSavedSetsOnce) {
    F.Core.Machine.File(kPrefs + QStringLiteral("HiveScrub\\a.dat"), Header("Weekly"))
        .File(kPrefs + QStringLiteral("HiveScrub\\b.dat"), Header(" WEEKLY "))
        .File(kPrefs + QStringLiteral("HiveScrub\\c.dat"), Header("Deep scan"))
        .File(kPrefs + QStringLiteral("HiveScrub\\d.dat"), "no header")
        .File(kPrefs + QStringLiteral("HiveScrub\\e.txt"), Header("Not a set"))
        .File(kPrefs + QStringLiteral("HiveScrub\\Sub\\f.dat"), Header("Below"));
    Open();
    TPrefForm form(QStringLiteral("HiveScrubForm"));
    form.setWindowTitle(QStringLiteral("Registry Cleaner"));
    InitalizePreferenceSavingUI(&form);
    QStringList items;
    for (int i = 0; i < form.List->count(); ++i) items << form.List->itemText(i);
    // The first entry is the prompt text, not a saved set, and it is the one selected.
    EXPECT_EQ(items, QStringList({L.PrefSave_1, QStringLiteral("Weekly"), QStringLiteral("Deep scan")}));
    EXPECT_EQ(form.List->currentIndex(), 0);
    EXPECT_FALSE(form.List->isEditable());
    EXPECT_EQ(form.Save->geometry(), QRect(3, 1, 13, 13));
    // The save picture was 16 high before it was shrunk to 13. From its top at 1 the old height
    // ends at 17, and a gap of 2 gives 19; the new height with the same gap would give 16.
    EXPECT_EQ(form.Del->geometry(), QRect(3, 19, 13, 13)) << "below the save picture's first height";
    EXPECT_EQ(form.List->pos(), QPoint(23, 40 / 2 - 24 / 2 - 2));
    // isHidden() reports the control's own state, so it can be checked before the window is shown,
    // when isVisible() would be false for each of them.
    EXPECT_FALSE(form.Save->isHidden());
    EXPECT_FALSE(form.Del->isHidden());
    EXPECT_FALSE(form.List->isHidden());
    EXPECT_EQ(form.Save->toolTip(), QStringLiteral("Save the settings of \"Registry Cleaner\""));
    EXPECT_EQ(form.Del->toolTip(), L.PrefSaveToolTip2);
    EXPECT_EQ(form.List->toolTip(), L.PrefSaveToolTip3);
    EXPECT_EQ(form.Save->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(form.Del->cursor().shape(), Qt::PointingHandCursor);
    form.ShowNow();
    SaveScreenshot(form, QStringLiteral("preference_controls"));
}

TEST_F(ToolPreferencesTest, WithoutSavedSetsOnlyTheSavePictureShows) {
    // A Description made of blanks counts as none, so this file does not become a list entry.
    F.Core.Machine.File(kPrefs + QStringLiteral("HiveScrub\\d.dat"), Header("  "));
    Open();
    TPrefForm form(QStringLiteral("HiveScrubForm"));
    InitalizePreferenceSavingUI(&form);
    EXPECT_FALSE(form.Save->isHidden());
    EXPECT_TRUE(form.Del->isHidden());
    EXPECT_TRUE(form.List->isHidden());
    // With no list to go with it, the picture sits near the bottom of the panel: 40 - 13 - 5 = 22.
    EXPECT_EQ(form.Save->geometry(), QRect(3, 40 - 13 - 5, 13, 13));
}

TEST_F(ToolPreferencesTest, SwitchedOffOrIncompleteControls) {
    Open();
    Tools.Settings->AddData(QStringLiteral("PrefSaving"), QStringLiteral("Settings"),
                            QStringLiteral("Enabled"), false);
    TPrefForm form(QStringLiteral("HiveScrubForm"));
    // One entry put in beforehand shows that the switched-off setup neither clears nor fills the
    // list.
    form.List->addItem(QStringLiteral("kept"));
    InitalizePreferenceSavingUI(&form);
    EXPECT_TRUE(form.Save->isHidden());
    EXPECT_TRUE(form.Del->isHidden());
    EXPECT_TRUE(form.List->isHidden());
    EXPECT_EQ(form.List->count(), 1) << "the list is not filled";
    EXPECT_EQ(form.Save->geometry(), QRect(3, 1, 13, 13)) << "laid out all the same";

    TPrefForm partial(QStringLiteral("OtherForm"));
    // Deleting a child widget also removes it from its parent, so the panel now lacks one of the
    // controls and the setup leaves the others where they are.
    delete partial.Del;
    InitalizePreferenceSavingUI(&partial);
    EXPECT_EQ(partial.Save->geometry(), QRect(30, 5, 16, 16)) << "untouched";
    InitalizePreferenceSavingUI(nullptr);
}

TEST_F(ToolPreferencesTest, ResizePlacesTheListBesideTheButtons) {
    struct TRow {
        const char* Label;
        int StripLeft;
        int Width;
    };
    const TRow rows[] = {{"wide room", 300, 220}, {"narrow room", 200, 180}};
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.Label);
        TPrefForm form(QStringLiteral("HiveScrubForm"));
        form.Save->setGeometry(3, 1, 13, 13);
        form.Strip->move(row.StripLeft, 0);
        ResizePreferenceSavingUI(form.Save, form.Del, form.List, form.Strip);
        // The list starts 5 pixels after the save picture: 3 + 13 + 5 = 21. A strip at 300 leaves
        // 279 pixels from there and the list becomes 220 wide; a strip at 200 leaves 179 and it
        // becomes 180.
        EXPECT_EQ(form.List->geometry(), QRect(21, 40 / 2 - 24 / 2, row.Width, 24));
    }
    ResizePreferenceSavingUI(nullptr, nullptr, nullptr, nullptr);
}

TEST_F(ToolPreferencesTest, AutoSortAppliesTheSavedOrder) {
    Open();
    Tools.AdvOutlookListSorter = new TAdvOutlookListSorter();
    TTestXForm form(QStringLiteral("WizardForm"));
    auto* list = new TAdvOutlookList(form.Content);
    list->setObjectName(QStringLiteral("ResultList"));
    list->setGeometry(0, 40, 480, 200);
    for (const char* caption : {"Group", "Name"})
        list->Columns().Add()->SetCaption(QString::fromLatin1(caption));
    // The sort order is stored under this ID, so the test needs the same key to read and change
    // it.
    const QString id = TSettingsManager::__GetListViewID(list);
    auto names = [&] {
        QStringList cells;
        // Walks the items in display order and skips group rows. The file name is string 0 of a
        // row although "Name" is the second column, because the first column belongs to the group.
        for (POGLItem p = list->GetNextItem(nullptr); p; p = list->GetNextItem(p))
            if (!list->List()->IsGroupItem(p, true)) cells << p->Data.data->Strings(0);
        return cells;
    };

    dPerformAutoSort(list);
    EXPECT_EQ(Tools.AdvOutlookListSorter->GetSortDirection(), 0) << "a list without rows is left alone";

    TResultListIterator rows(list);
    for (const char* name : {"b.log", "c.log", "a.log"})
        rows.AddItem(QStringLiteral("Files"), QString::fromLatin1(name), QStringList(), nullptr);
    dPerformAutoSort(list);
    EXPECT_EQ(names(), QStringList({"a.log", "b.log", "c.log"})) << "column 0, direction 1 by default";
    // The fallback of 99 cannot be mistaken for a real value, so 0 and 1 prove that the defaults
    // were written to the settings and not just used.
    EXPECT_EQ(Tools.Settings->GetData(QStringLiteral("Sort"), id, QStringLiteral("SortColumn"), 99), 0);
    EXPECT_EQ(Tools.Settings->GetData(QStringLiteral("Sort"), id, QStringLiteral("SortDirection"), 99), 1);

    // Changing the stored direction alone is enough: the next call reads it again and reverses the
    // rows.
    Tools.Settings->AddData(QStringLiteral("Sort"), id, QStringLiteral("SortDirection"), qint32(-1));
    dPerformAutoSort(list);
    EXPECT_EQ(names(), QStringList({"c.log", "b.log", "a.log"}));
    dPerformAutoSort(nullptr);
}

}  // namespace
