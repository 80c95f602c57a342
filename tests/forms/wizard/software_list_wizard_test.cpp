// The software list of a 64-bit machine holding a program of each group, a
// start-up entry of each kind and desktop and start-menu files of each kind,
// built by the wizard as a person steps through it.
#include <gtest/gtest.h>

#include <algorithm>

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <map>

#include "components/adv_outlook_list.h"
#include "components/outlook_grouped_list_control.h"
#include "components/result_list_iterator.h"
#include "core/cust_types.h"
#include "forms/software_list.h"
#include "forms/vexlo_form.h"
#include "platform/files.h"
#include "software/installed_apps_types.h"
#include "support/autorun_records.h"
#include "support/program_records.h"
#include "support/shortcut.h"
#include "support/windows/wizard_driver.h"

namespace {

using namespace program_records;
using autorun_records::RunValue;

const QString kDesktop = QStringLiteral("C:\\users\\user\\Desktop\\");
const QString kCommonPrograms = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\");
const QString kWinlogon = QStringLiteral("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Winlogon");
// Has no trailing backslash, unlike the two folder constants above, because it is also passed as a
// program's folder to Installed, which adds the separator itself.
const QString kTidy = QStringLiteral("C:\\Program Files\\Tidy Notes");

// Sets up one installed program: its record through NsisProgram, a main program file and an
// uninstaller. Name and publisher go into both the record and the main file, so the two sources
// agree. Folder must come without a trailing backslash.
void Installed(TMachineFixture& M, const QString& Name, const QString& Folder, const QString& Publisher,
               const QString& Exe) {
    NsisProgram(M, Name, Folder, Publisher);
    M.File(Folder + u'\\' + Exe, Program(Name, QStringLiteral("1.0"), Publisher));
    M.File(Folder + QStringLiteral("\\uninstall.exe"), PlainExe("uninstaller"));
}

// Windows installed Days days before the test clock's day (15 December 2026).
void InstalledDaysAgo(TMachineFixture& M, int Days) {
    // Counts back from the fixed day: 30 days give 15 November 2026, 10:00 UTC. If the test
    // clock's day changes, this date has to change with it, or the "Days=" lines expected below no
    // longer hold.
    const QDateTime created(QDate(2026, 12, 15).addDays(-Days), QTime(10, 0), Qt::UTC);
    // All three folders get the same times, so the age is the same whichever of them is asked.
    for (const char* dir : {"C:\\windows", "C:\\windows\\system32", "C:\\windows\\syswow64"})
        M.Times(QLatin1String(dir), created, created);
}

void Maker(TMachineFixture& M, const char* Name) {
    // On 64-bit Windows a 32-bit program that opens system32 is led to syswow64. With the same
    // file in both folders the maker is found either way.
    for (const char* dir : {"C:\\windows\\system32\\", "C:\\windows\\syswow64\\"})
        M.File(QLatin1String(dir) + QLatin1String("oeminfo.ini"),
               QByteArray("[General]\r\nManufacturer=") + Name + "\r\n");
}

// The machine of the list: programs of the three groups and one never offered, two of one name,
// start-up entries in and outside Windows, and the files of each kind.
void LayOut(TMachineFixture& M) {
    // Added first although it sorts last in its group, so the expected order of the rows shows
    // that the list is sorted and not merely kept in order of discovery.
    Installed(M, QStringLiteral("Tidy Notes"), kTidy, QStringLiteral("Tidy Ltd"), QStringLiteral("tidy.exe"));
    Installed(M, QStringLiteral("HP Deskjet Driver"),
              QStringLiteral("C:\\Program Files\\Hewlett-Packard\\Deskjet"),
              QStringLiteral("Hewlett-Packard"), QStringLiteral("hpdj.exe"));
    Installed(M, QStringLiteral("Microsoft Visual C++ 2010 x64 Redistributable"),
              QStringLiteral("C:\\Program Files\\Microsoft VC Runtime"),
              QStringLiteral("Microsoft Corporation"), QStringLiteral("vcsetup.exe"));
    Installed(M, QStringLiteral("Microsoft Office Professional"),
              QStringLiteral("C:\\Program Files\\Office Pro"), QStringLiteral("Microsoft Corporation"),
              QStringLiteral("winword.exe"));
    // An update, which must not be offered. It is one reason why the log's second number, the
    // programs found, may be larger than the first, the programs offered.
    Installed(M, QStringLiteral("Security Update for Office (KB2553154)"),
              QStringLiteral("C:\\Program Files\\Office Update"), QStringLiteral("Microsoft Corporation"),
              QStringLiteral("update.exe"));
    Installed(M, QStringLiteral("Photo Quick"), QStringLiteral("C:\\Program Files\\Photo Quick"),
              QStringLiteral("Quick Soft"), QStringLiteral("photoquick.exe"));
    // A second record with the same name and folder, this time under the user's uninstall key. The
    // list must fold the two into one row.
    NsisProgram(M, QStringLiteral("Photo Quick"), QStringLiteral("C:\\Program Files\\Photo Quick"),
                QStringLiteral("Quick Soft"), fv64, kUserUninstall);
    // Start-up entries.
    M.File(kTidy + QStringLiteral("\\tidytray.exe"), Program(QStringLiteral("Tidy Tray")));
    M.File(kTidy + QStringLiteral("\\tidyhelper.exe"), Program(QStringLiteral("Tidy Helper")));
    // Start-up programs inside the Windows folder: they are laid out to be left out of the list.
    M.File(QStringLiteral("C:\\windows\\system32\\systhing.exe"), PlainExe());
    M.File(QStringLiteral("C:\\windows\\system32\\userinit.exe"), PlainExe());
    // This program lies outside the Windows folder and is still expected to be missing from the
    // start-up rows, so its location cannot be what leaves it out.
    M.File(QStringLiteral("C:\\Program Files\\Oracle\\VBoxTray.exe"),
           Program(QStringLiteral("Guest tray"), QString(), QStringLiteral("Oracle"),
                   QStringLiteral("VirtualBox Guest Additions Tray Application")));
    // The path is quoted because it contains blanks, and an argument follows. The row's file name
    // must still end in tidytray.exe, so the command has to be taken apart.
    RunValue(M, QStringLiteral("TidyTray"), u'"' + kTidy + QStringLiteral("\\tidytray.exe\" /min"));
    RunValue(M, QStringLiteral("SysThing"), QStringLiteral("C:\\windows\\system32\\systhing.exe"));
    RunValue(M, QStringLiteral("VBoxTray"), QStringLiteral("C:\\Program Files\\Oracle\\VBoxTray.exe"));
    // One value holding two programs, parted by commas and with a comma at the end. The first
    // belongs to Windows and must not be listed; the second must become a row that knows which
    // part of the value is its own.
    M.Value(
        kWinlogon, QStringLiteral("Userinit"),
        QStringLiteral("C:\\windows\\system32\\userinit.exe,") + kTidy + QStringLiteral("\\tidyhelper.exe,"),
        fv64);
    // Desktop files.
    M.File(kDesktop + QStringLiteral("desktop.ini"), "[.ShellClassInfo]\r\n");
    // Of the desktop files laid out here, desktop.ini and the one in "backup" are to be left out.
    // The others, including the one in the subfolder, are to be listed.
    M.File(kDesktop + QStringLiteral("todo.txt"), "milk\r\n");
    M.File(kDesktop + QStringLiteral("Photos\\beach.jpg"), "jpeg");
    M.File(kDesktop + QStringLiteral("backup\\old.doc"), "doc");
    M.File(kDesktop + QStringLiteral("Tidy Site.url"), "[InternetShortcut]\r\nURL=http://tidy.example/\r\n");
    // Made now so that the folder exists when MakeLinks later puts a shortcut into it.
    M.Folder(kCommonPrograms + QStringLiteral("Tidy Notes"));
    M.Folder(kCommonPrograms + QStringLiteral("Accessories"));
    M.File(kCommonPrograms + QStringLiteral("Accessories\\readme.txt"), "windows");
}

// Shortcut takes no machine argument, so this runs after the machine has been started. The
// function returns void because ASSERT leaves it with a bare return. A failure ends only this
// function, but the test is still marked as failed.
void MakeLinks() {
    // Leads to a program of Windows itself, so this link must not appear among the desktop rows.
    ASSERT_TRUE(
        Shortcut(kDesktop + QStringLiteral("Notepad.lnk"), QStringLiteral("C:\\windows\\notepad.exe")));
    ASSERT_TRUE(Shortcut(kDesktop + QStringLiteral("Tidy Notes.lnk"), kTidy + QStringLiteral("\\tidy.exe")));
    ASSERT_TRUE(Shortcut(kCommonPrograms + QStringLiteral("Tidy Notes\\Tidy Notes.lnk"),
                         kTidy + QStringLiteral("\\tidy.exe")));
}

// A snapshot of one row. Group, Caption and Checked are copies and stay valid, whereas Item and
// Node point into the live list and must not be used once the list has been emptied or built
// again.
struct TRow {
    QString Group, Caption;
    bool Checked;
    TCrapItem* Item;
    POGLItem Node;
};

// Walks the list from top to bottom. A heading sets the group for all rows after it until the next
// heading, so the result depends on each heading coming before its rows. Rows ahead of any heading
// would get an empty group.
std::vector<TRow> Rows(TVexloForm* Form) {
    std::vector<TRow> rows;
    TAdvOutlookList* list = Form->AdvResultsList1;
    QString group;
    for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item)) {
        if (list->IsGroupItem(item)) {
            const TFastStringList* data = list->GetItemData(item);
            // A heading without data or without texts gives an empty group name instead of a read
            // past the end.
            group = data && data->Count() > 0 ? data->Strings(0) : QString();
            continue;
        }
        rows.push_back({group, Form->RLI1->GetItemsDataEx(item, 0), item->iCheckState == 1,
                        Form->CrapItemOf(item), item});
    }
    return rows;
}

// Keeps the order of the list, so a comparison with an expected list checks the sorting as well as
// the contents. A group that is not there gives an empty list.
QStringList Captions(const std::vector<TRow>& Rows, const QString& Group) {
    QStringList captions;
    for (const TRow& row : Rows)
        if (row.Group == Group) captions << row.Caption;
    return captions;
}

// Returns the first exact match in any group, or null. File rows have their full path as caption,
// so "Tidy Notes" finds the program and not its shortcuts. The pointer leads into the caller's
// vector and ends with it.
const TRow* Find(const std::vector<TRow>& Rows, const QString& Caption) {
    for (const TRow& row : Rows)
        if (row.Caption == Caption) return &row;
    return nullptr;
}

class SoftwareListWizardTest : public testing::Test {
protected:
    // The order is fixed: the common layout, then the test's additions, then the start of the
    // machine, and the links last. The default argument is an empty function, which would throw if
    // called, hence the test before the call.
    void Start(const std::function<void(TMachineFixture&)>& More = {}) {
        LayOut(M.F.Machine);
        if (More) More(M.F.Machine);
        M.Start();
        MakeLinks();
    }
    TWizardMachine M;
};

TEST_F(SoftwareListWizardTest, TheRowsGroupsAndPayloads) {
    Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    // When Next returns here the list has been built, so the rows can be read without waiting.
    ASSERT_EQ(d.Form->FStep, 3);
    const std::vector<TRow> rows = Rows(d.Form);
    const QString desktopLink = kDesktop + QStringLiteral("Tidy Notes.lnk");
    const QString menuLink = kCommonPrograms + QStringLiteral("Tidy Notes\\Tidy Notes.lnk");
    // The group headings are language texts, told apart by number: 39 for Windows' own programs,
    // 47 for drivers, 40 for the other programs, 42 for desktop files, 41 for start-menu files and
    // 38 for start-up entries.
    EXPECT_EQ(Captions(rows, L.Columns[39]), QStringList{"Microsoft Visual C++ 2010 x64 Redistributable"});
    EXPECT_EQ(Captions(rows, L.Columns[47]), QStringList{"HP Deskjet Driver"});
    EXPECT_EQ(Captions(rows, L.Columns[40]),
              (QStringList{"Microsoft Office Professional", "Photo Quick", "Tidy Notes"}))
        << "sorted by caption, the update left out, one row for the two of one name";
    EXPECT_EQ(Captions(rows, L.Columns[42]),
              (QStringList{kDesktop + "Photos\\beach.jpg", kDesktop + "Tidy Notes.lnk",
                           kDesktop + "Tidy Site.url", kDesktop + "todo.txt"}));
    // A file lying in Windows' own Accessories folder is judged by its own name: offered.
    EXPECT_EQ(Captions(rows, L.Columns[41]),
              (QStringList{kCommonPrograms + QStringLiteral("Accessories\\readme.txt"), menuLink}));
    // Five start-up programs were laid out: three in the Run key and two in the Userinit value.
    // The two of Tidy Notes are to remain.
    const QStringList startups = Captions(rows, L.Columns[38]);
    EXPECT_EQ(startups.size(), 2) << startups.join(u'|').toStdString();
    for (const TRow& row : rows) {
        ASSERT_TRUE(row.Item) << row.Caption.toStdString();
        EXPECT_FALSE(row.Checked) << "an old computer without a maker: nothing ticked";
    }
    // Payloads.
    const TRow* tidy = Find(rows, QStringLiteral("Tidy Notes"));
    ASSERT_TRUE(tidy);
    EXPECT_EQ(tidy->Item->CrapType, ctSoftware);
    ASSERT_TRUE(tidy->Item->App);
    EXPECT_EQ(tidy->Item->App->Name, QStringLiteral("Tidy Notes"));
    // A row carries one kind of payload. A program has its record and an empty file name, while a
    // file, checked below, has its name and no record.
    EXPECT_TRUE(tidy->Item->Filename.isEmpty());
    EXPECT_TRUE(
        tidy->Item->App->RegistryPath.contains(QLatin1String("Uninstall\\Tidy Notes"), Qt::CaseInsensitive))
        << tidy->Item->App->RegistryPath.toStdString();
    const TRow* todo = Find(rows, kDesktop + QStringLiteral("todo.txt"));
    ASSERT_TRUE(todo);
    EXPECT_EQ(todo->Item->CrapType, ctFile);
    EXPECT_EQ(todo->Item->Filename, kDesktop + QStringLiteral("todo.txt"));
    EXPECT_FALSE(todo->Item->App);
    const TCrapItem* tray = nullptr;
    const TCrapItem* helper = nullptr;
    for (const TRow& row : rows) {
        if (row.Group != L.Columns[38]) continue;
        EXPECT_EQ(row.Item->CrapType, ctStartup);
        // The start-up rows are recognised by their file, not by their caption or position, so
        // this check does not depend on how the rows are worded or sorted.
        if (row.Item->Filename.endsWith(QLatin1String("tidytray.exe"), Qt::CaseInsensitive)) tray = row.Item;
        if (row.Item->Filename.endsWith(QLatin1String("tidyhelper.exe"), Qt::CaseInsensitive))
            helper = row.Item;
    }
    ASSERT_TRUE(tray);
    ASSERT_TRUE(helper);
    // The tray program has a registry value to itself: value name and key are set, and both the
    // start-up file and the value part stay empty.
    EXPECT_EQ(tray->StartApp.StartupRegEntry, QStringLiteral("TidyTray"));
    EXPECT_TRUE(
        tray->StartApp.StartupByRegKey.endsWith(QLatin1String("CurrentVersion\\Run"), Qt::CaseInsensitive))
        << tray->StartApp.StartupByRegKey.toStdString();
    EXPECT_TRUE(tray->StartApp.StartupByFile.isEmpty());
    EXPECT_TRUE(tray->StartApp.ValuePart.isEmpty());
    EXPECT_EQ(helper->StartApp.StartupRegEntry, QStringLiteral("Userinit"));
    EXPECT_EQ(helper->StartApp.SourceName, QStringLiteral("Userinit"));
    // The helper shares its value with Windows' userinit.exe, so the part must be recorded; the
    // value's name alone would not tell the two apart.
    EXPECT_TRUE(helper->StartApp.ValuePart.contains(QLatin1String("tidyhelper.exe"), Qt::CaseInsensitive))
        << "one part of the shared value: " << helper->StartApp.ValuePart.toStdString();
    // Every row once; the keys of this build remembered.
    EXPECT_TRUE(d.Form->FAntiDupe.Find(QStringLiteral("desktop:") + kDesktop + QStringLiteral("todo.txt")));
    EXPECT_TRUE(d.Form->FAntiDupe.Find(QStringLiteral("desktop:") + kDesktop + QStringLiteral("desktop.ini")))
        << "a file not offered is remembered too";
    // The key of a start-up entry joins file, registry key and value name, so the same program
    // started from two places gives two different keys.
    EXPECT_TRUE(d.Form->FAntiDupe.Find(QStringLiteral("startup:") + tray->Filename +
                                       tray->StartApp.StartupByRegKey + tray->StartApp.StartupRegEntry));
    // The log.
    const QStringList log = d.LogTexts();
    // The first number is fixed: five program rows, after leaving out the update and folding the
    // double record. The second counts all programs found and is only required to be no smaller.
    const QRegularExpression found(QStringLiteral("^Found software: 5 / (\\d+)$"));
    const auto hit =
        std::find_if(log.begin(), log.end(), [&](const QString& l) { return found.match(l).hasMatch(); });
    // ASSERT, because the iterator is dereferenced next and its position is used to find the lines
    // that follow.
    ASSERT_NE(hit, log.end()) << log.join(u'\n').toStdString();
    EXPECT_GE(found.match(*hit).captured(1).toInt(), 5);
    int exes = 0, folders = 0, uninstallers = 0;
    for (const TRow& row : rows)
        if (row.Item->App) {
            // Adding a negated isEmpty adds 1 for each record that has the value. The totals come
            // from the rows themselves, so the log is checked against what the list really holds.
            exes += !row.Item->App->ExeName.isEmpty();
            folders += !row.Item->App->InstallPath.isEmpty();
            uninstallers += !row.Item->App->UninstallerExe.isEmpty();
        }
    // The three counts must follow the found line directly and in this order. value() gives an
    // empty text beyond the end, so a log that is too short fails the comparison instead of being
    // read out of range.
    EXPECT_EQ(log.value(int(hit - log.begin()) + 1), QStringLiteral("Main exe: %1").arg(exes));
    EXPECT_EQ(log.value(int(hit - log.begin()) + 2), QStringLiteral("Install path: %1").arg(folders));
    EXPECT_EQ(log.value(int(hit - log.begin()) + 3), QStringLiteral("Uninstaller: %1").arg(uninstallers));
    EXPECT_EQ(folders, 5);
    for (const QString& line :
         {QStringLiteral("Listing Desktop junk..."), QStringLiteral("Listing Start Menu junk..."),
          QStringLiteral("Added file: ") + kDesktop + QStringLiteral("todo.txt"),
          QStringLiteral("Added file: ") + menuLink, QStringLiteral("OEM=\"\""),
          QStringLiteral("New OEM PC mode = False")})
        EXPECT_TRUE(log.contains(line)) << line.toStdString();
    EXPECT_EQ(log.filter(QRegularExpression(QStringLiteral("^Desktop dir \\d+/\\d+ : "))).size(), 2)
        << "the folders are read once";
    EXPECT_FALSE(log.filter(QRegularExpression(QStringLiteral("^Startmenu dir "))).isEmpty());
    EXPECT_TRUE(d.Screenshot(QStringLiteral("software_list_ready")));
}

TEST_F(SoftwareListWizardTest, Hints) {
    Start([](TMachineFixture& M) { M.Folder(QStringLiteral("C:\\Program Files\\Empty Tool")); });
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    const std::vector<TRow> rows = Rows(d.Form);
    const TRow* tidy = Find(rows, QStringLiteral("Tidy Notes"));
    ASSERT_TRUE(tidy);
    const QStringList program = d.Form->SoftwareListHint(tidy->Node).split(QStringLiteral("\r\n"));
    // The size is asserted first because the lines are then read by index, up to program[7].
    ASSERT_EQ(program.size(), 8) << program.join(u'|').toStdString();
    EXPECT_EQ(program[0], L.Columns[7] + QStringLiteral(": Tidy Notes"));
    EXPECT_TRUE(program[1].startsWith(L.Columns[28] + QStringLiteral(": C:\\Program Files\\Tidy Notes")));
    EXPECT_EQ(program[3], L.Columns[1] + QStringLiteral(": Tidy Ltd"));
    EXPECT_TRUE(program[7].startsWith(L.Columns[13] + QStringLiteral(": ")));
    // An empty value shows the text of none; the name is never replaced.
    TInstalledApp bare;
    // The name is two blanks and the other fields keep their defaults. This tells the two
    // treatments apart: the name must be shown as it is, the rest as the text for none.
    bare.Name = QStringLiteral("  ");
    TCrapItem* item = tidy->Item;
    TInstalledApp* kept = item->App;
    // The record is swapped inside the live row, because the hint is asked for by node and reads
    // whatever the row's item points to.
    item->App = &bare;
    const QStringList empty = d.Form->SoftwareListHint(tidy->Node).split(QStringLiteral("\r\n"));
    // Put back before any ASSERT can leave the test: bare lives on this function's stack, and the
    // row would otherwise keep a pointer to it after the function returns.
    item->App = kept;
    ASSERT_EQ(empty.size(), 8);
    // The three blanks are one from the separator ": " and two from the name.
    EXPECT_EQ(empty[0], L.Columns[7] + QStringLiteral(":   "));
    for (int i = 1; i < 8; ++i) EXPECT_TRUE(empty[i].endsWith(QStringLiteral(": ") + L.Misc[60])) << i;
    for (const TRow& row : rows) {
        if (row.Group != L.Columns[38]) continue;
        const QStringList lines = d.Form->SoftwareListHint(row.Node).split(QStringLiteral("\r\n"));
        ASSERT_EQ(lines.size(), 2);
        // The two lines of a start-up row from the registry: the program's file, then key and
        // value name joined by " : ".
        EXPECT_EQ(lines[0], L.Columns[5] + QStringLiteral(": ") + row.Item->Filename);
        EXPECT_EQ(lines[1], L.Columns[6] + QStringLiteral(": ") + row.Item->StartApp.StartupByRegKey +
                                QStringLiteral(" : ") + row.Item->StartApp.StartupRegEntry);
    }
    // A start-up by a file names the file; a file row names the file alone.
    TCrapItem byFile;
    // A start-up entry with a file and no registry key, a kind that the laid-out machine does not
    // have. It is therefore built by hand and placed into an existing row.
    byFile.CrapType = ctStartup;
    byFile.Filename = kTidy + QStringLiteral("\\tidy.exe");
    byFile.StartApp.StartupByFile = QStringLiteral("C:\\Startup\\Tidy.lnk");
    const TRow* anyStartup = nullptr;
    // Keeps the last start-up row; any would do, since its contents are about to be replaced.
    for (const TRow& row : rows)
        if (row.Group == L.Columns[38]) anyStartup = &row;
    ASSERT_TRUE(anyStartup);
    // The item's contents are exchanged and not the pointer, so the node still leads to the same
    // item. The copy is written back once the hint has been checked.
    const TCrapItem saved = *anyStartup->Item;
    *anyStartup->Item = byFile;
    EXPECT_EQ(d.Form->SoftwareListHint(anyStartup->Node),
              L.Columns[5] + QStringLiteral(": ") + byFile.Filename + QStringLiteral("\r\n") + L.Columns[6] +
                  QStringLiteral(": C:\\Startup\\Tidy.lnk"));
    *anyStartup->Item = saved;
    const TRow* todo = Find(rows, kDesktop + QStringLiteral("todo.txt"));
    ASSERT_TRUE(todo);
    EXPECT_EQ(d.Form->SoftwareListHint(todo->Node), L.Columns[5] + QStringLiteral(": ") + todo->Caption);
    // The list shows the hint of a row.
    QString shown;
    // Calls the list's own handler with a column and an output text. This shows that the handler
    // is connected and gives the same text as a direct call of SoftwareListHint.
    d.Form->AdvResultsList1->OnGetItemHint(d.Form->AdvResultsList1, todo->Node, 1, shown);
    EXPECT_EQ(shown, L.Columns[5] + QStringLiteral(": ") + todo->Caption);
}

// The rows a run without questions ticks: all but the drivers and Windows' programs, and of the files only
// links.
void ExpectPreTicked(const std::vector<TRow>& Rows) {
    // Without this an empty list would pass, as the loop below would check nothing.
    ASSERT_FALSE(Rows.empty());
    for (const TRow& row : Rows) {
        // Drivers and Windows' own programs are never expected to be ticked, whatever kind of row
        // they are.
        const bool protectedGroup = row.Group == L.Columns[47] || row.Group == L.Columns[39];
        const bool document =
            row.Item && row.Item->CrapType == ctFile && !IsPreTickedFile(row.Item->Filename);
        EXPECT_EQ(row.Checked, !protectedGroup && !document) << row.Caption.toStdString();
    }
}

// Dark pixels inside a row's check box, in the list as painted.
int CheckMarkPixels(TAdvOutlookList* List, POGLItem Row) {
    TOutlookGroupedListControl* control = List->List();
    const QImage shot = control->viewport()->grab().toImage();
    const QRect rowRect = control->GetDisplayRect(Row);
    const QRect cell = List->GetCellRect(rowRect, 1);
    // A square of 7 by 7 points, 4 to the right of the cell's edge and centred on the row's
    // height: for a middle at 50 it covers 47 to 53. It is meant to lie inside the frame of the
    // box, so that the frame is not counted.
    const QRect box(cell.left() + 4, rowRect.center().y() - 3, 7, 7);
    int dark = 0;
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (shot.rect().contains(x, y) && qGray(shot.pixel(x, y)) < 96) ++dark;
    return dark;
}

TEST_F(SoftwareListWizardTest, ANewComputerFromItsMakerIsPreTickedAndTheBoxesShowIt) {
    Start([](TMachineFixture& M) {
        Maker(M, "ACME Corp");
        InstalledDaysAgo(M, 30);
    });
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    // Enlarged so that all rows fit in the painted part; a ticked row below the edge would be
    // counted as 0 dark points.
    d.Form->resize(900, 760);
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    std::vector<TRow> rows = Rows(d.Form);
    ExpectPreTicked(rows);
    const TRow* todo = Find(rows, kDesktop + QStringLiteral("todo.txt"));
    ASSERT_TRUE(todo);
    EXPECT_FALSE(todo->Checked) << "a document on the desktop is listed, never ticked unasked";
    const QStringList log = d.LogTexts();
    EXPECT_TRUE(log.contains(QStringLiteral("OEM=\"ACME Corp\"")));
    EXPECT_TRUE(log.contains(QStringLiteral("Days=30")));
    EXPECT_TRUE(log.contains(QStringLiteral("New OEM PC mode = TRUE")));
    // Lets the waiting paint and layout events run before the picture is taken and the points are
    // counted.
    QApplication::processEvents();
    EXPECT_TRUE(d.Screenshot(QStringLiteral("software_list_new_computer")));
    for (const TRow& row : rows) {
        const int dark = CheckMarkPixels(d.Form->AdvResultsList1, row.Node);
        // A ticked box needs at least 4 dark points and an empty one may have at most 1. The gap
        // between keeps a faint or half-painted mark from passing as either.
        if (row.Checked)
            EXPECT_GE(dark, 4) << "ticked: " << row.Caption.toStdString();
        else
            EXPECT_LE(dark, 1) << "not ticked: " << row.Caption.toStdString();
    }
    // Back to the building page and Next again: the same list with the same ticks.
    d.Back();
    EXPECT_EQ(d.Form->FStep, 2);
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    const std::vector<TRow> again = Rows(d.Form);
    ASSERT_EQ(again.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // Only the copied fields of the first snapshot are compared, not its pointers into the
        // list. The equal size asserted above keeps the index in range for both.
        EXPECT_EQ(again[i].Caption, rows[i].Caption);
        EXPECT_EQ(again[i].Checked, rows[i].Checked) << rows[i].Caption.toStdString();
    }
    EXPECT_EQ(d.LogTexts().filter(QStringLiteral("Listing Desktop junk...")).size(), 1) << "built once";
}

TEST_F(SoftwareListWizardTest, FullyAutomaticModeTicksTheSameRows) {
    Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    std::vector<TRow> ticked;
    d.Form->OnSoftwareListFilled = [](TVexloForm*) {};
    d.Click(d.Form->chkFullyAutomatic);
    // The removal run reads the ticks; they are looked at where it begins.
    bool seen = false;
    QTimer watch;
    // A timer with interval 0 fires whenever the event loop has nothing else to do, so it gets its
    // turn while Next is still running and lets the test look in halfway.
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Takes the first look only, since the removal run may go on to change the list. The form
        // is tested for null because the timer may fire when it is no longer there.
        if (!seen && d.Form && d.Form->FStep >= kStepUninstalling) {
            ticked = Rows(d.Form);
            seen = true;
        }
    });
    watch.start(0);
    d.Next();
    watch.stop();
    // If the step was never seen from the timer, the ticks are read from the list as Next left it.
    if (!seen) ticked = Rows(d.Form);
    ExpectPreTicked(ticked);
    // The machine has no maker and is not taken for a new one, so the ticks must come from the
    // automatic mode alone.
    EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("New OEM PC mode = False")));
}

TEST_F(SoftwareListWizardTest, UnderADebuggerNothingIsTicked) {
    Start([](TMachineFixture& M) {
        Maker(M, "ACME Corp");
        InstalledDaysAgo(M, 30);
        // The single difference from the machine that is ticked on its own: same maker, same age.
        // Rows without ticks are therefore due to the debugger.
        M.Facts([](TMachineFacts& Facts) { Facts.DebuggerPresent = 1; });
    });
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    const std::vector<TRow> rows = Rows(d.Form);
    ASSERT_FALSE(rows.empty());
    for (const TRow& row : rows) EXPECT_FALSE(row.Checked) << row.Caption.toStdString();
}

TEST_F(SoftwareListWizardTest, ANewComputerByItsMakerAndAge) {
    // The pairs mark both limits. With a known maker a computer is new at 99 days and no longer at
    // 100; without one it is new at 49 days and no longer at 50.
    const struct {
        const char* Maker;
        int Days;
        bool New;
    } cases[] = {{"ACME Corp", 30, true},   {"", 60, false}, {"ACME Corp", 99, true},
                 {"ACME Corp", 100, false}, {"", 49, true},  {"", 50, false}};
    for (const auto& c : cases) {
        // Each case has a machine of its own, so no maker's file or folder date from the case
        // before can remain.
        TWizardMachine m;
        // An empty name writes no file at all, which is the case of a computer without a maker.
        if (*c.Maker) Maker(m.F.Machine, c.Maker);
        InstalledDaysAgo(m.F.Machine, c.Days);
        m.Start();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        EXPECT_EQ(d.Form->IsNewOEMPC(), c.New) << c.Maker << " " << c.Days;
        // The last three lines are taken right after the question was asked, so IsNewOEMPC must
        // write these three, in this order, and nothing after them.
        const QStringList lines = d.Form->FLog.mid(d.Form->FLog.size() - 3);
        EXPECT_EQ(lines, (QStringList{QStringLiteral("OEM=\"") + QLatin1String(c.Maker) + u'"',
                                      QStringLiteral("Days=") + QString::number(c.Days),
                                      c.New ? QStringLiteral("New OEM PC mode = TRUE")
                                            : QStringLiteral("New OEM PC mode = False")}))
            << "three lines without time";
        d.Form->close();
    }
}

TEST_F(SoftwareListWizardTest, AnAbortClearsTheListAndBuildsItAgainNextTime) {
    Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    // Abort is clicked the first time the building page lets messages in.
    bool clicked = false;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        // Waits for both the building step and a visible button, and clicks once. The click
        // arrives from inside Next, while the build is letting messages through.
        if (!clicked && d.Form->FStep == kStepSoftwareListGenerating && d.Form->AbortBtn->isVisible()) {
            clicked = true;
            QTest::mouseClick(d.Form->AbortBtn, Qt::LeftButton);
        }
    });
    watch.start(0);
    d.Next();
    watch.stop();
    ASSERT_TRUE(clicked);
    EXPECT_TRUE(d.Form->FAborted);
    // This flag stays set after an abort so that the next pass builds the list again instead of
    // showing the emptied one.
    EXPECT_TRUE(d.Form->FRegenSoftList);
    EXPECT_EQ(d.Form->AdvResultsList1->GetItemCount(), 0);
    EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Abort button clicked!")));
}

// An Abort click while each source is listed: the build stops at its next item, the
// sources after it are not begun, the list is emptied and is built anew next time.
TEST(SoftwareListAbort, DuringEachSource) {
    // In the order in which the build goes through them, so that each case can name a log line of
    // the source that follows.
    enum TSource { sStartup, sPrograms, sDesktop, sStartMenu };
    const struct {
        TSource Source;
        const char* Name;
        const char* NotBegun;  // a log line of the next source
        DWORD Step;            // milliseconds each read of the clock takes
    } cases[] = {              // The start-up list has a few entries only: every look at the clock there
                 // finds the time for a pump gone by, so the click comes between two of them
                 // however many times the analysis before looked at the clock.
                 {sStartup, "start-up entries", "Found software: ", 801},
                 {sPrograms, "installed programs", "Listing Desktop junk...", 10},
                 {sDesktop, "desktop files", "Listing Start Menu junk...", 10},
                 {sStartMenu, "start-menu files", nullptr, 10}};
    for (const auto& c : cases) {
        TWizardMachine m;
        LayOut(m.F.Machine);
        // More files, so that the listings have items to stop between.
        for (int i = 0; i < 80; ++i)
            m.F.Machine.File(kCommonPrograms + QStringLiteral("Tidy Notes\\note%1.txt").arg(i), "note")
                .File(kDesktop + QStringLiteral("Notes\\note%1.txt").arg(i), "note");
        m.Start();
        MakeLinks();
        TWizardDriver d;
        ASSERT_TRUE(d.Show());
        TVexloForm* form = d.Form;
        // Finds the text anywhere in a line, not only at its beginning.
        const auto logHas = [form](const QString& Start) {
            for (const QString& line : form->FLog)
                if (line.contains(Start)) return true;
            return false;
        };
        // Counts the rows of one payload type directly in the live list. Nodes without an item are
        // passed over.
        const auto rowsOf = [form](TCrapType Type) {
            int n = 0;
            TAdvOutlookList* list = form->AdvResultsList1;
            for (POGLItem item = list->GetNextItem(nullptr); item; item = list->GetNextItem(item))
                if (const TCrapItem* crap = form->CrapItemOf(item); crap && crap->CrapType == Type) ++n;
            return n;
        };
        bool clicked = false;
        int rowsBefore = 0;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            // Acts once, and only while the list is being built.
            if (clicked || form->FStep != kStepSoftwareListGenerating) return;
            bool now = false;
            switch (c.Source) {
                case sStartup:
                    // Each condition says that this source has begun and the next has not. Here
                    // one start-up row is there and no desktop folder has been logged.
                    now = rowsOf(ctStartup) >= 1 && !logHas(QStringLiteral("Desktop dir "));
                    break;
                case sPrograms:
                    // Programs are caught earlier than their rows: a file count has been logged,
                    // but not yet the total of programs found.
                    now = logHas(QStringLiteral("Files: ")) && !logHas(QStringLiteral("Found software: "));
                    break;
                case sDesktop:
                    now = logHas(QStringLiteral("Added file: C:\\users")) &&
                          !logHas(QStringLiteral("Listing Start Menu junk..."));
                    break;
                case sStartMenu:
                    // Nothing follows the last source, so its first added file is enough.
                    now = logHas(QStringLiteral("Added file: C:\\ProgramData"));
                    break;
            }
            if (!now) return;
            clicked = true;
            // Taken before the click, to show later that there were rows to clear and that the
            // list was not empty all along.
            rowsBefore = form->AdvResultsList1->GetItemCount();
            QTest::mouseClick(form->AbortBtn, Qt::LeftButton);
        });
        watch.start(0);
        // The work takes time: each read of the clock moves it on, so the loops pump now and then.
        TestClock().SetTickCountStep(c.Step);
        d.Next();
        // Set back at once, so that the checks and the closing of the form no longer move the
        // clock.
        TestClock().SetTickCountStep(0);
        watch.stop();
        ASSERT_TRUE(clicked) << c.Name;
        EXPECT_GT(rowsBefore, 0) << c.Name;
        EXPECT_EQ(form->AdvResultsList1->GetItemCount(), 0) << c.Name;
        EXPECT_TRUE(form->FRegenSoftList) << c.Name;
        EXPECT_TRUE(form->FAborted) << c.Name;
        if (c.NotBegun) {
            EXPECT_FALSE(logHas(QLatin1String(c.NotBegun))) << c.Name;
        }
        if (c.Source == sStartMenu) {
            // The layout puts 82 files there: 80 notes, the text file in Accessories and the
            // shortcut. Fewer than 81 added means that the listing ended before it was through.
            const QStringList added = form->FLog.filter(QStringLiteral("Added file: C:\\ProgramData"));
            EXPECT_LT(added.size(), 81) << "stopped at its next item";
        }
        EXPECT_NE(form->FStep, kStepSoftwareListReady) << c.Name;
    }
}

// Bad desktops: damaged and looping links, folders deeper than the listing goes, names
// outside the code page, and no programs at all. Each is listed as far as it can be read.
TEST(SoftwareListBadInput, DamagedLinksLoopsDeepFoldersAndForeignNames) {
    TWizardMachine m;
    TMachineFixture& f = m.F.Machine;
    // The length of 8 takes in the zeros inside the text and the one that ends it. Without a
    // length the array would stop after the first letter.
    f.File(kDesktop + QStringLiteral("Broken.lnk"), QByteArray("L\0\0\0\x01\x14\x02", 8))
        .File(kDesktop + QString::fromUtf8("\xd0\x97\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x82\xd0\xba\xd0\xb8.txt"),
              "notes")
        .File(kDesktop + QStringLiteral("Trip.url"), "[InternetShortcut]\r\nURL=http://trip.example/\r\n");
    QString deep = kDesktop + QStringLiteral("d1");
    for (int i = 2; i <= 8; ++i) {
        // The file is written before the path grows, so the seven rounds fill d1 to d7. The last
        // name, d8, is added to the path but never used.
        f.File(deep + QStringLiteral("\\level.txt"), "x");
        deep += QStringLiteral("\\d%1").arg(i);
    }
    // A folder link that leads back to the desktop itself; a listing that entered it would find
    // the same files again on each level.
    f.Link(kDesktop + QStringLiteral("Loop"), kDesktop);
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_EQ(d.Form->FStep, 3);
    const std::vector<TRow> rows = Rows(d.Form);
    const QStringList desktop = Captions(rows, L.Columns[42]);
    EXPECT_TRUE(desktop.contains(kDesktop + QStringLiteral("Trip.url"))) << desktop.join(u'\n').toStdString();
    EXPECT_TRUE(desktop.contains(
        kDesktop + QString::fromUtf8("\xd0\x97\xd0\xb0\xd0\xbc\xd0\xb5\xd1\x82\xd0\xba\xd0\xb8.txt")))
        << "a name outside the code page is listed as it is";
    EXPECT_FALSE(desktop.contains(kDesktop + QStringLiteral("Broken.lnk")))
        << "a link that cannot be read is Windows' own";
    // The first level must be listed, so that the check for d7 below is about depth and not about
    // subfolders being left out altogether.
    EXPECT_TRUE(desktop.contains(kDesktop + QStringLiteral("d1\\level.txt")));
    for (const QString& caption : desktop) {
        EXPECT_FALSE(caption.contains(QStringLiteral("\\d7\\")))
            << "deeper than five folders: " << caption.toStdString();
        EXPECT_FALSE(caption.contains(QStringLiteral("\\Loop\\"))) << "a link to a folder is not entered";
    }
    EXPECT_TRUE(Captions(rows, L.Columns[40]).isEmpty()) << "no programs: the other sources are still listed";
    // No program was laid out, so both numbers are 0, and the build must still reach its end.
    EXPECT_TRUE(d.LogTexts().contains(QStringLiteral("Found software: 0 / 0")));
}

}  // namespace

namespace {

// Folders the user may not read, links that lead to themselves or to each other, and a
// name beyond the 16-bit characters: what can be read is listed, the rest is passed by.
TEST(SoftwareListBadInput, UnreadableFoldersAndLoopingLinks) {
    TWizardMachine m;
    TMachineFixture& f = m.F.Machine;
    const QString commonStartMenu = QStringLiteral("C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\");
    f.File(kDesktop + QStringLiteral("Private\\diary.txt"), "secret")
        .File(kDesktop + QStringLiteral("open.txt"), "open")
        .File(kDesktop + QString::fromUtf8("Trip \xF0\x9F\x8C\x8D.txt"), "globe")
        .File(commonStartMenu + QStringLiteral("Programs\\Locked\\tool.txt"), "tool")
        .Facts([&](TMachineFacts& Facts) {
            // Only the two folders are denied. The files in them were created before and do exist,
            // so if they are missing from the list it is because the folder could not be read.
            Facts.DeniedPaths << kDesktop + QStringLiteral("Private")
                              << commonStartMenu + QStringLiteral("Programs\\Locked");
        });
    m.Start();
    ASSERT_TRUE(Shortcut(kDesktop + QStringLiteral("Self.lnk"), kDesktop + QStringLiteral("Self.lnk")));
    // Ping is written before Pong exists, so Shortcut has to accept a target that is not there
    // yet. The next line closes the circle.
    ASSERT_TRUE(Shortcut(kDesktop + QStringLiteral("Ping.lnk"), kDesktop + QStringLiteral("Pong.lnk")));
    ASSERT_TRUE(Shortcut(kDesktop + QStringLiteral("Pong.lnk"), kDesktop + QStringLiteral("Ping.lnk")));
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady);
    const std::vector<TRow> rows = Rows(d.Form);
    const QStringList desktop = Captions(rows, L.Columns[42]);
    // Both file groups in one text, so that a denied file is noticed in whichever group it might
    // turn up.
    const QString all = desktop.join(u'\n') + u'\n' + Captions(rows, L.Columns[41]).join(u'\n');
    EXPECT_TRUE(desktop.contains(kDesktop + QStringLiteral("open.txt"))) << all.toStdString();
    EXPECT_TRUE(desktop.contains(kDesktop + QString::fromUtf8("Trip \xF0\x9F\x8C\x8D.txt")))
        << "a name beyond the 16-bit characters is listed as it is";
    for (const char* link : {"Self.lnk", "Ping.lnk", "Pong.lnk"})
        EXPECT_TRUE(desktop.contains(kDesktop + QLatin1String(link)))
            << link << ": a link to a link is read once, not followed";
    EXPECT_FALSE(all.contains(QLatin1String("diary.txt"))) << "a folder the user may not read";
    EXPECT_FALSE(all.contains(QLatin1String("tool.txt")));
}

// A profile Desktop that is a link out of the machine, as Wine links it into the host's
// home: its files are read and listed, and the machine refuses to remove them there.
// A desktop folder that leads out of the machine (Wine links it into the host's home) is
// neither entered nor offered; the log says why, and the files there stay.
TEST(SoftwareListBadInput, ADesktopOutsideTheMachineIsNotListed) {
    TWizardMachine m;
    TMachineFixture& f = m.F.Machine;
    // Replaces the desktop folder with a link to a folder beside the machine; the files written
    // next lie there and are reached through this link only.
    f.LinkOutside(kDesktop, QStringLiteral("home/Desktop"));
    f.WriteOutside(QStringLiteral("home/Desktop/notes.txt"), "host notes");
    f.WriteOutside(QStringLiteral("home/Desktop/Site.url"),
                   "[InternetShortcut]\r\nURL=http://a.example/\r\n");
    f.WriteOutside(QStringLiteral("home/Desktop/Album/photo.jpg"), "jpeg");
    m.Start();
    TWizardDriver d;
    ASSERT_TRUE(d.Show());
    d.Next();
    ASSERT_EQ(d.Form->FStep, kStepSoftwareListReady);
    const QStringList desktop = Captions(Rows(d.Form), L.Columns[42]);
    for (const char* name : {"notes.txt", "Site.url", "Album\\photo.jpg"}) {
        const QString path = kDesktop + QLatin1String(name);
        EXPECT_FALSE(desktop.contains(path)) << name << "\n" << desktop.join(u'\n').toStdString();
        EXPECT_FALSE(DeleteFileW(path)) << name;
        // Read directly after the deletion, before another call can replace the error code. It
        // must be the refusal and not "file not found", which would also make the deletion fail.
        EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED)) << name;
    }
    const QStringList log = d.LogTexts();
    const QString desktopDir = kDesktop.endsWith(u'\\') ? kDesktop : kDesktop + u'\\';
    EXPECT_EQ(std::count_if(log.begin(), log.end(),
                            [&](const QString& Line) {
                                // The closing backslash is cut off so that the line matches
                                // whether or not the log writes the folder with one.
                                return Line.startsWith(desktopDir.chopped(1)) &&
                                       Line.contains(QLatin1String("outside the machine folder"));
                            }),
              1)
        << log.join(u'\n').toStdString();
    // Reads the files back from outside: they must still be there with their contents unchanged
    // after the refused deletions.
    EXPECT_EQ(f.ReadOutside(QStringLiteral("home/Desktop/notes.txt")), QByteArray("host notes"));
    EXPECT_EQ(f.ReadOutside(QStringLiteral("home/Desktop/Album/photo.jpg")), QByteArray("jpeg"));
}

}  // namespace
