/*
 * Tests TFastIniFile from its in-memory data to the bytes on disk, on a fixture machine with the
 * folder C:\Data. Stores are filled with AddData or AddList, saved, compared byte for byte and
 * often loaded into a second store. Other tests follow the life of a store: loading on first use,
 * saving when something changed, queued saves, the write on destruction and the recovery after
 * failures. Queued saves go through the global FastIniSaver, which tests point at the fixture's
 * own saver and TearDown resets.
 */
#include <gtest/gtest.h>

#include <QDir>

#include "foundation/fast_ini_file.h"
#include "support/machine_fixture.h"
#include "support/test_env.h"

namespace {

QString P(const QString& Name) {
    return QStringLiteral("C:\\Data\\") + Name;
}

// Latin-1 maps each byte to one character, so bytes above 7F stay distinct in the comparison, and
// escaped line breaks keep failures readable.
std::string Show(const QByteArray& Bytes) {
    return QString::fromLatin1(Bytes).replace("\r", "\\r").replace("\n", "\\n").toStdString();
}

class FastIniFileTest : public testing::Test {
protected:
    void SetUp() override {
        FMachine.Folder(QStringLiteral("C:\\Data"));
        FMachine.Open();
    }
    void TearDown() override {
        // The global pointer must not outlive FSaver. It is cleared before Finish, and left alone
        // if a test has already reset it.
        if (FastIniSaver.load() == &FSaver) FastIniSaver = nullptr;
        FSaver.Finish();
    }

    QByteArray Bytes(const QString& Name) const { return FMachine.ReadHost(P(Name)); }
    void Put(const QString& Name, const QByteArray& Content) { FMachine.File(P(Name), Content); }
    // Saves a store to a file and loads it into a new one.
    std::unique_ptr<TFastIniFile> RoundTrip(TFastIniFile& Store,
                                            const QString& Name = QStringLiteral("rt.dat")) {
        // The store needs unsaved changes, as saving an unchanged one gives irUnchanged. EXPECT is
        // used because ASSERT cannot return from a function with a result.
        EXPECT_EQ(Store.SaveToFile(P(Name), false), irDone);
        auto loaded = std::make_unique<TFastIniFile>();
        EXPECT_EQ(loaded->LoadFromFile(P(Name)), irDone);
        return loaded;
    }

    // Declared before FSaver and therefore destroyed after it, so the files are still there while
    // the saver goes away.
    TMachineFixture FMachine;
    TFastIniSaver FSaver;  // installed as the program's saver by the tests that need one
};

// Fill builds the store, File is the exact content it must be saved as.
struct TGoldenCase {
    const char* What;
    std::function<void(TFastIniFile&)> Fill;
    QByteArray File;
};

TEST_F(FastIniFileTest, WritesTheFormatByteForByte) {
    // Joined with a line break after every item this makes 1 + 2 + 2 + 1 + 2 = 8 units, the length
    // expected in the list case below.
    TFastStringList list;
    list.Add("a");
    list.Add("");
    list.Add("b");
    const TGoldenCase cases[] = {
        {"default section: sub-sections in insertion order, keys sorted",
         [](TFastIniFile& s) {
             // Main stays ahead of Another because sub-sections keep their insertion order, while
             // Height moves ahead of Width because keys are sorted.
             s.AddData("Main", "Width", "120");
             s.AddData("Main", "Height", "80");
             s.AddData("Another", "k", "v");
         },
         "[Main]\r\n2=Height=80\r\n3=Width=120\r\n\r\n[Another]\r\n1=k=v\r\n\r\n"},
        {"default section first, then sections sorted",
         [](TFastIniFile& s) {
             // Sections are sorted without regard to case: by plain character codes "Zeta" would
             // come before "alpha". The default section goes first although it is filled last.
             s.AddData("Zeta", "s", "k", "1");
             s.AddData("alpha", "s", "k", "2");
             s.AddData("d", "k", "3");
         },
         "[d]\r\n1=k=3\r\n\r\n[[alpha]]\r\n[s]\r\n1=k=2\r\n\r\n[[Zeta]]\r\n[s]\r\n1=k=1\r\n\r\n"},
        {"a named section without keys keeps its header",
         [](TFastIniFile& s) {
             s.AddData("Sec", "s", "k", "v");
             // With its last key gone the sub-section is not written, but the section's own header
             // is.
             s.DeleteValue("Sec", "s", "k");
         },
         "[[Sec]]\r\n"},
        {"a list value ends with its own line break", [&](TFastIniFile& s) { s.AddList("L", "0", list); },
         "[L]\r\n8=0=a\r\n\r\nb\r\n\r\n\r\n"},
        {"empty value, booleans and numbers",
         [](TFastIniFile& s) {
             s.AddData("s", "e", "");
             // Stored as "1", so its line has length 1; -42 counts its sign and gets 3.
             s.AddData("s", "b", true);
             s.AddData("s", "n", -42);
         },
         "[s]\r\n1=b=1\r\n0=e=\r\n3=n=-42\r\n\r\n"},
        {"the empty sub-section", [](TFastIniFile& s) { s.AddData("", "k", "v"); }, "[]\r\n1=k=v\r\n\r\n"},
        {"a character outside the code page: UTF-8 with a mark",
         [](TFastIniFile& s) { s.AddData("s", "k", QString::fromUtf16(u"\u0416")); },
         "\xef\xbb\xbf[s]\r\n1=k=\xd0\x96\r\n\r\n"},
        {"code-page characters stay single bytes",
         [](TFastIniFile& s) { s.AddData("s", "k", QString::fromUtf16(u"\u00e9\u20ac")); },
         "[s]\r\n2=k=\xe9\x80\r\n\r\n"},
    };
    for (const auto& c : cases) {
        TFastIniFile store;
        c.Fill(store);
        EXPECT_EQ(store.SaveToFile(P("g.dat"), false), irDone) << c.What;
        EXPECT_EQ(Show(Bytes("g.dat")), Show(c.File)) << c.What;
        // The text is compared after decoding, so it must not depend on the encoding picked for
        // the file.
        EXPECT_EQ(store.Text(), DecodeIniText(c.File)) << c.What;
    }
}

TEST_F(FastIniFileTest, ValuesRoundTripExactly) {
    // Values that would break a reader going by lines. "1\r\n234567890ab" has 1 + 2 + 11 = 14
    // units, so its length prefix has more digits than its first line has characters.
    const QString values[] = {
        "",
        "=",
        "a=b=c",
        "line one\r\nline two",
        QString("a\rb"),  // a lone CR
        QString("a\nb"),  // a lone LF
        "\r\n",
        "x\r",
        "[[not a header]]\r\n[nor this]\r\n5=a=b",
        "1\r\n234567890ab",  // first line shorter than the length's digits
        QString::fromUtf16(u"\u0416\u00e9 \U0001F600"),
        QString::fromUtf16(u"\u0081"),
    };
    TFastIniFile store;
    for (int i = 0; i < int(std::size(values)); ++i) store.AddData("s", QString::number(i), values[i]);
    store.AddData("Sec", "t", "k", "in a section");
    // An empty sub-section name inside a named section is a place of its own, apart from "t".
    store.AddData("Sec", "", "k", "in the section's empty sub-section");
    auto loaded = RoundTrip(store);
    for (int i = 0; i < int(std::size(values)); ++i)
        EXPECT_EQ(loaded->GetData("s", QString::number(i), "<missing>"), values[i]) << "value " << i;
    EXPECT_EQ(loaded->GetData("Sec", "t", "k", "<missing>"), "in a section");
    EXPECT_EQ(loaded->GetData("Sec", "", "k", "<missing>"), "in the section's empty sub-section");
}

struct TNameCase {
    QString Section, SubSection, Key;
};

// Each name would be read back as something else: "a=b" would end at its "=", "[s" would open a
// section header, "a]" would blur the closing brackets, and a line break would split the line.
TEST_F(FastIniFileTest, RefusesNamesTheFileCannotCarry) {
    const TNameCase cases[] = {
        {"<null>", "s", "a=b"}, {"<null>", "s", "a\r\nb"}, {"<null>", "s", "a\nb"}, {"<null>", "s", ""},
        {"<null>", "a]b", "k"}, {"<null>", "a\rb", "k"},   {"<null>", "[s", "k"},   {"a]", "s", "k"},
        {"a]]b", "s", "k"},     {"a\nb", "s", "k"},
    };
    TFastIniFile store;
    for (const auto& c : cases)
        EXPECT_FALSE(store.AddData(c.Section, c.SubSection, c.Key, "v"))
            << c.Section.toStdString() << " / " << c.SubSection.toStdString() << " / " << c.Key.toStdString();
    EXPECT_TRUE(store.ListSections()->IsEmpty());
    // A refused AddData does not mark the store as changed, so there is nothing to save and no
    // file appears.
    EXPECT_EQ(store.SaveToFile(P("n.dat"), false), irUnchanged);  // nothing was stored
    EXPECT_FALSE(FMachine.HostExists(P("n.dat")));
    // The neighbours of the refused names pass: colons are free in section and sub-section names,
    // and "]" is free in a key.
    EXPECT_TRUE(store.AddData("a:b", "s:t", "k]", "v"));
}

// Every name the lines read back is taken, kept apart from the others and
// read back from the file.
TEST_F(FastIniFileTest, AcceptsEveryNameTheFileCarries) {
    // "a:" with ":b" and "a" with "::b" would both become "a::::b" if the names were joined with
    // "::", so they show that the store keeps such pairs apart.
    const TNameCase cases[] = {
        {"<null>", "s", "[k"}, {"<null>", "s", "[[k]]"}, {"<null>", "a::b", "k"}, {"<null>", ":b", "k"},
        {"a]b", "s", "k"},     {"", "s", "k"},           {"", "", "k"},           {"a::b", "s", "k"},
        {"a:", ":b", "k"},     {"a", "::b", "k"},        {"[x", "s", "k"},        {"a]b]c", "s]", "k"},
    };
    TFastIniFile store;
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        const std::string label =
            c.Section.toStdString() + " / " + c.SubSection.toStdString() + " / " + c.Key.toStdString();
        // "a]b]c" / "s]": the sub-section name cannot hold "]"
        const bool expected = c.SubSection != "s]";
        // The index is the value, so two names falling together would show up as a wrong number.
        EXPECT_EQ(store.AddData(c.Section, c.SubSection, c.Key, QString::number(i)), expected) << label;
    }
    auto loaded = RoundTrip(store);
    for (int i = 0; i < int(std::size(cases)); ++i) {
        const auto& c = cases[i];
        if (c.SubSection == "s]") continue;
        const std::string label =
            c.Section.toStdString() + " / " + c.SubSection.toStdString() + " / " + c.Key.toStdString();
        // The first store is checked beside the loaded one, which separates a clash in memory from
        // an error in the file.
        EXPECT_EQ(store.GetData(c.Section, c.SubSection, c.Key, "<missing>"), QString::number(i)) << label;
        EXPECT_EQ(loaded->GetData(c.Section, c.SubSection, c.Key, "<missing>"), QString::number(i)) << label;
    }
    EXPECT_EQ(loaded->ListSections()->Count(), 7);  // <null>, "", "a]b", "a::b", "a:", "[x", "a"
}

// A file may carry keys under a section with an empty name; they are kept
// and written back.
TEST_F(FastIniFileTest, KeysOfASectionWithAnEmptyNameSurviveLoadAndSave) {
    // The second header lacks its "]]" and so gives an empty name as well; both sub-sections land
    // in one section.
    Put("e.dat", "[[]]\r\n[s]\r\n1=k=v\r\n\r\n[[abc\r\n[t]\r\n1=m=w\r\n\r\n");
    TFastIniFile store;
    ASSERT_EQ(store.LoadFromFile(P("e.dat")), irDone);
    EXPECT_EQ(store.GetData("", "s", "k", "<missing>"), "v");
    EXPECT_EQ(store.GetData("", "t", "m", "<missing>"), "w");  // "[[abc" names no section either
    store.AddData("", "s", "k2", "x");
    EXPECT_EQ(store.SaveToFile(P("e.dat"), false), irDone);
    // Both sub-sections are now written under a single "[[]]" header, and the new key sorts after
    // "k".
    EXPECT_EQ(Show(Bytes("e.dat")), Show("[[]]\r\n[s]\r\n1=k=v\r\n1=k2=x\r\n\r\n[t]\r\n1=m=w\r\n\r\n"));
}

// What follows a length-prefixed value on its line is read as a line of its own.
TEST_F(FastIniFileTest, TextAfterALengthPrefixedValueIsALineOfItsOwn) {
    // After the three units of "abc" reading goes on at "[u]", which becomes a header, so the keys
    // that follow belong to "u". Likewise "xy" ends after two units, and "1=o=z" is read as the
    // next key.
    Put("t.dat", "[s]\r\n3=k=abc[u]\r\n1=m=v\r\n2=n=xy1=o=z\r\n");
    TFastIniFile store;
    ASSERT_EQ(store.LoadFromFile(P("t.dat")), irDone);
    EXPECT_EQ(store.GetData("s", "k", "<missing>"), "abc");
    EXPECT_EQ(store.GetData("u", "m", "<missing>"), "v");
    EXPECT_EQ(store.GetData("u", "n", "<missing>"), "xy");
    EXPECT_EQ(store.GetData("u", "o", "<missing>"), "z");
    EXPECT_EQ(store.GetData("s", "m", "<missing>"), "<missing>");
}

TEST_F(FastIniFileTest, ReadsOlderFilesAndByteOrderMarks) {
    // Mixes the older form, all three line ends and a length-prefixed line. "12=abc" has one "=",
    // so 12 is a name there, not a length.
    Put("old.dat", "[Window]\r\nWidth=800\nHeight=600\r12=abc\r\n[[Sec]]\r\n1=k=v\r\n");
    TFastIniFile store;
    ASSERT_EQ(store.LoadFromFile(P("old.dat")), irDone);
    EXPECT_EQ(store.GetData("Window", "Width", ""), "800");
    EXPECT_EQ(store.GetData("Window", "Height", ""), "600");
    EXPECT_EQ(store.GetData("Window", "12", ""), "abc");
    EXPECT_EQ(store.GetData("Sec", "Window", "k", ""), "v");  // no "[" header: the last sub-section

    // The 22 bytes hold many zeros, so the size is passed. The literal is split because the digit
    // 1 would otherwise join the "\0" before it as an octal escape.
    Put("utf16.dat", QByteArray("\xff\xfe[\0s\0]\0\r\0\n\0"
                                "1\0=\0k\0=\0\x16\x04",
                                22));
    ASSERT_EQ(store.LoadFromFile(P("utf16.dat")), irDone);
    EXPECT_EQ(store.GetData("s", "k", ""), QString::fromUtf16(u"\u0416"));
    Put("utf8.dat", "\xef\xbb\xbf[s]\r\nk=\xd0\x96\r\n");
    ASSERT_EQ(store.LoadFromFile(P("utf8.dat")), irDone);
    EXPECT_EQ(store.GetData("s", "k", ""), QString::fromUtf16(u"\u0416"));
    Put("ansi.dat", "[s]\r\nk=\xe9\x80\r\n");
    ASSERT_EQ(store.LoadFromFile(P("ansi.dat")), irDone);
    EXPECT_EQ(store.GetData("s", "k", ""), QString::fromUtf16(u"\u00e9\u20ac"));
}

TEST_F(FastIniFileTest, NamesIgnoreAsciiCase) {
    TFastIniFile store;
    store.AddData("Sec", "Sub", "Key", "1");
    // Differs from the line above in case alone, so it replaces that value instead of adding a
    // key.
    store.AddData("SEC", "sub", "KEY", "2");
    EXPECT_EQ(store.GetData("sec", "SUB", "key", ""), "2");
    EXPECT_EQ(store.ListSections()->Count(), 1);
    EXPECT_EQ(store.GetDataItemCount("Sec", "Sub"), 1);
}

TEST_F(FastIniFileTest, LoadsLazilyOnFirstUse) {
    // The constructor only notes the name. The file is made afterwards, so finding the key proves
    // that reading waited for the first access.
    TFastIniFile store(P("lazy.dat"));
    Put("lazy.dat", "[s]\r\n1=k=v\r\n");  // appears after the store was made
    EXPECT_EQ(store.LastLoadResult(), irUnchanged);
    EXPECT_EQ(store.GetData("s", "k", ""), "v");
    EXPECT_EQ(store.LastLoadResult(), irDone);

    TFastIniFile requested;
    requested.LoadFromFileRequest(P("lazy.dat"));
    // Saving does not trigger the pending load and must not write the still empty store over the
    // file. KeyExists then performs the load.
    EXPECT_EQ(requested.SaveToFile(P("lazy.dat"), false), irUnchanged);  // the load is still pending
    EXPECT_TRUE(requested.KeyExists("s", "k"));
}

TEST_F(FastIniFileTest, SavesOnlyWhatChanged) {
    TFastIniFile store;
    // The missing name is reported even though the store has no changes.
    EXPECT_EQ(store.SaveToFile("", false), irNoFileName);
    Put("s.dat", "[s]\r\n1=k=v\r\n");
    ASSERT_EQ(store.LoadFromFile(P("s.dat")), irDone);
    // The file lacks the blank line that a save would write after the section. Leaving it
    // untouched matters here; the later save of "w" adds that line.
    EXPECT_EQ(store.SaveToFile(P("s.dat"), false), irUnchanged);
    store.AddData("s", "k", "w");
    EXPECT_EQ(store.SaveToFile(P("s.dat"), false), irDone);
    EXPECT_EQ(store.SaveToFile(P("s.dat"), false), irUnchanged);
    EXPECT_EQ(Show(Bytes("s.dat")), Show("[s]\r\n1=k=w\r\n\r\n"));
}

TEST_F(FastIniFileTest, StoreForAMissingFileCreatesItOnFirstChange) {
    {
        TFastIniFile store(P("new.dat"));
        EXPECT_EQ(store.GetData("s", "k", "default"), "default");
        // A missing file is not an error that blocks saving: the store starts empty and may create
        // it.
        EXPECT_EQ(store.LastLoadResult(), irFileMissing);
        EXPECT_FALSE(store.KeyExists("s", "k"));  // the default is not stored
        store.AddData("s", "k", "v");
        // FlushFile writes to the name given to the constructor. The change after it is left for
        // the destructor, which the inner scope runs before the file is read; 7 is the length of
        // "changed".
        EXPECT_EQ(store.FlushFile(false), irDone);
        store.AddData("s", "k", "changed");
    }  // destruction writes what changed since
    EXPECT_EQ(Show(Bytes("new.dat")), Show("[s]\r\n7=k=changed\r\n\r\n"));
}

TEST_F(FastIniFileTest, ListsRoundTrip) {
    TFastIniFile store;
    TFastStringList lines, back;
    lines.Add("a");
    lines.Add("");
    lines.Add("b");
    store.AddList("L", "0", lines);
    // GetList replaces the content of its target, so even a missing key must remove this item.
    back.Add("stale");
    store.GetList("L", "missing", back);
    EXPECT_EQ(back.Count(), 0);
    auto loaded = RoundTrip(store);
    loaded->GetList("L", "0", back);
    EXPECT_EQ(back.ToStringList(), QStringList({"a", "", "b"}));
}

TEST_F(FastIniFileTest, ReadingBySection) {
    TFastIniFile store;
    store.AddData("Sec", "b", "k", "1");
    store.AddData("Sec", "a", "k", "2");
    store.AddData("Sec", "a", "j", "3");
    store.AddData("Other", "x", "k", "4");
    EXPECT_EQ(store.ListSections()->ToStringList(), QStringList({"Other", "Sec"}));
    EXPECT_EQ(store.ListSubSections("Sec")->ToStringList(), QStringList({"a", "b"}));
    EXPECT_TRUE(store.ListSubSections("None")->IsEmpty());
    // A sub-section comes back as one item holding its key lines, sorted by name, without the
    // header.
    EXPECT_EQ(store.GetSubSection("Sec", "a")->ToStringList(), QStringList({"1=j=3\r\n1=k=2\r\n"}));
    EXPECT_TRUE(store.GetSubSection("Sec", "none")->IsEmpty());
    // Here the order is that of insertion, with "b" first, unlike the sorted list from
    // ListSubSections. Headers and key blocks alternate.
    EXPECT_EQ(store.GetSection("Sec")->ToStringList(),
              QStringList({"[b]", "1=k=1\r\n", "[a]", "1=j=3\r\n1=k=2\r\n"}));
    EXPECT_EQ(store.CountSubSections("Sec"), 2);
    EXPECT_TRUE(store.SectionExists("sec"));
    EXPECT_FALSE(store.SectionExists("x"));
    // The flag widens the search to sub-section names: "x" exists only as a sub-section of
    // "Other".
    EXPECT_TRUE(store.SectionExists("x", true));
    EXPECT_TRUE(store.SubSectionExists("X"));
    EXPECT_FALSE(store.SubSectionExists("Sec", "x"));
    // Looks for name and value on the same key, in whatever section: "j" exists and "4" exists,
    // but not together.
    EXPECT_TRUE(store.DataExists("k", "4"));
    EXPECT_FALSE(store.DataExists("j", "4"));
    EXPECT_TRUE(store.ValueExists("3"));
    EXPECT_FALSE(store.ValueExists("5"));
    // Deletion ignores case as well, so "A" removes "a" and leaves "b" alone.
    store.DeleteSubSection("Sec", "A");
    EXPECT_EQ(store.ListSubSections("Sec")->ToStringList(), QStringList({"b"}));
    store.AddData("Sec", "a", "k", "again");  // the remembered sub-section is gone: found anew
    EXPECT_EQ(store.GetData("Sec", "a", "k", ""), "again");
    EXPECT_EQ(store.GetData("Sec", "b", "k", ""), "1");
}

TEST_F(FastIniFileTest, TypedValues) {
    TFastIniFile store;
    store.AddData("s", "yes", true);
    store.AddData("s", "text", "maybe");
    store.AddData("s", "n", 17);
    EXPECT_TRUE(store.GetData("s", "yes", false));
    // "maybe" is not a boolean, so the default comes back; reading it as a number below gives the
    // default -1 the same way.
    EXPECT_TRUE(store.GetData("s", "text", true));
    EXPECT_FALSE(store.GetData("s", "missing", false));
    EXPECT_EQ(store.GetData("s", "n", 0), 17);
    EXPECT_EQ(store.GetData("s", "text", -1), -1);
    EXPECT_EQ(store.GetData("s", "text", "dflt"), "maybe");  // a literal default picks the text overload
}

TEST_F(FastIniFileTest, PhasesDecideBetweenQueuedAndImmediateSaves) {
    FastIniSaver = &FSaver;  // not started: queued requests wait until Finish
    TFastIniFile store;
    store.AddData("s", "k", "1");
    // The second argument asks for a queued save, yet before ProgramStarted the store writes at
    // once.
    EXPECT_EQ(store.SaveToFile(P("p.dat"), true), irDone);  // still starting
    store.ProgramStarted();
    store.AddData("s", "k", "2");
    EXPECT_EQ(store.SaveToFile(P("p.dat"), true), irQueued);
    EXPECT_EQ(FSaver.QueuedCount(), 1);
    store.AddData("s", "k", "3");
    // An immediate save overtakes the queue. Without the withdrawal, the older text "2" would be
    // written over "3" later.
    EXPECT_EQ(store.SaveToFile(P("p.dat"), false), irDone);  // withdraws the queued text
    EXPECT_EQ(FSaver.QueuedCount(), 0);
    store.AddData("s", "k", "4");
    store.ProgramAboutToTerminate();
    // After ProgramAboutToTerminate a queued save is again written at once.
    EXPECT_EQ(store.SaveToFile(P("p.dat"), true), irDone);
    // Finish comes before the comparison so that any text left in the queue would show up in the
    // file.
    FSaver.Finish();
    EXPECT_EQ(Show(Bytes("p.dat")), Show("[s]\r\n1=k=4\r\n\r\n"));
}

TEST_F(FastIniFileTest, DoesNotSaveOverAFileItFailedToRead) {
    QDir().mkpath(FMachine.HostPath(P("locked.dat")));  // a folder in its place: reading fails
    {
        TFastIniFile store(P("locked.dat"));
        EXPECT_EQ(store.GetData("s", "k", "default"), "default");
        ASSERT_TRUE(IsIniPlatformError(store.LastLoadResult()));
        EXPECT_EQ(IniPlatformErrorCode(store.LastLoadResult()), DWORD(ERROR_ACCESS_DENIED));
        // Makes the store changed, so a refusal below is due to the failed read and not to a lack
        // of changes.
        store.AddData("s", "k", "default");
        QDir(FMachine.HostPath(P("locked.dat"))).removeRecursively();
        // Had the store been saved, the file would hold the single default and "kept" would be
        // lost.
        Put("locked.dat", "[s]\r\n1=k=v\r\nkept=1\r\n");  // readable again, with the user's settings
        // The refusal stands although the file could now be read, since the store never saw its
        // content. It covers SaveToFile, FlushFile and the destructor alike.
        EXPECT_EQ(store.SaveToFile(P("locked.dat"), false), irSaveRefused);
        EXPECT_EQ(store.FlushFile(false), irSaveRefused);
    }  // nor on destruction
    EXPECT_EQ(Bytes("locked.dat"), "[s]\r\n1=k=v\r\nkept=1\r\n");

    TFastIniFile store;
    ASSERT_EQ(store.LoadFromFile(P("locked.dat")), irDone);  // a good load lifts the refusal
    store.AddData("s", "k", "w");
    EXPECT_EQ(store.SaveToFile(P("locked.dat"), false), irDone);
}

TEST_F(FastIniFileTest, FailedWriteIsAnErrorAndIsTriedAgain) {
    TFastIniFile store;
    store.AddData("s", "k", "v");
    const int result = store.SaveToFile(P("later\\w.dat"), false);
    EXPECT_TRUE(IsIniPlatformError(result)) << result;
    // The platform's error code travels inside the result and can be taken out again. The checks
    // below make sure that such a result does not coincide with the ordinary ones.
    EXPECT_EQ(IniPlatformErrorCode(result), DWORD(ERROR_PATH_NOT_FOUND));
    EXPECT_NE(result, irUnchanged);
    EXPECT_NE(result, irDone);
    EXPECT_NE(result, irQueued);
    FMachine.Folder(P("later"));
    // Nothing was changed in between: the failed save left the store marked as changed, so the
    // same call now writes.
    EXPECT_EQ(store.SaveToFile(P("later\\w.dat"), false), irDone);
    EXPECT_EQ(Show(Bytes("later\\w.dat")), Show("[s]\r\n1=k=v\r\n\r\n"));
}

TEST_F(FastIniFileTest, FailedQueuedWriteIsTriedAgain) {
    FastIniSaver = &FSaver;
    TFastIniFile store;
    store.ProgramStarted();
    store.AddData("s", "k", "v");
    // irQueued says only that the text was handed over. The folder is missing, and the failure
    // appears when the saver writes.
    EXPECT_EQ(store.SaveToFile(P("later\\q.dat"), true), irQueued);
    EXPECT_EQ(store.SaveToFile(P("later\\q.dat"), true), irUnchanged);  // still queued
    FSaver.Finish();                                                    // the write fails: no folder
    FastIniSaver = nullptr;
    FMachine.Folder(P("later"));
    // The store learns of the failed write and tries again, instead of giving irUnchanged as it
    // did while the text was queued. With no saver installed the queued request is written at
    // once.
    EXPECT_EQ(store.SaveToFile(P("later\\q.dat"), true), irDone);
    EXPECT_EQ(Show(Bytes("later\\q.dat")), Show("[s]\r\n1=k=v\r\n\r\n"));
}

TEST_F(FastIniFileTest, WritesLeaveNoTemporaryFiles) {
    TFastIniFile store;
    // The first save creates the file and the next two replace it, so leftovers from either path
    // would appear in the folder listing.
    for (int i = 0; i < 3; ++i) {
        store.AddData("s", "k", QString::number(i));
        ASSERT_EQ(store.SaveToFile(P("t.dat"), false), irDone);
    }
    EXPECT_EQ(QDir(FMachine.HostPath(QStringLiteral("C:\\Data"))).entryList(QDir::Files),
              QStringList({"t.dat"}));
}

}  // namespace
