/*
 * Takes a results list from the save dialog to a finished file. OutlookListSave runs the steps in
 * order: it gets a name and a format from ShowSaveDialog, asks before replacing a file, wraps the
 * list as a table and lets WriteList pick the TTableSaver method for the format. kFileTypes joins
 * the dialog's choice, the format and the extension, and the filter is built in the same order.
 * The saver is asked for its error and its counts after writing, so it has to live until the last
 * message.
 */
#include "components/outlook_list_save.h"

#include <QFileInfo>

#include "components/adv_outlook_list.h"
#include "components/table_saver.h"
#include "foundation/core_services.h"
#include "foundation/string_utils.h"
#include "foundation/wow64_detector.h"
#include "platform/clock.h"
#include "platform/conversions.h"
#include "platform/files.h"
#include "platform/last_error.h"
#include "platform/save_dialog.h"

namespace {

struct TFileType {
    TListSaveFileFormat Format;
    const char* Extension;
};

// By the dialog's filter index less 1; entry i is text i of the save-list-as table.
constexpr TFileType kFileTypes[14] = {
    {ffTxt, ".txt"},    {ffCSV, ".csv"},    {ffExcelCSV, ".csv"}, {ffExcel, ".xls"}, {ffHTML, ".html"},
    {ffXHTML, ".html"}, {ffXML1, ".xml"},   {ffXML2, ".xml"},     {ffXML3, ".xml"},  {ffEmail, ".eml"},
    {ffBase64, ".dat"}, {ffBase16, ".dat"}, {ffSQL, ".sql"},      {ffRAW, ".dat"},
};

// Searches the table instead of indexing it, since the enum has another order: ffSQL is 4 but sits
// at entry 12.
QString ExtensionOf(TListSaveFileFormat Format) {
    for (const TFileType& t : kFileTypes)
        if (t.Format == Format) return QString::fromLatin1(t.Extension);
    return {};
}

// The name after the last backslash (or slash).
QString NameWithoutFolder(const QString& Path) {
    // lastIndexOf gives -1 for a missing separator, so a bare name starts at 0 and comes back
    // whole. With both kinds present the later one counts: "C:\a/b.txt" has them at 2 and 4 and
    // yields "b.txt".
    const qsizetype at = std::max(Path.lastIndexOf(u'\\'), Path.lastIndexOf(u'/'));
    return Path.mid(at + 1);
}

// Only the name is looked at, so the dot in "C:\v1.2\list" does not count. Nor does a dot at the
// very end: in "list." it is at 4, and 5 < 5 fails.
bool HasExtension(const QString& Path) {
    const QString name = NameWithoutFolder(Path);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && dot + 1 < name.size();
}

QString LastDir() {
    return CoreServices().GetData(QStringLiteral("FileIO"), QStringLiteral("MRU"), QStringLiteral("LastDir"),
                                  CoreServices().ProgramDir());
}

bool WriteList(TTableSaver& Saver, TListSaveFileFormat Format, const QString& File) {
    const QString product = CoreServices().ProductFullName();
    // The clock is read once so that date, time and stamp describe the same moment, even around
    // midnight. In the patterns mm is the month and nn the minutes.
    const TDateTime now = Now();
    const QString date = FormatDateTime(QStringLiteral("dd.mm.yyyy"), now);
    const QString time = FormatDateTime(QStringLiteral("hh:nn:ss"), now);
    const QString stamp = FloatToStr(now);
    switch (Format) {
        case ffTxt:
            return Saver.SaveAsText(File, product);
        case ffCSV:
            return Saver.SaveAsCsv(File, QStringLiteral(","), QString(), true);
        case ffExcelCSV:
            return Saver.SaveAsCsv(File, QStringLiteral("\t"), QStringLiteral("\"%s\""), false);
        case ffExcel:
            return Saver.SaveAsExcel97(File);
        case ffHTML:
            return Saver.SaveAsHtml(File, product, date, time, stamp, product);
        case ffXHTML:
            return Saver.SaveAsXhtml(File, product, date, time, stamp, product);
        case ffXML1:
            return Saver.SaveAsXml1(File, product, date, time, stamp, product);
        case ffXML2:
            return Saver.SaveAsXml2(File, product, date, time, stamp, product);
        case ffXML3:
            return Saver.SaveAsXml3(File, product, date, time, stamp, product);
        case ffEmail:
            return Saver.SaveAsEmail(File, product, date);
        case ffBase64:
            return Saver.SaveAsBase64(File);
        case ffBase16:
            return Saver.SaveAsBase16(File);
        case ffSQL:
            return Saver.SaveAsSqlInsert(File);
        case ffRAW:
            return Saver.SaveAsRaw(File);
    }
    // Reached only by a value outside the enum. Without a default case the compiler can warn about
    // a format that was added but not handled.
    return false;
}

// The text completes a message of OutlookListSave after a colon, hence no capital and no full
// stop.
QString ReasonOf(DWORD Error) {
    switch (Error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return QStringLiteral("the folder does not exist");
        case ERROR_ACCESS_DENIED:
            return QStringLiteral("access is denied");
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
            return QStringLiteral("the file is in use by another program");
        case ERROR_DISK_FULL:
            return QStringLiteral("the disk is full");
        case ERROR_NOT_READY:
            return QStringLiteral("the drive is not ready");
        case ERROR_INVALID_NAME:
            return QStringLiteral("the name is not valid");
        default:
            return QStringLiteral("error %1").arg(Error);
    }
}

}  // namespace

bool ListSaveFileType(int Index, TListSaveFileFormat& Format, QString& Extension) {
    if (Index < 1 || Index > 14) return false;
    Format = kFileTypes[Index - 1].Format;
    Extension = QString::fromLatin1(kFileTypes[Index - 1].Extension);
    return true;
}

QString ListSaveFilter() {
    QString filter;
    // A text's position decides the index the dialog answers with, so this order must stay that of
    // kFileTypes: text 4 is choice 5, which ListSaveFileType reads as ffHTML.
    for (int i = 0; i < 14; ++i) filter += CoreServices().SaveListAs(i) + u'|';
    return filter;
}

void ShowSaveDialog(const QString& InitDir, QString& Filename, TListSaveFileFormat& Format, QWidget* Owner) {
    Filename.clear();
    TSaveDialogRequest request;
    request.Owner = Owner;
    request.InitialDir = InitDir;
    request.Filter = ListSaveFilter();
    TSaveDialogAnswer answer;
    if (!SaveDialogService().Execute(request, answer)) return;
    Filename = answer.FileName;
    QString extension;
    // An index out of range leaves the caller's Format in force, and the extension below then
    // follows that format.
    TListSaveFileFormat chosen = Format;
    if (ListSaveFileType(answer.FilterIndex, chosen, extension)) Format = chosen;
    // An extension the user typed stays, even if it is not the one of the chosen type. An empty
    // name stays empty, because the caller takes that as no choice.
    if (!Filename.isEmpty() && !HasExtension(Filename)) Filename += ExtensionOf(Format);
}

bool OutlookListSave(TAdvOutlookList* AdvResultsList, bool SaveOnlySelected) {
    if (!AdvResultsList || CoreServices().ApplicationTerminating()) return false;
    const TCoreServices& core = CoreServices();
    QWidget* form = core.GetForm(AdvResultsList);
    // Unsigned subtraction keeps the elapsed time right when the tick counter wraps: from
    // 0xFFFFFF00 to 0x64 is 0x164, or 356 ms.
    const DWORD start = GetTickCount();
    QString file;
    TListSaveFileFormat format = ffTxt;
    ShowSaveDialog(LastDir(), file, format, form);
    // A dialog that closes at once on 64-bit Windows may have met the redirected system folders.
    if (file.isEmpty() && GetTickCount() - start < 500 && Is64bitWindows() &&
        GLOBAL_Wow64DisableWow64FsRedirection && GLOBAL_Wow64RevertWow64FsRedirection) {
        // Lives to the end of this block, so it covers the second dialog and not the writing of
        // the file.
        const TWow64FsRedirectionOff off;
        ShowSaveDialog(LastDir(), file, format, form);
    }
    if (file.isEmpty()) {
        core.ShowErrorMessage(form, core.Infos(33));
        return false;
    }
    // Asked about the final name, since ShowSaveDialog may have added an extension after the
    // dialog closed. Attributes exist for a folder of that name too.
    if (GetFileAttributesW(file) != INVALID_FILE_ATTRIBUTES) {
        const QString question = InsertData(core.Confirmations(45), NameWithoutFolder(file));
        if (core.ShowConfirmation(nullptr, question, true, false) != IDYES) return false;
    }
    // Declared before the saver, which is given its address, so that it is destroyed after it.
    const TAdvOutlookListTableWrapper table(AdvResultsList, SaveOnlySelected);
    TTableSaver saver(&table);
    if (!WriteList(saver, format, file)) {
        // Both values go in with one arg call, so a "%2" inside the file name is not taken for a
        // place marker.
        core.ShowErrorMessage(form, QStringLiteral("The list could not be saved to \"%1\": %2.")
                                        .arg(file, ReasonOf(saver.LastError())));
        return false;
    }
    // Rows left out do not make the save a failure: the file exists and the result is still true.
    if (format == ffExcel && saver.RowsLeftOut() > 0)
        core.ShowErrorMessage(form,
                              QStringLiteral("An Excel 97 worksheet holds %1 rows: the last %2 rows of the "
                                             "list were left out of \"%3\".")
                                  .arg(TTableSaver::ExcelMaxRows)
                                  .arg(saver.RowsLeftOut())
                                  .arg(file));
    if (saver.CharactersReplaced() > 0)
        core.ShowErrorMessage(form,
                              QStringLiteral("Characters of the list that \"%1\" cannot hold were written "
                                             "as the replacement character (U+FFFD): %2.")
                                  .arg(file)
                                  .arg(saver.CharactersReplaced()));
    return true;
}
