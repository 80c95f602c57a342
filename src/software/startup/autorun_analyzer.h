#pragma once
// The start-up entry analyzer: the programs and libraries Windows starts by
// itself, read from a fixed table of known places (Run keys, log-on and LSA
// values, shell and browser extensions, per-item keys, the start-up folders,
// network providers, services and drivers), each command resolved to a file.
//
// It only reads. Everything runs on the caller's thread; the caller's abort
// flag is polled at every row and every entry, and progress goes out through
// two optional events. On 64-bit Windows the table is walked in both
// registry views, and walked a second time with file-system redirection off,
// whose result is the one kept.
//
// Each item says where it is registered (SourceKind, SourceKey, SourceName)
// and, when it is one part of a value that holds several (Userinit, the LSA
// packages, BootExecute...), which part (ValuePart), so that a removal built
// on it takes out that part and nothing else.
#include <QHash>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/fast_cache.h"
#include "platform/win_types.h"

class TStringList;

enum TAutorunItemKind {
    aikValue = 0,
    aikKeyGroupFiles = 1,
    aikKeySubFoldersCLSID = 2,
    aikKeyFoldersCLSID = 3,
    aikKeyNamesCLSID = 4,
    aikKeyValuesCLSID = 5,
    aikSPECIALNetworkProvider = 6,
    aikSubFolders = 7,
    aikSPECIALServices = 8,
    aikSPECIALDrivers = 9,
    aikFolder = 10
};

// One known place of the table.
class TKnownKeyItem {
public:
    TKnownKeyItem(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath, const QString& AName,
                  const QString& ASeparatorChar)
        : FRootKey(ARootKey), FPath(APath), FName(AName), FSeparatorChar(ASeparatorChar), FKind(AKind) {}
    HKEY RootKey() const { return FRootKey; }
    const QString& Path() const { return FPath; }
    const QString& Name() const { return FName; }
    const QString& SeparatorChar() const { return FSeparatorChar; }
    TAutorunItemKind Kind() const { return FKind; }

private:
    HKEY FRootKey;
    QString FPath;
    QString FName;
    QString FSeparatorChar;
    TAutorunItemKind FKind;
};

// One start-up entry.
class TAutorunAnalyzerItem {
public:
    TAutorunAnalyzerItem();
    ~TAutorunAnalyzerItem();

    bool FileFound = false;
    QString Entry;        // the resolved file when it holds a dot, else the entry name
    QString Description;  // the file's version-resource description
    QString Publisher;    // its company name
    int FileSize = 0;
    QString Path;  // the resolved file
    QImage* Bitmap() const { return FBitmap.get(); }
    QString LoadedFromKey;    // the registry key it was found in, else ''
    QString LoadedFromEntry;  // the value name or CLSID it was found under, else ''
    QString LoadedFromFile;   // the start-up folder's file, else ''
    QString CommandLine;      // the raw command as read

    // Where it is registered: the row's kind; the key that holds the value or
    // sub-key (for a start-up file: '' ); the value name or sub-key name that
    // holds it (for a start-up file: the file). A registry key is spelled as
    // LoadedFromKey: 32-bit data with "WOW6432Node\" when that key exists.
    TAutorunItemKind SourceKind = aikValue;
    QString SourceKey;
    QString SourceName;
    // The part as read when the value holds several commands (a separated
    // list or a multi-string); '' when the entry is the whole value.
    QString ValuePart;

private:
    std::unique_ptr<QImage> FBitmap;
};

class TAutorunAnalyzer {
public:
    using TStartEvent = std::function<void(TAutorunAnalyzer* Sender, int Steps)>;
    using TStepEvent = std::function<void(TAutorunAnalyzer* Sender)>;

    TAutorunAnalyzer(bool Win64Bit, const QString& WinDir);
    virtual ~TAutorunAnalyzer();
    TAutorunAnalyzer(const TAutorunAnalyzer&) = delete;
    TAutorunAnalyzer& operator=(const TAutorunAnalyzer&) = delete;

    // Replaces the items with the entries found now. OnlyAnalyzeCommonPlaces
    // skips the network providers, services and drivers. pKillSignal may be null.
    void AnalyzeStartupSoftware(const bool* pKillSignal, bool OnlyAnalyzeCommonPlaces);

    virtual TAutorunAnalyzerItem* getItem(int Index) const;
    virtual int getItemCount() const;
    TAutorunAnalyzerItem* Items(int Index) const { return getItem(Index); }
    int ItemCount() const { return getItemCount(); }

    TStartEvent OnStartAnalysis;
    TStepEvent OnStepAnalysis;

    // The table and the search folders, as built at creation.
    const std::vector<std::unique_ptr<TKnownKeyItem>>& KnownKeys() const { return FKnownKeys; }
    const QStringList& SearchPaths() const { return FSearchPaths; }

    // The cleaning of a command: "autocheck autochk *" as "autochk.exe".
    static QString TranslateHardCodedEntries(const QString& KeyValue);
    // The full path of a file name: as it is when it exists, expanded,
    // completed with the Windows folder, or found in the search folders; ''
    // when none holds it. Cached per text (for one walk).
    QString FixFilename(const QString& Filename);

protected:
    virtual void DoStartAnalysis(int Steps);
    virtual void DoStepAnalysis();

private:
    void LoadKnownKeys();
    void AddKnownKey(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath, const QString& AName,
                     const QString& ASeparatorChar);
    void AddKnownKey(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath);
    void AddKnownServicesKeys(TAutorunItemKind AKind);
    void DoProcessKnownKeys();
    void ProcessRegistryItem(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath,
                             bool Use64BitRegistryView);
    void ProcessRegistryItem(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath,
                             const QString& AName, const QString& ASeparatorChar, bool Use64BitRegistryView);
    void ProcessNetworkProvider(bool Use64BitRegistryView);
    void ProcessServiceItem(TAutorunItemKind AKind, HKEY ARootKey, const QString& APath,
                            bool Use64BitRegistryView);
    void ProcessFolder(const QString& APath);
    void AddFileItem(const QString& StartingFilename, const QString& ExecutedByShortcut,
                     bool Use64BitRegistryView);

    // Where an entry comes from, handed to AddRegistryItem.
    struct TSource {
        TAutorunItemKind Kind = aikValue;
        QString Key;
        QString Name;
        QString Part;
    };
    void AddRegistryItem(const QString& Entry, const QString& Value, bool Use64BitRegistryView,
                         const QString& Key, const TSource& Source);
    QString CleanCommand(const QString& Value, bool Use64BitRegistryView);
    // The default value of HKEY_CLASSES_ROOT\CLSID\<Clsid>\InprocServer32 in the view.
    QString InprocServer(const QString& Clsid, bool Use64BitRegistryView);
    // A value as TRegistryUtils::regexRead gives it with an empty text for
    // its default, read once per run: the walk without file-system
    // redirection reads the same registry. ReadValues reads the values of
    // one key that are not known yet, with the key opened once.
    QString ReadValue(HKEY RootKey, const QString& Path, const QString& Name, bool Use64BitRegistryView);
    void ReadValues(HKEY RootKey, const QString& Path, const TStringList& Names, bool Use64BitRegistryView);
    static QString ValueKey(HKEY RootKey, const QString& Path, const QString& Name,
                            bool Use64BitRegistryView);
    void GenerateSearchPathList();
    void VerifyList();
    bool Aborted() const { return FAborted && *FAborted; }
    // What one walk learnt of a file, asked once however many places name it.
    struct TFileFacts {
        bool Exists = false;
        bool OtherRedirection = false;  // seen only with the redirection the walk does not have
        bool Described = false;
        QString Description, Publisher;
        int Size = 0;
    };
    TFileFacts& Facts(const QString& Path);
    // Runs Work with file-system redirection the other way round from this walk's.
    bool InOtherRedirection(const std::function<void()>& Work) const;
    bool FileExists(const QString& Path) { return Facts(Path).Exists; }
    // A key's spelling for the 64-bit view (see AddRegistryItem), per walk.
    QString WowSpelling(const QString& Key);

    std::vector<std::unique_ptr<TAutorunAnalyzerItem>> FItemList;
    std::vector<std::unique_ptr<TKnownKeyItem>> FKnownKeys;
    QStringList FSearchPaths;
    bool FWin64Bit;
    const bool* FAborted = nullptr;
    TFastStringCache FFixFilenameCache;
    QHash<QString, TFileFacts> FFileFacts;  // by lower-cased path, for one walk
    QHash<QString, QString> FLinkTargets;   // a shortcut's target, by lower-cased path, as FFileFacts
    QHash<QString, QString> FWowKeys;       // by lower-cased key, for one run
    QHash<QString, QString> FCleaned;       // command (with its view) to file, for one walk
    // A service key's Start, Type and ImagePath, and its ServiceDll once
    // asked for; by view and key, for one run (the registry does not follow
    // the file-system redirection).
    struct TServiceKey {
        QList<QVariant> Values;
        bool DllRead = false;
        QVariant ServiceDll;
    };
    QHash<QString, TServiceKey> FServiceKeys;
    QHash<QString, QString> FValues;            // see ReadValue, for one run
    QHash<QString, QStringList> FServiceLists;  // the services' key names, by view and key, for one run
    // The Windows and program folders each view names, read once per walk.
    struct TViewFolders {
        bool Read = false;
        QString SystemRoot, ProgramFiles;
    } FViewFolders[2];
    QString FWinDir;
    bool FBasicItemMode = false;
    bool FRedirectionOff = false;  // during the walk without file-system redirection
};
