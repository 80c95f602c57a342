// The sealer of the protected data files: what it seals opens again with the
// same file's password only, remarks stay out, and sources it cannot read
// faithfully are refused.
#include <gtest/gtest.h>

#include "foundation/fast_ini_file_ex_passwords.h"
#include "xdat_sealer.h"

namespace {

// One remark holds a "=" and could pass for a value, the other is indented; both must be
// recognised and dropped.
const QString kSource = QStringLiteral(
    "; a remark, with = in it\r\n"
    "[[Acme Tool]]\r\n"
    "[Header]\r\n"
    "Software=Acme Tool\r\n"
    "\r\n"
    "  ; an indented remark\r\n"
    "[Keys]\r\n"
    "0=HKEY_CURRENT_USER\\Software\\Acme Tool\r\n"
    "1=HKEY_CLASSES_ROOT\\Acme Tool.Document\r\n");

}  // namespace

TEST(SealXdat, WhatIsSealedOpensWithTheSameFilesPasswordOnly) {
    QByteArray sealed;
    QString error;
    ASSERT_TRUE(SealXdat(kSource, pifMetaDB, sealed, error)) << error.toStdString();
    EXPECT_TRUE(sealed.startsWith('1')) << "deflated";
    EXPECT_FALSE(sealed.contains("Acme"));

    QString text, expected;
    ASSERT_TRUE(OpenXdat(sealed, pifMetaDB, text, error)) << error.toStdString();
    ASSERT_TRUE(IniSourceToStoreText(kSource, expected, error));
    // Compared with the store text and not with kSource, because the remarks are gone after
    // sealing.
    EXPECT_EQ(text, expected);
    EXPECT_TRUE(text.contains(QStringLiteral("Software\\Acme Tool")));
    EXPECT_FALSE(text.contains(QStringLiteral("remark")));

    // The bytes are the ones that opened above; just the kind, and with it the password, is
    // another.
    EXPECT_FALSE(OpenXdat(sealed, pifHistoryCleaner, text, error));
    QByteArray damaged = sealed;
    // Writes A in the middle, or B where an A stands already, so the byte is sure to change.
    // Opening must notice a single altered byte.
    damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(OpenXdat(damaged, pifMetaDB, text, error));
    EXPECT_FALSE(OpenXdat(QByteArray(), pifMetaDB, text, error));
}

// The salt makes the bytes differ, so a sealed file can be judged only by opening it, as the
// tool's --check does.
TEST(SealXdat, TwoSealsOfOneSourceDifferButHoldTheSame) {
    QByteArray one, two;
    QString error, textOne, textTwo;
    ASSERT_TRUE(SealXdat(kSource, pifMetaDB, one, error));
    ASSERT_TRUE(SealXdat(kSource, pifMetaDB, two, error));
    EXPECT_NE(one, two) << "each seal has a salt of its own";
    ASSERT_TRUE(OpenXdat(one, pifMetaDB, textOne, error));
    ASSERT_TRUE(OpenXdat(two, pifMetaDB, textTwo, error));
    EXPECT_EQ(textOne, textTwo);
}

TEST(SealXdat, RefusesSourcesItCannotCarryFaithfully) {
    struct TCase {
        const char* Why;
        QString Source;
    };
    // The first three sources hold no value at all; the last two have a line that cannot be read
    // as name and value.
    const TCase cases[] = {
        {"empty", QString()},
        {"remarks only", QStringLiteral("; nothing\r\n")},
        {"headers only", QStringLiteral("[[A]]\r\n[Header]\r\n")},
        {"a line that is no value", QStringLiteral("[[A]]\r\n[Header]\r\nSoftware Acme\r\n")},
        {"a value without a name", QStringLiteral("[[A]]\r\n[Header]\r\n=Acme\r\n")},
    };
    for (const TCase& c : cases) {
        QByteArray sealed;
        QString error;
        EXPECT_FALSE(SealXdat(c.Source, pifMetaDB, sealed, error)) << c.Why;
        // The tool prints this text as its reason, so a refusal without one would tell its user
        // nothing.
        EXPECT_FALSE(error.isEmpty()) << c.Why;
    }
}

TEST(XdatFileKind, NamesTheTwoSealedFiles) {
    // Starts as a kind that neither name stands for, so the comparisons below show that the call
    // has set it.
    TProtectedIniFile file = pifCommonData;
    EXPECT_TRUE(XdatFileKind("metadb", file));
    EXPECT_EQ(file, pifMetaDB);
    EXPECT_TRUE(XdatFileKind("HistoryCleaner", file));
    EXPECT_EQ(file, pifHistoryCleaner);
    EXPECT_FALSE(XdatFileKind("ComDa", file));
}
