#pragma once
// A first-run analysis on a fixture machine: the shared objects the set-up
// window hands in, the analyzer's events recorded, and the analysis served on
// the virtual clock until it completes and no thread runs.
#include <QStringList>
#include <memory>
#include <vector>

#include "analyzer_fixture.h"
#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_error_verificator.h"
#include "hivescrub/system_health_analyzer.h"
#include "platform/string_list.h"
#include "support/detected_machine.h"
#include "support/run_session.h"

struct THealthEvents {
    std::vector<int> Progress;
    QStringList Order;  // "cache", "done", "files", "screen"
    QStringList CacheKeys;
    QStringList Files;
    int Done = 0;
    int RegErrors = -1, SeveritySum = -1, TempFiles = -1;
};

inline void RecordEvents(TSystemHealthAnalyzer& A, THealthEvents& E) {
    A.OnProgress = [&E](int P) { E.Progress.push_back(P); };
    A.OnSysCacheCreated = [&E](TRegistryCache* Cache) {
        E.Order << "cache";
        const auto keys = Cache->GetKeys();
        for (int i = 0; i < keys->Count(); ++i) E.CacheKeys << keys->Strings(i);
    };
    A.OnAnalyzisDone = [&E](int Errors, int Sum, int Temp) {
        E.Order << "done";
        ++E.Done;
        E.RegErrors = Errors;
        E.SeveritySum = Sum;
        E.TempFiles = Temp;
    };
    A.OnAddFileCacheFiles = [&E](TSystemHealthAnalyzer*, const TStringList& Files) {
        E.Order << "files";
        for (int i = 0; i < Files.Count(); ++i) E.Files << Files[i];
    };
    A.OnScreenUpdate = [&E](TSystemHealthAnalyzer*) { E.Order << "screen"; };
}

// The builder, analyzer and verifier of the program's start on an opened machine.
struct THealthShared {
    THealthShared() {
        Builder.SetSafetySetting(ssMostAggressive);
        Builder.BuildLists();
        TScanOptions options;
        options.Windows64bits = true;
        options.SafetySetting = ssMostAggressive;
        options.RunMode = 2;
        Analyzer.SetHSILB(&Builder);
        Analyzer.SetOptions(options);
        GiveDottedExtensions(Analyzer, {".exe", ".dll", ".ico", ".txt", ".ini", ".lnk"});
    }
    std::unique_ptr<TSystemHealthAnalyzer> Make(const QString& CacheDir) {
        return std::make_unique<TSystemHealthAnalyzer>(&Verifier, &Analyzer, &Builder, CacheDir);
    }

    THiveScrubIgnoreListBuilder Builder{true};
    TRegistryDataAnalyzer Analyzer;
    TRegistryErrorVerificator Verifier{&Builder};
};

// Starts A and serves it until it completed and every thread ended.
inline bool RunAnalysis(TSystemHealthAnalyzer& A, const THealthEvents& E, qint64 LimitMs = 700000) {
    A.Start();
    return RunSession([&] { return E.Done > 0 && RunningThreadCount() == 0; }, LimitMs);
}

// The junk lines of a "JD.dat", read as the program's start reads them; empty
// with Loaded false when the file does not load.
inline QStringList ReadJunkFile(const QString& Filename, bool* Loaded = nullptr) {
    TFastIniFileEx ini;
    const bool ok = ini.LoadFromFile(Filename, ProtectedIniFilePassword(pifJunkData)) == 0;
    if (Loaded) *Loaded = ok;
    TStringList lines;
    if (ok) ini.GetList(QStringLiteral("JunkData"), QStringLiteral("0"), lines);
    QStringList out;
    for (int i = 0; i < lines.Count(); ++i) out << lines[i];
    return out;
}
