// The engine's own software knowledge: the software room's routines and its
// registry-data extractor.
#include "hivescrub/software_name_knowledge.h"

#include "hivescrub/software_functions.h"
#include "hivescrub/software_info_extractor.h"

TSoftwareNameKnowledge::TSoftwareNameKnowledge() = default;

TSoftwareNameKnowledge::~TSoftwareNameKnowledge() = default;

QString TSoftwareNameKnowledge::GetProbableSoftwareName(const QString& Key, const QString& Entry,
                                                        const QString& Value) {
    return ::GetProbableSoftwareName(Key, Entry, Value);
}

bool TSoftwareNameKnowledge::IsKnownSoftwareName(const QString& Name) {
    return ::IsKnownSoftwareName(Name, QString());
}

bool TSoftwareNameKnowledge::IsSoftwareInstalledToSystem(const QString& Name, TRegistryDataAnalyzer& RDA,
                                                         const TStringList& ProgramDirs) {
    return ::IsSoftwareInstalledToSystem(Name, RDA, &ProgramDirs);
}

std::unique_ptr<TStringList> TSoftwareNameKnowledge::ListSoftwaresRegData(const QString& Name,
                                                                          const QString& UnknownText,
                                                                          const QString& MetaDBFilename,
                                                                          int TimeLimit) {
    if (!FExtractor) FExtractor = std::make_unique<TSoftwareInfoExtractor>();
    FExtractor->SetL_Misc_3(UnknownText);
    FExtractor->SetMaxExecutionTime(DWORD(std::max(TimeLimit, 0)));
    FExtractor->SetMetaDBFilename(MetaDBFilename);
    return FExtractor->ListSoftwaresRegData(QString(), Name, QString(), QString());
}

void TSoftwareNameKnowledge::EndListings() {
    FExtractor.reset();
}
