#pragma once
// The test main starts the platform itself; the layers above it start here.
// A platform test program links the version that starts nothing more, every
// other test program the one that starts the foundation.
void StartTestLayersAbovePlatform();
void StopTestLayersAbovePlatform();
