#pragma once
// Random numbers and random texts (the scan-session identifiers). The
// generators are seeded once at start-up by InitalizeRNG; any thread may draw.
#include <QString>

// Mixed into every number CreateRandomNumber makes; set by InitalizeRNG.
extern int RNG_UTILS_RAND_SEED;

// Seeds the generators from the clock and from values of the running program;
// called once by the program's start, on the main thread.
void InitalizeRNG();
// A number from MinVal to MaxVal; MinVal when MaxVal <= MinVal.
int CreateRandomNumber(int MinVal, int MaxVal);
// Pituus letters drawn from a-z, A-R and T-Y; empty for Pituus <= 0.
QString CreateRandomTextData(int Pituus);
