/*
 * Collects findings in a growing array and copies scan options together with the lists they point
 * to. The AddError overloads fill in what their caller leaves out and pass it on until one of the
 * two AddErrorEx builds a full record, which Append checks, completes and stores. Delete blanks a
 * record's key but keeps its slot, so indexes stay valid and an empty Key marks a slot to skip.
 */
#include "hivescrub/reg_error_list.h"

#include "foundation/fast_string_list.h"
#include "foundation/wine_keys.h"

namespace {

// Both lists live in one record, so a single shared pointer keeps the two bare pointers in the
// options valid.
struct TOwnedScanLists {
    TFastStringList IgnoreList;
    TFastStringList SearchWords;
};

}  // namespace

void CopyTScanOptions(TScanOptions& Target, const TScanOptions& Source) {
    // Built apart first: Target and Source may be the same record.
    auto lists = std::make_shared<TOwnedScanLists>();
    // A missing source list becomes an empty one, so the target's two pointers are never null.
    if (Source.IgnoreList) lists->IgnoreList.AddStrings(*Source.IgnoreList);
    if (Source.SearchWords) lists->SearchWords.AddStrings(*Source.SearchWords);
    Target.ScanModule = Source.ScanModule;
    Target.Idle = Source.Idle;
    Target.NoMRU = Source.NoMRU;
    Target.DateFormat = Source.DateFormat;
    Target.SafetySetting = Source.SafetySetting;
    Target.Windows64bits = Source.Windows64bits;
    Target.ConfDir = Source.ConfDir;
    Target.WindowsVersion = Source.WindowsVersion;
    Target.Do64BitRegistry = Source.Do64BitRegistry;
    Target.RunMode = Source.RunMode;
    Target.IgnoreList = &lists->IgnoreList;
    Target.SearchWords = &lists->SearchWords;
    // Comes last for two reasons: the move empties lists, whose addresses are taken just above,
    // and the lists Target held before may be the ones Source pointed to, which had to be copied
    // first.
    Target.OwnedLists = std::move(lists);
}

TRegErrorList::TRegErrorList(int InitSize) {
    FReservedSize = InitSize < 1 ? 1 : InitSize;
    // The slots are created at once, so the size of FRegValues is the room available, while
    // FItemCount tells how many slots are filled.
    FRegValues.resize(std::size_t(FReservedSize));
}

void TRegErrorList::Append(TRegistryErrorEx Record) {
    // An empty key is the mark of a deleted record and code 0 stands for no finding, so neither is
    // stored. The caller is not told.
    if (Record.Key.isEmpty() || Record.ErrorCode == 0) return;
    // Wine's own configuration belongs to the system of a machine Wine made: never a finding.
    if (IsWineConfigurationKey(Record.Key)) return;
    if (FItemCount >= FReservedSize) {
        const int grown = FReservedSize + FReservedSize / 2;
        // Grows by half: 10, 15, 22, 33. From 1 the half rounds down to nothing, so the second
        // branch adds one slot to ensure progress.
        FReservedSize = grown > FReservedSize ? grown : FReservedSize + 1;
        FRegValues.resize(std::size_t(FReservedSize));
    }
    if (!Record.Key.endsWith(u'\\')) Record.Key += u'\\';
    // A finding about the whole key has no single value, so whatever the caller passed for it is
    // dropped.
    if (Record.FullKey) {
        Record.Entry.clear();
        Record.Value.clear();
    }
    FRegValues[std::size_t(FItemCount)] = std::move(Record);
    ++FItemCount;
}

void TRegErrorList::AddErrorEx(const QString& Key, const QString& Entry, const QString& Value,
                               const QString& ErrorDesc, const QString& LastModified, const QString& ShowKey,
                               const QString& DetailedReason, const TFileReference& FileReference,
                               bool FullKey, int ErrorCode, int Severity) {
    TRegistryErrorEx r;
    r.Key = Key;
    r.Entry = Entry;
    r.Value = Value;
    r.FullKey = FullKey;
    r.ErrorCode = ErrorCode;
    r.FileReference = FileReference;
    r.ErrorDesc = ErrorDesc;
    r.LastModified = LastModified;
    r.Severity = Severity;
    r.ShowKey = ShowKey;
    r.DetailedReason = DetailedReason;
    Append(std::move(r));
}

void TRegErrorList::AddErrorEx(const QString& Key, const QString& Entry, const QString& Value,
                               const TFileReference& FileReference, bool FullKey, int ErrorCode) {
    TRegistryErrorEx r;
    r.Key = Key;
    r.Entry = Entry;
    r.Value = Value;
    r.FullKey = FullKey;
    r.ErrorCode = ErrorCode;
    r.FileReference = FileReference;
    // Findings without details carry -1 here, while the overloads for single values pass 0.
    r.Severity = -1;
    Append(std::move(r));
}

void TRegErrorList::AddError(const QString& Key, const QString& Entry, const QString& Value,
                             const QString& DetailedReason, const TFileReference& FileReference,
                             int ErrorCode) {
    AddErrorEx(Key, Entry, Value, QString(), QString(), QString(), DetailedReason, FileReference, false,
               ErrorCode, 0);
}

void TRegErrorList::AddError(const QString& Key, const QString& Entry, const QString& Value,
                             const TFileReference& FileReference, int ErrorCode) {
    AddError(Key, Entry, Value, QString(), FileReference, ErrorCode);
}

void TRegErrorList::AddError(const QString& Key, const QString& Entry, const QString& Value,
                             const QString& DetailedReason, int ErrorCode) {
    // Made explicitly blank, so the finding says that no file is involved through frltNone.
    TFileReference none;
    InitTFileReference(none);
    AddError(Key, Entry, Value, DetailedReason, none, ErrorCode);
}

void TRegErrorList::AddError(const QString& Key, const QString& Entry, const QString& Value, int ErrorCode) {
    AddError(Key, Entry, Value, QString(), ErrorCode);
}

void TRegErrorList::AddError(const QString& Key, const TFileReference& FileReference, int ErrorCode) {
    // Passing true for FullKey makes this a finding about the key as a whole.
    AddErrorEx(Key, QString(), QString(), FileReference, true, ErrorCode);
}

void TRegErrorList::AddError(const QString& Key, int ErrorCode) {
    TFileReference none;
    InitTFileReference(none);
    AddError(Key, none, ErrorCode);
}

void TRegErrorList::AddError(const TRegistryError& Error) {
    // The short record has no severity or descriptions, so the copy gets -1 and blanks. A deleted
    // record handed in is dropped by Append, its key being empty.
    AddErrorEx(Error.Key, Error.Entry, Error.Value, Error.FileReference, Error.FullKey, Error.ErrorCode);
}

void TRegErrorList::AddError(const TRegistryErrorEx& Error) {
    AddErrorEx(Error.Key, Error.Entry, Error.Value, Error.ErrorDesc, Error.LastModified, Error.ShowKey,
               Error.DetailedReason, Error.FileReference, Error.FullKey, Error.ErrorCode, Error.Severity);
}

void TRegErrorList::InitTFileReference(TFileReference& FileReference) {
    FileReference.ReferencedFilename.clear();
    FileReference.FileRefFoundFromKey.clear();
    FileReference.FileRefDataContainer.clear();
    FileReference.FileRefLocationType = frltNone;
}

TRegistryError TRegErrorList::GetItem(int Index) const {
    // The limit is the number of slots, not of findings: an index past the last finding gives a
    // record with an empty key, as a deleted one does. Callers must test Key before using the
    // rest.
    if (Index < 0 || Index >= int(FRegValues.size())) return {};
    return FRegValues[std::size_t(Index)].Short();
}

TRegistryErrorEx TRegErrorList::GetItemEx(int Index) const {
    if (Index < 0 || Index >= int(FRegValues.size())) return {};
    return FRegValues[std::size_t(Index)];
}

void TRegErrorList::Delete(int Index) {
    // FItemCount stays as it is, so later findings keep their indexes and the freed slot is not
    // filled again before Clear.
    if (Index >= 0 && Index < FItemCount) FRegValues[std::size_t(Index)].Key.clear();
}

int TRegErrorList::ItemCount() const {
    // Counted afresh at each call, since deleted records still take up slots: after three
    // additions and one deletion this gives 2.
    int n = 0;
    for (int i = 0; i < FItemCount; ++i)
        if (!FRegValues[std::size_t(i)].Key.isEmpty()) ++n;
    return n;
}

void TRegErrorList::Clear() {
    FItemCount = 0;
    // The slots are kept for reuse, and their keys must be blanked because GetItem can still reach
    // them.
    for (auto& r : FRegValues) r.Key.clear();
}
