/*
 * Checks how language files are read, edited, judged and chosen, using files that the fixture puts
 * under kLang and kConfig. The reader tests load a file into sections and look up texts by section
 * and key, ignoring case; the validity tests go through Valid, whose answers are kept by file name
 * in GLOB_TI_IVT_Cache. The start-up tests go through Determine, which combines the stored choice,
 * a recorded file size and that validity check. The cache is global, so it has to be cleared
 * between tests, and between cases that must be judged afresh.
 */
#include <gtest/gtest.h>

#include "core/settings_manager.h"
#include "core/translation_file_reader.h"
#include "core/translation_interface.h"
#include "support/core_fixture.h"
#include "support/language_file.h"

namespace {

const QString kLang = TCoreFixture::App(QStringLiteral("Languages\\"));
const QString kConfig = TCoreFixture::App(QStringLiteral("Settings\\"));

// The expected program, program version and language version agree with the header a default
// TLanguageFile gets, so a test makes a file invalid by changing just one of its fields.
bool Valid(const QString& File) {
    return IsValidTranslation(File, QStringLiteral("zq88/HXLite"), QStringLiteral("2.1"),
                              QStringLiteral("3.4"));
}

// Expects the same header values as Valid, so both judge a file alike.
QString Determine() {
    return DetermineTranslationFile(kConfig, kLang, QStringLiteral("zq88/HXLite"), QStringLiteral("2.1"),
                                    QStringLiteral("3.4"));
}

class TranslationFileTest : public testing::Test {
protected:
    void SetUp() override {
        // Several tests use the same file names, such as "German.lng"; an answer left from an
        // earlier test would be given without a look at the new file.
        GLOB_TI_IVT_Cache.Clear();
        F.Machine.Folder(kLang).Folder(kConfig);
        F.Open();
    }
    void TearDown() override { GLOB_TI_IVT_Cache.Clear(); }

    // Writes the file under kLang and returns the path as the program sees it. A second Put of the
    // same name replaces the contents, which the cache test relies on.
    QString Put(const QString& Name, const QByteArray& Bytes) {
        F.Machine.File(kLang + Name, Bytes);
        return kLang + Name;
    }
    QString Put(const QString& Name, const TLanguageFile& Lng) { return Put(Name, LanguageFileBytes(Lng)); }

    TCoreFixture F;
};

// Without the mark, ExtractToChar and RemoveComment hand back the whole text, but ExtractComment
// an empty one. None of them trims; blanks next to a remark are removed later, by the reader.
TEST(TranslationTextRoutines, ExtractAndRemoveComments) {
    EXPECT_EQ(ExtractToChar("key=value", u'='), "key");
    EXPECT_EQ(ExtractToChar("no mark", u'='), "no mark");
    // The first "//" decides: all that follows belongs to the remark, a second "//" included.
    EXPECT_EQ(ExtractComment("text // remark // more"), " remark // more");
    EXPECT_EQ(ExtractComment("text"), "");
    EXPECT_EQ(RemoveComment("text // remark"), "text ");
    EXPECT_EQ(RemoveComment("text"), "text");
}

TEST_F(TranslationFileTest, ReadsSectionsKeysAndCommentsInAnyLineEnding) {
    struct TCase {
        const char* Label;
        const char* LineEnd;
        bool Bom;
    };
    const TCase cases[] = {
        {"CR LF with a mark", "\r\n", true}, {"LF without a mark", "\n", false}, {"CR alone", "\r", false}};
    for (const TCase& c : cases) {
        TLanguageFile lng;
        lng.LineEnd = QString::fromLatin1(c.LineEnd);
        lng.Bom = c.Bom;
        // "[misc]" differs from "[Misc]" only in case and must continue that section, so that key
        // 3 is found beside keys 1 and 2. The blanks around key, value and remark have to
        // disappear.
        lng.Body = QStringLiteral(
            "[Misc] // the small texts\n"
            "   1   =   n/a   // shown for a missing value\n"
            "2=Ok\n"
            "a line without an equals sign\n"
            "\n"
            "[misc]\n"
            "3=continued // in a section named again\n"
            "[Empty value]\n"
            "k=");
        lng.Size = 0;
        TTranslationFileReader reader(true);
        ASSERT_TRUE(reader.LoadFromFile(Put(QStringLiteral("A.lng"), lng))) << c.Label;
        EXPECT_EQ(reader.Read("MISC", "1"), "n/a") << c.Label;
        // The third argument asks for the remark of the line instead of its value.
        EXPECT_EQ(reader.Read("Misc", "1", true), "shown for a missing value") << c.Label;
        EXPECT_EQ(reader.Read("Misc", "2", true), "") << c.Label;
        EXPECT_EQ(reader.Read("misc", "3"), "continued") << c.Label;
        // A line without "=" has no key, so its text cannot be looked up as one.
        EXPECT_EQ(reader.Read("Misc", "a line without an equals sign"), "") << c.Label;
        EXPECT_EQ(reader.Read("Misc", "4"), "") << c.Label;
        EXPECT_EQ(reader.Read("Nowhere", "1"), "") << c.Label;
        EXPECT_EQ(reader.Read("Empty value", "k"), "") << c.Label;
        ASSERT_NE(reader.FindSection("Misc", false), nullptr) << c.Label;
        EXPECT_EQ(reader.FindSection("Misc", false)->Comment, "the small texts") << c.Label;
        EXPECT_EQ(reader.Read("Special", "Sample"), "|||one|||two|||") << c.Label;
        EXPECT_EQ(reader.Read("TranslationInfo", "Language"), "English") << c.Label;
    }
}

// Whole lines are sorted, not just keys, so the value decides between equal keys. The lines of
// "[Dup]" end up as "70=other", "7=apple", "7=Mango", "7=zebra", and a look-up of "7" takes the
// first line whose key is exactly "7".
TEST_F(TranslationFileTest, OfTwoLinesOfOneKeyTheFirstInSortedOrderWins) {
    TLanguageFile lng;
    lng.Size = 0;
    lng.Body = QStringLiteral("[Dup]\n7=zebra\n7=apple\n7 = Mango\n70=other\n[Case]\nx=b\nX=a");
    TTranslationFileReader reader(true);
    ASSERT_TRUE(reader.LoadFromFile(Put(QStringLiteral("D.lng"), lng)));
    EXPECT_EQ(reader.Read("Dup", "7"), "apple");
    EXPECT_EQ(reader.Read("Dup", "70"), "other");
    EXPECT_EQ(reader.Read("Case", "x"), "a") << "A-Z folded: \"X=a\" sorts before \"x=b\"";
    const TIniSection* dup = reader.FindSection("dup", false);
    ASSERT_NE(dup, nullptr);
    // Lines with the same key all stay in the list; only the look-up settles on one. "7 = Mango"
    // lost its blanks before sorting, or it would stand first, since a blank sorts before "0".
    EXPECT_EQ(dup->Strings.Count(), 4);
    EXPECT_EQ(dup->Strings[0], "70=other") << "\"0\" sorts before \"=\"";
    EXPECT_EQ(dup->Strings[1], "7=apple");
}

TEST_F(TranslationFileTest, BytesThatAreNotUtf8ReadAsReplacementCharacters) {
    TLanguageFile lng;
    lng.Size = 0;
    lng.Body = QStringLiteral("[Texts]\n1=caf@ noir\n2=gr\u00fc\u00df");
    QByteArray bytes = LanguageFileBytes(lng);
    // A QString cannot carry a broken byte through the encoding to UTF-8, so "@" holds the place
    // until the bytes exist. The lone 0xE9 announces a longer sequence, but a blank follows, so it
    // reads as one replacement character and the rest of the line survives.
    bytes.replace("caf@", "caf\xE9");
    TTranslationFileReader reader(true);
    ASSERT_TRUE(reader.LoadFromFile(Put(QStringLiteral("U.lng"), bytes)));
    EXPECT_EQ(reader.Read("Texts", "1"), QString::fromUtf8("caf\uFFFD noir"));
    EXPECT_EQ(reader.Read("Texts", "2"), QString::fromUtf8("gr\u00fc\u00df"));
}

TEST_F(TranslationFileTest, AFileFarTooLargeForALanguageFileIsNotRead) {
    TLanguageFile lng;
    lng.Size = 0;
    lng.Body = QStringLiteral("[Misc]\n1=one");
    QByteArray bytes = LanguageFileBytes(lng);
    // Fills up to 16 * 1,048,576 + 1 = 16,777,217 bytes, one more than 16 MiB. The start of the
    // file stays well formed, so only the size can be the cause of the refusal.
    bytes += QByteArray((qint64(16) << 20) + 1 - bytes.size(), ';');
    TTranslationFileReader reader(true);
    EXPECT_FALSE(reader.LoadFromFile(Put(QStringLiteral("Huge.lng"), bytes)));
    EXPECT_EQ(reader.Read(QStringLiteral("Misc"), QStringLiteral("1")), QString());
}

// Two kinds of failure differ in what they leave behind: a file that was read and refused empties
// the reader, while one that is missing does not touch it.
TEST_F(TranslationFileTest, AFileWithoutHeaderOrSeparatorIsRefusedAndLeavesTheReaderEmpty) {
    TTranslationFileReader reader(true);
    TLanguageFile good;
    good.Size = 0;
    ASSERT_TRUE(reader.LoadFromFile(Put(QStringLiteral("Good.lng"), good)));
    ASSERT_GT(reader.SectionCount(), 0);

    TLanguageFile noSeparator = good;
    noSeparator.Separator = false;
    EXPECT_FALSE(reader.LoadFromFile(Put(QStringLiteral("NoSep.lng"), noSeparator)));
    EXPECT_EQ(reader.SectionCount(), 0) << "a refused file empties the reader";

    ASSERT_TRUE(reader.LoadFromFile(kLang + "Good.lng"));
    // The regular header is left out and a lower-case one put into the body, so the case of
    // "[header]" is all that is wrong with it.
    TLanguageFile lowerHeader = good;
    lowerHeader.Header = false;
    lowerHeader.Body = QStringLiteral("[header]\nProgDef=x");
    EXPECT_FALSE(reader.LoadFromFile(Put(QStringLiteral("Lower.lng"), lowerHeader)))
        << "\"[Header]\" is looked for in its exact case";

    // The refusal before has emptied the reader; without loading again, the count below could not
    // show that a missing file leaves the sections in place.
    ASSERT_TRUE(reader.LoadFromFile(kLang + "Good.lng"));
    EXPECT_FALSE(reader.LoadFromFile(kLang + "Missing.lng"));
    EXPECT_GT(reader.SectionCount(), 0) << "a missing file leaves the reader as it was";
}

TEST_F(TranslationFileTest, FindSectionRemembersItsLastAnswerButStillCreates) {
    TTranslationFileReader reader(true);
    EXPECT_EQ(reader.FindSection("New", false), nullptr);
    // The miss for "New" has just been remembered. With the second argument true, the look-up has
    // to go past that answer and make the section.
    TIniSection* made = reader.FindSection("New", true);
    ASSERT_NE(made, nullptr) << "a remembered miss does not block the creation";
    EXPECT_EQ(reader.FindSection("NEW", false), made);
    EXPECT_EQ(reader.SectionCount(), 1);
    // The remembered answer is a pointer to a section that Clear removes, so it has to be
    // forgotten along with it.
    reader.Clear();
    EXPECT_EQ(reader.FindSection("New", false), nullptr) << "Clear forgets the last look-up";
}

TEST_F(TranslationFileTest, ASectionWithTheEmptyNameIsOneSectionFoundAgain) {
    TLanguageFile lng;
    lng.Size = 0;
    lng.Body = QStringLiteral("[]\n1=first\n[Misc]\n1=misc\n[] // again\n2=second");
    // Sorted and unsorted readers must treat the empty name alike, as an ordinary section name and
    // not as "no section".
    for (const bool sorted : {true, false}) {
        TTranslationFileReader reader(sorted);
        ASSERT_TRUE(reader.LoadFromFile(Put(QStringLiteral("E.lng"), lng))) << sorted;
        const int sections = reader.SectionCount();
        TIniSection* empty = reader.FindSection("", false);
        ASSERT_NE(empty, nullptr) << sorted;
        EXPECT_EQ(empty->Strings.Count(), 2) << "both \"[]\" lines open the one section; sorted " << sorted;
        EXPECT_EQ(reader.Read("", "1"), "first") << sorted;
        EXPECT_EQ(reader.Read("", "2"), "second") << sorted;
        EXPECT_EQ(reader.Read("Misc", "1"), "misc") << sorted;
        // Even with creation allowed, the existing section has to come back, and the count must
        // stay what it was after loading.
        EXPECT_EQ(reader.FindSection("", true), empty) << sorted;
        EXPECT_EQ(reader.SectionCount(), sections) << "found, not made again; sorted " << sorted;
    }
    // Made by a write, saved and read back.
    TTranslationFileReader reader(true);
    reader.Write("", "k", "", "v");
    EXPECT_EQ(reader.Read("", "k"), "v");
    // A second write to the same key replaces the value and makes neither a new section nor a
    // second line.
    reader.Write("", "k", "", "w");
    EXPECT_EQ(reader.SectionCount(), 1);
    EXPECT_EQ(reader.Read("", "k"), "w");
}

// Write takes section, key, remark and value. An empty remark keeps the one already there, and an
// empty value deletes the key.
TEST_F(TranslationFileTest, WriteReplacesKeepsRemarksDeletesAndSaves) {
    TTranslationFileReader reader(true);
    reader.Write("B", "1", "first remark", "one");
    reader.Write("B", "1", "", "uno");
    reader.Write("B", "2", "", "two");
    reader.Write("A", "x", "", "y");
    reader.Write("B", "2", "", "");
    reader.Write("C", "gone", "", "soon");
    // This leaves "[C]" without a line, and the saved text below shows that such a section is not
    // written at all.
    reader.Write("C", "gone", "", "");
    EXPECT_EQ(reader.Read("B", "1"), "uno");
    EXPECT_EQ(reader.Read("B", "1", true), "first remark") << "the old remark stays";
    EXPECT_EQ(reader.Read("B", "2"), "");
    const QString file = kLang + "Saved.lng";
    // The sections come out sorted by name, "A" before "B" although "B" was written first, with a
    // blank line between them and the remark behind its value.
    ASSERT_TRUE(reader.SaveToFile(file));
    EXPECT_EQ(QString::fromUtf8(F.Machine.ReadHost(file)),
              "[A]\r\nx=y\r\n\r\n[B]\r\n1=uno //first remark\r\n");
}

TEST_F(TranslationFileTest, ValiditySizeBoundsAndHeaderChecks) {
    struct TCase {
        const char* Label;
        TLanguageFile Lng;
        bool Expected;
    };
    // Starts from a default TLanguageFile, which is valid, and applies one change, so each refusal
    // has a single cause.
    auto with = [](auto Change) {
        TLanguageFile lng;
        Change(lng);
        return lng;
    };
    // The sizes run from 130 * 1,024 = 133,120 to 300 * 1,024 = 307,200 bytes, both ends included;
    // the cases one byte outside pin down the comparison.
    const TCase cases[] = {
        {"the smallest size", with([](auto& s) { s.Size = 133120; }), true},
        {"the largest size", with([](auto& s) { s.Size = 307200; }), true},
        {"one byte too small", with([](auto& s) { s.Size = 133119; }), false},
        {"one byte too large", with([](auto& s) { s.Size = 307201; }), false},
        {"ProgDef in another case", with([](auto& s) { s.ProgDef = "ZQ88/hxlite"; }), true},
        {"another program", with([](auto& s) { s.ProgDef = "zq88/HXPro"; }), false},
        {"another program version", with([](auto& s) { s.ProgVersion = "2.0"; }), false},
        {"another language version", with([](auto& s) { s.LangVersion = "3.3"; }), false},
        {"no SyntaxVersion", with([](auto& s) { s.SyntaxVersion = false; }), false},
        {"the header after 2,000 bytes", with([](auto& s) { s.Preface = 2100; }), false},
        {"no \"|||\"", with([](auto& s) { s.Separator = false; }), false},
        {"without a byte-order mark", with([](auto& s) { s.Bom = false; }), true},
    };
    int n = 0;
    for (const TCase& c : cases) {
        // Every case needs a file name of its own, because the cache would answer a repeated name
        // with the result of the earlier case.
        const QString file = Put(QStringLiteral("V%1.lng").arg(n++), c.Lng);
        EXPECT_EQ(Valid(file), c.Expected) << c.Label;
    }
    EXPECT_FALSE(Valid(kLang + "Missing.lng"));
    EXPECT_FALSE(Valid(QString()));
}

// The reader itself accepts both files, so the refusal by Valid comes from its own size limits and
// not from the parsing.
TEST_F(TranslationFileTest, FilesOutsideTheSizeRangeAreRejectedUnparsed) {
    // A file with its size out of range but otherwise perfect: had it been read,
    // the reader would accept it.
    for (qint64 size : {qint64(133119), qint64(307201)}) {
        TLanguageFile lng;
        lng.Size = size;
        const QString file = Put(QStringLiteral("S%1.lng").arg(size), lng);
        TTranslationFileReader reader(true);
        ASSERT_TRUE(reader.LoadFromFile(file)) << size;
        EXPECT_FALSE(Valid(file)) << size;
    }
}

TEST_F(TranslationFileTest, TheCacheKeepsItsFirstAnswer) {
    const QString file = Put(QStringLiteral("German.lng"), TLanguageFile());
    EXPECT_TRUE(Valid(file));
    TLanguageFile other;
    other.LangVersion = "9.9";
    // The file is now invalid, but Valid still says true: a kept answer is not checked against the
    // file again until the cache is cleared.
    Put(QStringLiteral("German.lng"), other);
    EXPECT_TRUE(Valid(file.toUpper())) << "the answer is kept by name, ignoring case";
    EXPECT_EQ(GLOB_TI_IVT_Cache.Count(), 1);
    const QString bad = Put(QStringLiteral("Bad.lng"), other);
    EXPECT_FALSE(Valid(bad));
    // The same holds for a refusal, which stays although the file has become valid.
    Put(QStringLiteral("Bad.lng"), TLanguageFile());
    EXPECT_FALSE(Valid(bad));
}

// Builds the contents of "Settings.dat" with the stored choice. An empty Size leaves out the
// "FileSize" line altogether, while "File=" is written even when empty.
QByteArray SettingsFile(const QString& File, const QString& Size) {
    QString text = QStringLiteral("[Language]\r\nFile=") + File + QStringLiteral("\r\n");
    if (!Size.isEmpty()) text += QStringLiteral("FileSize=") + Size + QStringLiteral("\r\n");
    return (text + QStringLiteral("\r\n")).toUtf8();
}

TEST_F(TranslationFileTest, TheChoiceAtStartUp) {
    const QString german = Put(QStringLiteral("German.lng"), TLanguageFile());
    TLanguageFile edited;
    // This version does not match, so the file can be chosen only where the validity check is
    // skipped.
    edited.LangVersion = "1.0";
    const QString edit = Put(QStringLiteral("Edited.lng"), edited);
    // The recorded size must equal the size of the file exactly for the check to be skipped; the
    // last case records 12 instead and ends with English.
    const QString editSize = QString::number(LanguageFileBytes(edited).size());
    const QString english = kLang + "English.lng";

    struct TCase {
        const char* Label;
        QByteArray Settings;  // empty: no "Settings.dat"
        QString Expected;
    };
    const TCase cases[] = {
        {"no settings file", {}, english},
        {"no choice stored", SettingsFile("", ""), english},
        {"a valid choice", SettingsFile("German.lng", ""), german},
        {"the choice names a missing file", SettingsFile("French.lng", "140000"), english},
        {"an edited header with the recorded size is used unchecked", SettingsFile("Edited.lng", editSize),
         edit},
        {"an edited header with another size is checked", SettingsFile("Edited.lng", "12"), english},
    };
    for (const TCase& c : cases) {
        // Otherwise an answer for "German.lng" or "Edited.lng" from one case could decide the
        // next.
        GLOB_TI_IVT_Cache.Clear();
        const QString settings = kConfig + "Settings.dat";
        if (c.Settings.isEmpty())
            QFile::remove(F.Machine.HostPath(settings));
        else
            F.Machine.File(settings, c.Settings);
        EXPECT_EQ(Determine(), c.Expected) << c.Label;
    }
}

// The recorded size 1 differs from the real 140,000 bytes, so Determine checks the file, finds it
// valid and records the new size. That has to reach both the file and the copy the settings
// manager already holds.
TEST_F(TranslationFileTest, ANewSizeIsRecordedInTheFileAndInTheSettingsManager) {
    const QString german = Put(QStringLiteral("German.lng"), TLanguageFile());
    const QString settings = kConfig + "Settings.dat";
    F.Machine.File(settings, SettingsFile("German.lng", "1"));
    Tools.Settings = new TSettingsManager(kConfig);
    // The manager holds "Settings.dat" already, as it does at start-up.
    EXPECT_EQ(Tools.Settings->GetData("Settings", "Language", "File", ""), "German.lng");

    EXPECT_EQ(Determine(), german);
    EXPECT_TRUE(F.Machine.ReadHost(settings).contains("FileSize=140000"))
        << F.Machine.ReadHost(settings).toStdString();
    // If only the file had been updated, a flush of the manager's older copy could bring back the
    // 1. FinishFastIniSaver comes before the file is read again, so that pending writing is done.
    Tools.Settings->FlushCaches();
    FinishFastIniSaver();
    EXPECT_TRUE(F.Machine.ReadHost(settings).contains("FileSize=140000"))
        << "the manager's flush keeps the size: " << F.Machine.ReadHost(settings).toStdString();
    GLOB_TI_IVT_Cache.Clear();
    EXPECT_EQ(Determine(), german);
    // The recorded size now equals that of the file, so Determine returns before the validity
    // check, and nothing enters the cache.
    EXPECT_EQ(GLOB_TI_IVT_Cache.Count(), 0) << "the recorded size is the shortcut";
}

TEST_F(TranslationFileTest, ANewSizeSurvivesTheManagersNextWriteOfTheFile) {
    Put(QStringLiteral("German.lng"), TLanguageFile());
    const QString settings = kConfig + "Settings.dat";
    F.Machine.File(settings, SettingsFile("German.lng", "1"));
    Tools.Settings = new TSettingsManager(kConfig);
    EXPECT_EQ(Tools.Settings->GetData("Settings", "Language", "File", ""), "German.lng");
    Determine();
    // The value comes from the manager's copy in memory, which Determine has to update as well.
    EXPECT_EQ(Tools.Settings->GetData("Settings", "Language", "FileSize", ""), "140000");
    // Another change makes the manager write its copy of the file at the next flush.
    Tools.Settings->AddData("Settings", "Language", "Other", "1");
    Tools.Settings->FlushCaches();
    FinishFastIniSaver();
    // The manager writes its whole copy, so a size missing from that copy would be lost from the
    // file here.
    EXPECT_TRUE(F.Machine.ReadHost(settings).contains("FileSize=140000"))
        << F.Machine.ReadHost(settings).toStdString();
    EXPECT_TRUE(F.Machine.ReadHost(settings).contains("Other=1")) << "the manager wrote the file";
}

}  // namespace
