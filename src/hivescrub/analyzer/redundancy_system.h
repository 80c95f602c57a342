#pragma once
// A second existence checker that every registry data analyzer makes and
// owns. Only its answer to whether the process runs under WOW64 is kept;
// nothing in the program asks it anything else.
#include <stdexcept>

class TRedundancySystem {
public:
    // Asks the system whether the process runs under WOW64; throws
    // std::runtime_error("Bad process handle") when the system cannot say.
    TRedundancySystem();
    TRedundancySystem(const TRedundancySystem&) = delete;
    TRedundancySystem& operator=(const TRedundancySystem&) = delete;

    bool IsWOW64 = false;
};
