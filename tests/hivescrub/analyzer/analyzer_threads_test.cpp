// Analyzers on two scan threads at once: each keeps to its own probe file,
// so neither ever sees the other's probe vanish under it.
#include <gtest/gtest.h>

#include <atomic>

#include "analyzer_fixture.h"
#include "platform/threads.h"
#include "qstring_print.h"

namespace {

class TProbeThread final : public TThread {
public:
    TProbeThread(TRegistryDataAnalyzer& Shared, int Rounds) : FRounds(Rounds) { FAnalyzer.CopyFrom(Shared); }
    ~TProbeThread() override {
        Terminate();
        WaitFor();
    }
    int Empty() const { return FEmpty.load(); }
    int Other() const { return FOther.load(); }

protected:
    void Execute() override {
        for (int i = 0; i < FRounds && !Terminated(); ++i) {
            FAnalyzer.ClearAnalyzeDataCache();
            const QString program = FAnalyzer.GetAssociatedProgram(".abc");
            if (program.isEmpty())
                FEmpty.fetch_add(1);
            else if (program != QLatin1String("C:\\Tools\\abc.exe"))
                FOther.fetch_add(1);
        }
    }

private:
    TRegistryDataAnalyzer FAnalyzer;
    int FRounds;
    std::atomic<int> FEmpty{0}, FOther{0};
};

}  // namespace

TEST(GetAssociatedProgram, TwoThreadsProbingTheSameTypeNeverSeeNoProgram) {
    TAnalyzerMachine machine;
    machine.Fixture()
        .Value("HKCR\\.abc", "", "abcfile")
        .Value("HKCR\\abcfile\\shell\\open\\command", "", "\"C:\\Tools\\abc.exe\" \"%1\"")
        .File("C:\\Tools\\abc.exe", "MZ");
    TRegistryDataAnalyzer& shared = machine.Open();
    // A list of search-path files given up front keeps the copies from listing the folders.
    TFastStringList pathFiles;
    pathFiles.Add("notepad.exe");
    shared.SetEnvPathFiles(pathFiles);
    TProbeThread one(shared, 1000), two(shared, 1000);
    one.Start();
    two.Start();
    EXPECT_EQ(one.WaitFor(), 0);
    EXPECT_EQ(two.WaitFor(), 0);
    EXPECT_EQ(one.Empty(), 0);
    EXPECT_EQ(two.Empty(), 0);
    EXPECT_EQ(one.Other(), 0);
    EXPECT_EQ(two.Other(), 0);
}
