#pragma once
// A fixture machine made current with the 64-bit answer worked out for it, as
// the program's start does; the answer is forgotten again when the machine goes.
#include "foundation/wow64_detector.h"
#include "support/machine_fixture.h"

class TDetectedMachine {
public:
    // Windows7Layout lays out the plain Windows 7 folders and registry values first.
    explicit TDetectedMachine(bool Win64 = true, bool Windows7Layout = true) {
        FFixture.Win64(Win64);
        if (Windows7Layout) FFixture.Windows7();
    }
    ~TDetectedMachine() { GLOBAL_is64bitWindows.store(-1); }
    TDetectedMachine(const TDetectedMachine&) = delete;
    TDetectedMachine& operator=(const TDetectedMachine&) = delete;

    TMachineFixture& Fixture() { return FFixture; }
    void Open() {
        FFixture.Open();
        Detect64bitWindows();
    }

private:
    TMachineFixture FFixture;
};
