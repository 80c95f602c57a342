#pragma once
// The Windows generation the program runs on, as the start-up records it in
// the environment and the scan options carry it. Ordinals are stored.
enum TWindowsVersion : int {
    wvWindowsXP = 0,
    wvWindowsVista = 1,
    wvWindows2000 = 2,
    wvWindows7 = 3,
    wvWindows8 = 4
};
