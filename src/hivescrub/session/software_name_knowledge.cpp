// The engine's own software knowledge: the software room's routines and its
// registry-data extractor.
#include "hivescrub/software_name_knowledge.h"

#include "foundation/fast_registry.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/registry_special_scanners.h"
#include "hivescrub/software_functions.h"
#include "hivescrub/software_info_extractor.h"

namespace {

constexpr int kCallerID = 1141;

// A line of the listing as the 64-bit view spells it: the listing reads the
// program's own view, and on 64-bit Windows a key that view redirects is
// written with its node, the way the findings' live check opens keys. A key
// of a branch the view does not redirect (the user's) is the same key in both
// views and keeps its text, whatever twin below a "Wow6432Node" it may have.
QString SpelledForTheNativeView(const QString& Line) {
    const QLatin1String separator(" : ");
    const qsizetype at = Line.indexOf(separator);
    const QString key = at < 0 ? Line : Line.left(at);
    const QString entry = at < 0 ? QString() : Line.mid(at + separator.size());
    if (!TRegistrySpecialScanners::ViewRedirects(key)) return Line;
    TFastRegistry reg(true, kCallerID);
    if (!reg.OpenKey(key, false) || !(reg.RealAccess() & KEY_WOW64_32KEY)) return Line;
    const QString spelled = ReformatRegKey(key, entry, REGISTRY_VIEW_32, at < 0);
    return at < 0 ? spelled : spelled + separator + entry;
}

}  // namespace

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
    std::unique_ptr<TStringList> lines =
        FExtractor->ListSoftwaresRegData(QString(), Name, QString(), QString());
    if (Is64bitWindows())
        for (int i = 0; i < lines->Count(); ++i) lines->Put(i, SpelledForTheNativeView((*lines)[i]));
    return lines;
}

void TSoftwareNameKnowledge::EndListings() {
    FExtractor.reset();
}
