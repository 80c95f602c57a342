// The registry engine's texts: filled from the text record, and every item
// the finding codes and groups name has an English text.
#include <gtest/gtest.h>

#include <QFile>

#include "core/cust_types.h"
#include "core/hive_scrub_language.h"
#include "core/translation_file_reader.h"
#include "support/core_fixture.h"

TEST(HiveScrubLanguage, FillsTheRecordFromL) {
    TCoreFixture f;
    L.Misc[1] = "n/a";
    L.Misc[3] = "[Unknown]";
    L.RegKey = "Registry key";
    // Each slot gets a text that carries its own index, so a text copied to the wrong field or
    // shifted by one shows up below.
    for (int i = 1; i <= 4; ++i) L.Severity[i] = QStringLiteral("severity %1").arg(i);
    for (int i = kFirstCleanerItem; i <= kLastCleanerItem; ++i)
        L.Reg_C_Misc[i] = QStringLiteral("text %1").arg(i);
    TCleanerLanguage lang;
    InitializeHiveScrubLangStruct(lang);
    EXPECT_EQ(lang.N_A, "n/a");
    EXPECT_EQ(lang.RegKey, "Registry key");
    EXPECT_EQ(lang.L_Misc3, "[Unknown]");
    EXPECT_EQ(lang.tsNone, "severity 1");
    EXPECT_EQ(lang.tsHigh, "severity 4");
    for (int i = kFirstCleanerItem; i <= kLastCleanerItem; ++i)
        EXPECT_EQ(lang.Item(i), QStringLiteral("text %1").arg(i)) << i;
    // Item numbers outside the copied range answer an empty text instead of a neighbouring one.
    EXPECT_EQ(lang.Item(1), "");
    EXPECT_EQ(lang.Item(137), "");
}

// Reads the language file from the source tree, so a finding code or group that cites a new item
// fails here until that item has a text.
TEST(HiveScrubLanguage, EveryCitedItemHasAnEnglishText) {
    QFile file(QStringLiteral(VEXLO_SOURCE_DIR "/data/Languages/English.lng"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    TTranslationFileReader reader(true);
    ASSERT_TRUE(reader.LoadFromBytes(file.readAll()));
    const std::vector<int> items = CitedCleanerItems();
    // A nearly empty list would let the loop below pass without checking much, hence the lower
    // bound.
    EXPECT_GT(items.size(), 40u);
    for (int item : items)
        EXPECT_FALSE(reader.Read("Registry Cleaner Texts", QString::number(item)).isEmpty())
            << "item " << item;
    EXPECT_FALSE(reader.Read("Registry Data", "1").isEmpty());
    EXPECT_FALSE(reader.Read("Misc", "1").isEmpty());
    EXPECT_FALSE(reader.Read("Misc", "3").isEmpty());
    // The eleven kinds of a broken COM registration each have their own text.
    QStringList com;
    for (int code = 271; code <= 281; ++code)
        com << reader.Read("Registry Cleaner Texts",
                           QString::number(FindingCodeInfo(code).DetailedReasonItem));
    // Codes 271 to 281 give 11 texts; if two were equal, the list would shrink to 10 and the size
    // check would fail.
    com.removeDuplicates();
    EXPECT_EQ(com.size(), 11);
}
