#pragma once
// The benchmarks' generated machines of installed programs: the tests'
// generator (support/generated_programs.h), so that a test can check on the
// same machines what a bench measures.
#include "bench_figures.h"
#include "support/generated_programs.h"
