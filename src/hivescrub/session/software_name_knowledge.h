#pragma once
// What the completion of registry findings asks about software by name: the
// probable software of a registry text, whether a name is a known software,
// whether that software is still on the machine, and the registry keys and
// values it left. The engine has this knowledge of its own (the known names,
// the publisher and main-program guesses and the registry-data extractor of
// the software room); a test or a window may hand in another.
#include <QString>
#include <memory>

class TRegistryDataAnalyzer;
class TSoftwareInfoExtractor;
class TStringList;

class TSoftwareNameKnowledge {
public:
    TSoftwareNameKnowledge();
    virtual ~TSoftwareNameKnowledge();
    TSoftwareNameKnowledge(const TSoftwareNameKnowledge&) = delete;
    TSoftwareNameKnowledge& operator=(const TSoftwareNameKnowledge&) = delete;

    // The software a registry text most likely belongs to; empty when none.
    virtual QString GetProbableSoftwareName(const QString& Key, const QString& Entry, const QString& Value);
    virtual bool IsKnownSoftwareName(const QString& Name);
    virtual bool IsSoftwareInstalledToSystem(const QString& Name, TRegistryDataAnalyzer& RDA,
                                             const TStringList& ProgramDirs);
    // The registry keys ("Key") and values ("Key : Value name") the software
    // left, within TimeLimit milliseconds. The listings of one deep analysis
    // share one extractor, so a key judged for one name is not read again
    // for the next; EndListings lets it go.
    virtual std::unique_ptr<TStringList> ListSoftwaresRegData(const QString& Name, const QString& UnknownText,
                                                              const QString& MetaDBFilename, int TimeLimit);
    virtual void EndListings();

private:
    std::unique_ptr<TSoftwareInfoExtractor> FExtractor;
};
