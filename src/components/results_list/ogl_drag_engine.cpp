// The drag engine, the data object and the format enumerator of the grouped list.
#include "components/ogl_drag_engine.h"

#include <QHash>
#include <algorithm>
#include <new>

#include "components/outlook_grouped_list_control.h"

namespace {

const QString kWindowsMimePrefix = QStringLiteral("application/x-qt-windows-mime;value=\"");

// The two tables are filled together; Names keeps the spelling of the first registration. Numbers
// start at 0xC000, where Windows puts registered formats.
struct TFormatNames {
    QHash<QString, CLIPFORMAT> ByName;  // key in lower case
    QHash<CLIPFORMAT, QString> Names;
    CLIPFORMAT Next = 0xC000;
};

TFormatNames& FormatNames() {
    static TFormatNames Names;
    return Names;
}

}  // namespace

// If FileContents is registered first it gets 0xC000, and filecontents later gets 0xC000 again. An
// empty name or a full table gives 0, which means no format; stopping at 0xFFFF keeps Next from
// wrapping.
CLIPFORMAT OGLRegisterClipboardFormat(const QString& Name) {
    if (Name.isEmpty()) return 0;
    TFormatNames& N = FormatNames();
    const QString Key = Name.toLower();
    const auto It = N.ByName.constFind(Key);
    if (It != N.ByName.constEnd()) return It.value();
    if (N.Next == 0xFFFF) return 0;
    const CLIPFORMAT Format = N.Next++;
    N.ByName.insert(Key, Format);
    N.Names.insert(Format, Name);
    return Format;
}

QString OGLClipboardFormatToMime(CLIPFORMAT Format) {
    if (Format == CF_UNICODETEXT) return QStringLiteral("text/plain");
    if (Format == CF_HDROP) return QStringLiteral("text/uri-list");
    const QString Name = FormatNames().Names.value(Format);
    return Name.isEmpty() ? QString() : kWindowsMimePrefix + Name + QLatin1Char('"');
}

CLIPFORMAT OGLMimeToClipboardFormat(const QString& Mime) {
    if (Mime == QLatin1String("text/plain")) return CF_UNICODETEXT;
    if (Mime == QLatin1String("text/uri-list")) return CF_HDROP;
    // The prefix alone passes both tests, as it ends in a quote itself; it then gives an empty
    // name, which is never registered, so the answer is 0.
    if (!Mime.startsWith(kWindowsMimePrefix) || !Mime.endsWith(QLatin1Char('"'))) return 0;
    // Only looked up: a name another program asks for is not kept.
    const QString Name = Mime.mid(kWindowsMimePrefix.size(), Mime.size() - kWindowsMimePrefix.size() - 1);
    return FormatNames().ByName.value(Name.toLower(), 0);
}

// ---- TOGLEnumFormatEtc

TOGLEnumFormatEtc::TOGLEnumFormatEtc(TOutlookGroupedListControl* List, int Index,
                                     std::vector<TFormatEtc> Formats)
    : FOutlookGroupedList(List), FFormatEtcArray(std::move(Formats)), FIndex(Index) {}

// With 3 formats and the position at 2, a Count of 5 copies one and sets Fetched to 1. Null
// Elements copies nothing and leaves the position. The minimum is taken in 64 bits because a large
// Count does not fit an int.
HRESULT TOGLEnumFormatEtc::Next(DWORD Count, TFormatEtc* Elements, DWORD* Fetched) {
    const int Size = int(FFormatEtcArray.size());
    const int Remain = std::max(0, Size - FIndex);
    const int N = Elements ? int(std::min<qint64>(Count, Remain)) : 0;
    for (int i = 0; i < N; ++i) Elements[i] = FFormatEtcArray[std::size_t(FIndex + i)];
    FIndex += N;
    if (Fetched) *Fetched = DWORD(N);
    return N > 0 ? S_OK : S_FALSE;
}

HRESULT TOGLEnumFormatEtc::Skip(DWORD Count) {
    const int Size = int(FFormatEtcArray.size());
    // Compared in 64 bits; int(Count) is reached only for a Count below what remains, so it cannot
    // overflow.
    if (qint64(Size) - FIndex > qint64(Count)) {
        FIndex += int(Count);
        return S_OK;
    }
    FIndex = Size;
    return S_FALSE;
}

HRESULT TOGLEnumFormatEtc::Reset() {
    FIndex = 0;
    return S_OK;
}

// The copy starts at the current position and has its own formats, so the two advance
// independently; when memory runs out, Enum is left empty.
HRESULT TOGLEnumFormatEtc::Clone(std::unique_ptr<TOGLEnumFormatEtc>& Enum) const {
    try {
        Enum = std::make_unique<TOGLEnumFormatEtc>(FOutlookGroupedList.data(), FIndex, FFormatEtcArray);
        return S_OK;
    } catch (const std::bad_alloc&) {
        Enum.reset();
        return E_FAIL;
    }
}

// ---- TOGLDataObject

TOGLDataObject::TOGLDataObject(TOutlookGroupedListControl* AOwner) : FOwner(AOwner) {
    if (AOwner) AOwner->DoGetOLEClipboardFormats(FFormatEtcArray);
}

// Goes on past a mismatch, since one format may be offered on several media; a failure reports the
// last entry of that format. The medium is a bit mask and one shared bit is enough: an offer of 1
// meets a request of 3 but not of 2. The target device is compared only in GetData.
HRESULT TOGLDataObject::QueryGetData(const TFormatEtc& FormatEtc) const {
    HRESULT Result = DV_E_CLIPFORMAT;
    for (const TFormatEtc& Offered : FFormatEtcArray) {
        if (Offered.cfFormat != FormatEtc.cfFormat) continue;
        if ((Offered.tymed & FormatEtc.tymed) == 0)
            Result = DV_E_TYMED;
        else if (Offered.dwAspect != FormatEtc.dwAspect)
            Result = DV_E_DVASPECT;
        else
            return S_OK;
    }
    return Result;
}

HRESULT TOGLDataObject::GetData(const TFormatEtc& FormatEtcIn, TStgMedium& Medium) const {
    // Emptied first, so a refused request leaves no old data in Medium.
    Medium = TStgMedium();
    const HRESULT Query = QueryGetData(FormatEtcIn);
    if (Query != S_OK) return Query;
    for (const TFormatEtc& Offered : FFormatEtcArray) {
        if (Offered.cfFormat != FormatEtcIn.cfFormat || Offered.ptd != FormatEtcIn.ptd ||
            Offered.dwAspect != FormatEtcIn.dwAspect || (Offered.tymed & FormatEtcIn.tymed) == 0)
            continue;
        // The list can be destroyed while this object still exists; the QPointer is then null.
        if (!FOwner) return E_FAIL;
        try {
            return FOwner->OLEGetData(FormatEtcIn, Medium);
        } catch (...) {
            Medium = TStgMedium();
            return E_FAIL;
        }
    }
    // Offered for another target device only.
    return DV_E_FORMATETC;
}

HRESULT TOGLDataObject::GetDataHere(const TFormatEtc&, TStgMedium&) const {
    return E_NOTIMPL;
}

HRESULT TOGLDataObject::GetCanonicalFormatEtc(const TFormatEtc&, TFormatEtc&) const {
    return DATA_S_SAMEFORMATETC;
}

HRESULT TOGLDataObject::SetData(const TFormatEtc&, const TStgMedium&, bool) {
    return E_NOTIMPL;
}

// Only reading is enumerated; for another direction OLE_S_USEREG refers the caller to the
// registry. The enumerator gets its own copy of the formats and does not need this object
// afterwards.
HRESULT TOGLDataObject::EnumFormatEtc(DWORD Direction, std::unique_ptr<TOGLEnumFormatEtc>& Enum) const {
    if (Direction != DATADIR_GET) {
        Enum.reset();
        return OLE_S_USEREG;
    }
    Enum = std::make_unique<TOGLEnumFormatEtc>(FOwner.data(), 0, FFormatEtcArray);
    return S_OK;
}

HRESULT TOGLDataObject::DAdvise(const TFormatEtc&, DWORD, void*, DWORD&) {
    return E_NOTIMPL;
}

HRESULT TOGLDataObject::DUnadvise(DWORD) {
    return E_NOTIMPL;
}

HRESULT TOGLDataObject::EnumDAdvise(void*& EnumAdvise) {
    EnumAdvise = nullptr;
    return E_NOTIMPL;
}

// A format offered on several media gives one MIME name; a number without a name is left out.
QStringList TOGLDataObject::formats() const {
    QStringList Names;
    for (const TFormatEtc& Offered : FFormatEtcArray) {
        const QString Mime = OGLClipboardFormatToMime(Offered.cfFormat);
        if (!Mime.isEmpty() && !Names.contains(Mime)) Names << Mime;
    }
    return Names;
}

bool TOGLDataObject::hasFormat(const QString& MimeType) const {
    return formats().contains(MimeType);
}

QVariant TOGLDataObject::retrieveData(const QString& MimeType, QMetaType) const {
    const CLIPFORMAT Format = OGLMimeToClipboardFormat(MimeType);
    if (Format == 0) return {};
    // The defaults ask for content in global memory, so a format offered only on other media gives
    // an empty result.
    TFormatEtc Request;
    Request.cfFormat = Format;
    if (Format == OGLRegisterClipboardFormat(QStringLiteral("FileContents"))) Request.lindex = 0;
    TStgMedium Medium;
    if (GetData(Request, Medium) != S_OK) return {};
    return Medium.hGlobal;
}

// ---- TOGLDragEngine

TOGLDragEngine::TOGLDragEngine(TOutlookGroupedListControl* AOwner) : FOwner(AOwner) {}

QPoint TOGLDragEngine::ClientPoint(QPoint Pt) const {
    return FOwner->viewport()->mapFromGlobal(Pt);
}

HRESULT TOGLDragEngine::DragEnter(const QMimeData* DataObject, DWORD KeyState, QPoint Pt, DWORD& Effect) {
    // The state is set before the list is called, so that GetDataObject already returns this
    // drag's data if it is asked during OLEDragEnter.
    FDataObject = const_cast<QMimeData*>(DataObject);
    FDropActive = true;
    return FOwner->OLEDragEnter(DataObject, ShiftOf(KeyState), ClientPoint(Pt), Effect);
}

HRESULT TOGLDragEngine::DragOver(DWORD KeyState, QPoint Pt, DWORD& Effect) {
    return FOwner->OLEDragOver(FDataObject.data(), ShiftOf(KeyState), ClientPoint(Pt), Effect);
}

HRESULT TOGLDragEngine::DragLeave() {
    // The list is told first, while GetDataObject can still return the drag's data; Drop keeps the
    // same order.
    FOwner->OLEDragLeave();
    FDropActive = false;
    FDataObject.clear();
    return S_OK;
}

HRESULT TOGLDragEngine::Drop(const QMimeData* DataObject, DWORD KeyState, QPoint Pt, DWORD& Effect) {
    const HRESULT Result = FOwner->OLEDrop(DataObject, ShiftOf(KeyState), ClientPoint(Pt), Effect);
    FDropActive = false;
    FDataObject.clear();
    return Result;
}

// Either button keeps the drag going, both together cancel it, none drops: 0x01 gives S_OK, 0x03
// DRAGDROP_S_CANCEL, and 0x08, Ctrl alone, DRAGDROP_S_DROP.
HRESULT TOGLDragEngine::QueryContinueDrag(bool EscapePressed, DWORD KeyState) const {
    const bool Left = KeyState & MK_LBUTTON, Right = KeyState & MK_RBUTTON;
    if (EscapePressed || (Left && Right)) return DRAGDROP_S_CANCEL;
    if (Left || Right) return S_OK;
    return DRAGDROP_S_DROP;
}

HRESULT TOGLDragEngine::GiveFeedback(DWORD) const {
    return DRAGDROP_S_USEDEFAULTCURSORS;
}

QMimeData* TOGLDragEngine::GetDataObject() {
    // Both tests are needed: the QPointer goes null if the drag's data is destroyed before a leave
    // or drop arrives.
    if (FDropActive && FDataObject) return FDataObject.data();
    QMimeData* Data = FOwner->DoOLECreateDataObject();
    return Data ? Data : new TOGLDataObject(FOwner);
}

// The left button with Ctrl gives 0x01 | 0x08 = 0x09; ShiftOf turns that back into Ctrl alone,
// since it drops the buttons.
DWORD TOGLDragEngine::KeyStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons) {
    DWORD KeyState = 0;
    if (Buttons & Qt::LeftButton) KeyState |= MK_LBUTTON;
    if (Buttons & Qt::RightButton) KeyState |= MK_RBUTTON;
    if (Buttons & Qt::MiddleButton) KeyState |= MK_MBUTTON;
    if (Modifiers & Qt::ShiftModifier) KeyState |= MK_SHIFT;
    if (Modifiers & Qt::ControlModifier) KeyState |= MK_CONTROL;
    if (Modifiers & Qt::AltModifier) KeyState |= MK_ALT;
    return KeyState;
}

Qt::KeyboardModifiers TOGLDragEngine::ShiftOf(DWORD KeyState) {
    Qt::KeyboardModifiers Shift;
    if (KeyState & MK_SHIFT) Shift |= Qt::ShiftModifier;
    if (KeyState & MK_CONTROL) Shift |= Qt::ControlModifier;
    if (KeyState & MK_ALT) Shift |= Qt::AltModifier;
    return Shift;
}
