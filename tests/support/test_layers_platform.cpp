/*
 * Both hooks are empty, so tests run on the platform alone.
 */
#include "support/test_layers.h"

void StartTestLayersAbovePlatform() {}
void StopTestLayersAbovePlatform() {}
