#pragma once
// The module thread as the engine makes it, on a small scanner machine, and a
// recorder of the thread's switches of file-system redirection.
#include <QString>
#include <QStringList>
#include <atomic>
#include <mutex>
#include <vector>

#include "foundation/wow64_detector.h"
#include "hivescrub/hive_scrub.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "platform/threads.h"
#include "scan_thread_driver.h"
#include "special_fixture.h"

class TModuleMachine : public TScannerMachine {
public:
    explicit TModuleMachine(bool Win64) : TScannerMachine(Win64) {}
    THiveScrub* NewThread(int Module) {
        TScanOptions options = Options();
        options.ScanModule = Module;
        return THiveScrub::Create(0, QStringLiteral("S-9"), options, &Cache, &Analyzer(), &Builder);
    }
    TRegistryDataAnalyzer& Analyzer() { return *FAnalyzer; }
    TRegistryDataAnalyzer& Open(TSafetySetting Safety = ssMostAggressive) {
        FAnalyzer = &TScannerMachine::Open(true, Safety);
        return *FAnalyzer;
    }
    TScanRecord Run(int Module) {
        THiveScrub* thread = NewThread(Module);
        TScanRecord record;
        record.Attach(*thread);
        EXPECT_TRUE(RunScanThread(thread));
        return record;
    }
    THiveScrubIgnoreListBuilder Builder{true};

private:
    TRegistryDataAnalyzer* FAnalyzer = nullptr;
};

inline QStringList Describe(const std::vector<TRegistryError>& Items) {
    QStringList lines;
    for (const TRegistryError& item : Items) lines << DescribeFinding(item);
    return lines;
}

// Redirection switches of the scan threads: how often a thread switched it
// off, how often while it already was (work done inside a pass run with it
// off), and the order of the two kinds ("o" off, "n" nested).
inline std::atomic<int> GNestedOff{0};
inline std::atomic<int> GOff{0};
inline std::mutex GSequenceLock;
inline QString GSequence;
inline TWow64DisableWow64FsRedirection GRealDisable = nullptr;
inline BOOL RecordingDisable(void** OldValue) {
    const BOOL result = GRealDisable(OldValue);
    if (result && !IsMainThread()) {
        ++GOff;
        if (*OldValue) ++GNestedOff;
        std::lock_guard lock(GSequenceLock);
        GSequence += *OldValue ? u'n' : u'o';
    }
    return result;
}

class RedirectionRecorder {
public:
    RedirectionRecorder() {
        GRealDisable = GLOBAL_Wow64DisableWow64FsRedirection;
        if (GRealDisable) GLOBAL_Wow64DisableWow64FsRedirection = RecordingDisable;
        GNestedOff = 0;
        GOff = 0;
        std::lock_guard lock(GSequenceLock);
        GSequence.clear();
    }
    ~RedirectionRecorder() {
        if (GRealDisable) GLOBAL_Wow64DisableWow64FsRedirection = GRealDisable;
    }
    static QString Sequence() {
        std::lock_guard lock(GSequenceLock);
        return GSequence;
    }
};
