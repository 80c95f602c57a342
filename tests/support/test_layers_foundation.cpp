/*
 * Starts the foundation with default settings and stops it again afterwards.
 */
#include "support/test_layers.h"

#include "foundation/foundation_start.h"

void StartTestLayersAbovePlatform() {
    StartFoundation(TFoundationStart());
}
void StopTestLayersAbovePlatform() {
    StopFoundation();
}
