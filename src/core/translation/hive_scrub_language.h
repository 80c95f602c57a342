#pragma once
// The registry engine's texts from the program's text record.
#include "hivescrub/cleaner_language.h"

// Fills Lang from L: the missing-value and whole-key texts, the severity
// words, items 2 to 136 of the registry cleaner's texts and the unknown text.
void InitializeHiveScrubLangStruct(TCleanerLanguage& Lang);
