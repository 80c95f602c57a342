#pragma once
// Candidate file and folder paths in free text such as registry data: command
// lines with switches, quoted paths, several paths in one value, %VARIABLES%,
// forward slashes, a lost or mistyped drive colon, a path that runs into the
// next word. The extractor is generous: the caller tests the candidates in
// list order, so the real path should be among them and the likeliest first.
//
// What ordinary names look like is learned from the vocabularies given to
// SetCommonData. Only paths on the machine's fixed drives are produced; the
// fixed drives are read once, when the extractor is created. An extractor is
// used by one thread at a time (the expansion of variables fills caches).
#include <QString>
#include <QStringView>
#include <memory>
#include <vector>

#include "foundation/env_variable_extender.h"
#include "foundation/fast_string_list.h"
#include "foundation/ignore_list.h"

// True for an absolute path on a drive: a letter, ":\", then no control
// character, none of : * ? < > | / ", no backslash or space right after a
// backslash, and neither "." nor a space at the end. "C:\" is valid.
bool IsValidFilename(const QString& Filename);

struct TFilenameCandidates;  // the candidates of one call

class TFilenameExtractor {
public:
    TFilenameExtractor();
    ~TFilenameExtractor();

    // Each list that is given replaces the one of its role; common folder names
    // also teach the prefix trie and the unusual name shapes (which only grow).
    // A non-empty JunkData becomes the junk list and the junk check stays on.
    void SetCommonData(const TStringList* CommonFileExts, const TStringList* SpecialFileExts,
                       const TStringList* CommonFileNames, const TStringList* CommonDirNames,
                       const TStringList* JunkData);
    bool IsReady() const;
    // Appends the candidate paths found in AData, then tidies the whole list
    // (lines it held before included) and leaves it unsorted. Returns the
    // count after the call minus the count before.
    int ExtractFilenames(const QString& AData, TStringList& AFilenames);

    const QString& FixedDrives() const { return FFixedDrives; }

private:
    // MayHoldSlash: false when the result is known to hold no forward slash.
    QString ApplyManipulators(const QString& AData, bool& MayHoldSlash);
    // Held: which of the characters the manipulators look for the data may hold.
    bool PreProcessFilenameData(QString& Data, qsizetype Len, quint8& Held);
    static QString ApplyManipulatorSlashes(const QString& s);
    static void CutByAbsoluteEndOfFilename(TFilenameCandidates& C, int Tail);
    static void CutByFileExtensions(TFilenameCandidates& C, int Tail, const TStringListSearcher& Extensions);
    static void CutByPossibleFileExtensions(TFilenameCandidates& C, int Tail);
    static QStringView GetValidDataPart(const TFilenameCandidates& C, QStringView s);
    void Analyze(TFilenameCandidates& C, int Tail, QStringView Segment) const;
    bool IsValidName(QStringView Name, qsizetype& ValidLength) const;
    // Kept: the indices of the valid lines, in order; the ones that stay on
    // return, of which Kept[First] goes to the top.
    void FinalizeResultList(const std::vector<QStringView>& Segments, const std::vector<QStringView>& Lines,
                            std::vector<int>& Kept, std::size_t& First) const;
    static bool IsTrickyInputData(const std::vector<QStringView>& Segments);

    static void ProcessCommonData(const TStringList& Source, TFastStringList& Target,
                                  TStringListSearcher& Searcher);
    void AnalyzeUnusualBeginnings(const QString& Dir);
    void AnalyzeUnusualEndings(const QString& Dir);
    void AnalyzeUnusualMids(const QString& Dir);
    void InitFixedDrivesList();
    static UINT GetDriveTypeEx(QChar Letter);
    void SetupDefaultCommonFileExts();
    bool IsFixedDriveLetter(QChar c) const;

    TFastStringList FCommonDirs;
    TFastStringList FCommonFiles;
    TFastStringList FCommonExts;
    TFastStringList FSpecialExts;
    TReiStringList FCommonDirsRSL;
    TStringListSearcher FCommonDirsSLS;
    TStringListSearcher FCommonFilesSLS;
    TStringListSearcher FCommonExtsSLS;
    TStringListSearcher FSpecialExtsSLS;
    TFastStringList FUnusualDirBeginnings;
    TFastStringList FUnusualDirEndings;
    TFastStringList FUnusualDirMids;
    QString FFixedDrives;         // lower-case letters, then the same in upper case
    quint32 FFixedDriveMask = 0;  // bit 0 for a, bit 25 for z
    TIgnoreList FJunkData;
    bool FJunkDataCheck = false;
    TEnvVariableExtender FEVE;
    std::unique_ptr<TFilenameCandidates> FCandidates;  // kept for its capacity
};
