#pragma once
// A small Windows 7 machine made current for the analyzer's tests, and an
// analyzer on it with the options of a 64-bit scan.
#include <memory>

#include "foundation/fast_string_list.h"
#include "hivescrub/registry_data_analyzer.h"
#include "support/detected_machine.h"

class TAnalyzerMachine {
public:
    explicit TAnalyzerMachine(bool Win64 = true) : FMachine(Win64) {}
    TMachineFixture& Fixture() { return FMachine.Fixture(); }
    // Opens the machine and makes the analyzer on it.
    TRegistryDataAnalyzer& Open(TSafetySetting Safety = ssDefault) {
        FMachine.Open();
        FAnalyzer = std::make_unique<TRegistryDataAnalyzer>();
        TScanOptions options;
        options.Windows64bits = true;
        options.SafetySetting = Safety;
        FAnalyzer->SetOptions(options);
        return *FAnalyzer;
    }
    TRegistryDataAnalyzer& Analyzer() { return *FAnalyzer; }

private:
    TDetectedMachine FMachine;
    std::unique_ptr<TRegistryDataAnalyzer> FAnalyzer;
};

// Common extensions with their dots, as the common-data file gives them.
inline void GiveDottedExtensions(TRegistryDataAnalyzer& Analyzer, std::initializer_list<const char*> Exts) {
    TFastStringList list;
    for (const char* ext : Exts) list.Add(QLatin1String(ext));
    Analyzer.SetCommonData(&list, nullptr, nullptr, nullptr, nullptr);
}
