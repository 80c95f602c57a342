#pragma once
// Texts for the registry engine that name their items ("item 27"), item 3
// naming its file. Every group a finding can get is a text of its own, so
// the engine hands each finding on: with empty texts it drops them all, a
// finding without a group being none to list.
#include <QString>

#include "hivescrub/cleaner_language.h"

inline TCleanerLanguage ItemTexts() {
    TCleanerLanguage lang;
    lang.N_A = QStringLiteral("n/a");
    lang.RegKey = QStringLiteral("Registry key");
    for (int i = kFirstCleanerItem; i <= kLastCleanerItem; ++i)
        lang.Reg_C_Misc[std::size_t(i)] = QStringLiteral("item %1").arg(i);
    lang.Reg_C_Misc[3] = QStringLiteral("missing {1}");
    lang.L_Misc3 = QStringLiteral("[Unknown]");
    return lang;
}
