#pragma once
// The charge of one registry or file call (SetPlatformCallCharge): made at the
// start of each such call on the main thread; a call inside another is part
// of the outer one and charges nothing of its own.
//
//   LONG RegOpenKeyExW(...) {
//       const TChargedCall charged;
//       ...
#include "platform/win_types.h"

class TChargedCall {
public:
    TChargedCall();
    ~TChargedCall();
    TChargedCall(const TChargedCall&) = delete;
    TChargedCall& operator=(const TChargedCall&) = delete;
};
