/*
 * Keeps text values in key lists reached by two indexes: FSections leads from a section to its
 * sub-sections in insertion order, and FSubSections finds a list directly by its joined name.
 * Calls that read or change values first carry out a pending load. Changes set two flags;
 * SaveToFile writes only while both are set, and building the text to save clears FDataChanged. A
 * failed load bars saves to that file, so that an emptied store cannot replace data it could not
 * read.
 */
#include "foundation/fast_ini_file.h"

#include "foundation/fast_string_utils.h"
#include "foundation/smart_updater.h"

namespace {

// A line break joins them: no name can hold one, so no two pairs share a text.
QString JoinedName(const QString& Section, const QString& SubSection) {
    return Section + u'\n' + SubSection;
}

}  // namespace

// Nothing is read here: the name is only noted as a request. It is also set as FLoadedFromFile at
// once, so that FlushFile can create a file that does not exist yet.
TFastIniFile::TFastIniFile(const QString& Filename)
    : FSections(false, true, false),
      FSubSections(false, true, false),
      FLoadedFromFile(Filename),
      FFilenameReq(Filename),
      FDataAsText(false, false, true) {}

// Saves without the saver's queue. A store that was never used still has its load pending, and
// SaveToFile then leaves the file alone.
TFastIniFile::~TFastIniFile() {
    if (!FLoadedFromFile.isEmpty()) SaveToFile(FLoadedFromFile, false);
    ClearStore();
}

// Both indexes point to the same key lists, so the lists are freed once, through their sections.
// Until FSubSections is cleared below, its entries point to freed memory and must not be used.
void TFastIniFile::ClearStore() {
    for (int i = 0; i < FSections.Count(); ++i) {
        auto* section = static_cast<TSubSection*>(FSections.Objects(i));
        for (int j = 0; j < section->SubSections.Count(); ++j)
            delete static_cast<TNameValueList*>(section->SubSections.Objects(j));
        delete section;
    }
    FSections.Clear();
    FSubSections.Clear();
    FDataAsText.Clear();
    // The remembered index would otherwise point into the emptied FSubSections.
    FLastSubSection = TLastAddedInfo();
    MarkChanged();
}

// FDataChanged means that the text form is out of date, FDataChangedSinceLoad that the store
// differs from what was loaded. A save needs both.
void TFastIniFile::MarkChanged() {
    FDataChanged = true;
    FDataChangedSinceLoad = true;
}

void TFastIniFile::LoadFromFileRequest(const QString& Filename) {
    FFilenameReq = Filename;
}

void TFastIniFile::CarryOutPendingLoad() {
    if (FFilenameReq.isEmpty()) return;
    const QString filename = FFilenameReq;
    // Cleared before the load, so a request is tried once even if it fails, and a nested call
    // during the load finds nothing pending.
    FFilenameReq.clear();
    LoadFromFile(filename);
}

int TFastIniFile::LoadFromFile(const QString& AFileName) {
    ClearStore();
    QByteArray data;
    DWORD error = 0;
    if (!IniReadFile(AFileName, data, &error)) {
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) {
            // The refusal guards unread data in an existing file; once that file is gone, saving
            // may create it anew.
            if (SaveRefused(AFileName)) FFailedLoadFile.clear();  // nothing left there to protect
            return FLastLoadResult = irFileMissing;
        }
        FLoadedFromFile = AFileName;
        // From here on SaveRefused holds for this name, until a load succeeds or finds the file
        // gone.
        FFailedLoadFile = AFileName;
        ClearStore();
        return FLastLoadResult = IniPlatformError(error);
    }
    FLoadedFromFile = AFileName;
    FFailedLoadFile.clear();
    LoadText(DecodeIniText(data));
    return FLastLoadResult = irDone;
}

void TFastIniFile::LoadText(const QString& Text) {
    ParseIniText(
        Text,
        [this](const QString& Section, const QString& SubSection, const QString& name, const QString& Value) {
            StoreValue(Section, SubSection, name, Value);
        },
        SmartUpdate);
    // The text form is built again when it is needed; the data counts as unchanged.
    FDataAsText.Clear();
    // FDataChanged stays set because the text form was dropped, but with FDataChangedSinceLoad
    // false a save right after loading writes nothing. The first edit sets both again.
    FDataChanged = true;
    FDataChangedSinceLoad = false;
}

bool TFastIniFile::SaveRefused(const QString& AFileName) const {
    return !FFailedLoadFile.isEmpty() && StringCompare(FFailedLoadFile, AFileName);
}

// The checks run from refusal to need: no name, load still pending, file barred, nothing new. Only
// then is the text built, since building it clears FDataChanged.
int TFastIniFile::SaveToFile(const QString& AFileName, bool ACanBeDelayed) {
    if (AFileName.isEmpty()) return irNoFileName;
    // With the load still pending the store does not yet hold the file's data, and writing it now
    // would replace the file with an incomplete text.
    if (!FFilenameReq.isEmpty()) return irUnchanged;
    if (SaveRefused(AFileName)) return irSaveRefused;
    // The outcome of a queued save is learned only here, at the next save. Without this step a
    // failed write would be forgotten, because FDataChanged was cleared when its text was built.
    if (FSaveTicket && FSaveTicket->State == issFailed) {
        FSaveTicket.reset();
        MarkChanged();  // the queued text never reached the file: write again
    }
    if (!FDataChangedSinceLoad || !FDataChanged) return irUnchanged;
    const QString text = CurrentText();
    // Read once into a local, so the null test and the call below use the same pointer.
    TFastIniSaver* saver = FastIniSaver.load();
    if (ACanBeDelayed && !FProgramStarting && !FProgramAboutToTerminate && saver != nullptr) {
        FSaveTicket = std::make_shared<TIniSaveTicket>();
        saver->Save(AFileName, text, true, FEncoding, FSaveTicket);
        return irQueued;
    }
    // This direct write carries the whole store, so the outcome of an earlier queued save no
    // longer matters.
    FSaveTicket.reset();
    DWORD error = 0;
    if (WriteIniText(AFileName, text, FEncoding, &error)) return irDone;
    // CurrentText cleared the flag before the write failed; setting it again lets the next save
    // retry.
    FDataChanged = true;
    return IniPlatformError(error);
}

int TFastIniFile::FlushFile(bool ACanBeDelayed) {
    return SaveToFile(FLoadedFromFile, ACanBeDelayed);
}

// Until this call saves are written at once, even when ACanBeDelayed is true.
void TFastIniFile::ProgramStarted() {
    FProgramStarting = false;
}

// Not taken back later: from now on saves bypass the queue.
void TFastIniFile::ProgramAboutToTerminate() {
    FProgramAboutToTerminate = true;
}

TFastIniFile::TSubSection* TFastIniFile::FindSection(const QString& Section) const {
    int index;
    return FSections.FindStored(Section, index) ? static_cast<TSubSection*>(FSections.Objects(index))
                                                : nullptr;
}

// Returns null for an unknown pair and creates nothing, unlike ListFor. The store keeps ownership
// of the list.
TNameValueList* TFastIniFile::FindList(const QString& Section, const QString& SubSection) const {
    int index;
    if (!FSubSections.Find(JoinedName(Section, SubSection), index)) return nullptr;
    return static_cast<TNameValueList*>(FSubSections.Objects(index));
}

// Finds the key list or creates it, with its section if need be. The last pair is remembered
// because a file being read gives many keys in a row for the same sub-section. That comparison is
// exact, so another letter case merely takes the longer way through Find.
TNameValueList& TFastIniFile::ListFor(const QString& Section, const QString& SubSection) {
    const QString joined = JoinedName(Section, SubSection);
    if (FLastSubSection.Index >= 0 && joined == FLastSubSection.Value)
        return *static_cast<TNameValueList*>(FSubSections.Objects(FLastSubSection.Index));
    int index;
    if (!FSubSections.Find(joined, index)) {
        TSubSection* section = FindSection(Section);
        if (section == nullptr) {
            section = new TSubSection;
            section->Parent = Section;
            FSections.AddObject(Section, section);
        }
        auto* list = new TNameValueList;
        // The same list goes into both indexes; deleting must therefore take it out of both.
        index = FSubSections.AddObject(joined, list);
        section->SubSections.AddObject(SubSection, list);
        MarkChanged();
    }
    // Set after the insertion, so the remembered index is the current one. Code that adds to or
    // removes from FSubSections elsewhere has to renew or reset it.
    FLastSubSection = {joined, index};
    return *static_cast<TNameValueList*>(FSubSections.Objects(index));
}

// Keys read from a file: a key without a name cannot be looked up again and is dropped.
void TFastIniFile::StoreValue(const QString& Section, const QString& SubSection, const QString& name,
                              const QString& Value) {
    if (name.isEmpty()) return;
    ListFor(Section, SubSection).Add(name, Value);
}

// The load has to come first: done later, it would clear the store and the new value with it.
// Storing the same value again still counts as a change and leads to a save.
bool TFastIniFile::SetValue(const QString& Section, const QString& SubSection, const QString& name,
                            const QString& Value) {
    CarryOutPendingLoad();
    const bool valid =
        IsValidIniSectionName(Section) && IsValidIniSubSectionName(SubSection) && IsValidIniKeyName(name);
    if (valid) {
        ListFor(Section, SubSection).Add(name, Value);
        MarkChanged();
    }
    SmartUpdate();
    return valid;
}

QString TFastIniFile::GetData(const QString& SubSection, const QString& name, const QString& DefaultValue) {
    return GetData(kIniDefaultSection, SubSection, name, DefaultValue);
}

// The default stands when either the sub-section or the key is missing; a stored empty value is
// returned as empty.
QString TFastIniFile::GetData(const QString& Section, const QString& SubSection, const QString& name,
                              const QString& DefaultValue) {
    CarryOutPendingLoad();
    QString result = DefaultValue;
    if (TNameValueList* list = FindList(Section, SubSection)) {
        const int index = list->IndexOf(name);
        if (index >= 0) result = list->ValueAt(index);
    }
    SmartUpdate();
    return result;
}

bool TFastIniFile::GetData(const QString& SubSection, const QString& name, bool DefaultValue) {
    return GetData(kIniDefaultSection, SubSection, name, DefaultValue);
}

// A missing key reads as an empty text, which is neither "1" nor "0", and so ends in the default
// too.
bool TFastIniFile::GetData(const QString& Section, const QString& SubSection, const QString& name,
                           bool DefaultValue) {
    const QString text = GetData(Section, SubSection, name, QString());
    return text == u"1" ? true : text == u"0" ? false : DefaultValue;
}

int TFastIniFile::GetData(const QString& SubSection, const QString& name, int DefaultValue) {
    return GetData(kIniDefaultSection, SubSection, name, DefaultValue);
}

// Base 10 is fixed: "010" gives 10, while "0x10", an empty text or "3000000000", too large for
// int, give the default.
int TFastIniFile::GetData(const QString& Section, const QString& SubSection, const QString& name,
                          int DefaultValue) {
    bool ok = false;
    const int value = GetData(Section, SubSection, name, QString()).toInt(&ok, 10);
    return ok ? value : DefaultValue;
}

bool TFastIniFile::AddData(const QString& SubSection, const QString& name, const QString& Value) {
    return SetValue(kIniDefaultSection, SubSection, name, Value);
}

bool TFastIniFile::AddData(const QString& Section, const QString& SubSection, const QString& name,
                           const QString& Value) {
    return SetValue(Section, SubSection, name, Value);
}

bool TFastIniFile::AddData(const QString& SubSection, const QString& name, bool Value) {
    return SetValue(kIniDefaultSection, SubSection, name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

// Written as exactly the two texts the bool GetData accepts.
bool TFastIniFile::AddData(const QString& Section, const QString& SubSection, const QString& name,
                           bool Value) {
    return SetValue(Section, SubSection, name, Value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TFastIniFile::AddData(const QString& SubSection, const QString& name, int Value) {
    return SetValue(kIniDefaultSection, SubSection, name, QString::number(Value));
}

bool TFastIniFile::AddData(const QString& Section, const QString& SubSection, const QString& name,
                           int Value) {
    return SetValue(Section, SubSection, name, QString::number(Value));
}

bool TFastIniFile::AddList(const QString& SubSection, const QString& name, const TStringList& List) {
    return SetValue(kIniDefaultSection, SubSection, name, List.Text());
}

// The line breaks inside the value do no harm, as the file stores its length: lines "a" and "b"
// become "a", CR LF, "b", CR LF, which is 6 characters.
bool TFastIniFile::AddList(const QString& Section, const QString& SubSection, const QString& name,
                           const TStringList& List) {
    return SetValue(Section, SubSection, name, List.Text());
}

void TFastIniFile::GetList(const QString& SubSection, const QString& name, TStringList& List) {
    GetList(kIniDefaultSection, SubSection, name, List);
}

void TFastIniFile::GetList(const QString& Section, const QString& SubSection, const QString& name,
                           TStringList& List) {
    CarryOutPendingLoad();
    // Emptied before the lookup, so old lines in List do not survive a missing key.
    List.Clear();
    if (TNameValueList* list = FindList(Section, SubSection)) {
        const int index = list->IndexOf(name);
        if (index >= 0) List.SetText(list->ValueAt(index));
    }
    SmartUpdate();
}

// The names are copied into a new list, without the section objects, so the result stays valid
// when the store changes.
std::unique_ptr<TFastStringList> TFastIniFile::ListSections() {
    CarryOutPendingLoad();
    auto result = std::make_unique<TFastStringList>(false, true, false);
    for (int i = 0; i < FSections.Count(); ++i) result->Add(FSections[i]);
    return result;
}

std::unique_ptr<TFastStringList> TFastIniFile::ListSubSections() {
    return ListSubSections(kIniDefaultSection);
}

// An unknown section gives an empty list, not null.
std::unique_ptr<TFastStringList> TFastIniFile::ListSubSections(const QString& Section) {
    CarryOutPendingLoad();
    auto result = std::make_unique<TFastStringList>(false, true, false);
    if (const TSubSection* section = FindSection(Section))
        for (int i = 0; i < section->SubSections.Count(); ++i) result->Add(section->SubSections[i]);
    return result;
}

std::unique_ptr<TFastStringList> TFastIniFile::GetSubSection(const QString& Section,
                                                             const QString& SubSection) {
    CarryOutPendingLoad();
    auto result = std::make_unique<TFastStringList>();
    if (const TNameValueList* list = FindList(Section, SubSection)) result->Add(list->AsText(true));
    return result;
}

std::unique_ptr<TFastStringList> TFastIniFile::GetSection(const QString& Section) {
    CarryOutPendingLoad();
    auto result = std::make_unique<TFastStringList>();
    if (const TSubSection* section = FindSection(Section)) AppendSubSections(*section, *result);
    return result;
}

int TFastIniFile::CountSubSections() {
    return CountSubSections(kIniDefaultSection);
}

// Counts sub-sections without keys as well, although the text form leaves them out.
int TFastIniFile::CountSubSections(const QString& Section) {
    CarryOutPendingLoad();
    const TSubSection* section = FindSection(Section);
    return section != nullptr ? section->SubSections.Count() : 0;
}

bool TFastIniFile::SectionExists(const QString& Section, bool AlsoCheckForSubSections) {
    CarryOutPendingLoad();
    return FindSection(Section) != nullptr || (AlsoCheckForSubSections && SubSectionExists(Section));
}

// Searches all sections, unlike the other short overloads, which take the default section.
// SectionExists relies on this.
bool TFastIniFile::SubSectionExists(const QString& SubSection) {
    CarryOutPendingLoad();
    for (int i = 0; i < FSections.Count(); ++i)
        if (FindList(FSections[i], SubSection) != nullptr) return true;
    return false;
}

bool TFastIniFile::SubSectionExists(const QString& Section, const QString& SubSection) {
    CarryOutPendingLoad();
    return FindList(Section, SubSection) != nullptr;
}

bool TFastIniFile::KeyExists(const QString& SubSection, const QString& Key) {
    return KeyExists(kIniDefaultSection, SubSection, Key);
}

bool TFastIniFile::KeyExists(const QString& Section, const QString& SubSection, const QString& Key) {
    CarryOutPendingLoad();
    const TNameValueList* list = FindList(Section, SubSection);
    return list != nullptr && list->Exists(Key);
}

// Walks the key lists of all sections; the key is looked up by name, but the value must match in
// letter case too.
bool TFastIniFile::DataExists(const QString& name, const QString& Value) {
    CarryOutPendingLoad();
    for (int i = 0; i < FSubSections.Count(); ++i) {
        const auto* list = static_cast<const TNameValueList*>(FSubSections.Objects(i));
        const int index = list->IndexOf(name);
        if (index >= 0 && list->ValueAt(index) == Value) return true;
    }
    return false;
}

// Compares every stored value until one matches, so the cost grows with the whole store.
bool TFastIniFile::ValueExists(const QString& Value) {
    CarryOutPendingLoad();
    for (int i = 0; i < FSubSections.Count(); ++i) {
        const auto* list = static_cast<const TNameValueList*>(FSubSections.Objects(i));
        for (int j = 0; j < list->Count(); ++j)
            if (list->ValueAt(j) == Value) return true;
    }
    return false;
}

// Gives 0 for a missing sub-section as well as for one without keys; SubSectionExists tells them
// apart.
int TFastIniFile::GetDataItemCount(const QString& Section, const QString& SubSection) {
    CarryOutPendingLoad();
    const TNameValueList* list = FindList(Section, SubSection);
    return list != nullptr ? list->Count() : 0;
}

void TFastIniFile::DeleteSubSection(const QString& SubSection) {
    DeleteSubSection(kIniDefaultSection, SubSection);
}

void TFastIniFile::DeleteSubSection(const QString& Section, const QString& SubSection) {
    CarryOutPendingLoad();
    int index;
    if (FSubSections.Find(JoinedName(Section, SubSection), index)) DeleteSubSectionAt(index);
}

// The section's entry is found by the list's address, since the joined name is not split again.
// The section itself stays, even without sub-sections, and keeps its header in the text form.
void TFastIniFile::DeleteSubSectionAt(int Index) {
    auto* list = static_cast<TNameValueList*>(FSubSections.Objects(Index));
    for (int i = 0; i < FSections.Count(); ++i) {
        auto* section = static_cast<TSubSection*>(FSections.Objects(i));
        const int position = section->SubSections.IndexOfObject(list);
        if (position >= 0) section->SubSections.Delete(position);
    }
    FSubSections.Delete(Index);
    // Freed only after both indexes have let go of it.
    delete list;
    // The removal can shift later entries, so a remembered index could now mean another list.
    FLastSubSection = TLastAddedInfo();
    MarkChanged();
}

void TFastIniFile::DeleteValue(const QString& SubSection, const QString& name) {
    DeleteValue(kIniDefaultSection, SubSection, name);
}

void TFastIniFile::DeleteValue(const QString& Section, const QString& SubSection, const QString& name) {
    CarryOutPendingLoad();
    TNameValueList* list = FindList(Section, SubSection);
    // Returning before MarkChanged keeps a delete that finds nothing from causing a save.
    if (list == nullptr || !list->Exists(name)) return;
    // The list stays when its last key goes: SubSectionExists still finds it, but the text form
    // skips it.
    list->DeleteItem(name);
    MarkChanged();
}

// Builds into a list of its own and not through CurrentText, which would clear FDataChanged and
// make the next save skip unsaved changes.
QString TFastIniFile::Text() {
    CarryOutPendingLoad();
    TFastStringList items;
    BuildTextForm(items);
    return JoinTextForm(items);
}

// Clears FDataChanged, which SaveToFile takes as "already written". A caller that does not get the
// text into the file must set the flag again.
QString TFastIniFile::CurrentText() {
    if (FDataChanged) {
        BuildTextForm(FDataAsText);
        FLastLineCount = FDataAsText.Count();
        FDataChanged = false;
    }
    return JoinTextForm(FDataAsText);
}

void TFastIniFile::BuildTextForm(TStringList& Items) const {
    Items.Clear();
    // Sized by the item count of the last saved form plus some room for growth; a wrong estimate
    // costs only time.
    Items.SetCapacity(FLastLineCount + 20);
    const TSubSection* defaultSection = FindSection(kIniDefaultSection);
    // The default section has no header, so it must come first: after a "[[Section]]" line its
    // sub-sections would be read back as part of that section.
    if (defaultSection != nullptr) AppendSubSections(*defaultSection, Items);
    for (int i = 0; i < FSections.Count(); ++i) {
        const auto* section = static_cast<const TSubSection*>(FSections.Objects(i));
        if (section == defaultSection) continue;
        Items.Add(QStringLiteral("[[") + FSections[i] + QStringLiteral("]]"));
        SmartUpdate();
        AppendSubSections(*section, Items);
    }
}

void TFastIniFile::AppendSubSections(const TSubSection& Section, TStringList& Items) const {
    for (int i = 0; i < Section.SubSections.Count(); ++i) {
        const auto* list = static_cast<const TNameValueList*>(Section.SubSections.Objects(i));
        // A sub-section without keys gets no header, so it is gone after the next load.
        if (list->Count() == 0) continue;
        Items.Add(u'[' + Section.SubSections[i] + u']');
        // All key lines go in as one item, so an item is not the same as a line.
        Items.Add(list->AsText(true));
    }
}

// The first loop adds up the exact length, 2 more per item for CR LF, so the text is allocated
// once: "[A]" and "5=Width=hello" need 3 + 2 + 13 + 2 = 20 characters.
QString TFastIniFile::JoinTextForm(const TStringList& Items) {
    qsizetype size = 0;
    for (int i = 0; i < Items.Count(); ++i) size += Items[i].size() + 2;
    QString text;
    text.reserve(size);
    for (int i = 0; i < Items.Count(); ++i) {
        text += Items[i];
        text += u"\r\n";
    }
    return text;
}
