// The grouped list's drag engine, data object and format enumerator.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDragEnterEvent>
#include <stdexcept>

#include "components/ogl_drag_engine.h"
#include "grouped_list_control_fixture.h"

namespace {

// Both formats are registered while the program's statics are initialised, so the tests and their
// tables compare against the same two numbers. Registering one of these names again yields the
// same number, in whatever case it is written.
const CLIPFORMAT kDescriptor = OGLRegisterClipboardFormat(QStringLiteral("FileGroupDescriptorW"));
const CLIPFORMAT kContents = OGLRegisterClipboardFormat(QStringLiteral("FileContents"));

// Builds an offer as well as a request. Tymed is a set of bits, so several media can be given at
// once; ptd and lindex keep the defaults of TFormatEtc.
TFormatEtc Fmt(CLIPFORMAT Format, DWORD Tymed = TYMED_HGLOBAL, DWORD Aspect = DVASPECT_CONTENT) {
    TFormatEtc F;
    F.cfFormat = Format;
    F.tymed = Tymed;
    F.dwAspect = Aspect;
    return F;
}

class DragEngineTest : public GroupedListControlTest {
public:
    // The entries differ so that each kind of refusal can be provoked: one medium, two media, and
    // a file list offered under the icon aspect alone. The handler copies the vector when it is
    // called, so a test may assign another offer before it makes a data object.
    std::vector<TFormatEtc> Offered{Fmt(kDescriptor), Fmt(kContents, TYMED_HGLOBAL | TYMED_ISTREAM),
                                    Fmt(CF_HDROP, TYMED_HGLOBAL, DVASPECT_ICON)};
    std::vector<TFormatEtc> Asked;
    bool Throw = false;
    void SetUp() override {
        GroupedListControlTest::SetUp();
        List->OnOLEGetClipboardFormats = [this](TOutlookGroupedListControl*, std::vector<TFormatEtc>& F) {
            F = Offered;
        };
        List->OnOLEGetData = [this](TOutlookGroupedListControl*, const TFormatEtc& F, TStgMedium& Medium,
                                    HRESULT& Result) {
            // Recorded before the throw, so a request that ends in an exception is counted as
            // well.
            Asked.push_back(F);
            if (Throw) throw std::runtime_error("no data");
            Medium.tymed = TYMED_HGLOBAL;
            // The bytes name the format asked for: a request for format 13 would get "data of 13".
            // A test can thus tell that the right request reached the list.
            Medium.hGlobal = QByteArray("data of ") + QByteArray::number(F.cfFormat);
            Result = S_OK;
        };
    }
};

TEST(ClipboardFormats, NamesNumbersAndMimeNames) {
    // Registered formats lie from 0xC000 up on Windows, clear of the predefined ones such as
    // CF_HDROP.
    EXPECT_GE(kDescriptor, 0xC000);
    EXPECT_NE(kDescriptor, kContents);
    // Names are matched without regard to case, and an empty name is refused with 0, the value
    // that stands for no format throughout these calls.
    EXPECT_EQ(OGLRegisterClipboardFormat(QStringLiteral("filegroupdescriptorw")), kDescriptor);
    EXPECT_EQ(OGLRegisterClipboardFormat(QString()), 0);
    EXPECT_EQ(OGLClipboardFormatToMime(kDescriptor),
              QStringLiteral("application/x-qt-windows-mime;value=\"FileGroupDescriptorW\""));
    EXPECT_EQ(OGLClipboardFormatToMime(kContents),
              QStringLiteral("application/x-qt-windows-mime;value=\"FileContents\""));
    EXPECT_EQ(OGLClipboardFormatToMime(CF_HDROP), QStringLiteral("text/uri-list"));
    // One below the registered range and not a predefined format with a MIME name, so the answer
    // is an empty string rather than a made-up name.
    EXPECT_EQ(OGLClipboardFormatToMime(0xBFFF), QString());
    EXPECT_EQ(OGLMimeToClipboardFormat(QStringLiteral("text/uri-list")), CF_HDROP);
    EXPECT_EQ(OGLMimeToClipboardFormat(OGLClipboardFormatToMime(kContents)), kContents);
    EXPECT_EQ(OGLMimeToClipboardFormat(QStringLiteral("image/png")), 0);
}

// Looking a name up must leave the table of formats unchanged. If hasFormat or data registered the
// name on the way, the later OGLMimeToClipboardFormat would find a number instead of 0.
TEST_F(DragEngineTest, MimeNamesAskedOfTheDataRegisterNoFormat) {
    TOGLDataObject Data(List.get());
    struct Row {
        const char* Label;
        QString Name;
    };
    const Row Rows[] = {
        {"a name never registered", QStringLiteral("Asked For By Another Program")},
        {"a huge name", QString(1 << 20, QLatin1Char('n'))},
        {"an empty name", QString()},
    };
    for (const Row& R : Rows) {
        SCOPED_TRACE(R.Label);
        const QString Mime = QStringLiteral("application/x-qt-windows-mime;value=\"") + R.Name + u'"';
        EXPECT_FALSE(Data.hasFormat(Mime));
        EXPECT_TRUE(Data.data(Mime).isEmpty());
        EXPECT_EQ(OGLMimeToClipboardFormat(Mime), 0);
        EXPECT_EQ(OGLClipboardFormatToMime(OGLMimeToClipboardFormat(Mime)), QString());
    }
}

TEST_F(DragEngineTest, QueryGetDataByFormatMediumAndAspect) {
    TOGLDataObject Data(List.get());
    struct Row {
        const char* Label;
        TFormatEtc Request;
        HRESULT Expected;
    };
    // Registered, so it is a valid number, but no entry of Offered carries it. The refusal
    // therefore comes from the offer and not from a bad format.
    const CLIPFORMAT Unknown = OGLRegisterClipboardFormat(QStringLiteral("Not offered"));
    // Media match when they have one bit in common: TYMED_ISTREAM | TYMED_FILE against
    // TYMED_HGLOBAL | TYMED_ISTREAM shares TYMED_ISTREAM. The aspect has to match too, which is
    // why the file list is found only when the icon aspect is asked for.
    const Row Rows[] = {
        {"offered", Fmt(kDescriptor), S_OK},
        {"one shared medium is enough", Fmt(kContents, TYMED_ISTREAM | TYMED_FILE), S_OK},
        {"format not offered", Fmt(Unknown), DV_E_CLIPFORMAT},
        {"no shared medium", Fmt(kDescriptor, TYMED_FILE), DV_E_TYMED},
        {"other aspect", Fmt(kDescriptor, TYMED_HGLOBAL, DVASPECT_THUMBNAIL), DV_E_DVASPECT},
        {"the icon aspect of the file list", Fmt(CF_HDROP, TYMED_HGLOBAL, DVASPECT_ICON), S_OK},
    };
    for (const Row& R : Rows) EXPECT_EQ(Data.QueryGetData(R.Request), R.Expected) << R.Label;
    // The error is that of the last entry of the format.
    Offered = {Fmt(kDescriptor, TYMED_FILE), Fmt(kDescriptor, TYMED_HGLOBAL, DVASPECT_ICON)};
    // The first entry fails on the medium and the second on the aspect, so the aspect error is
    // left. Swapping the two entries below swaps the error. A new data object is made after each
    // change of Offered.
    TOGLDataObject Two(List.get());
    EXPECT_EQ(Two.QueryGetData(Fmt(kDescriptor)), DV_E_DVASPECT);
    Offered = {Fmt(kDescriptor, TYMED_HGLOBAL, DVASPECT_ICON), Fmt(kDescriptor, TYMED_FILE)};
    TOGLDataObject Three(List.get());
    EXPECT_EQ(Three.QueryGetData(Fmt(kDescriptor)), DV_E_TYMED);
}

TEST_F(DragEngineTest, GetDataAsksTheListAndAnswersItsResult) {
    TOGLDataObject Data(List.get());
    struct Row {
        const char* Label;
        TFormatEtc Request;
        HRESULT Expected;
        bool Asks;
    };
    TFormatEtc OtherDevice = Fmt(kDescriptor);
    // A request for a particular target device is refused although format, medium and aspect all
    // fit, and the list is not asked.
    OtherDevice.ptd = 1;
    const Row Rows[] = {
        {"offered", Fmt(kDescriptor), S_OK, true},
        {"not offered", Fmt(CF_UNICODETEXT), DV_E_CLIPFORMAT, false},
        {"wrong medium", Fmt(kDescriptor, TYMED_ISTORAGE), DV_E_TYMED, false},
        {"another target device", OtherDevice, DV_E_FORMATETC, false},
    };
    for (const Row& R : Rows) {
        // Emptied for each row, so that the count below shows whether this one request reached the
        // handler.
        Asked.clear();
        TStgMedium Medium;
        EXPECT_EQ(Data.GetData(R.Request, Medium), R.Expected) << R.Label;
        EXPECT_EQ(Asked.size(), R.Asks ? 1u : 0u) << R.Label;
        if (R.Asks) {
            EXPECT_EQ(Medium.hGlobal, QByteArray("data of ") + QByteArray::number(kDescriptor));
        }
    }
    // An exception from the handler must not leave GetData; it becomes E_FAIL. The medium is reset
    // as well, so a caller cannot take the "old" bytes for an answer.
    Throw = true;
    TStgMedium Medium;
    Medium.hGlobal = "old";
    EXPECT_EQ(Data.GetData(Fmt(kDescriptor), Medium), E_FAIL);
    EXPECT_TRUE(Medium.hGlobal.isEmpty());
    EXPECT_EQ(Medium.tymed, TYMED_NULL);
    List->OnOLEGetData = nullptr;
    EXPECT_EQ(Data.GetData(Fmt(kDescriptor), Medium), E_FAIL) << "no handler";
}

TEST_F(DragEngineTest, TheOtherCallsOfTheDataObject) {
    TOGLDataObject Data(List.get());
    TStgMedium Medium;
    TFormatEtc Out = Fmt(CF_UNICODETEXT);
    DWORD Connection = 0;
    // Starts as a real address, so that the null found afterwards proves EnumDAdvise wrote to it
    // even though it answers E_NOTIMPL.
    void* Enum = &Connection;
    EXPECT_EQ(Data.GetDataHere(Fmt(kDescriptor), Medium), E_NOTIMPL);
    EXPECT_EQ(Data.SetData(Fmt(kDescriptor), Medium, true), E_NOTIMPL);
    EXPECT_EQ(Data.DAdvise(Fmt(kDescriptor), 0, nullptr, Connection), E_NOTIMPL);
    EXPECT_EQ(Data.DUnadvise(1), E_NOTIMPL);
    EXPECT_EQ(Data.EnumDAdvise(Enum), E_NOTIMPL);
    EXPECT_EQ(Enum, nullptr);
    EXPECT_EQ(Data.GetCanonicalFormatEtc(Fmt(kDescriptor), Out), DATA_S_SAMEFORMATETC);
    EXPECT_EQ(Out, Fmt(CF_UNICODETEXT)) << "the output is left alone";
}

TEST_F(DragEngineTest, EnumFormatEtcByDirection) {
    TOGLDataObject Data(List.get());
    std::unique_ptr<TOGLEnumFormatEtc> Enum;
    // Only the get direction has an enumerator. For the set direction the answer is OLE_S_USEREG
    // and the pointer stays empty, so a caller must look at the result before using it.
    EXPECT_EQ(Data.EnumFormatEtc(DATADIR_SET, Enum), OLE_S_USEREG);
    EXPECT_FALSE(Enum);
    ASSERT_EQ(Data.EnumFormatEtc(DATADIR_GET, Enum), S_OK);
    ASSERT_TRUE(Enum);
    EXPECT_EQ(Enum->Position(), 0);
    TFormatEtc All[5];
    DWORD Fetched = 0;
    // Five are asked for and three exist, yet the answer is S_OK. The caller learns the real
    // number from Fetched alone and must not read the array beyond it.
    EXPECT_EQ(Enum->Next(5, All, &Fetched), S_OK);
    ASSERT_EQ(Fetched, 3u);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(All[i], Offered[std::size_t(i)]) << i;
}

TEST_F(DragEngineTest, EnumeratorNextSkipResetClone) {
    TOGLEnumFormatEtc Enum(List.get(), 0, Offered);
    TFormatEtc Got[4];
    // A value no call here returns, so a Fetched that was not written would show. Next answers
    // S_OK as soon as one entry is copied and S_FALSE when none is left.
    DWORD Fetched = 99;
    EXPECT_EQ(Enum.Next(2, Got, &Fetched), S_OK);
    EXPECT_EQ(Fetched, 2u);
    EXPECT_EQ(Got[1], Offered[1]);
    EXPECT_EQ(Enum.Next(4, Got, &Fetched), S_OK) << "more than remain: the rest";
    EXPECT_EQ(Fetched, 1u);
    EXPECT_EQ(Got[0], Offered[2]);
    EXPECT_EQ(Enum.Next(1, Got, &Fetched), S_FALSE) << "at the end";
    EXPECT_EQ(Fetched, 0u);
    EXPECT_EQ(Enum.Next(1, Got, nullptr), S_FALSE) << "Fetched is optional";

    struct Row {
        const char* Label;
        int From;
        DWORD Count;
        HRESULT Expected;
        int Position;
    };
    // Skip answers S_OK only while an entry remains after it. From 0, skipping 2 of 3 leaves one;
    // from 1, skipping 2 lands on 3, the end, and gives S_FALSE. The position stops at 3: from 1,
    // skipping 10 does not lead to 11.
    const Row Rows[] = {
        {"within", 0, 1, S_OK, 1},
        {"up to the last", 0, 2, S_OK, 2},
        {"exactly the rest", 1, 2, S_FALSE, 3},
        {"past the end", 1, 10, S_FALSE, 3},
        {"at the end", 3, 1, S_FALSE, 3},
    };
    for (const Row& R : Rows) {
        TOGLEnumFormatEtc E(List.get(), R.From, Offered);
        EXPECT_EQ(E.Skip(R.Count), R.Expected) << R.Label;
        EXPECT_EQ(E.Position(), R.Position) << R.Label;
    }
    TOGLEnumFormatEtc Past(List.get(), 0, Offered);
    Past.Skip(10);
    EXPECT_EQ(Past.Next(1, Got, &Fetched), S_FALSE) << "no format repeats after skipping past the end";
    EXPECT_EQ(Fetched, 0u);

    EXPECT_EQ(Past.Reset(), S_OK);
    EXPECT_EQ(Past.Position(), 0);
    Past.Skip(1);
    std::unique_ptr<TOGLEnumFormatEtc> Copy;
    ASSERT_EQ(Past.Clone(Copy), S_OK);
    ASSERT_TRUE(Copy);
    EXPECT_EQ(Copy->Position(), 1);
    // The original goes back to 0 while the copy was taken at 1. If they shared a position, the
    // copy would now return the first entry.
    Past.Reset();
    EXPECT_EQ(Copy->Next(1, Got, &Fetched), S_OK);
    EXPECT_EQ(Got[0], Offered[1]) << "the copy keeps its own position";
}

TEST_F(DragEngineTest, QueryContinueDragAndFeedback) {
    TOGLDragEngine& Engine = *List->GetDragEngine();
    struct Row {
        const char* Label;
        bool Escape;
        DWORD Keys;
        HRESULT Expected;
    };
    // Escape is decided before the buttons. After that two buttons cancel, one keeps the drag
    // going and none means a drop. Shift and Control have no part in the decision.
    const Row Rows[] = {
        {"Escape", true, MK_LBUTTON, DRAGDROP_S_CANCEL},
        {"Escape without buttons", true, 0, DRAGDROP_S_CANCEL},
        {"both buttons", false, MK_LBUTTON | MK_RBUTTON, DRAGDROP_S_CANCEL},
        {"left", false, MK_LBUTTON | MK_SHIFT, S_OK},
        {"right", false, MK_RBUTTON, S_OK},
        {"none", false, MK_CONTROL, DRAGDROP_S_DROP},
    };
    for (const Row& R : Rows) EXPECT_EQ(Engine.QueryContinueDrag(R.Escape, R.Keys), R.Expected) << R.Label;
    EXPECT_EQ(Engine.GiveFeedback(DROPEFFECT_COPY), DRAGDROP_S_USEDEFAULTCURSORS);
    EXPECT_EQ(List->GetDragEngine(), &Engine) << "made once and kept";
}

TEST_F(DragEngineTest, KeyStatesAndModifiers) {
    EXPECT_EQ(
        TOGLDragEngine::KeyStateOf(Qt::ControlModifier | Qt::AltModifier, Qt::LeftButton | Qt::RightButton),
        MK_CONTROL | MK_ALT | MK_LBUTTON | MK_RBUTTON);
    // The button bit is left out, since ShiftOf returns keyboard modifiers only.
    EXPECT_EQ(TOGLDragEngine::ShiftOf(MK_SHIFT | MK_LBUTTON), Qt::ShiftModifier);
}

TEST_F(DragEngineTest, TheEngineHoldsTheDragOverTheListAndOffersItsData) {
    TOGLDragEngine& Engine = *List->GetDragEngine();
    List->OnOLEDragOver = [](TOutlookGroupedListControl*, const QMimeData*, Qt::KeyboardModifiers, QPoint,
                             TDragState, TDropEffect&, bool& Accept) { Accept = true; };
    QMimeData Foreign;
    Foreign.setText(QStringLiteral("x"));
    // The engine takes screen coordinates, so the point in the viewport is mapped first. It lies
    // over the group Programs, which becomes the drop target below.
    const QPoint Screen = Viewport()->mapToGlobal(QPoint(200, 30));
    DWORD Effect = DROPEFFECT_COPY;
    EXPECT_EQ(Engine.DragEnter(&Foreign, MK_LBUTTON, Screen, Effect), S_OK);
    EXPECT_TRUE(Engine.GetDropActive());
    EXPECT_EQ(Engine.GetDataObject(), &Foreign);
    EXPECT_EQ(Name(List->DropTargetGroup()), "Programs");
    EXPECT_EQ(Engine.DragOver(MK_LBUTTON, Screen, Effect), S_OK);
    EXPECT_EQ(Effect, DROPEFFECT_COPY);
    EXPECT_EQ(Engine.DragLeave(), S_OK);
    EXPECT_FALSE(Engine.GetDropActive());
    EXPECT_FALSE(List->DropTargetGroup());
    // While a drag was over the list, GetDataObject returned the data being dragged, which the
    // caller must not delete. Idle again, the engine makes an object that the caller owns, hence
    // the unique_ptr.
    std::unique_ptr<QMimeData> Own(Engine.GetDataObject());
    auto* Data = dynamic_cast<TOGLDataObject*>(Own.get());
    ASSERT_TRUE(Data) << "without a drag over the list, a data object of the list";
    EXPECT_EQ(Data->formats(),
              (QStringList{OGLClipboardFormatToMime(kDescriptor), OGLClipboardFormatToMime(kContents),
                           QStringLiteral("text/uri-list")}));
    EXPECT_EQ(Data->data(OGLClipboardFormatToMime(kDescriptor)),
              QByteArray("data of ") + QByteArray::number(kDescriptor));
    ASSERT_FALSE(Asked.empty());
    Asked.clear();
    Data->data(OGLClipboardFormatToMime(kContents));
    ASSERT_EQ(Asked.size(), 1u);
    EXPECT_EQ(Asked[0].lindex, 0) << "a FileContents name asks for the first entry";

    QMimeData Supplied;
    // Supplied lives on the stack, so this result must not go into an owning pointer as Own did.
    List->OnOLEGetDataObject = [&](TOutlookGroupedListControl*, QMimeData*& Out) { Out = &Supplied; };
    EXPECT_EQ(Engine.GetDataObject(), &Supplied) << "the list's event may supply one";

    Effect = DROPEFFECT_MOVE;
    Engine.DragEnter(&Foreign, MK_LBUTTON, Screen, Effect);
    // A drop ends the active state by itself; no DragLeave follows it.
    EXPECT_EQ(Engine.Drop(&Foreign, 0, Screen, Effect), S_OK);
    EXPECT_FALSE(Engine.GetDropActive());
}

TEST_F(DragEngineTest, ARefusedDragEnterLeavesTheEngineIdle) {
    QMimeData Foreign;
    Foreign.setText(QStringLiteral("x"));
    // This test sets no OnOLEDragOver handler to accept the drag. The event goes straight to the
    // viewport and is handled before sendEvent returns.
    QDragEnterEvent Enter(QPoint(200, 30), Qt::CopyAction, &Foreign, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(Viewport(), &Enter);
    EXPECT_FALSE(Enter.isAccepted());
    EXPECT_FALSE(List->GetDragEngine()->GetDropActive());
}

TEST_F(DragEngineTest, ADragFromTheListCarriesTheListsDataObject) {
    List->OnOLEDragAllowed = [](TOutlookGroupedListControl*, POGLItem, bool& Allowed) { Allowed = true; };
    QStringList Formats;
    QByteArray Descriptor;
    List->SetDragRunner(
        [&](TOutlookGroupedListControl*, QMimeData* Data, const QImage&, QPoint, TDropEffect) {
            // The runner stands in for the platform's drag loop and owns the data it is given.
            // Everything needed is read out here, because the object is gone when the lambda
            // returns.
            std::unique_ptr<QMimeData> Owned(Data);
            Formats = Data->formats();
            Descriptor = Data->data(OGLClipboardFormatToMime(kDescriptor));
            return DROPEFFECT_COPY;
        });
    List->SetFocusedItem(Row(Programs, 1));
    List->DoOLEDragging(QPoint(200, 40));
    EXPECT_EQ(Formats.size(), 3);
    EXPECT_EQ(Descriptor, QByteArray("data of ") + QByteArray::number(kDescriptor));
    EXPECT_FALSE(List->Dragging());
}

}  // namespace
