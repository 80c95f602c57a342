/*
 * Runs TFastIniFileEx through whole saves and loads of protected files on a fixture machine with
 * one folder, C:\Cache. Fill puts known data into a store, ExpectFilled checks it after loading,
 * and Bytes and Put reach the file past the store. Result 0 is success and 1 means empty; loading
 * gives 2 for a missing file, 3 for a bad flag and 4 for a damaged envelope or wrong password,
 * while a save gives 4 when the write fails.
 */
#include <gtest/gtest.h>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "platform/crypto.h"
#include "support/machine_fixture.h"

namespace {

QString P(const QString& Name) {
    return QStringLiteral("C:\\Cache\\") + Name;
}
const QString kPassword = QStringLiteral("correct horse");

class FastIniFileExTest : public testing::Test {
protected:
    void SetUp() override {
        // The folder is declared before the machine is opened; saves into a folder that does not
        // exist fail.
        FMachine.Folder(QStringLiteral("C:\\Cache"));
        FMachine.Open();
    }
    QByteArray Bytes(const QString& Name) const { return FMachine.ReadHost(P(Name)); }
    void Put(const QString& Name, const QByteArray& Content) { FMachine.File(P(Name), Content); }

    // Covers what plain lines handle worst: a list, a value holding "=" and a line break, and a
    // character outside the ANSI code page. The three-argument AddList goes to the default
    // section.
    static void Fill(TFastIniFile& Store) {
        TFastStringList lines;
        lines.Add("first junk text");
        lines.Add("second");
        Store.AddList("JunkData", "0", lines);
        Store.AddData("Sec", "sub", "k", QString::fromUtf16(u"\u0416 = \u00e9\r\nsecond line"));
        Store.AddData("Sec", "other", "n", "1");
    }
    static void ExpectFilled(TFastIniFile& Store) {
        TFastStringList lines;
        Store.GetList("JunkData", "0", lines);
        EXPECT_EQ(lines.ToStringList(), QStringList({"first junk text", "second"}));
        EXPECT_EQ(Store.GetData("Sec", "sub", "k", ""),
                  QString::fromUtf16(u"\u0416 = \u00e9\r\nsecond line"));
        // Names come back sorted, so "other" precedes "sub" although it was added later; the
        // default section is listed first as "<null>".
        EXPECT_EQ(Store.ListSubSections("Sec")->ToStringList(), QStringList({"other", "sub"}));
        EXPECT_EQ(Store.ListSections()->ToStringList(), QStringList({"<null>", "Sec"}));
    }
    static bool IsEmpty(TFastIniFile& Store) { return Store.ListSections()->IsEmpty(); }

    TMachineFixture FMachine;
};

TEST_F(FastIniFileExTest, RoundTripsWithAndWithoutCompression) {
    for (bool compression : {false, true}) {
        TFastIniFileEx store;
        Fill(store);
        ASSERT_EQ(store.SaveToFile(P("ComDa.dat"), kPassword, compression), 0);
        EXPECT_EQ(Bytes("ComDa.dat")[0], compression ? '1' : '0');
        TFastIniFileEx loaded;
        ASSERT_EQ(loaded.LoadFromFile(P("ComDa.dat"), kPassword), 0) << compression;
        ExpectFilled(loaded);
    }
}

TEST_F(FastIniFileExTest, GoldenFileWithAFixedSalt) {
    // The first 16 bytes run from 00 to 0f, and the store's text is "[s]", "1=k=v" and a blank
    // line. Text, password and salt thus equal those of the envelope test's golden file, and so
    // must the bytes.
    SetCryptoRandomSource([](BYTE* buffer, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) buffer[i] = BYTE(i);
        return true;
    });
    TFastIniFileEx store;
    store.AddData("s", "k", "v");
    // The result is kept and checked after the reset, because a failing ASSERT returns at once and
    // would leave the fixed source installed for later tests.
    const int result = store.SaveToFile(P("g.dat"), kPassword, false);
    SetCryptoRandomSource(nullptr);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(Bytes("g.dat").toStdString(),
              "0AAECAwQFBgcICQoLDA0OD8gRD6j6DVOXLyVRrabl2Fat/PmxBqVvHAyyajXNnxwSA5itVD0Ax0w2U0Y3");
}

TEST_F(FastIniFileExTest, WrongPasswordGivesFourAndAnEmptyStore) {
    TFastIniFileEx store;
    Fill(store);
    ASSERT_EQ(store.SaveToFile(P("JD.dat"), kPassword, true), 0);
    TFastIniFileEx loaded;
    EXPECT_EQ(loaded.LoadFromFile(P("JD.dat"), "Correct horse"), 4);
    EXPECT_TRUE(IsEmpty(loaded));
}

TEST_F(FastIniFileExTest, DamagedFilesGiveTheirCodes) {
    TFastIniFileEx store;
    Fill(store);
    ASSERT_EQ(store.SaveToFile(P("d.dat"), kPassword, false), 0);
    const QByteArray good = Bytes("d.dat");
    QByteArray flag = good, salt = good, code = good;
    flag[0] = '2';
    // Index 0 is the flag, so index 3 is the third Base64 character and falls in the salt.
    // Choosing between A and B guarantees a real change that is still valid Base64.
    salt[3] = salt[3] == 'A' ? 'B' : 'A';                              // inside the salt's Base64 text
    // Four from the end is the first character of the last Base64 group, which holds data even
    // when padding follows.
    code[code.size() - 4] = code[code.size() - 4] == 'A' ? 'B' : 'A';  // inside the code's
    const struct {
        const char* What;
        QByteArray Data;
        int Expected;
    } cases[] = {{"flag", flag, 3},
                 {"salt character", salt, 4},
                 {"code character", code, 4},
                 {"too short", "0AAAA", 4}};
    for (const auto& c : cases) {
        Put("x.dat", c.Data);
        TFastIniFileEx loaded;
        // Stale data shows that a failed load empties the store instead of keeping what was there.
        loaded.AddData("s", "stale", "1");
        EXPECT_EQ(loaded.LoadFromFile(P("x.dat"), kPassword), c.Expected) << c.What;
        EXPECT_TRUE(IsEmpty(loaded)) << c.What;
    }
    TFastIniFileEx loaded;
    EXPECT_EQ(loaded.LoadFromFile(P("missing.dat"), kPassword), 2);
}

TEST_F(FastIniFileExTest, TwoSavesDifferAndBothLoad) {
    TFastIniFileEx store;
    Fill(store);
    ASSERT_EQ(store.SaveToFile(P("a.dat"), kPassword, true), 0);
    ASSERT_EQ(store.SaveToFile(P("b.dat"), kPassword, true), 0);
    // Both saves hold the same data under the same password; their own salts make the files
    // differ.
    EXPECT_NE(Bytes("a.dat"), Bytes("b.dat"));
    for (const char* name : {"a.dat", "b.dat"}) {
        TFastIniFileEx loaded;
        ASSERT_EQ(loaded.LoadFromFile(P(name), kPassword), 0) << name;
        ExpectFilled(loaded);
    }
}

TEST_F(FastIniFileExTest, EmptyStoreGivesOneAndAnEmptyFile) {
    TFastIniFileEx store;
    EXPECT_EQ(store.SaveToFile(P("e.dat"), kPassword, true), 1);
    // An empty store still creates its file, with no flag and no envelope, and loading that gives
    // 1 again.
    EXPECT_TRUE(FMachine.HostExists(P("e.dat")));
    EXPECT_EQ(Bytes("e.dat"), QByteArray());
    TFastIniFileEx loaded;
    EXPECT_EQ(loaded.LoadFromFile(P("e.dat"), kPassword), 1);
}

TEST_F(FastIniFileExTest, EmptyPasswordMeansPlainText) {
    TFastIniFileEx store;
    store.AddData("s", "k", "v");
    // Compression is asked for but has no effect without a password: the file is bare INI text
    // with no flag character.
    ASSERT_EQ(store.SaveToFile(P("p.dat"), QString(), true), 0);
    EXPECT_EQ(Bytes("p.dat"), "[s]\r\n1=k=v\r\n\r\n");
    TFastIniFileEx loaded;
    ASSERT_EQ(loaded.LoadFromFile(P("p.dat"), QString()), 0);
    EXPECT_EQ(loaded.GetData("s", "k", ""), "v");
}

TEST_F(FastIniFileExTest, FailedSaveKeepsTheOldFile) {
    TFastIniFileEx store;
    store.AddData("s", "k", "v");
    // The missing folder makes the write fail, which a save reports as 4.
    EXPECT_EQ(store.SaveToFile(P("nofolder\\f.dat"), kPassword, true), 4);
    ASSERT_EQ(store.SaveToFile(P("f.dat"), kPassword, true), 0);
    const QByteArray before = Bytes("f.dat");
    FMachine.Attributes(P("f.dat"), 0x1);  // read-only: the write is refused
    FMachine.Close();
    FMachine.Open();
    EXPECT_EQ(store.SaveToFile(P("f.dat"), kPassword, true), 4);
    // A fresh salt would change the bytes even for the same data, so equality shows that the file
    // was not rewritten.
    EXPECT_EQ(Bytes("f.dat"), before);
}

TEST_F(FastIniFileExTest, NamesNoFileOfItsOwn) {
    Put("own.dat", "[s]\r\n1=k=v\r\n");
    {
        TFastIniFileEx store(P("own.dat"));
        EXPECT_EQ(store.GetData("s", "k", "none"), "none");  // no plain lazy load
        store.AddData("s", "k", "w");
    }  // and no plain save on destruction
    EXPECT_EQ(Bytes("own.dat"), "[s]\r\n1=k=v\r\n");
}

TEST(ProtectedIniFilePasswords, HaveTheirLengthsAndDiffer) {
    const struct {
        TProtectedIniFile File;
        int Length;
    } cases[] = {{pifCommonData, 12}, {pifJunkData, 10}, {pifMetaDB, 34}, {pifHistoryCleaner, 30}};
    // Each password is compared with those before it, which covers all pairs. The checks compare a
    // length and a boolean, so a failure message shows neither password.
    QStringList seen;
    for (const auto& c : cases) {
        const QString password = ProtectedIniFilePassword(c.File);
        EXPECT_EQ(password.size(), c.Length) << "file " << int(c.File);  // never print the value
        EXPECT_FALSE(seen.contains(password)) << "file " << int(c.File);
        seen << password;
    }
}

}  // namespace
