#pragma once
// Row tags of a results list: the user attaches tags (three built-in ones and
// any of their own) to rows; a row is known by the SHA-1 of its text, so the
// same row found again later shows its tags again. The tags of a row are the
// list's last column; a double click there opens the tag editor for the
// selected (or ticked) rows. Tags and the editor's size live in a data file
// of the INI store, rewritten whole through a temporary file.
//
// The results-list iterator owns the system and is its only entry point; no
// window of the program switches it on yet.
// Creating it switches the tags on for the list (its double-click and
// mouse-down handlers are taken over, the tag column made, the data file
// read); destroying it writes the file and gives the handlers back.
// Main thread only.
#include <QByteArray>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <array>
#include <bitset>
#include <memory>
#include <unordered_map>
#include <vector>

#include "components/adv_outlook_list.h"
#include "components/tag_dialog.h"
#include "foundation/fast_string_list.h"
#include "foundation/hx_string_tools.h"

class TResultListIterator;

// One tag: 0 for a user tag, 1 to 3 for the built-in ones, and the hashes of
// the rows that carry it (sorted, letter case ignored, each once).
struct TTagData {
    TTagData();
    int InternalID = 0;
    TFastStringList Hashes;
};

// The tags by name: sorted, case-sensitive, a name held once, each line
// owning its TTagData.
class TTagList : public TStringList {
public:
    TTagList();
    ~TTagList() override;
    TTagList(const TTagList&) = delete;
    TTagList& operator=(const TTagList&) = delete;

    TTagData* Data(int Index) const { return static_cast<TTagData*>(Objects(Index)); }
    // The tag of that name, nil without one.
    TTagData* FindTag(const QString& Name) const;
    // The tag of that name, made (with InternalID) when there is none.
    TTagData* AddTag(const QString& Name, int InternalID);
    // False when the old name is missing or the new one taken by another tag.
    bool RenameTag(const QString& OldName, const QString& NewName);
    void DeleteTag(int Index);
    void ClearTags();
};

// A row the editor works on.
struct TLineItem {
    QString Hash;
    POGLItem ogl;
};

class TTagSystem {
public:
    TTagSystem(TResultListIterator* RLI, TAdvOutlookList* List, const QString& Filename);
    ~TTagSystem();
    TTagSystem(const TTagSystem&) = delete;
    TTagSystem& operator=(const TTagSystem&) = delete;

    // ---- Switching on and off
    // Takes over the list's handlers, makes the tag column and reads the data file.
    void Enable();
    // Writes the data file (a failure is shown through the core's
    // ShowErrorMessage, never raised) and gives the handlers back.
    void Disable();
    bool Enabled() const { return FEnabled; }

    // ---- Rows
    // Strings 0 up to the column count minus 3 (the data columns before the
    // tag column), without the ignored ones, joined by "|".
    QString GetRowText(POGLItem Item) const;
    // SHA-1 of the row text with A-Z lowered and the ends trimmed; "" for an empty text.
    QString GetRowHash(POGLItem Item) const;
    static QString HashOfRowText(const QString& Text);
    // The names of the tags that carry Hash, in name order, joined by ", ".
    QString TagText(const QString& Hash) const;
    // Writes a row's tag cell (item rows only).
    void UpdateItem(POGLItem Item);
    // Every item row; or those whose hash is in Hashes.
    void UpdateAllItems();
    void UpdateItems(const QSet<QString>& Hashes);
    // The tag column made when missing, then every row.
    void Update();

    // ---- The tag column
    // The list's last column when its caption begins with the tag column text
    // (letter case ignored); otherwise a column of exactly that caption goes,
    // and a new last one is added.
    void EnsureTagColumn();
    bool HasTagColumn() const;

    // ---- Settings
    void SetTranslation(const TTagSystemTranslation& Translation);
    const TTagSystemTranslation& Text() const { return FText; }
    // Row-string indexes left out of the row text: 0 to 255; throws
    // std::out_of_range "TagSystem: AddIgnoredColumn parameter out of range." otherwise.
    void AddIgnoredColumn(int Index);
    // Throws as AddIgnoredColumn does for an index outside 0 to 255.
    static void CheckIgnoredColumn(int Index);
    void ClearIgnoredColumns() { IgnoredColumns.reset(); }
    bool IsIgnoredColumn(int Index) const {
        return Index >= 0 && Index < 256 && IgnoredColumns.test(std::size_t(Index));
    }
    const QString& Filename() const { return FFilename; }
    const QString& InternalTagName(int ID) const { return InternalTagNames[std::size_t(ID - 1)]; }

    // ---- Tags
    TTagList& Tags() { return FTags; }
    // Adds Tag to the row of that hash, or takes it away.
    void AddTag(const QString& Hash, const QString& Tag);
    void RemoveTag(const QString& Hash, const QString& Tag);
    // User tags only; every row is refreshed. False when refused.
    bool RenameTag(const QString& OldName, const QString& NewName);
    bool DeleteTag(const QString& Name);

    // ---- The editor
    // Opens the editor for the selected rows (with tick boxes also the ticked
    // ones, which become selected). True when it ran and closed with OK; a
    // data file that cannot be written is shown, not raised.
    bool TagEditor();
    TTagDialog& TagDialog() { return *FTagDialog; }
    const std::vector<TLineItem>& ActiveRows() const { return FActiveRows; }
    // Whether the last left press on the list lay in the tag column.
    bool CanSpawnEditor() const { return FCanSpawnEditor; }

    // ---- The data file
    // Tags and editor size from the file (a missing file gives the built-in
    // tags alone); junk keys and numbers naming no tag are skipped.
    void LoadFromFile();
    // Rewrites the file whole; throws std::runtime_error "Error writing tags." on failure.
    void SaveToFile();

private:
    void ListMouseDown(TAdvOutlookList* Sender, Qt::MouseButton Button, Qt::KeyboardModifiers Shift, int X,
                       int Y);
    void ListItemDblClick(TAdvOutlookList* Sender, POGLItem Item);
    bool IsItemRow(POGLItem Item) const;
    // The hash of a row's strings 0 to LastIndex (the ignored ones left out).
    QString RowHash(const TFastStringList& Strings, int LastIndex) const;
    // The same hash as a digest; false for a row without text.
    bool RowDigest(const TFastStringList& Strings, int LastIndex, TSHA1Digest& Digest) const;
    // Writes a row's tag cell (string Index) when its text changed.
    void UpdateRow(POGLItem Item, int Index, const QString& Text);
    // The cell text of every hash some tag carries.
    std::unordered_map<TSHA1Digest, QString, TSHA1DigestHash> TagTexts() const;
    // Every item row, or only those whose hash is in Only.
    void UpdateItems(const QSet<QString>* Only);
    // The left edge of the tag column in the rows' content (columns 1 to count - 2).
    int TagColumnStart() const;
    void SetActiveRows();
    void ResetTags();
    void SaveReporting();

    bool FEnabled = false;
    TResultListIterator* RLI;
    TTagSystemTranslation FText;
    std::unique_ptr<TTagDialog> FTagDialog;
    QPointer<TAdvOutlookList> FList;
    TAdvOutlookList::TItemEvent FOriginalItemDblClick;
    decltype(TAdvOutlookList::OnMouseDown) FOriginalMouseDown;
    QString FFilename;
    // The data file exists but could not be read: it is not written over.
    bool FLoadFailed = false;
    TTagList FTags;
    std::vector<TLineItem> FActiveRows;
    std::bitset<256> IgnoredColumns;
    bool FCanSpawnEditor = false;
    // The lowered row text in ANSI bytes, kept from row to row, and its hasher.
    mutable QByteArray FRowBytes;
    mutable TSHA1Hasher FHasher;
    std::array<QString, 3> InternalTagNames;
    bool FOriginalItemDblClickSet = false;
    bool FOriginalMouseDownSet = false;
};
