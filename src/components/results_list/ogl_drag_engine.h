#pragma once
// OLE-style drag and drop of the grouped list's rows: the drag engine, which
// is the list's drop target and, while a drag starts from the list, its drop
// source; the data object, which offers the list's clipboard formats and
// fetches their data from the list when a target asks; and the enumerator of
// those formats. None of them decides anything: every question goes to the
// grouped list, which passes it on to its owner. Main thread only.
//
// Qt carries the data: a format travels under the MIME name Qt gives it on
// Windows, format 15 (the shell's file list) as text/uri-list.
#include <QByteArray>
#include <QMimeData>
#include <QPoint>
#include <QPointer>
#include <QStringList>
#include <memory>
#include <vector>

#include "platform/win_types.h"

class TOutlookGroupedListControl;

using CLIPFORMAT = WORD;
constexpr CLIPFORMAT CF_UNICODETEXT = 13;
constexpr CLIPFORMAT CF_HDROP = 15;

constexpr DWORD TYMED_NULL = 0;
constexpr DWORD TYMED_HGLOBAL = 1;
constexpr DWORD TYMED_FILE = 2;
constexpr DWORD TYMED_ISTREAM = 4;
constexpr DWORD TYMED_ISTORAGE = 8;

constexpr DWORD DVASPECT_CONTENT = 1;
constexpr DWORD DVASPECT_THUMBNAIL = 2;
constexpr DWORD DVASPECT_ICON = 4;
constexpr DWORD DVASPECT_DOCPRINT = 8;

constexpr DWORD DATADIR_GET = 1;
constexpr DWORD DATADIR_SET = 2;

// Key and button state of a drag.
constexpr DWORD MK_LBUTTON = 0x01;
constexpr DWORD MK_RBUTTON = 0x02;
constexpr DWORD MK_SHIFT = 0x04;
constexpr DWORD MK_CONTROL = 0x08;
constexpr DWORD MK_MBUTTON = 0x10;
constexpr DWORD MK_ALT = 0x20;

// One format a data object offers or a target asks for.
struct TFormatEtc {
    CLIPFORMAT cfFormat = 0;
    quintptr ptd = 0;  // target device; 0 for none
    DWORD dwAspect = DVASPECT_CONTENT;
    LONG lindex = -1;
    DWORD tymed = TYMED_HGLOBAL;
    friend bool operator==(const TFormatEtc&, const TFormatEtc&) = default;
};

// The data of one format; a global memory block is its bytes.
struct TStgMedium {
    DWORD tymed = TYMED_NULL;
    QByteArray hGlobal;
};

// A named format's number: from 0xC000, the same name (letter case ignored) the same number.
CLIPFORMAT OGLRegisterClipboardFormat(const QString& Name);
// The MIME name a format travels under: text/plain for 13, text/uri-list for
// 15, application/x-qt-windows-mime;value="Name" for a named format; empty for others.
QString OGLClipboardFormatToMime(CLIPFORMAT Format);
// The format a MIME name stands for; 0 for none.
CLIPFORMAT OGLMimeToClipboardFormat(const QString& Mime);

class TOGLEnumFormatEtc {
public:
    // The position starts at Index.
    TOGLEnumFormatEtc(TOutlookGroupedListControl* List, int Index, std::vector<TFormatEtc> Formats);
    // Up to Count formats from the position; S_OK when at least one came.
    HRESULT Next(DWORD Count, TFormatEtc* Elements, DWORD* Fetched);
    // Past the end the position is the end.
    HRESULT Skip(DWORD Count);
    HRESULT Reset();
    HRESULT Clone(std::unique_ptr<TOGLEnumFormatEtc>& Enum) const;
    int Position() const { return FIndex; }

private:
    QPointer<TOutlookGroupedListControl> FOutlookGroupedList;
    std::vector<TFormatEtc> FFormatEtcArray;
    int FIndex;
};

// The data of a drag from the list. The formats are read from the list once,
// when the object is made; their data is asked of the list when wanted.
class TOGLDataObject : public QMimeData {
public:
    explicit TOGLDataObject(TOutlookGroupedListControl* AOwner);

    HRESULT GetData(const TFormatEtc& FormatEtcIn, TStgMedium& Medium) const;
    HRESULT GetDataHere(const TFormatEtc& FormatEtc, TStgMedium& Medium) const;
    HRESULT QueryGetData(const TFormatEtc& FormatEtc) const;
    HRESULT GetCanonicalFormatEtc(const TFormatEtc& FormatEtc, TFormatEtc& FormatEtcOut) const;
    HRESULT SetData(const TFormatEtc& FormatEtc, const TStgMedium& Medium, bool Release);
    HRESULT EnumFormatEtc(DWORD Direction, std::unique_ptr<TOGLEnumFormatEtc>& EnumFormatEtc) const;
    HRESULT DAdvise(const TFormatEtc& FormatEtc, DWORD advf, void* AdvSink, DWORD& Connection);
    HRESULT DUnadvise(DWORD Connection);
    HRESULT EnumDAdvise(void*& EnumAdvise);

    const std::vector<TFormatEtc>& Formats() const { return FFormatEtcArray; }
    TOutlookGroupedListControl* Owner() const { return FOwner.data(); }

    // QMimeData: the offered formats by their MIME names; the data of one
    // through GetData (a FileContents name asks for the first entry).
    QStringList formats() const override;
    bool hasFormat(const QString& MimeType) const override;

protected:
    QVariant retrieveData(const QString& MimeType, QMetaType Type) const override;

private:
    QPointer<TOutlookGroupedListControl> FOwner;
    std::vector<TFormatEtc> FFormatEtcArray;
};

class IOGLDragEngine {
public:
    virtual ~IOGLDragEngine() = default;
    // While a drag is over the list, that drag's data (owned by the drag);
    // otherwise a new data object, which the caller owns.
    virtual QMimeData* GetDataObject() = 0;
    virtual bool GetDropActive() const = 0;
    virtual void ForceDragLeave() = 0;
};

// Points are screen coordinates; the list takes them into its own.
class TOGLDragEngine : public IOGLDragEngine {
public:
    explicit TOGLDragEngine(TOutlookGroupedListControl* AOwner);
    ~TOGLDragEngine() override = default;
    TOGLDragEngine(const TOGLDragEngine&) = delete;
    TOGLDragEngine& operator=(const TOGLDragEngine&) = delete;

    // Drop target
    HRESULT DragEnter(const QMimeData* DataObject, DWORD KeyState, QPoint Pt, DWORD& Effect);
    HRESULT DragOver(DWORD KeyState, QPoint Pt, DWORD& Effect);
    HRESULT DragLeave();
    HRESULT Drop(const QMimeData* DataObject, DWORD KeyState, QPoint Pt, DWORD& Effect);
    // Drop source
    HRESULT QueryContinueDrag(bool EscapePressed, DWORD KeyState) const;
    HRESULT GiveFeedback(DWORD Effect) const;

    QMimeData* GetDataObject() override;
    bool GetDropActive() const override { return FDropActive; }
    // There is no shell drag image to tell.
    void ForceDragLeave() override {}

    static DWORD KeyStateOf(Qt::KeyboardModifiers Modifiers, Qt::MouseButtons Buttons);
    static Qt::KeyboardModifiers ShiftOf(DWORD KeyState);

private:
    TOutlookGroupedListControl* FOwner;
    bool FDropActive = false;
    QPointer<QMimeData> FDataObject;
    QPoint ClientPoint(QPoint Pt) const;
};
