// The results list's rows dragged and dropped (a file-group descriptor, a file
// list, a drag between two lists), regrouping by another column, the header's
// colour styles and the demo data.
#include <sys/stat.h>
#include <unistd.h>
#include <QDragEnterEvent>
#include <QMimeData>
#include <QUrl>
#include <QtEndian>

#include "foundation/rng_utils.h"
#include "foundation/smart_updater.h"
#include "platform/message_pump.h"
#include "results_list_fixture.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"
#include "support/windows/screenshot.h"

namespace {

QString DescriptorMime() {
    return OGLClipboardFormatToMime(CF_FILEGROUPDESCRIPTOR());
}

// An Index of -1 is OLE's value for the data as a whole; a FileContents request gives the number
// of one entry instead. Medium and aspect keep the defaults of TFormatEtc.
TFormatEtc Request(CLIPFORMAT Format, LONG Index = -1) {
    TFormatEtc F;
    F.cfFormat = Format;
    F.lindex = Index;
    return F;
}

// The group rows at the top of a list, in list order.
std::vector<TOutlookGroup*> GroupsInOrder(TAdvOutlookList& L) {
    // The order comes from the chain of sibling rows and the group object from GetGroup, matched
    // through OGLItem, because the index of a group need not be its place in the list. The
    // pointers belong to the list, so tests call this again after regrouping.
    std::vector<TOutlookGroup*> Out;
    for (POGLItem G = L.GetFirstGroupItem(); G; G = G->NextSibling)
        for (int i = 0; i < L.GetGroupCount(); ++i)
            if (L.GetGroup(i)->OGLItem == G) Out.push_back(L.GetGroup(i));
    return Out;
}

class ResultsExtrasTest : public ResultsListTest {
public:
    TOutlookGroup* Programs = nullptr;
    TOutlookGroup* Drivers = nullptr;
    void SetUp() override {
        ResultsListTest::SetUp();
        RegistryColumns();
        // Each text is split at the bars into the strings of one row, so the first string is the
        // path. That path is what the drop tests compare and what file contents are looked up by.
        Programs =
            Group(QStringLiteral("Programs"), {"C:\\App\\app.exe|Entry|1", "C:\\App\\help.txt|Help|2"});
        Drivers = Group(QStringLiteral("Drivers"), {"C:\\Windows\\x.sys|Driver|3"});
    }
    // Sets by hand the group that a drag over the list would have chosen, so that Drop works
    // without drag events or a visible window.
    POGLItem Target(TOutlookGroup* G) {
        L->List()->SetDropTargetGroup(G->OGLItem);
        return G->OGLItem;
    }
    // Calls the list's drop handler directly. The point can stay empty, since the receiving group
    // is the one set through Target, and the resulting effect is ignored.
    void Drop(const QMimeData& Data) {
        TDropEffect Effect = DROPEFFECT_COPY;
        L->OnListOLEDrop(&Data, Qt::NoModifier, QPoint(), Data.formats(), Effect);
    }
    QStringList Strings(POGLItem Row) const {
        QStringList Out;
        for (int i = 0; i < Row->Data.data->Count(); ++i) Out << Row->Data.data->Strings(i);
        return Out;
    }
    QStringList ChildCaptions(TOutlookGroup* G) const {
        QStringList Out;
        for (int i = 0; i < G->GetChildCount(); ++i) Out << Child(G, i)->Data.data->Strings(0);
        return Out;
    }
};

TEST(FileGroupDescriptor, EntriesAreWrittenAndReadBack) {
    // Longer than the 260 characters of the name field in a descriptor entry, the terminating zero
    // included, so 259 of them come back.
    const QString Long(300, QLatin1Char('x'));
    const QByteArray Block = BuildFileGroupDescriptor({QStringLiteral("1|C:\\a|b|"), Long});
    // The block is a count of 4 bytes followed by 592 bytes for each entry, all numbers
    // little-endian: 4 + 2 * 592 = 1188 bytes.
    ASSERT_EQ(Block.size(), 4 + 2 * 592);
    EXPECT_EQ(qFromLittleEndian<quint32>(Block.constData()), 2u);
    // The offsets below count from the start of the first entry, just after the count.
    const char* Entry = Block.constData() + 4;
    EXPECT_EQ(qFromLittleEndian<quint32>(Entry), 0x44u) << "attributes and size given";
    EXPECT_EQ(qFromLittleEndian<quint32>(Entry + 36), 0x80u) << "normal file";
    EXPECT_EQ(qFromLittleEndian<quint32>(Entry + 68), 128u) << "size";
    bool Ok = false;
    const QStringList Names = ParseFileGroupDescriptor(Block, &Ok);
    EXPECT_TRUE(Ok);
    ASSERT_EQ(Names.size(), 2);
    EXPECT_EQ(Names[0], QStringLiteral("1|C:\\a|b|"));
    EXPECT_EQ(Names[1], Long.left(259)) << "cut to leave room for the terminating zero";

    struct Row {
        const char* Label;
        QByteArray Block;
    };
    // A block is read whole or not at all. Two bytes cannot hold the count, and 1187 bytes cannot
    // hold the two entries claimed. Read as a signed number, the huge count would be -1, and 4 -
    // 592 would pass a simple check against the length.
    const Row Bad[] = {
        {"empty", QByteArray()},
        {"no whole count", QByteArray("\x01\x00", 2)},
        {"shorter than it claims", Block.left(Block.size() - 1)},
        {"a huge count", QByteArray("\xFF\xFF\xFF\xFF", 4) + Block.mid(4)},
    };
    for (const Row& R : Bad) {
        EXPECT_TRUE(ParseFileGroupDescriptor(R.Block, &Ok).isEmpty()) << R.Label;
        EXPECT_FALSE(Ok) << R.Label;
    }
}

TEST_F(ResultsExtrasTest, DragsAreAllowedAndAcceptedBySetting) {
    QMimeData Files;
    // The leading slash makes the Windows path an absolute local URL; the list turns
    // "/C:/Temp/new.txt" into C:\Temp\new.txt when such a file is dropped.
    Files.setUrls({QUrl::fromLocalFile(QStringLiteral("/C:/Temp/a.txt"))});
    QMimeData Descriptor;
    Descriptor.setData(DescriptorMime(), BuildFileGroupDescriptor({QStringLiteral("a|")}));
    QMimeData Text;
    Text.setText(QStringLiteral("plain"));
    struct Row {
        const char* Label;
        TDragDropSetting Setting;
        const QMimeData* Data;
        TDragState State;
        bool Accept;
    };
    // On entering, the kind of data decides. The moves carry no data and follow the setting alone,
    // so the one on an enabled list is accepted even right after plain text was refused.
    const Row Rows[] = {
        {"a file list", ddEnabled, &Files, dsDragEnter, true},
        {"a descriptor", ddEnabled, &Descriptor, dsDragEnter, true},
        {"plain text", ddEnabled, &Text, dsDragEnter, false},
        {"a move keeps the enter's answer", ddEnabled, nullptr, dsDragMove, true},
        {"disabled", ddDisabled, &Files, dsDragEnter, false},
        {"disabled, moving", ddDisabled, nullptr, dsDragMove, false},
    };
    for (const Row& R : Rows) {
        L->DragDropSetting = R.Setting;
        // Starts as the opposite of what is expected, so the handler has to write the answer
        // itself. Allowed is set up in the same way further down.
        bool Accept = !R.Accept;
        TDropEffect Effect = DROPEFFECT_COPY;
        L->OnListOLEDragOver(R.Data, Qt::NoModifier, QPoint(), R.State, Effect, Accept);
        EXPECT_EQ(Accept, R.Accept) << R.Label;
        bool Allowed = R.Setting == ddDisabled;
        L->OnListOLEDragAllowed(Child(Programs, 0), Allowed);
        EXPECT_EQ(Allowed, R.Setting == ddEnabled) << R.Label;
    }
    L->DragDropSetting = ddEnabled;
    // Both events contradict the list's own answer: the first forbids a drag that the setting
    // allows, the second accepts the plain text that was refused above.
    L->OnOLEDragAllowed = [](TAdvOutlookList*, POGLItem, bool& Allowed) { Allowed = false; };
    L->OnOLEDragOver = [](TAdvOutlookList*, const QMimeData*, Qt::KeyboardModifiers, QPoint, TDragState,
                          TDropEffect&, bool& Accept) { Accept = true; };
    bool Allowed = true, Accept = false;
    TDropEffect Effect = DROPEFFECT_COPY;
    L->OnListOLEDragAllowed(Child(Programs, 0), Allowed);
    L->OnListOLEDragOver(&Text, Qt::NoModifier, QPoint(), dsDragEnter, Effect, Accept);
    EXPECT_FALSE(Allowed) << "the list's own event has the last word";
    EXPECT_TRUE(Accept);
}

TEST_F(ResultsExtrasTest, ADroppedFileListAddsOnlyNewPaths) {
    Target(Programs);
    QMimeData Files;
    // APP.exe differs from the existing app.exe in case only and counts as the same path. Of the
    // three files two are therefore added, which brings the group from two rows to four.
    Files.setUrls({QUrl::fromLocalFile(QStringLiteral("/C:/App/APP.exe")),
                   QUrl::fromLocalFile(QStringLiteral("/C:/Temp/new.txt")),
                   QUrl::fromLocalFile(QStringLiteral("/C:/Temp/other.txt"))});
    Drop(Files);
    EXPECT_EQ(ChildCaptions(Programs), (QStringList{"C:\\App\\app.exe", "C:\\App\\help.txt",
                                                    "C:\\Temp\\new.txt", "C:\\Temp\\other.txt"}));
    EXPECT_EQ(Strings(Child(Programs, 3)), QStringList{"C:\\Temp\\other.txt"})
        << "the path is the only string";
    EXPECT_EQ(L->GetFocusedItem(), Child(Programs, 3)) << "the last added row has the focus";
    // The target group is still set, so this drop does reach the group; it adds nothing because
    // all three paths are there by now.
    Drop(Files);
    EXPECT_EQ(Programs->GetChildCount(), 4) << "a second drop adds nothing";
    EXPECT_EQ(Drivers->GetChildCount(), 1);
}

TEST_F(ResultsExtrasTest, ADroppedDescriptorTakesTheTickState) {
    Target(Drivers);
    std::vector<QStringList> Raised;
    L->OnOLEItemDrop = [&](TAdvOutlookList*, POGLItem, const QStringList& S) { Raised.push_back(S); };
    QMimeData Data;
    // With tick boxes the part before the first bar is the tick state and the parts after it are
    // the row's strings. Thus "1|C:\a.sys|Driver A|rest" gives a ticked row of two strings.
    Data.setData(DescriptorMime(), BuildFileGroupDescriptor({QStringLiteral("1|C:\\a.sys|Driver A|rest"),
                                                             QStringLiteral("0|C:\\b.sys|Driver B|")}));
    const int CheckedBefore = L->GetCheckedCount();
    Drop(Data);
    ASSERT_EQ(Drivers->GetChildCount(), 3);
    const POGLItem A = Child(Drivers, 1), B = Child(Drivers, 2);
    EXPECT_EQ(Strings(A), (QStringList{"C:\\a.sys", "Driver A"})) << "the rest after the last | is dropped";
    EXPECT_EQ(A->iCheckState, 1);
    EXPECT_EQ(B->iCheckState, 0);
    // Adding a row also updates the group: one ticked row of three gives a count of 1 and the
    // state 2, neither unticked (0) nor ticked (1).
    EXPECT_EQ(Drivers->OGLItem->iCheckedCount, 1);
    EXPECT_EQ(Drivers->OGLItem->iCheckState, 2) << "one of three ticked";
    EXPECT_EQ(L->GetCheckedCount(), CheckedBefore + 1);
    // The event comes once for each added row and carries the strings as stored, without the tick
    // part.
    ASSERT_EQ(Raised.size(), 2u);
    EXPECT_EQ(Raised[1], (QStringList{"C:\\b.sys", "Driver B"}));
    EXPECT_EQ(L->GetFocusedItem(), B);

    // With no tick boxes there is no state to take off the front, so the leading "1" becomes an
    // ordinary first string. The target set at the start still holds, because OnListOLEDrop does
    // not clear it.
    L->SetCheckBoxes(false);
    Data.setData(DescriptorMime(), BuildFileGroupDescriptor({QStringLiteral("1|x|")}));
    Drop(Data);
    EXPECT_EQ(Strings(Child(Drivers, 3)), (QStringList{"1", "x"}))
        << "without tick boxes every part is a string";
}

TEST_F(ResultsExtrasTest, BadDropsAddNothing) {
    const int Rows = L->GetItemCount();
    QMimeData Text;
    Text.setText(QStringLiteral("C:\\x"));
    QMimeData Short;
    // The whole block would be 4 + 2 * 592 = 1188 bytes. Cut to 600 it still holds the first entry
    // completely, and even that entry must not be added.
    Short.setData(DescriptorMime(),
                  BuildFileGroupDescriptor({QStringLiteral("a|"), QStringLiteral("b|")}).left(600));
    QMimeData Files;
    Files.setUrls({QUrl::fromLocalFile(QStringLiteral("/C:/new"))});
    Target(Programs);
    Drop(Text);
    Drop(Short);
    EXPECT_EQ(L->GetItemCount(), Rows);
    // The file list is a good one this time and its path is new, so the missing group is the only
    // reason for adding nothing.
    L->List()->SetDropTargetGroup(nullptr);
    Drop(Files);
    EXPECT_EQ(L->GetItemCount(), Rows) << "no drop-target group";
    TDropEffect Effect = DROPEFFECT_COPY;
    L->OnListOLEDrop(nullptr, Qt::NoModifier, QPoint(), {}, Effect);
    EXPECT_EQ(L->GetItemCount(), Rows);
}

TEST_F(ResultsExtrasTest, TheDefaultFormatsAndTheDescriptorOfTheSelectedRows) {
    std::vector<TFormatEtc> Formats;
    L->OnListOLEGetClipboardFormats(Formats);
    ASSERT_EQ(Formats.size(), 3u);
    EXPECT_EQ(Formats[0].cfFormat, CF_FILEGROUPDESCRIPTOR());
    EXPECT_EQ(Formats[1].cfFormat, CF_FILECONTENTS());
    EXPECT_EQ(Formats[2].cfFormat, CF_FILEGROUPDESCRIPTOR());

    // Ticked directly in the row, so that its descriptor entry starts with 1 and the other one
    // with 0.
    Child(Programs, 1)->iCheckState = 1;
    // Selected in the reverse of list order, which shows that the entries follow the list and not
    // the order of selection.
    L->SelectItem(Child(Drivers, 0));
    L->SelectItem(Child(Programs, 1));
    int Asked = 0;
    // Asked once for each selected row. This handler adds nothing, so the entries below hold the
    // row's own strings, each closed by a bar.
    L->OnOLEGetItemData = [&](TAdvOutlookList*, POGLItem, TFastStringList&) { ++Asked; };
    TStgMedium Medium;
    HRESULT Result = E_FAIL;
    L->OnListOLEGetData(Request(CF_FILEGROUPDESCRIPTOR()), Medium, Result);
    ASSERT_EQ(Result, S_OK);
    EXPECT_EQ(Medium.tymed, TYMED_HGLOBAL);
    EXPECT_EQ(ParseFileGroupDescriptor(Medium.hGlobal),
              (QStringList{"1|C:\\App\\help.txt|Help|2|", "0|C:\\Windows\\x.sys|Driver|3|"}))
        << "in list order";
    EXPECT_EQ(Asked, 2);
    // Result still holds S_OK from the request before, so the E_FAIL below is written by this
    // call.
    L->OnListOLEGetData(Request(CF_UNICODETEXT), Medium, Result);
    EXPECT_EQ(Result, E_FAIL);
}

TEST_F(ResultsExtrasTest, FileContentsAreTheBytesOfAMachineFile) {
    TMachineFixture M;
    M.File(QStringLiteral("C:\\App\\help.txt"), "help text");
    ASSERT_TRUE(M.Open());
    // Together with the two rows of Programs this makes 259 entries, enough to go past index 255.
    // All the added rows name the same file, so a failure depends on the index and not on the
    // path.
    TOutlookGroup* Many = L->AddGroup(QStringLiteral("Many"));
    for (int i = 0; i < 257; ++i) {
        POGLItem Row;
        L->AddItem(Many, Row)->Add(QStringLiteral("C:\\App\\help.txt"));
    }
    L->List()->AddToSelection(Child(Programs, 0), false);
    L->List()->AddToSelection(Child(Programs, 1), false);
    for (int i = 0; i < 257; ++i) L->List()->AddToSelection(Child(Many, i), false);
    TStgMedium Medium;
    HRESULT Result = E_FAIL;
    // This request has to come first: it leaves the dragged files in DragFileList, and the index
    // of a FileContents request counts in that list.
    L->OnListOLEGetData(Request(CF_FILEGROUPDESCRIPTOR()), Medium, Result);
    ASSERT_EQ(L->DragFileList().size(), 259);
    struct Row {
        const char* Label;
        LONG Index;
        HRESULT Expected;
    };
    // Entry 0 is app.exe, which the machine does not have; entry 1 is help.txt. Indexes 0 to 255
    // are served. Index 256 is refused although the list has 259 entries, and -1, the usual value
    // for all the data, names no file.
    const Row Rows[] = {
        {"no such file", 0, E_FAIL}, {"a machine file", 1, S_OK}, {"the last entry served", 255, S_OK},
        {"index 256", 256, E_FAIL},  {"negative", -1, E_FAIL},    {"beyond the list", 400, E_FAIL},
    };
    for (const Row& R : Rows) {
        TStgMedium Contents;
        L->OnListOLEGetData(Request(CF_FILECONTENTS(), R.Index), Contents, Result);
        EXPECT_EQ(Result, R.Expected) << R.Label;
        if (R.Expected == S_OK) {
            EXPECT_EQ(Contents.hGlobal, QByteArray("help text")) << R.Label;
        }
    }
}

TEST_F(ResultsExtrasTest, FileContentsServeOnlyPlainFilesOfTheMachine) {
    TMachineFixture M;
    M.File(QStringLiteral("C:\\App\\empty.txt"))
        .Folder(QStringLiteral("C:\\App\\Sub"))
        .LinkOutside(QStringLiteral("C:\\App\\Out"), QStringLiteral("out"));
    M.WriteOutside(QStringLiteral("out/host.txt"), "host data");
    ASSERT_TRUE(M.Open());
    // The FIFO and the link to it are made with host calls, at the place where the machine keeps
    // C:\App. Opening a FIFO to read normally blocks until a writer comes, so serving one could
    // hang the program that asked.
    const QByteArray Fifo = M.HostPath(QStringLiteral("C:\\App\\pipe")).toLocal8Bit();
    ASSERT_EQ(::mkfifo(Fifo.constData(), 0666), 0);
    // The link's target is relative and is resolved in the link's own folder, so it leads to the
    // FIFO beside it.
    ASSERT_EQ(::symlink("pipe", M.HostPath(QStringLiteral("C:\\App\\topipe")).toLocal8Bit().constData()), 0);
    struct Row {
        const char* Label;
        const char* Path;
        HRESULT Expected;
    };
    const Row Rows[] = {
        {"an empty file", "C:\\App\\empty.txt", S_OK},
        {"a folder", "C:\\App\\Sub", E_FAIL},
        {"a FIFO", "C:\\App\\pipe", E_FAIL},
        {"a link to a FIFO", "C:\\App\\topipe", E_FAIL},
        {"climbing above the drive", "C:\\App\\..\\..\\..\\..\\etc\\passwd", E_FAIL},
        {"a host path", "/etc/passwd", E_FAIL},
        {"an empty first cell", "", E_FAIL},
    };
    TOutlookGroup* Files = L->AddGroup(QStringLiteral("Files"));
    for (const Row& R : Rows) {
        POGLItem Item;
        // The path is the first string of the row. Each row gets an entry even when that string is
        // empty, so entry i of DragFileList belongs to Rows[i].
        L->AddItem(Files, Item)->Add(QString::fromLatin1(R.Path));
        L->List()->AddToSelection(Item, false);
    }
    TStgMedium Medium;
    HRESULT Result = E_FAIL;
    L->OnListOLEGetData(Request(CF_FILEGROUPDESCRIPTOR()), Medium, Result);
    ASSERT_EQ(L->DragFileList().size(), qsizetype(std::size(Rows)));
    for (int i = 0; i < int(std::size(Rows)); ++i) {
        TStgMedium Contents;
        // Neither of the expected results, so a call that left Result alone would fail the test.
        Result = S_FALSE;
        L->OnListOLEGetData(Request(CF_FILECONTENTS(), i), Contents, Result);
        EXPECT_EQ(Result, Rows[i].Expected) << Rows[i].Label;
        // True for the empty file as well: success with no bytes and a refusal look the same in
        // the medium, and only Result tells them apart.
        EXPECT_TRUE(Contents.hGlobal.isEmpty()) << Rows[i].Label;
    }
    EXPECT_EQ(M.ReadOutside(QStringLiteral("out/host.txt")), QByteArray("host data"));
}

TEST_F(ResultsExtrasTest, SelectedRowsDraggedIntoASecondListMergeByCaptionAndSort) {
    TAdvOutlookList Second;
    Second.Columns().Add()->SetCaption(QStringLiteral("Group"));
    Second.Columns().Add()->SetCaption(QStringLiteral("Key"));
    // Has the same caption as a group of the source list. The dragged row must join it instead of
    // making a second group called Programs.
    TOutlookGroup* Existing = Second.AddGroup(QStringLiteral("Programs"));
    POGLItem Row;
    Second.AddItem(Existing, Row)->Add(QStringLiteral("C:\\Old"));
    Second.AddGroup(QStringLiteral("Zeta"));
    // Drivers is new to this list and arrives last, yet with sorted groups it has to come out
    // before Programs and Zeta.
    Second.SortSettings().SetSortGroups(true);
    L->SelectItem(Child(Programs, 1));
    L->SelectItem(Child(Drivers, 0));
    bool Accept = false;
    // The drop source must be another results list. The list's own inner control and the header of
    // the first list are refused in the two calls that follow.
    Second.OnListDragOver(L.get(), QPoint(), Accept);
    EXPECT_TRUE(Accept);
    Second.OnListDragOver(Second.List(), QPoint(), Accept);
    EXPECT_FALSE(Accept) << "not onto itself";
    Second.OnListDragOver(L->Header(), QPoint(), Accept);
    EXPECT_FALSE(Accept) << "not from another control";
    // Only the selected rows travel. Programs ends with C:\Old and help.txt, while app.exe, which
    // was not selected, stays behind.
    Second.OnListDragDrop(L.get(), QPoint());
    QStringList Groups;
    for (POGLItem G = Second.GetFirstGroupItem(); G; G = G->NextSibling) Groups << G->Data.data->Strings(0);
    EXPECT_EQ(Groups, (QStringList{"Drivers", "Programs", "Zeta"}));
    EXPECT_EQ(Second.GetGroupCount(), 3) << "a new group is registered";
    const POGLItem P = Second.CaptionToItem(QStringLiteral("Programs"), nullptr);
    ASSERT_TRUE(P);
    EXPECT_EQ(P->ChildCount, 2);
    QStringList Rows;
    // The order inside the group is left open here; the checks below ask only whether both rows
    // are present.
    for (TOGLItem* C = P->FirstChild; C; C = C->NextSibling) Rows << C->Data.data->Strings(0);
    EXPECT_TRUE(Rows.contains(QStringLiteral("C:\\Old")));
    EXPECT_TRUE(Rows.contains(QStringLiteral("C:\\App\\help.txt")));
    const POGLItem D = Second.CaptionToItem(QStringLiteral("Drivers"), nullptr);
    ASSERT_TRUE(D && D->FirstChild);
    EXPECT_EQ(Strings(D->FirstChild), (QStringList{"C:\\Windows\\x.sys", "Driver", "3"}));
}

TEST_F(ResultsExtrasTest, ADragBetweenListsOfTheProgramRunsThroughTheListsDrops) {
    TAdvOutlookList Second;
    Second.Columns().Add()->SetCaption(QStringLiteral("Group"));
    Second.Columns().Add()->SetCaption(QStringLiteral("Key"));
    L->SetDragType(dtVCL);
    L->SelectItem(Child(Drivers, 0));
    // The data object refers to the inner control of the source list. No drop-target group is set
    // on Second, and a file drop would add nothing without one, so the row can arrive only by way
    // of the drop between lists.
    TOGLDataObject Data(L->List());
    bool Accept = false;
    TDropEffect Effect = DROPEFFECT_COPY;
    Second.OnListOLEDragOver(&Data, Qt::NoModifier, QPoint(), dsDragEnter, Effect, Accept);
    EXPECT_TRUE(Accept);
    Second.OnListOLEDrop(&Data, Qt::NoModifier, QPoint(), Data.formats(), Effect);
    const POGLItem D = Second.CaptionToItem(QStringLiteral("Drivers"), nullptr);
    // Second had no groups before, so Drivers was made by the drop.
    ASSERT_TRUE(D);
    EXPECT_EQ(D->ChildCount, 1);
}

TEST_F(ResultsExtrasTest, RowsDraggedIntoAnotherListAreCopiedAndStayInTheirOwn) {
    TAdvOutlookList Second;
    Second.Columns().Add()->SetCaption(QStringLiteral("Group"));
    Second.Columns().Add()->SetCaption(QStringLiteral("Key"));
    // The second list needs a size and a visible viewport, because the events sent to it carry
    // real points.
    Second.resize(400, 240);
    Second.show();
    L->SetDragType(dtVCL);
    Show();
    // The system's drag loop: the data goes over the second list and is dropped there.
    std::vector<TDropEffect> Answers;
    L->List()->SetDragRunner(
        [&](TOutlookGroupedListControl*, QMimeData* Data, const QImage&, QPoint, TDropEffect Allowed) {
            std::unique_ptr<QMimeData> Owned(Data);
            // The effects allowed by the source are turned into Qt actions and offered to the
            // target. What the target does with the events then becomes the effect that is
            // returned, as a system drag would report it.
            Qt::DropActions Actions;
            if (Allowed & DROPEFFECT_COPY) Actions |= Qt::CopyAction;
            if (Allowed & DROPEFFECT_MOVE) Actions |= Qt::MoveAction;
            QWidget* Target = Second.List()->viewport();
            const QPoint At(120, 40);
            QDragEnterEvent Enter(At, Actions, Data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Target, &Enter);
            // The cast gives this return the type of the one at the end; a lambda without a stated
            // return type needs the same type in each of its returns.
            if (!Enter.isAccepted()) return TDropEffect(DROPEFFECT_NONE);
            EXPECT_EQ(Enter.dropAction(), Qt::CopyAction) << "the pointer shows a copy";
            QDragMoveEvent Move(At, Actions, Data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Target, &Move);
            EXPECT_EQ(Move.dropAction(), Qt::CopyAction) << "and keeps showing it";
            QDropEvent Drop(At, Actions, Data, Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(Target, &Drop);
            const TDropEffect Effect = !Drop.isAccepted()                    ? DROPEFFECT_NONE
                                       : Drop.dropAction() == Qt::CopyAction ? DROPEFFECT_COPY
                                       : Drop.dropAction() == Qt::MoveAction ? DROPEFFECT_MOVE
                                                                             : DROPEFFECT_NONE;
            Answers.push_back(Effect);
            return Effect;
        });
    QWidget* Viewport = L->List()->viewport();
    // The whole gesture is played on the source list: a press on the row, a move with the button
    // held and a release. The move goes 30 pixels, well beyond Qt's default drag distance of 10.
    const QPoint From = RowPoint(Child(Drivers, 0), 150);
    QTest::mousePress(Viewport, Qt::LeftButton, Qt::NoModifier, From);
    const QPoint To = From + QPoint(0, 30);
    // The button that caused the event is NoButton and the button held is the left one, which is
    // how Qt describes a move during a press.
    QMouseEvent Held(QEvent::MouseMove, QPointF(To), QPointF(Viewport->mapToGlobal(To)), Qt::NoButton,
                     Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Held);
    QTest::mouseRelease(Viewport, Qt::LeftButton, Qt::NoModifier, To);
    // Exactly one drag took place and it ended as a copy. The runner is called while the events
    // are being sent, so the answer is ready without running an event loop here.
    ASSERT_EQ(Answers, std::vector<TDropEffect>{DROPEFFECT_COPY});
    EXPECT_EQ(ChildCaptions(Drivers), QStringList{"C:\\Windows\\x.sys"}) << "the dragged row stays";
    EXPECT_EQ(L->GetItemCount(), 3);
    const POGLItem D = Second.CaptionToItem(QStringLiteral("Drivers"), nullptr);
    ASSERT_TRUE(D && D->FirstChild);
    EXPECT_EQ(Strings(D->FirstChild), (QStringList{"C:\\Windows\\x.sys", "Driver", "3"}));
}

class ResultsRegroupTest : public ResultsListTest {
public:
    // Only the addresses matter: each row points to its own element, so a row can be recognised
    // after regrouping has made new rows.
    int Objects[3] = {};
    void SetUp() override {
        ResultsListTest::SetUp();
        AddColumn(QStringLiteral("Group"), 50);
        AddColumn(QStringLiteral("Name"), 150);
        AddColumn(QStringLiteral("Vendor"), 150);
        AddColumn(QStringLiteral("Size"), 80);
        // Column 0 is the group caption, so the strings of a row start at column 1: "Alpha|Acme|1"
        // is name, vendor and size. Gamma in the next group has no size and serves as the short
        // row.
        Group(QStringLiteral("Programs"), {"Alpha|Acme|1", "Beta|Initech|2"});
        Group(QStringLiteral("Tools"), {"Gamma|Acme"});
        int i = 0;
        // The walk meets group rows too, and they are skipped. Alpha, Beta and Gamma get the tags
        // 10, 11 and 12 and the objects 0, 1 and 2.
        for (POGLItem P = L->GetNextItem(nullptr); P; P = L->GetNextItem(P)) {
            if (L->IsGroupItem(P)) continue;
            P->ItemObject = &Objects[i];
            P->Tag = 10 + i;
            ++i;
        }
        TOutlookGroup* First = GroupsInOrder(*L)[0];
        // The tick is written straight into the row, so the count of its group has to be set by
        // hand and the total of the list refreshed after it.
        Child(First, 0)->iCheckState = 1;
        First->OGLItem->iCheckedCount = 1;
        L->List()->RefreshCheckedCount();
    }
};

TEST_F(ResultsRegroupTest, RowsAreRegroupedByTheValuesOfTheNewColumn) {
    // Sorting by a column is in force before the change; regrouping has to reset it to -1, since
    // the strings change their columns.
    L->SortSettings().SetColumn(1);
    L->SetGroupColumn(2);
    EXPECT_EQ(L->GroupColumn(), 2);
    EXPECT_EQ(L->CurrentGroupColumn(), 2);
    EXPECT_EQ(L->SortSettings().Column(), -1);
    // Fetched after the change, because the groups of before have been replaced. Acme comes first
    // because Alpha, the first row of the list, has that vendor.
    const std::vector<TOutlookGroup*> Groups = GroupsInOrder(*L);
    ASSERT_EQ(Groups.size(), 2u);
    TOutlookGroup* Acme = Groups[0];
    TOutlookGroup* Initech = Groups[1];
    EXPECT_EQ(Acme->GetCaption(), QStringLiteral("Acme"));
    EXPECT_EQ(Initech->GetCaption(), QStringLiteral("Initech"));
    ASSERT_EQ(Acme->GetChildCount(), 2);
    EXPECT_EQ(Child(Acme, 0)->Data.data->Strings(0), QStringLiteral("Programs"))
        << "the old caption put back";
    // Alpha held Alpha, Acme, 1 under Programs. The vendor leaves the row to become the caption
    // and the old caption goes in front: Programs, Alpha, 1, still three strings. Gamma turns from
    // Gamma, Acme into Tools, Gamma.
    EXPECT_EQ(Child(Acme, 0)->Data.data->Count(), 3);
    EXPECT_EQ(Child(Acme, 0)->Data.data->Strings(1), QStringLiteral("Alpha"));
    EXPECT_EQ(Child(Acme, 0)->Data.data->Strings(2), QStringLiteral("1"));
    EXPECT_EQ(Child(Acme, 1)->Data.data->Strings(0), QStringLiteral("Tools"));
    EXPECT_EQ(Child(Acme, 1)->Data.data->Count(), 2) << "a short row";
    EXPECT_EQ(Child(Acme, 0)->ItemObject, &Objects[0]);
    EXPECT_EQ(Child(Acme, 1)->ItemObject, &Objects[2]);
    EXPECT_EQ(Child(Initech, 0)->Tag, 11);
    EXPECT_EQ(Initech->OGLItem->ItemObject, &Objects[1]) << "the group row takes the row's object too";
    // Acme receives Alpha with tag 10 and then Gamma with tag 12, and each row overwrites the tag
    // of the group row.
    EXPECT_EQ(Acme->OGLItem->Tag, 12) << "from its last row";
    EXPECT_EQ(Child(Acme, 0)->iCheckState, 1) << "the tick goes along";
    EXPECT_EQ(L->GetCheckedCount(), 1);
    EXPECT_EQ(L->GetItemCount(), 3);
    for (POGLItem P = L->GetNextItem(nullptr); P; P = L->GetNextItem(P)) EXPECT_TRUE(L->IsValidItem(P));
    // Three rows and two group rows. A larger number would mean that rows of the old grouping were
    // left behind.
    EXPECT_EQ(L->List()->ItemPointers().Count(), 5) << "the old rows are gone";
    // Back: the vendor goes back into the rows, the old caption comes out.
    L->SetGroupColumn(0);
    const std::vector<TOutlookGroup*> Back = GroupsInOrder(*L);
    ASSERT_EQ(Back.size(), 2u);
    TOutlookGroup* Programs = Back[0];
    EXPECT_EQ(Programs->GetCaption(), QStringLiteral("Programs"));
    ASSERT_EQ(Programs->GetChildCount(), 2);
    EXPECT_EQ(Child(Programs, 0)->Data.data->Strings(0), QStringLiteral("Alpha"));
    EXPECT_EQ(Child(Programs, 0)->Data.data->Strings(1), QStringLiteral("Acme"));
}

TEST_F(ResultsRegroupTest, NothingHappensForTheSameOrAnOutOfRangeColumn) {
    const int Rows = L->List()->ItemPointers().Count();
    const POGLItem First = L->GetFirstGroupItem();
    // The columns run from 0 to 3. Column 0 is the current one and 4 is the first number past the
    // end. The unchanged pointer to the first group row shows that nothing was rebuilt.
    for (int Value : {0, -1, 4, 100}) {
        L->SetGroupColumn(Value);
        EXPECT_EQ(L->GroupColumn(), 0) << Value;
        EXPECT_EQ(L->GetFirstGroupItem(), First) << Value;
        EXPECT_EQ(L->List()->ItemPointers().Count(), Rows) << Value;
    }
}

// Values met in several old groups, out of order, and rows too short for the
// new column: the groups come in the order of their first rows, each with its
// rows in list order.
TEST_F(ResultsListTest, RegroupingKeepsTheOrderOfRowsMetAcrossTheOldGroups) {
    AddColumn(QStringLiteral("Group"), 50);
    AddColumn(QStringLiteral("Name"), 150);
    AddColumn(QStringLiteral("Vendor"), 150);
    AddColumn(QStringLiteral("Size"), 80);
    TOutlookGroup* First = Group(QStringLiteral("G1"), {"a|Y|1", "b|X|2", "c|Y|3"});
    Group(QStringLiteral("G2"), {"d", "e|X|5", "f|Y|6"});
    Group(QStringLiteral("G3"), {"g|Z|7"});
    int Object = 0;
    // An object attached to a single string, there to show that regrouping copies the text of a
    // cell and not its object.
    Child(First, 0)->Data.data->PutObject(0, &Object);
    // Kept only to ask IsValidItem about it afterwards. The row is gone by then and must not be
    // dereferenced.
    const POGLItem OldRow = Child(First, 1);
    L->SetGroupColumn(2);
    EXPECT_FALSE(L->IsValidItem(OldRow)) << "the old rows are gone";
    struct Expected {
        const char* Caption;
        QStringList Rows;  // each row's strings joined by '|'
    };
    // Walking the rows in order, a opens Y, b opens X, c joins Y, d has no vendor and opens the
    // empty caption, e joins X, f joins Y and g opens Z.
    const Expected Want[] = {
        {"Y", {"G1|a|1", "G1|c|3", "G2|f|6"}},
        {"X", {"G1|b|2", "G2|e|5"}},
        {"", {"G2|d"}},
        {"Z", {"G3|g|7"}},
    };
    const std::vector<TOutlookGroup*> Groups = GroupsInOrder(*L);
    ASSERT_EQ(Groups.size(), std::size(Want));
    for (std::size_t g = 0; g < Groups.size(); ++g) {
        EXPECT_EQ(Groups[g]->GetCaption(), QString::fromLatin1(Want[g].Caption)) << g;
        QStringList Rows;
        for (int i = 0; i < Groups[g]->GetChildCount(); ++i) {
            const POGLItem Row = Child(Groups[g], i);
            EXPECT_TRUE(L->IsValidItem(Row));
            QStringList Cells;
            for (int c = 0; c < Row->Data.data->Count(); ++c) {
                Cells << Row->Data.data->Strings(c);
                EXPECT_EQ(Row->Data.data->Objects(c), nullptr) << "only the strings go along";
            }
            Rows << Cells.join(QLatin1Char('|'));
        }
        EXPECT_EQ(Rows, Want[g].Rows) << Want[g].Caption;
    }
    EXPECT_EQ(L->GetItemCount(), 7);
    // Seven rows and four group rows.
    EXPECT_EQ(L->List()->ItemPointers().Count(), 11);
    // Back: every full row has its strings of before; the short row keeps the
    // empty value it was grouped by.
    L->SetGroupColumn(0);
    QStringList Back;
    for (TOutlookGroup* G : GroupsInOrder(*L))
        for (int i = 0; i < G->GetChildCount(); ++i) {
            // The caption goes in front of the cells, so a line reads like the full row. For d
            // that is G2, d and an empty vendor, joined as "G2|d|".
            QStringList Cells{G->GetCaption()};
            for (int c = 0; c < Child(G, i)->Data.data->Count(); ++c)
                Cells << Child(G, i)->Data.data->Strings(c);
            Back << Cells.join(QLatin1Char('|'));
        }
    // The way back walks the regrouped list, not the original one: Y gives a, c, f, then X gives
    // b, e, then d and g follow. G1 therefore ends as a, c, b and G2 as f, e, d.
    EXPECT_EQ(Back,
              (QStringList{"G1|a|Y|1", "G1|c|Y|3", "G1|b|X|2", "G2|f|Y|6", "G2|e|X|5", "G2|d|", "G3|g|Z|7"}));
}

// A pump for work done meanwhile, and a clock on which a second passes at every
// look, so that the throttled pump runs at each call.
class TRegroupPump : public TMessagePump {
public:
    // May be left unset, in which case pumping does nothing.
    std::function<void()> OnPump;
    void ProcessMessages() override {
        if (OnPump) OnPump();
    }
};
class TRacingClock : public TClock {
public:
    // Each reading is 1000 milliseconds after the one before, so a throttle that compares two
    // readings finds a full second gone. Sleep returns at once, which keeps the test from really
    // waiting.
    DWORD TickCount() override { return FTicks += 1000; }
    void Sleep(DWORD) override {}
    QDateTime Now() override { return TestClock().Now(); }

private:
    DWORD FTicks = 1000;
};

// What the message pump removes while the rows move: an old row that has not
// moved yet stays out, and a new group with its rows is made again for the
// rows still to come.
TEST_F(ResultsRegroupTest, RowsAndGroupsRemovedWhileRegroupingAreLeftOut) {
    struct Case {
        const char* Label;
        std::function<void()> Remove;                         // once, at the first pump it can act in
        std::vector<std::pair<QString, QStringList>> Groups;  // caption and row names, by caption
        int Rows;
    };
    // In the first case Beta and Tools vanish before their turn, so Alpha alone arrives. In the
    // second the new Acme is deleted with Alpha inside; Gamma comes later and needs Acme again, so
    // the group is made a second time.
    const Case Cases[] = {
        {"old rows not yet moved",
         [&] {
             const std::vector<TOutlookGroup*> Old = GroupsInOrder(*L);
             L->DeleteItem(Child(Old[0], 1));  // Beta
             L->DeleteItem(Old[1]->OGLItem);   // Tools with Gamma
         },
         {{"Acme", {"Alpha"}}},
         1},
        {"a new group with its first row",
         [&] {
             const POGLItem Acme = L->CaptionToItem(QStringLiteral("Acme"), nullptr);
             // At the early pumps Acme may not exist yet or may still be empty. Nothing is removed
             // then, and the next pump tries again.
             if (Acme && Acme->ChildCount > 0) L->DeleteItem(Acme);
         },
         {{"Acme", {"Gamma"}}, {"Initech", {"Beta"}}},
         2},
    };
    for (const Case& C : Cases) {
        // Builds the list anew for each case, because the case before it has regrouped and removed
        // rows.
        SetUp();
        TRegroupPump Pump;
        bool Done = false;
        Pump.OnPump = [&] {
            if (Done) return;
            // The count of removals tells whether Remove really did something. Only then is the
            // case done, so the removal happens once and not at each later pump.
            const quint64 Before = L->List()->RowRemovals();
            C.Remove();
            Done = L->List()->RowRemovals() != Before;
        };
        TRacingClock Clock;
        // The pump and the clock go in before the throttle is reset, so that it starts afresh with
        // readings of the racing clock and not with a time from earlier work.
        SetMessagePump(&Pump);
        SetPlatformClock(&Clock);
        ResetSmartUpdate();
        L->SetGroupColumn(2);
        // Both are put back before anything is checked. Pump and Clock are locals of this loop,
        // and the program must not keep pointers to them past the end of the turn.
        SetPlatformClock(&TestClock());
        SetMessagePump(nullptr);
        EXPECT_TRUE(Done) << C.Label;
        std::vector<std::pair<QString, QStringList>> Groups;
        for (TOutlookGroup* G : GroupsInOrder(*L)) {
            QStringList Names;
            for (int i = 0; i < G->GetChildCount(); ++i) {
                EXPECT_TRUE(L->IsValidItem(Child(G, i))) << C.Label;
                const TFastStringList* Strings = Child(G, i)->Data.data.get();
                // After regrouping by vendor, string 0 is the old group caption and string 1 the
                // name. A row without a name shows as "?" and fails the comparison instead of
                // being read out of range.
                Names << (Strings && Strings->Count() > 1 ? Strings->Strings(1) : QStringLiteral("?"));
            }
            Groups.emplace_back(G->GetCaption(), Names);
        }
        // Sorted by caption, since the cases list their groups that way and the place of a group
        // made a second time is not what is tested.
        std::sort(Groups.begin(), Groups.end());
        EXPECT_EQ(Groups, C.Groups) << C.Label;
        EXPECT_EQ(L->GetItemCount(), C.Rows) << C.Label;
        EXPECT_EQ(L->List()->ItemPointers().Count(), C.Rows + int(C.Groups.size())) << C.Label;
    }
}

TEST_F(ResultsRegroupTest, TheHeaderLosesTheNewGroupColumn) {
    L->SetGroupColumn(2);
    QStringList Sections;
    for (const TListHeaderSection& S : L->Sections()) Sections << S.Text;
    // Vendor now supplies the group captions and so has no section of its own, while column 0
    // keeps its heading although it is no longer the group column.
    EXPECT_EQ(Sections, (QStringList{"Group", "Name", "Size"}));
}

TEST_F(ResultsExtrasTest, StylesColourTheHeader) {
    struct Row {
        const char* Label;
        int Style;
        TColor From, To;
    };
    // The order of the rows matters: the custom style sets no colours, so its row expects those
    // left by Whidbey just before it. A row put between the two would change what it has to
    // expect.
    const Row Rows[] = {
        {"Office 2003 blue", olsOffice2003Blue, 0xFCE1CB, 0xE0A57D},
        {"Office 2003 silver", olsOffice2003Silver, 0xECE2E1, 0xB39698},
        {"Office 2003 olive", olsOffice2003Olive, 0xCFF0EA, 0x8CC0B1},
        {"Office 2003 classic", olsOffice2003Classic, clWhite, clBtnFace},
        {"Office 2007 Luna", olsOffice2007Luna, clWhite, 0xFFD2AF},
        {"Office 2007 obsidian", olsOffice2007Obsidian, 0xF2F1F0, 0xC9C2BD},
        {"Windows XP", olsWindowsXP, clBtnFace, clBtnFace},
        {"Whidbey", olsWhidbey, clWhite, clBtnFace},
        {"custom keeps the colours", olsCustom, clWhite, clBtnFace},
        {"Office 2007 silver", olsOffice2007Silver, clWhite, 0xDCD7D4},
    };
    for (const Row& R : Rows) {
        L->SetComponentStyle(R.Style);
        for (int i = 0; i < L->Columns().Count(); ++i) {
            EXPECT_EQ(L->Columns().Items(i)->HeaderColor(), R.From) << R.Label << " column " << i;
            EXPECT_EQ(L->Columns().Items(i)->HeaderColorTo(), R.To) << R.Label << " column " << i;
        }
    }
}

TEST_F(ResultsExtrasTest, TestFillWithSuperGroups) {
    // The rows of the fixture are removed first, because the counts below are for the demo data
    // alone: 5 super groups with 4 groups each make 20 groups.
    L->ClearGroups();
    L->TestFill(true);
    EXPECT_EQ(L->ColumnCaptions(), (QStringList{"Group", "Col 1", "Col 2", "Col 3"}));
    EXPECT_EQ(L->GetSuperGroupCount(), 5);
    EXPECT_EQ(L->GetGroupCount(), 20);
    const POGLItem Super = L->List()->CaptionToItem(QStringLiteral("SuperGroup 3"), nullptr);
    ASSERT_TRUE(Super);
    EXPECT_EQ(Super->ChildCount, 4);
    // Searched for under its super group, the item found before, rather than among the top rows.
    const POGLItem G = L->List()->CaptionToItem(QStringLiteral("Group 3.4"), Super);
    ASSERT_TRUE(G);
    ASSERT_EQ(G->ChildCount, 10);
    // The first number of a cell is its column, counted from 0, and the second is its row, counted
    // from 1, so the tenth and last row ends in 10.
    EXPECT_EQ(Strings(G->LastChild), (QStringList{"cell [0,10]", "cell [1,10]", "cell [2,10]"}));

    L->SetStyle(olsOffice2003Blue);
    for (int i = 0; i < L->Columns().Count(); ++i) L->Columns().Items(i)->SetWidth(120);
    // Only that a picture was saved is checked, not how it looks. The columns are widened first so
    // that the cells have room.
    Show(520, 360);
    EXPECT_FALSE(SaveScreenshot(*L, QStringLiteral("testfill_styles")).isEmpty());
}

TEST_F(ResultsExtrasTest, TestFillWithoutSuperGroups) {
    // The number of rows in a group varies from 1 to 3, so the test checks the range and then the
    // text of as many rows as there are.
    InitalizeRNG();
    L->ClearGroups();
    L->TestFill(false);
    const std::vector<TOutlookGroup*> Groups = GroupsInOrder(*L);
    ASSERT_EQ(Groups.size(), 5u);
    for (int g = 0; g < 5; ++g) {
        TOutlookGroup* G = Groups[std::size_t(g)];
        EXPECT_EQ(G->GetCaption(), QStringLiteral("Group %1").arg(g + 1));
        EXPECT_GE(G->GetChildCount(), 1);
        EXPECT_LE(G->GetChildCount(), 3);
        for (int j = 0; j < G->GetChildCount(); ++j)
            EXPECT_EQ(Strings(Child(G, j)),
                      (QStringList{QStringLiteral("cell [0,%1] abcdefghijklmno").arg(j + 1),
                                   QStringLiteral("cell [1,%1] efghijklmnoprst").arg(j + 1),
                                   QStringLiteral("cell [2,%1] ijklmnoprstuvyz").arg(j + 1)}));
    }
}

TEST_F(ResultsExtrasTest, FilesDroppedOnAListThatAcceptsDropsGoUnderTheGroupAtThePoint) {
    // The list must be shown before RowPoint is used, because the events below find the group
    // through its place on the screen.
    Show();
    QWidget* Viewport = L->List()->viewport();
    // Here the target is chosen by the drag itself: entering over the row of Drivers makes that
    // group the target, with no call to Target as in the tests above.
    const QPoint OverDrivers = RowPoint(Drivers->OGLItem, 100);
    QMimeData Files;
    Files.setUrls({QUrl::fromLocalFile(QStringLiteral("/C:/Temp/dropped.txt"))});
    QDragEnterEvent Enter(OverDrivers, Qt::CopyAction | Qt::MoveAction, &Files, Qt::LeftButton,
                          Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Enter);
    ASSERT_TRUE(Enter.isAccepted());
    EXPECT_EQ(L->GetDropTargetGroup(), Drivers->OGLItem);
    QDragMoveEvent Move(OverDrivers, Qt::CopyAction | Qt::MoveAction, &Files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Move);
    EXPECT_TRUE(Move.isAccepted());
    QDropEvent Drop(OverDrivers, Qt::CopyAction | Qt::MoveAction, &Files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Drop);
    EXPECT_TRUE(Drop.isAccepted());
    EXPECT_EQ(ChildCaptions(Drivers), (QStringList{"C:\\Windows\\x.sys", "C:\\Temp\\dropped.txt"}));
    // A drop that comes in as an event clears the target when it is done, unlike a direct call of
    // OnListOLEDrop.
    EXPECT_FALSE(L->GetDropTargetGroup());

    // The setting is read at each drag, so a change takes effect on the next one without
    // rebuilding the list.
    L->DragDropSetting = ddDisabled;
    QDragEnterEvent Refused(OverDrivers, Qt::CopyAction, &Files, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport, &Refused);
    EXPECT_FALSE(Refused.isAccepted()) << "a disabled list refuses every drag";
}

}  // namespace
