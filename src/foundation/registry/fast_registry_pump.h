#pragma once
// The message pump of long registry walks (pumps on the main thread only).
#include "foundation/smart_updater.h"

inline void RegistryPump() {
    SmartUpdate();
}
