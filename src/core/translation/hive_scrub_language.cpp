/*
 * Hands the registry engine its wording by assigning texts of L field by field; cleaner items keep
 * their numbers, so Reg_C_Misc[2] receives L.Reg_C_Misc[2].
 */
#include "core/hive_scrub_language.h"

#include "core/cust_types.h"

void InitializeHiveScrubLangStruct(TCleanerLanguage& Lang) {
    Lang.N_A = L.Misc[1];
    Lang.RegKey = L.RegKey;
    Lang.tsNone = L.Severity[1];
    Lang.tsLow = L.Severity[2];
    Lang.tsMedium = L.Severity[3];
    Lang.tsHigh = L.Severity[4];
    for (int i = kFirstCleanerItem; i <= kLastCleanerItem; ++i)
        Lang.Reg_C_Misc[std::size_t(i)] = L.Reg_C_Misc[i];
    Lang.L_Misc3 = L.Misc[3];
}
