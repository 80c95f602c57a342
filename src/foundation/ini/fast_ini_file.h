#pragma once
// The program's INI store: an in-memory table of text values addressed by
// section, sub-section and key (the two-level calls use the default section
// "<null>"), names compared ignoring A-Z case, with its own file format:
//
//   [[Section]]               a named section (the default one has no header)
//   [SubSection]              a sub-section of the current section
//   5=Width=hello             a key: the value's length in UTF-16 code units,
//                             the name and exactly that many characters, which
//                             may hold "=" and line breaks
//   Width=800                 the older key form, still read
//
// Each sub-section block ends with an empty line; lines end with CR LF.
// Files are written whole through a temporary file; a store loads its file on
// first use and, once the program has started, queues its saves with the
// background saver. One thread at a time uses a store.
#include <QString>
#include <memory>

#include "foundation/fast_ini_file_format.h"
#include "foundation/fast_ini_saver.h"
#include "foundation/fast_string_list.h"
#include "foundation/small_containers.h"
#include "platform/win_types.h"

// Results of LoadFromFile and SaveToFile. A failure of the platform comes as
// IniPlatformError(code), a value below every other result.
enum TIniResult : int {
    irUnchanged = 0,  // save: nothing to write
    irDone = 1,       // loaded, or written
    irQueued = 2,     // save handed to the background saver
    irFileMissing = -1,
    irNoFileName = -10,
    irSaveRefused = -11,  // the file's last load failed: the store does not write over it
};
constexpr int kIniPlatformErrorBase = -0x10000000;
constexpr int IniPlatformError(DWORD Error) {
    return kIniPlatformErrorBase - int(Error & 0x0FFFFFFF);
}
constexpr bool IsIniPlatformError(int Result) {
    return Result <= kIniPlatformErrorBase;
}
constexpr DWORD IniPlatformErrorCode(int Result) {
    return DWORD(kIniPlatformErrorBase - Result);
}

struct TLastAddedInfo {
    QString Value;   // joined section and sub-section last used by AddData
    int Index = -1;  // its position in FSubSections
};

class TFastIniFile {
public:
    // Filename (may be empty) is read on first use and written by FlushFile and on destruction.
    explicit TFastIniFile(const QString& Filename = QString());
    virtual ~TFastIniFile();
    TFastIniFile(const TFastIniFile&) = delete;
    TFastIniFile& operator=(const TFastIniFile&) = delete;

    // Names the file to read on first use.
    void LoadFromFileRequest(const QString& Filename);
    // Clears the store and reads the file: irDone, irFileMissing or a platform
    // error. After a failed read of an existing file, saves to it are refused
    // until a load succeeds.
    int LoadFromFile(const QString& AFileName);
    // Writes the store when it changed since its last load and last save: at
    // once (irDone) while the program starts or ends, when no saver runs or
    // when ACanBeDelayed is false, else through the saver (irQueued).
    int SaveToFile(const QString& AFileName, bool ACanBeDelayed);
    int FlushFile(bool ACanBeDelayed);
    void ProgramStarted();
    void ProgramAboutToTerminate();
    // The result of the last load, the lazy one included (irUnchanged before any).
    int LastLoadResult() const { return FLastLoadResult; }
    const QString& LoadedFromFile() const { return FLoadedFromFile; }

    QString GetData(const QString& SubSection, const QString& name, const QString& DefaultValue);
    QString GetData(const QString& Section, const QString& SubSection, const QString& name,
                    const QString& DefaultValue);
    // A stored text other than "1" or "0" gives the default.
    bool GetData(const QString& SubSection, const QString& name, bool DefaultValue);
    bool GetData(const QString& Section, const QString& SubSection, const QString& name, bool DefaultValue);
    // A stored text that is no decimal number gives the default.
    int GetData(const QString& SubSection, const QString& name, int DefaultValue);
    int GetData(const QString& Section, const QString& SubSection, const QString& name, int DefaultValue);
    // Keep literal defaults away from the bool overloads.
    QString GetData(const QString& SubSection, const QString& name, const char* DefaultValue) {
        return GetData(SubSection, name, QString::fromUtf8(DefaultValue));
    }
    QString GetData(const QString& Section, const QString& SubSection, const QString& name,
                    const char* DefaultValue) {
        return GetData(Section, SubSection, name, QString::fromUtf8(DefaultValue));
    }

    // Sets a value, creating what is missing. False, and nothing stored, for
    // a name the file could not carry back (see IsValidIniSectionName and the
    // others in fast_ini_file_format.h).
    bool AddData(const QString& SubSection, const QString& name, const QString& Value);
    bool AddData(const QString& Section, const QString& SubSection, const QString& name,
                 const QString& Value);
    bool AddData(const QString& SubSection, const QString& name, bool Value);
    bool AddData(const QString& Section, const QString& SubSection, const QString& name, bool Value);
    bool AddData(const QString& SubSection, const QString& name, int Value);
    bool AddData(const QString& Section, const QString& SubSection, const QString& name, int Value);
    bool AddData(const QString& SubSection, const QString& name, const char* Value) {
        return AddData(SubSection, name, QString::fromUtf8(Value));
    }
    bool AddData(const QString& Section, const QString& SubSection, const QString& name, const char* Value) {
        return AddData(Section, SubSection, name, QString::fromUtf8(Value));
    }

    // A list is stored as one value: each line followed by CR LF.
    bool AddList(const QString& SubSection, const QString& name, const TStringList& List);
    bool AddList(const QString& Section, const QString& SubSection, const QString& name,
                 const TStringList& List);
    // Fills List with the value's lines; empties it when the key is missing.
    void GetList(const QString& SubSection, const QString& name, TStringList& List);
    void GetList(const QString& Section, const QString& SubSection, const QString& name, TStringList& List);

    // New lists, owned by the caller.
    std::unique_ptr<TFastStringList> ListSections();
    std::unique_ptr<TFastStringList> ListSubSections();
    std::unique_ptr<TFastStringList> ListSubSections(const QString& Section);
    // One item with the sub-section's key lines; no items when it is missing.
    std::unique_ptr<TFastStringList> GetSubSection(const QString& Section, const QString& SubSection);
    // For each sub-section with keys: its header line, then its key lines.
    std::unique_ptr<TFastStringList> GetSection(const QString& Section);

    int CountSubSections();
    int CountSubSections(const QString& Section);
    // When the section is missing and AlsoCheckForSubSections is set: whether
    // any section has a sub-section of that name.
    bool SectionExists(const QString& Section, bool AlsoCheckForSubSections = false);
    // In any section.
    bool SubSectionExists(const QString& SubSection);
    bool SubSectionExists(const QString& Section, const QString& SubSection);
    bool KeyExists(const QString& SubSection, const QString& Key);
    bool KeyExists(const QString& Section, const QString& SubSection, const QString& Key);
    // Some sub-section holds the key with exactly this value.
    bool DataExists(const QString& name, const QString& Value);
    // Some key anywhere holds exactly this value.
    bool ValueExists(const QString& Value);
    int GetDataItemCount(const QString& Section, const QString& SubSection);
    void DeleteSubSection(const QString& SubSection);
    void DeleteSubSection(const QString& Section, const QString& SubSection);
    void DeleteValue(const QString& SubSection, const QString& name);
    void DeleteValue(const QString& Section, const QString& SubSection, const QString& name);
    // The whole text as the file would hold it.
    QString Text();

protected:
    // Empties the store, text form included.
    void ClearStore();
    void CarryOutPendingLoad();
    // The text form, built first when the data changed.
    QString CurrentText();
    // Reads Text into the (cleared) store; afterwards it counts as just loaded.
    void LoadText(const QString& Text);

private:
    struct TSubSection {
        TSubSection() : SubSections(false, false, true) {}
        TFastStringList SubSections;  // names in insertion order, each with its key list
        QString Parent;
    };

    TNameValueList* FindList(const QString& Section, const QString& SubSection) const;
    TSubSection* FindSection(const QString& Section) const;
    TNameValueList& ListFor(const QString& Section, const QString& SubSection);
    void StoreValue(const QString& Section, const QString& SubSection, const QString& name,
                    const QString& Value);
    bool SetValue(const QString& Section, const QString& SubSection, const QString& name,
                  const QString& Value);
    void MarkChanged();
    void BuildTextForm(TStringList& Items) const;
    void AppendSubSections(const TSubSection& Section, TStringList& Items) const;
    static QString JoinTextForm(const TStringList& Items);
    void DeleteSubSectionAt(int Index);
    bool SaveRefused(const QString& AFileName) const;

    TFastStringList FSections;     // section name -> TSubSection
    TFastStringList FSubSections;  // "section::sub-section" -> TNameValueList
    bool FDataChanged = false;
    bool FDataChangedSinceLoad = false;
    QString FLoadedFromFile;
    QString FFilenameReq;
    int FLastLineCount = 0;
    TLastAddedInfo FLastSubSection;
    TIniEncoding FEncoding = ieDefault;
    bool FProgramAboutToTerminate = false;
    bool FProgramStarting = true;
    TFastStringList FDataAsText;
    // The file whose last load failed although it exists; saves to it are refused.
    QString FFailedLoadFile;
    int FLastLoadResult = irUnchanged;
    // What became of the last queued save.
    TIniSaveTicketPtr FSaveTicket;
};
