/*
 * Two ways of reporting a change live here. Columns report to the collection that owns them, which
 * passes the news on as OnChange, or as OnRefresh when a font changed. The settings classes
 * inherit their event from a template that knows the derived type, so a class can put its own
 * Change in front, as TSortSettings does. Handlers run inside the setter, after the value is
 * stored, so a handler that sets a different value again is called again from within.
 */
#pragma once
// A results list's columns and its small display-settings objects. They hold
// values only: a setter stores and tells the owner through a change event,
// and the owner rebuilds its header or repaints.
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "components/colors.h"
#include "components/outlook_grouped_list.h"

enum TAlignment { taLeftJustify = 0, taRightJustify = 1, taCenter = 2 };
enum TColumnType { ctText = 0, ctImage = 1, ctURL = 2, ctCheckBox = 3, ctProgress = 4 };
enum TSortType {
    stNone = 0,
    stTextCase = 1,
    stTextNoCase = 2,
    stNumeric = 3,
    stBoolean = 4,
    stDate = 5,
    stTime = 6,
    stDateTime = 7,
    stCustom = 8,
    stFloat = 9,
    stAnsiText = 10,
    stAnsiTextNoCase = 11
};
enum TURLType { utHTTP = 0, utHTTPS = 1, utFTP = 2, utMailTo = 3, utNNTP = 4 };
enum TGradientDir { gdVertical = 0, gdHorizontal = 1 };
enum TProgressStyle { psXP = 0, psClassic = 1 };
using TSortDirection = TOGLSortDirection;
enum TLookUpMethod { lmDirect = 0, lmIncremental = 1 };
using TFontStyles = TSmallSet<TFontStyle>;

// Declared ahead because a column keeps a pointer to its collection.
class TAdvOutlookColumns;

// What a collection asks of the list that owns it.
class IAdvOutlookColumnsList {
public:
    virtual ~IAdvOutlookColumnsList() = default;
    // The header section that shows the column at ColumnIndex.
    virtual int HeaderSectionIndexOf(int ColumnIndex) = 0;
    // While this returns true, Delete leaves the other columns' section numbers alone.
    virtual bool ListDestroying() = 0;
};

// One column: its look, its data type and its place in the header. Caption, width and visibility
// notify on every call, the setters built on Store only when the value differs, and the two fonts
// through their own handlers.
class TAdvOutlookColumn {
public:
    // Only stores the pointer; the column joins the collection through Add or Insert. With a null
    // Collection the setters store and nobody is told.
    explicit TAdvOutlookColumn(TAdvOutlookColumns* Collection);
    ~TAdvOutlookColumn();
    // The font handlers hold this column's address, so a member-by-member copy would not do; use
    // Assign to carry settings over.
    TAdvOutlookColumn(const TAdvOutlookColumn&) = delete;
    TAdvOutlookColumn& operator=(const TAdvOutlookColumn&) = delete;

    void Assign(const TAdvOutlookColumn& Source);
    // The caption, or "Data column N" without one.
    QString GetDisplayName() const;
    // Searches the collection on each call, so avoid it in tight loops. Gives -1 for a column that
    // is in no collection.
    int Index() const;
    // Moves the column within its collection.
    void SetIndex(int Value);
    TAdvOutlookColumns* Collection() const { return FCollection; }

    const QString& Caption() const { return FCaption; }
    void SetCaption(const QString& Value);
    int Width() const { return FWidth; }
    void SetWidth(int Value);
    bool Visible() const { return FVisible; }
    void SetVisible(bool Value);
    const TFont& Font() const { return FFont; }
    // Copies face and colour but not the source's handler, and raises OnRefresh even if the font
    // is the same.
    void SetFont(const TFont& Value) { FFont.Assign(Value); }
    // For changing the font in place: its setters still raise OnRefresh. Replacing the OnChange of
    // the returned font would cut that link.
    TFont& FontRef() { return FFont; }
    const TFont& HeaderFont() const { return FHeaderFont; }
    void SetHeaderFont(const TFont& Value) { FHeaderFont.Assign(Value); }
    TFont& HeaderFontRef() { return FHeaderFont; }

    TAlignment Alignment() const { return FAlignment; }
    void SetAlignment(TAlignment Value) { Store(FAlignment, Value); }
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { Store(FColor, Value); }
    TColumnType ColumnType() const { return FColumnType; }
    void SetColumnType(TColumnType Value) { Store(FColumnType, Value); }
    TAlignment HeaderAlignment() const { return FHeaderAlignment; }
    void SetHeaderAlignment(TAlignment Value) { Store(FHeaderAlignment, Value); }
    TColor HeaderColor() const { return FHeaderColor; }
    void SetHeaderColor(TColor Value) { Store(FHeaderColor, Value); }
    TColor HeaderColorTo() const { return FHeaderColorTo; }
    void SetHeaderColorTo(TColor Value) { Store(FHeaderColorTo, Value); }
    TGradientDir HeaderGradientDir() const { return FHeaderGradientDir; }
    void SetHeaderGradientDir(TGradientDir Value) { Store(FHeaderGradientDir, Value); }
    int HeaderImageIndex() const { return FHeaderImageIndex; }
    // Stored as given, without a check against any image list.
    void SetHeaderImageIndex(int Value) { Store(FHeaderImageIndex, Value); }
    TURLType URLType() const { return FURLType; }
    void SetURLType(TURLType Value) { Store(FURLType, Value); }
    TSortType SortType() const { return FSortType; }
    void SetSortType(TSortType Value) { Store(FSortType, Value); }
    int GroupImageIndex() const { return FGroupImageIndex; }
    void SetGroupImageIndex(int Value) { Store(FGroupImageIndex, Value); }

    // Plain fields: no notification.
    QString HeaderHint;
    // Assign copies this flag and its text straight across, without an event.
    bool HeaderShowHint = false;
    QString Hint;
    bool ShowHint = false;
    int Tag = 0;
    bool IsPreviewCol = false;
    bool IsGroupCol = false;

    // The header section that shows this column. It can differ from Index once sections and
    // columns are in different orders.
    int HeaderSecIndex() const { return FHeaderSecIndex; }
    // Raises no event, so the owner can renumber sections without setting off its own change
    // handling.
    void SetHeaderSecIndex(int Value) { FHeaderSecIndex = Value; }
    int HeaderSecOrgIndex() const { return FHeaderSecOrgIndex; }
    void SetHeaderSecOrgIndex(int Value) { FHeaderSecOrgIndex = Value; }

private:
    // Lets the collection write the section numbers directly when it inserts, deletes or
    // resynchronises.
    friend class TAdvOutlookColumns;
    // Not owned. The collection owns the column, so the pointer stays valid for a column created
    // by Insert.
    TAdvOutlookColumns* FCollection;
    QString FCaption;
    int FWidth = 50;
    // -1 lies outside any list of pictures.
    int FHeaderImageIndex = -1;
    TAlignment FAlignment = taLeftJustify;
    TAlignment FHeaderAlignment = taCenter;
    TColor FHeaderColor = clWhite;
    TColor FHeaderColorTo = clBtnFace;
    // clNone turns into an invalid QColor, so check for it before painting with this colour.
    TColor FColor = clNone;
    TColumnType FColumnType = ctText;
    TFont FHeaderFont;
    TFont FFont;
    TGradientDir FHeaderGradientDir = gdVertical;
    TURLType FURLType = utHTTP;
    TSortType FSortType = stTextNoCase;
    int FHeaderSecIndex = 0;
    bool FVisible = true;
    int FGroupImageIndex = -1;
    int FHeaderSecOrgIndex = 0;

    // For plain values. The comparison keeps a repeated assignment from making the owner rebuild
    // for nothing.
    template <typename T>
    void Store(T& Field, T Value) {
        if (Field == Value) return;
        Field = Value;
        Changed();
    }
    // The OnChange route, held back while an update block is open.
    void Changed();
    // The OnRefresh route, which an update block does not hold back.
    void Refresh();
};

// Owns its columns. Each sits in its own allocation, so a column pointer survives Move and further
// inserts and ends with Delete, Clear or the collection itself.
class TAdvOutlookColumns {
public:
    // List may be null: a free collection.
    explicit TAdvOutlookColumns(void* AOwner = nullptr, IAdvOutlookColumnsList* List = nullptr);
    ~TAdvOutlookColumns();
    // The columns point back at their collection, so a copy of the container would need new
    // columns, not shared ones.
    TAdvOutlookColumns(const TAdvOutlookColumns&) = delete;
    TAdvOutlookColumns& operator=(const TAdvOutlookColumns&) = delete;

    TAdvOutlookColumn* Add();
    // Clamps Index into the valid range instead of throwing, unlike Delete and Items. The
    // collection keeps ownership of the returned column.
    TAdvOutlookColumn* Insert(int Index);
    void Delete(int Index);
    void Clear();
    int Count() const { return int(FItems.size()); }
    // Throws std::out_of_range for an index outside the collection.
    TAdvOutlookColumn* Items(int Index) const;
    TAdvOutlookColumn* GetItem(int Index) const { return Items(Index); }
    // Hands back the pointer given to the constructor; the collection itself does nothing with it.
    void* GetOwner() const { return FOwner; }
    IAdvOutlookColumnsList* List() const { return FList; }
    // Compares addresses, not contents; -1 when the column is not here.
    int IndexOf(const TAdvOutlookColumn* Column) const;
    // An invalid From is ignored and To is clamped. No event is raised when the column already is
    // at To.
    void Move(int From, int To);

    // Calls nest, and each needs its EndUpdate: after two calls, the first EndUpdate lowers the
    // count to 1 and stays silent, the second raises OnChange.
    void BeginUpdate() { ++FUpdateCount; }
    void EndUpdate();
    // After any add, delete or clear, and each column change: raises OnChange.
    void Update(TAdvOutlookColumn* Item);
    // Expects the column at Index to be still present. Does nothing without a list.
    void UpdateOnDeleteItem(int Index);
    void UpdateOnIndexChanged();

    std::function<void(TAdvOutlookColumns* Sender)> OnChange;
    // Raised when a column's text or header font changes, with no hint as to which column it was.
    std::function<void(TAdvOutlookColumns* Sender)> OnRefresh;

private:
    friend class TAdvOutlookColumn;
    void* FOwner;
    // Not owned and may be null; then a new column takes its own index as its section.
    IAdvOutlookColumnsList* FList;
    std::vector<std::unique_ptr<TAdvOutlookColumn>> FItems;
    // Above 0 while an update block is open.
    int FUpdateCount = 0;
    void Refreshed() {
        if (OnRefresh) OnRefresh(this);
    }
};

// Settings objects. Unless said otherwise a setter notifies when the value changes.
template <typename TOwner>
class TNotifyingSettings {
public:
    // Gets the settings object itself as Sender. An empty handler is allowed.
    std::function<void(TOwner* Sender)> OnChange;

protected:
    // The cast is valid because each class passes itself as TOwner when it derives from this
    // template.
    void Change() {
        if (OnChange) OnChange(static_cast<TOwner*>(this));
    }
    // Calls Change through the derived type, so a class with its own Change, such as
    // TSortSettings, has it used here too. A direct call would bypass its Enabled test.
    template <typename T>
    void Store(T& Field, const T& Value) {
        if (Field == Value) return;
        Field = Value;
        static_cast<TOwner*>(this)->Change();
    }
};

// Starts as blue and underlined.
class TURLSettings : public TNotifyingSettings<TURLSettings> {
public:
    TColor Color() const { return FColor; }
    void SetColor(TColor Value) { Store(FColor, Value); }
    TFontStyles FontStyle() const { return FFontStyle; }
    void SetFontStyle(TFontStyles Value) { Store(FFontStyle, Value); }
    // Copies without notifying.
    void Assign(const TURLSettings& Source);

private:
    friend class TNotifyingSettings<TURLSettings>;
    TColor FColor = clBlue;
    TFontStyles FFontStyle{fsUnderline};
};

class TProgressAppearance : public TNotifyingSettings<TProgressAppearance> {
public:
// Each use makes a getter, a notifying setter and a private field with its default: the entry
// (int, Steps, 11) gives Steps(), SetSteps(int) and FSteps = 11. The text ends with "public:" so
// that the next entry, and whatever follows the last one, is public again.
#define VEXLO_PROGRESS_FIELD(Type, Name, Default) \
    Type Name() const {                           \
        return F##Name;                           \
    }                                             \
    void Set##Name(Type Value) {                  \
        Store(F##Name, Value);                    \
    }                                             \
                                                  \
private:                                          \
    Type F##Name = Default;                       \
                                                  \
public:
    // Colours are in blue-green-red order: 0x0000FF is red, 0x00FFFF yellow, and 0x53A9FF has red
    // 0xFF, green 0xA9 and blue 0x53. The percentages and the step count are stored without a
    // range check, so code that reads them must cope with any int.
    VEXLO_PROGRESS_FIELD(TColor, UnCompleteFontColor, clWindowText)
    VEXLO_PROGRESS_FIELD(TColor, CompleteColor, 0x0000FF)
    VEXLO_PROGRESS_FIELD(TColor, UnCompleteColor, clNone)
    VEXLO_PROGRESS_FIELD(TColor, CompleteFontColor, 0xFF0000)
    VEXLO_PROGRESS_FIELD(bool, Stacked, false)
    VEXLO_PROGRESS_FIELD(bool, ShowPercentage, true)
    VEXLO_PROGRESS_FIELD(bool, ShowBorder, false)
    VEXLO_PROGRESS_FIELD(bool, CompletionSmooth, true)
    VEXLO_PROGRESS_FIELD(bool, ShowGradient, true)
    VEXLO_PROGRESS_FIELD(int, Level2Perc, 90)
    VEXLO_PROGRESS_FIELD(int, Level1Perc, 70)
    VEXLO_PROGRESS_FIELD(TColor, Level3Color, 0x0000FF)
    VEXLO_PROGRESS_FIELD(TColor, Level1Color, 0x00FFFF)
    VEXLO_PROGRESS_FIELD(TColor, Level0Color, 0x00FF00)
    VEXLO_PROGRESS_FIELD(TColor, Level3ColorTo, 0xCACAFF)
    VEXLO_PROGRESS_FIELD(TColor, Level2ColorTo, 0xA8D3FF)
    VEXLO_PROGRESS_FIELD(TColor, Level0ColorTo, 0xE1FFE1)
    VEXLO_PROGRESS_FIELD(TColor, Level1ColorTo, 0xCAFFFF)
    VEXLO_PROGRESS_FIELD(TColor, BorderColor, 0)
    VEXLO_PROGRESS_FIELD(TColor, Level2Color, 0x53A9FF)
    VEXLO_PROGRESS_FIELD(TProgressStyle, Style, psXP)
    VEXLO_PROGRESS_FIELD(int, Steps, 11)
#undef VEXLO_PROGRESS_FIELD

    // Copies every field, then one change event.
    void Assign(const TProgressAppearance& Source);

private:
    friend class TNotifyingSettings<TProgressAppearance>;
};

class TPreviewSetting : public TNotifyingSettings<TPreviewSetting> {
public:
    // Makes the font blue and then forwards its later changes to this object's OnChange.
    TPreviewSetting();
    bool Active() const { return FActive; }
    void SetActive(bool Value) { Store(FActive, Value); }
    int Column() const { return FColumn; }
    // Takes any int; the default of -1 matches no column index.
    void SetColumn(int Value) { Store(FColumn, Value); }
    int Height() const { return FHeight; }
    void SetHeight(int Value) { Store(FHeight, Value); }
    const TFont& Font() const { return FFont; }
    // Copies the font and notifies; so does any change of the owned font.
    void SetFont(const TFont& Value) { FFont.Assign(Value); }
    // Changes made through this reference raise OnChange just as SetFont does.
    TFont& FontRef() { return FFont; }
    void Assign(const TPreviewSetting& Source);

private:
    friend class TNotifyingSettings<TPreviewSetting>;
    bool FActive = false;
    int FColumn = -1;
    int FHeight = 40;
    TFont FFont;
};

// Column and direction notify only when they differ; the group flags and the glyphs notify on
// every call. Each of these events passes through the Change below, so Enabled governs them
// together.
class TSortSettings : public TNotifyingSettings<TSortSettings> {
public:
    int Column() const { return FColumn; }
    void SetColumn(int Value) { Store(FColumn, Value); }
    TSortDirection Direction() const { return FDirection; }
    void SetDirection(TSortDirection Value) { Store(FDirection, Value); }
    bool SortGroups() const { return FSortGroups; }
    void SetSortGroups(bool Value);
    bool SortSuperGroups() const { return FSortSuperGroups; }
    void SetSortSuperGroups(bool Value);
    const QImage& GlyphDown() const { return FGlyphDown; }
    const QImage& GlyphUp() const { return FGlyphUp; }
    // Copies the picture (nullptr empties it) and notifies.
    void SetGlyphDown(const QImage* Value);
    // The caller keeps its image: QImage copies share data until one of them is changed.
    void SetGlyphUp(const QImage* Value);
    // Stored directly: change events are raised only while enabled.
    bool Enabled = true;
    // Raises several events, one for each glyph at least, unless Enabled is off.
    void Assign(const TSortSettings& Source);

private:
    // The template's Store needs this to reach the private Change below.
    friend class TNotifyingSettings<TSortSettings>;
    int FColumn = -1;
    QImage FGlyphDown;
    QImage FGlyphUp;
    TSortDirection FDirection = sdAscending;
    bool FSortGroups = false;
    bool FSortSuperGroups = false;
    void Change() {
        // Values set while Enabled is false are kept, but no event is made up for them later; the
        // owner has to catch up by itself.
        if (Enabled) TNotifyingSettings::Change();
    }
};

// Both setters skip equal values, so assigning settings that already match is silent.
class TLookUpSettings : public TNotifyingSettings<TLookUpSettings> {
public:
    int Column() const { return FColumn; }
    void SetColumn(int Value) { Store(FColumn, Value); }
    TLookUpMethod Method() const { return FMethod; }
    void SetMethod(TLookUpMethod Value) { Store(FMethod, Value); }
    void Assign(const TLookUpSettings& Source);

private:
    friend class TNotifyingSettings<TLookUpSettings>;
    int FColumn = -1;
    TLookUpMethod FMethod = lmDirect;
};

// Tile sizes of the thumbnail view; a change has the owner recompute its item sizes.
class TOGLThumbnailOptions {
public:
    quint8 HorizSpacing() const { return FHorizSpacing; }
    // An int passed here is cut to 8 bits: 300 arrives as 44. Check larger numbers before the
    // call.
    void SetHorizSpacing(quint8 Value) { Store(FHorizSpacing, Value); }
    quint8 VertSpacing() const { return FVertSpacing; }
    void SetVertSpacing(quint8 Value) { Store(FVertSpacing, Value); }
    quint16 ThumbnailWidth() const { return FThumbnailWidth; }
    // Holds 0 to 65535. Zero is accepted, so code that divides by the tile size must guard against
    // it.
    void SetThumbnailWidth(quint16 Value) { Store(FThumbnailWidth, Value); }
    quint16 ThumbnailHeight() const { return FThumbnailHeight; }
    void SetThumbnailHeight(quint16 Value) { Store(FThumbnailHeight, Value); }
    // Takes no arguments: the owner is not told which size changed and has to read them afresh.
    std::function<void()> OnOwnerAdjust;

private:
    quint8 FHorizSpacing = 12;
    quint8 FVertSpacing = 12;
    quint16 FThumbnailWidth = 96;
    quint16 FThumbnailHeight = 96;
    // Compares first, since a call of the handler makes the owner recompute its item sizes.
    template <typename T>
    void Store(T& Field, T Value) {
        if (Field == Value) return;
        Field = Value;
        if (OnOwnerAdjust) OnOwnerAdjust();
    }
};

// Kept for the owner's settings; nothing reads them.
struct TOGLHintOptions {
    // A plain value holder: writing a field notifies nobody.
    bool AlphaBlend = true;
    quint8 AlphaBlendValue = 240;
};
