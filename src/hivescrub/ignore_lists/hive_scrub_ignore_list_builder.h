#pragma once
// The built-in ignore lists of the registry engine by safety level, built
// once per level and handed out as copies: the keys and key words a crawl
// skips, the full-data, full-path and entry-value words the analyzer, the
// verifier and the engine filter findings with. It also spells a list of keys
// in every other way Windows shows the same key (ExpandRegKeyList).
//
// One builder lives for the whole run, on the main thread (no lock). Lists
// only grow: a build for another level adds that level's lines to what is
// there. Building opens every candidate key in the registry, read-only; the
// only write is the marker key of DetectCurrentUserKey. ExpandRegKeyList
// keeps the windows responsive on a long list, but not inside a build, where
// a message handler asking for the lists would get them half built.
#include <QSet>
#include <QString>
#include <memory>
#include <vector>

#include "foundation/fast_string_list.h"
#include "hivescrub/reg_error_list.h"

class TIgnoreList;
class TStringList;

class THiveScrubIgnoreListBuilder {
public:
    // Windows7: the machine runs Windows 7 or 8. Reads the sub-keys of
    // HKEY_USERS for the root list; the lists are built on first use.
    explicit THiveScrubIgnoreListBuilder(bool Windows7);
    virtual ~THiveScrubIgnoreListBuilder();
    THiveScrubIgnoreListBuilder(const THiveScrubIgnoreListBuilder&) = delete;
    THiveScrubIgnoreListBuilder& operator=(const THiveScrubIgnoreListBuilder&) = delete;

    // Another level is stored and built at once; the same level does nothing.
    void SetSafetySetting(TSafetySetting NewSetting);
    TSafetySetting SafetySetting() const { return FSafetySetting; }
    // Builds the lists for the current level unless that is done.
    void BuildLists();
    bool ListsDone() const { return FListsDone; }

    // Appends the verified ignore keys, the classes keys of every root and the
    // key ignore words. With LimitedIgnoreLists the keys of the system's own
    // settings (appevents, control panel, printers ...) are taken out again
    // under every root, whoever put them into IgnoreKeys.
    void GetRegIteratorIgnoreKeys(TStringList& IgnoreKeys, TStringList& KeyIgnoreWords,
                                  bool LimitedIgnoreLists);
    // The verified ignore keys, the machine's classes and Internet Explorer
    // keys, and every "_classes" hive of HKEY_USERS; the key ignore words.
    void GetSysHealthCheckIgnoreKeys(TStringList& IgnoreKeys, TStringList& KeyIgnoreWords);
    // Appends copies of the lists.
    void GetDataAnalyzerIgnoreLists(TStringList& FullData, TStringList& FullPath, TStringList& EntryValue);
    void GetDataAnalyzerIgnoreLists(TStringList& FullData, TStringList& FullPath);
    // Replaces the words of the two tries (contained-word mode) with the lists.
    void SetDataAnalyzerIgnoreLists(TIgnoreList& FullData, TIgnoreList& FullPath);

    // Adds to List the other spellings of its keys: the Windows / Windows NT,
    // classes-root and Wow6432Node spellings that open, then the same rest of
    // each key under every other root (not tested). Lines without a root name,
    // and runaway paths, stay as they are and give nothing.
    void ExpandRegKeyList(TStringList& List);
    // Keeps only the most general keys of List that open for reading: sorted,
    // roots, lines without a root name and keys that do not open removed, then
    // every line but the first that contains another line.
    void VerifyKeyList(TStringList& List);

    int GetFullDataListCount() const { return FFullData.Count(); }
    int GetFullPathListCount() const { return FFullPath.Count(); }

    // "HKEY_USERS\" + the current user's key name as the last build found it, or empty.
    const QString& CurrentUserKey() const { return FCurrentUserKey; }
    // The lower-cased roots of the alias spellings: the four fixed ones and every sub-key of HKEY_USERS.
    const TStringList& Roots() const { return FRoots; }
    const TStringList& RawIgnoreKeys() const { return FIgnoreKeys_RAW; }
    const TStringList& VerifiedIgnoreKeys() const { return FIgnoreKeys_V1; }
    const TStringList& KeyIgnoreWords() const { return FKeyIgnoreWords; }
    const TStringList& FullData() const { return FFullData; }
    const TStringList& FullPath() const { return FFullPath; }
    const TStringList& EntryValue() const { return FEntryValue; }

    // For measurements: every key the builder tries to open is appended to
    // List (nullptr stops it). The list must outlive the builds it records.
    void SetTriedKeysRecorder(TStringList* List) { FTriedKeys = List; }

private:
    void BuildDataAnalyzerLists();
    void ApplyReplacementRules(const TStringList& List, std::vector<QString>& NewKeys) const;
    // A key's path below its root, lower-cased, once per such path.
    struct TRootRest {
        QString Rest;
        int OwnRoot;
    };
    void CollectRest(const QString& Key, QSet<QString>& Seen, std::vector<TRootRest>& Rests) const;
    // Each rest under every root but its own, in the lists' order.
    std::vector<QString> OtherRootSpellings(std::vector<TRootRest> Rests) const;
    bool KeyOpens(const QString& Key);

    TFastStringList FIgnoreKeys_RAW;
    TFastStringList FIgnoreKeys_V1;
    TFastStringList FKeyIgnoreWords;
    TFastStringList FUserKeys;
    TFastStringList FEntryValue;
    TFastStringList FFullData;
    TFastStringList FFullPath;
    TFastStringList FRoots;
    QStringList FUserKeyNames;  // the sub-key names of HKEY_USERS as they are spelled
    bool FListsDone = false;
    TSafetySetting FListsDoneWS = ssDefault;
    bool FWin7 = false;
    TSafetySetting FSafetySetting = ssDefault;
    QString FCurrentUserKey;
    TStringList* FTriedKeys = nullptr;
    bool FBuilding = false;  // in BuildLists: the expansion does not pump messages
};
