#pragma once
// What the completion of registry findings asks about software by name. The
// knowledge itself lives above the engine; a window hands an implementation
// in. Without one, no finding is grouped under a software name and the deep
// analysis names no software.
#include <QString>
#include <memory>

class TRegistryDataAnalyzer;
class TStringList;

class TSoftwareNameKnowledge {
public:
    virtual ~TSoftwareNameKnowledge() = default;
    // The software a registry text most likely belongs to; empty when none.
    virtual QString GetProbableSoftwareName(const QString& Key, const QString& Entry,
                                            const QString& Value) = 0;
    virtual bool IsKnownSoftwareName(const QString& Name) = 0;
    virtual bool IsSoftwareInstalledToSystem(const QString& Name, TRegistryDataAnalyzer& RDA,
                                             const TStringList& ProgramDirs) = 0;
    // The registry keys ("Key") and values ("Key:Value name") the software
    // left, within TimeLimit milliseconds.
    virtual std::unique_ptr<TStringList> ListSoftwaresRegData(const QString& Name, const QString& UnknownText,
                                                              const QString& MetaDBFilename,
                                                              int TimeLimit) = 0;
};
