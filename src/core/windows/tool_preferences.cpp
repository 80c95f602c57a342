/*
 * Keeps a window's automatic preference file, sets up the controls for its saved sets and restores
 * a list's saved sort order. Paths are built from Env.AppDirs.ConfigDir and the window's object
 * name; an empty path tells the callers that there is no settings folder. The save writes a header
 * only, the load merely looks for the file, and InitalizePreferenceSavingUI fills the combo box
 * from the headers of the saved sets. dPerformAutoSort stands apart and reads the "Sort" values
 * that the header click handler in TNillForm stores.
 */
#include "core/tool_preferences.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>
#include <algorithm>

#include "components/adv_outlook_list.h"
#include "components/adv_outlook_list_sorter.h"
#include "components/control_props.h"
#include "core/cust_types.h"
#include "core/message_manager.h"
#include "core/settings_manager.h"
#include "core/system_helpers.h"
#include "core/window_layout.h"
#include "foundation/assert_unit.h"
#include "foundation/debug_log.h"
#include "foundation/fast_ini_file.h"
#include "foundation/fast_string_utils.h"
#include "foundation/file_creation.h"
#include "foundation/file_utils.h"
#include "foundation/string_utils.h"
#include "platform/conversions.h"
#include "platform/program_process.h"
#include "platform/threads.h"

namespace {

const QString kHeader = QStringLiteral("Header");
const QString kDescription = QStringLiteral("Description");
const QString kAutosave = QStringLiteral("Autosave");

bool OnMainThread(const char* Name) {
    return AssertEx(GetCurrentThreadId(), MainThreadId(), true, QString::fromLatin1(Name));
}

// An empty folder stays empty instead of turning into a lone backslash, so callers can still tell
// that there is none. Otherwise one is added where it is lacking: "C:\Cfg" and "C:\Cfg\" give the
// same result.
QString ConfigDir() {
    const QString dir = Env.AppDirs.ConfigDir;
    return dir.isEmpty() || dir.endsWith(u'\\') ? dir : dir + u'\\';
}

bool ListContains(const QComboBox* List, const QString& Text) {
    for (int i = 0; i < List->count(); ++i)
        if (StringCompare(List->itemText(i), Text)) return true;
    return false;
}

// The window's combo box of saved sets, when the window has one of that class.
QComboBox* SavedSettingsOf(QWidget* Form) {
    return qobject_cast<QComboBox*>(Form->findChild<QWidget*>(QStringLiteral("cmbSavedSettings")));
}

}  // namespace

// Each occurrence of "Form" is removed, not just one at the end: "CleanerForm" gives "Cleaner",
// "FormatForm" gives "at". Changing this renames the preference files of existing windows.
QString ToolNameOf(const QWidget* Form) {
    if (!Form) return QString();
    QString name = Form->objectName();
    name.remove(QStringLiteral("Form"), Qt::CaseInsensitive);
    return name.trimmed();
}

// A window named only of "Form" gives "Preferences\.dat" here, which is why the save tests the
// tool name before it writes.
QString AutoPreferenceFile(const QWidget* Form) {
    const QString dir = ConfigDir();
    if (dir.isEmpty() || !Form) return QString();
    return dir + QStringLiteral("Preferences\\") + ToolNameOf(Form) + QStringLiteral(".dat");
}

QString PreferenceSetFolder(const QWidget* Form) {
    const QString dir = ConfigDir();
    if (dir.isEmpty() || !Form) return QString();
    return dir + QStringLiteral("Preferences\\") + ToolNameOf(Form) + u'\\';
}

void DefaultFormAction_SaveToolPreferences(QWidget* Sender, QComboBox* cmbSavedSettings, bool AutoSave) {
    if (!OnMainThread("DefaultFormAction_SaveToolPreferences")) return;
    // Sets the user names and saves are not made here; only the automatic save is.
    if (cmbSavedSettings || !AutoSave) return;
    QWidget* form = GetForm(Sender);
    if (!form) return;
    QComboBox* list = SavedSettingsOf(form);
    if (!list) return;
    const QString file = AutoPreferenceFile(form);
    if (file.isEmpty()) return;
    if (ToolNameOf(form).isEmpty()) {
        if (Tools.MsgManager)
            Tools.MsgManager->ShowErrorMessage(nullptr, QStringLiteral("Internal Error - dps02"));
        return;
    }
    CreateDirEx(ExtractFilePath(file));
    // Written whole through the store's temporary file, so the file of the
    // last hide stays until the new one replaces it, holding only these two.
    TFastIniFile ini;
    ini.AddData(QStringLiteral("<null>"), kHeader, kDescription, kAutosave);
    ini.AddData(QStringLiteral("<null>"), kHeader, QStringLiteral("Created"), FloatToStr(Now()));
    // A result below irUnchanged counts as a failed write. It is only logged, and only in debug
    // mode; "Autosave" joins the list either way.
    const int written = ini.SaveToFile(file, false);
    if (written < irUnchanged && Env.DebugMode)
        DebugLogEntry(QStringLiteral("Tool preferences not written (%1): %2").arg(written).arg(file));
    if (!ListContains(list, kAutosave)) list->addItem(kAutosave);
}

void DefaultFormAction_LoadToolPreferences(QWidget* Sender, QComboBox* cmbSavedSettings, bool AutoLoad) {
    if (!OnMainThread("DefaultFormAction_LoadToolPreferences")) return;
    if (cmbSavedSettings || !AutoLoad) return;
    QWidget* form = GetForm(Sender);
    if (!form || !SavedSettingsOf(form)) return;
    const QString file = AutoPreferenceFile(form);
    // The file holds no options of the tool: there is nothing to apply.
    if (!file.isEmpty()) SafeFileExists(file);
}

void InitalizePreferenceSavingUI(QWidget* Form) {
    if (!Form || !OnMainThread("InitalizePreferenceSavingUI")) return;
    auto* save = Form->findChild<QLabel*>(QStringLiteral("imgSavePref"));
    auto* del = Form->findChild<QLabel*>(QStringLiteral("imgDelPref"));
    QComboBox* list = SavedSettingsOf(Form);
    if (!save || !del || !list) return;

    // These moves use the sizes the pictures have before both become 13 x 13 below, so resizing
    // earlier would shift the controls. With a save picture of 16 x 16 the delete picture lands at
    // y = 1 + 16 + 2 = 19 and the list at x = 16 + 7 = 23.
    save->move(save->x(), 1);
    del->move(del->x(), save->y() + save->height() + 2);
    save->move(3, save->y());
    del->move(3, del->y());
    list->move(save->width() + 7, list->y());
    save->resize(13, 13);
    del->resize(13, 13);
    const int parentHeight = list->parentWidget() ? list->parentWidget()->height() : 0;
    // Centres the list in its parent, then lifts it by 2: a 21 high list in a 40 high parent gets
    // y = 20 - 10 - 2 = 8.
    list->move(list->x(), parentHeight / 2 - list->height() / 2 - 2);

    save->setToolTip(InsertData(L.PrefSaveToolTip1, Form->windowTitle()));
    del->setToolTip(L.PrefSaveToolTip2);
    list->setToolTip(L.PrefSaveToolTip3);
    save->setCursor(Qt::PointingHandCursor);
    del->setCursor(Qt::PointingHandCursor);

    // Without a settings manager the controls count as switched on, the same as when no value is
    // saved.
    const bool enabled =
        !Tools.Settings || Tools.Settings->GetData(QStringLiteral("PrefSaving"), QStringLiteral("Settings"),
                                                   QStringLiteral("Enabled"), true);
    save->setVisible(enabled);
    del->setVisible(enabled);
    list->setVisible(enabled);
    if (!enabled) return;

    list->clear();
    // This entry is there even without saved sets, so the test further down needs a count above 1.
    list->addItem(L.PrefSave_1);
    const QString folder = PreferenceSetFolder(Form);
    if (!folder.isEmpty()) {
        // The automatic file lies beside this folder, not in it, so it is not picked up here. A
        // null result skips the loop, and files without a description are passed over.
        const std::unique_ptr<TFastStringList> files =
            ListFiles(folder, false, QStringLiteral("*.dat"), true, 0, 0);
        for (int i = 0; files && i < files->Count(); ++i) {
            const QString description = ReadIniFile(files->Strings(i), kHeader, kDescription).trimmed();
            if (!description.isEmpty() && !ListContains(list, description)) list->addItem(description);
        }
    }
    list->setEditable(false);
    list->setCurrentIndex(0);

    const bool sets = list->count() > 1;
    del->setVisible(sets);
    if (!sets) {
        const int saveParentHeight = save->parentWidget() ? save->parentWidget()->height() : 0;
        // Leaves 5 below the picture: in a 40 high panel the 13 high picture gets y = 22.
        save->move(3, saveParentHeight - save->height() - 5);
        list->setVisible(false);
    }
}

void ResizePreferenceSavingUI(QWidget* imgSavePref, QWidget*, QWidget* cmbSavedSettings,
                              QWidget* ButtonPanel2) {
    if (!imgSavePref || !cmbSavedSettings || !ButtonPanel2) return;
    const int top = ButtonPanel2->height() / 2 - cmbSavedSettings->height() / 2;
    // With a 13 wide picture, a button strip at x = 200 gives 200 - 13 - 7 = 180, while one at x =
    // 400 would give 380 and is held to 220.
    const int width = std::min(ButtonPanel2->x() - imgSavePref->width() - 7, 220);
    cmbSavedSettings->setGeometry(imgSavePref->x() + imgSavePref->width() + 5, top, width,
                                  cmbSavedSettings->height());
}

void dPerformAutoSort(TAdvOutlookList* OutlookList) {
    if (!OnMainThread("dPerformAutoSort") || !OutlookList || !Tools.Settings) return;
    const QString id = TSettingsManager::__GetListViewID(OutlookList);
    // An empty list leaves here, so its column widths are not restored either.
    if (OutlookList->GetItemCount() == 0) return;
    const QString section = QStringLiteral("Sort");
    // The saved column is already one lower than the header's, so it goes to the sorter unchanged.
    // Without saved values the sort is by column 0, ascending.
    const qint32 column = Tools.Settings->GetData(section, id, QStringLiteral("SortColumn"), qint32(0));
    const qint32 direction = Tools.Settings->GetData(section, id, QStringLiteral("SortDirection"), qint32(1));
    if (Tools.AdvOutlookListSorter) {
        // The saved direction is the list's own (the column click stores that
        // one); the sorter's comparison does not turn the order itself.
        TSortSettings& order = OutlookList->SortSettings();
        // The direction is set while Enabled is off and the earlier value is then put back, so a
        // list that had sorting switched off keeps it off.
        const bool enabled = order.Enabled;
        order.Enabled = false;
        order.SetDirection(direction < 0 ? sdDescending : sdAscending);
        order.Enabled = enabled;
        Tools.AdvOutlookListSorter->SetSortDirection(direction);
        Tools.AdvOutlookListSorter->StartSort(OutlookList, column, false, IsDebuggerPresent() != 0);
    }
    TAdvOutlookListColumns columns(OutlookList);
    Tools.Settings->LoadColumnWidths(columns, false);
}
