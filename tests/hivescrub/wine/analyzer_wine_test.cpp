// The analyzer on a prefix wineboot made: the real System32 is the program's own
// (a 64-bit process there), and a registered program path is valid as it stands.
#include <gtest/gtest.h>

#include "foundation/fast_registry.h"
#include "foundation/wow64_detector.h"
#include "hivescrub/registry_data_analyzer.h"
#include "platform/files.h"
#include "platform/machine.h"
#include "qstring_print.h"
#include "support/wine/wine_prefix.h"

namespace {

class TFreshMachine {
public:
    bool Open(std::string& Skip, std::string& Error) {
        const TWinePrefix* fresh = FreshWinePrefix(Skip, Error);
        if (!fresh) return false;
        TMachineOptions options;
        options.ReadOnly = true;
        QString openError;
        FMachine = TMachine::Open(fresh->Path(), options, openError);
        if (!FMachine) {
            Error = openError.toStdString();
            return false;
        }
        SetCurrentMachine(FMachine.get());
        Detect64bitWindows();
        return true;
    }
    ~TFreshMachine() {
        SetCurrentMachine(nullptr);
        GLOBAL_is64bitWindows.store(-1);
    }

private:
    std::unique_ptr<TMachine> FMachine;
};

std::unique_ptr<TRegistryDataAnalyzer> Analyzer(bool Windows64bits) {
    auto analyzer = std::make_unique<TRegistryDataAnalyzer>();
    TScanOptions options;
    options.Windows64bits = Windows64bits;
    analyzer->SetOptions(options);
    return analyzer;
}

}  // namespace

TEST(TRegistryDataAnalyzerOnWine, NotepadIsFoundInTheNativeSystemFolder) {
    TFreshMachine machine;
    std::string skip, error;
    if (!machine.Open(skip, error) && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(error.empty()) << error;
    // 64-bit Wine alone leaves SysWOW64 empty: the program runs there as a 64-bit
    // process, whose System32 is the real one, with the analyzer's look past the
    // redirection or without.
    ASSERT_FALSE(Is64bitWindows());
    const QString notepad = "C:\\windows\\system32\\notepad.exe";
    EXPECT_NE(GetFileAttributesW(notepad), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(Analyzer(true)->FileOrDirExistsEx(notepad), 1);
    EXPECT_EQ(Analyzer(false)->FileOrDirExistsEx(notepad), 1);
    EXPECT_NE(GetFileAttributesW(notepad), INVALID_FILE_ATTRIBUTES);
}

TEST(TRegistryDataAnalyzerOnWine, AppPathsOfIexploreIsValidWithoutExtraction) {
    TFreshMachine machine;
    std::string skip, error;
    if (!machine.Open(skip, error) && !skip.empty()) GTEST_SKIP() << skip;
    ASSERT_TRUE(error.empty()) << error;
    TFastRegistry registry(true, 1);
    ASSERT_TRUE(registry.OpenKey(
        "HKEY_LOCAL_MACHINE\\Software\\Microsoft\\Windows\\CurrentVersion\\App Paths\\iexplore.exe"));
    const QString path = registry.ReadStringEx("");
    ASSERT_FALSE(path.isEmpty());
    auto analyzer = Analyzer(true);
    ASSERT_EQ(analyzer->FileOrDirExistsEx(path), 1) << path;
    analyzer->ClearAnalyzeDataCache();
    const TAnalyzerResult verdict = analyzer->AnalyzeData(path);
    EXPECT_EQ(verdict.Filename, arValid) << path;
    EXPECT_EQ(verdict.Info, "");
    EXPECT_EQ(analyzer->Extractions(), 0u);
}
