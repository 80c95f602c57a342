// The pieces the history scan judges a key's values with: similar names,
// the common name pattern, the three filters and the share of program files.
#include <gtest/gtest.h>

#include <QHash>

#include "platform/string_list.h"
#include "special_fixture.h"

namespace {

// Both ends count: Numbered("Doc", 10, 19) gives the ten names Doc10 to Doc19. With From above To
// the loop does not run and the list is empty.
QStringList Numbered(const QString& Prefix, int From, int To) {
    QStringList names;
    for (int i = From; i <= To; ++i) names << Prefix + QString::number(i);
    return names;
}

// Takes the characters in the order they are written, up to the closing zero, so "fedcba" puts f
// first.
QStringList Letters(const char* Letters) {
    QStringList names;
    for (const char* c = Letters; *c; ++c) names << QString(QLatin1Char(*c));
    return names;
}

// The filter edits the list in place, so what it leaves is the result. The plain function pointer
// fits filters that need names only; those that also read data go through HistoryDataFilters::Run.
QStringList Filtered(void (*Filter)(TStringList&), const QStringList& Names) {
    TStringList list;
    list.AddStrings(Names);
    Filter(list);
    return list.ToStringList();
}

// The longer rows fit a count of places where both names hold the same character, case included,
// followed by a second look at that many leading characters without case. "File1" and "File2" have
// 4 hits and both start with "File". "File15" and "File25" have 5 hits, but their first five
// characters, "File1" and "File2", differ. The row of 21 letters is one over the limit, so even
// equal names fail there.
TEST(HistoryFilters, SimilarStrings) {
    const struct {
        const char *A, *B;
        bool Similar;
    } cases[] = {
        {"", "x", false},
        {"x", "", false},
        {"a", "b", true},  // any two one-character names
        {"File1", "File2", true},
        {"File1", "File123", true},                                 // lengths 2 apart still count
        {"File1", "File1234", false},                               // 3 apart do not
        {"ABCDEFGHIJKLMNOPQRSTU", "ABCDEFGHIJKLMNOPQRSTU", false},  // longer than 20
        {"xyFile", "zwFile", false},                                // the first two both differ
        {"Abcd", "abcd", false},   // the characters are compared with their case: 3 hits
        {"Abcde", "abcde", true},  // 4 hits, and the first four agree ignoring case
        {"Tex", "Tex", false},     // fewer than 4 hits
        {"Text", "Text", true},
        {"abcXXXX", "abcYYYY", false},  // 4 misses
        {"Recent File 1", "Recent File 2", true},
        // The hits lie at the start and at the end: the first five are not the same.
        {"File15", "File25", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TRegistrySpecialScanners::SimilarStrings(c.A, c.B), c.Similar) << c.A << " / " << c.B;
}

// The pattern comes back in lower case whatever the case of the items. Half is rounded down: among
// the five items from "Alpha1" to "Gamma" two are enough. "alpha" and "beta" are each held by two,
// and the longer one wins.
TEST(HistoryFilters, ExtractStringPattern) {
    const struct {
        QStringList Data;
        const char* Pattern;
    } cases[] = {
        {{}, ""},
        {{"Only"}, ""},
        {{"File1", "File2", "File3"}, "file"},
        {{"Recent-1", "Recent-2"}, "recent"},  // trimmed, the dash dropped
        {{"Item 1", "Item 2"}, "item"},
        {{"abc", "xyz"}, ""},
        // Only "beta" and "delta" share more than a letter: two of four items are enough.
        {{"alpha", "beta", "gamma", "delta"}, "ta"},
        // The longest part that half of the items hold.
        {{"Alpha1", "Alpha2", "Beta1", "Beta2", "Gamma"}, "alpha"},
    };
    for (const auto& c : cases) {
        TStringList data;
        data.AddStrings(c.Data);
        EXPECT_EQ(TRegistrySpecialScanners::ExtractStringPattern(data), QLatin1String(c.Pattern))
            << c.Data.join(", ");
    }
}

// This filter is given names only, no data. An order value such as MRUList is dropped here once it
// has served, while DeleteNonMRUs3 keeps its order value in the list.
TEST(HistoryFilters, NameFilterByPatternAndNeighbours) {
    // Nine of these eleven names hold "File", about 82 %, so the cut to pattern and number
    // applies. "FileSize" holds the pattern but does not end in a number, so it goes with "View"
    // and "Settings".
    const QStringList fileAndOthers = Numbered("File", 1, 8) + QStringList{"View", "Settings", "FileSize"};
    // File1 to FileN, then FileAa, FileBb, ...
    const auto fileAnd = [](int Numbered, int Others) {
        QStringList names;
        for (int i = 1; i <= Numbered; ++i) names << "File" + QString::number(i);
        // Two letters at the end keep the name from reading as pattern and number: fileAnd(1, 2)
        // gives File1, FileAa and FileBb. Others may go up to 26; beyond that the characters run
        // past Z.
        for (int i = 0; i < Others; ++i) names << "File" + QString(QChar(u'A' + i)) + QChar(u'a' + i);
        return names;
    };
    // In text order Doc1 is followed by Doc10 to Doc19 and then by Doc2. Doc19 and Doc2 agree in
    // three places only, below the four hits SimilarStrings asks for, so the run ends there with
    // eleven names.
    QStringList docs1To19 = {"Doc1"};
    docs1To19 += Numbered("Doc", 10, 19);
    const struct {
        const char* Why;
        QStringList Names;
        QStringList Kept;
    } cases[] = {
        {"a word and numbers", Numbered("File", 1, 9), Numbered("File", 1, 9)},
        {"the pattern covers more than 70 %: only pattern and number", fileAndOthers, Numbered("File", 1, 8)},
        {"one-letter values and their order value", Letters("fedcba") << "MRUList", Letters("abcdef")},
        {"numbered values and their order value", Letters("9876543210") << "MRUListEx",
         Letters("0123456789")},
        {"fewer than five names", {"Width", "Height", "Left", "Top"}, {}},
        {"settings", {"Color", "Font", "Height", "Left", "Top", "Width"}, {}},
        {"a pattern of 49 names", Numbered("Doc", 1, 49), Numbered("Doc", 1, 49)},
        // At 50 names no pattern is looked for: the sorted neighbours part
        // after "Doc19", and what is left keeps together.
        {"50 names", Numbered("Doc", 1, 50), docs1To19},
        // Names like "FileAa" hold the pattern but are no list items; they
        // are similar to the items, so the neighbours would keep them all.
        {"pattern and number in 5 of 11 (45 %)", fileAnd(5, 7), Numbered("File", 1, 5)},
        {"pattern and number in 5 of 25 (20 %)", fileAnd(5, 21), fileAnd(5, 21)},
        {"four with pattern and number", fileAnd(4, 1), fileAnd(4, 1)},
        {"the pattern in 7 of 10 (70 %)", fileAnd(5, 2) + QStringList{"Color", "Left", "Top", "Width"},
         fileAnd(5, 2)},
        {"the pattern in 8 of 10 (80 %)", fileAnd(5, 3) + QStringList{"Color", "Left", "Top"},
         Numbered("File", 1, 5)},
        {"four similar names", Numbered("Item", 1, 4), {}},
    };
    for (const auto& c : cases) {
        QStringList kept = Filtered(&TRegistrySpecialScanners::DeleteNonMRUs1, c.Names);
        QStringList expected = c.Kept;
        // Both sides are sorted by the same rule, so a row tests which names stay and not the
        // order they come back in.
        kept.sort(Qt::CaseInsensitive);
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(kept, expected) << c.Why;
    }
}

// Each test gets a new machine and scanner, for filters that read a value's data as well as its
// name. Only letter.doc is put on the machine; the report files that Docs names are not, so
// keeping them shows that a path counts without its file.
class HistoryDataFilters : public ::testing::Test {
protected:
    void SetUp() override {
        FMachine.Fixture().Windows7().File("C:\\Users\\Me\\Documents\\letter.doc");
        FMachine.Open();
        FScanner = FMachine.NewScanner();
    }

    using TFilter = void (TRegistrySpecialScanners::*)(TStringList&,
                                                       const TRegistrySpecialScanners::TValueReader&);
    // Names and their data; the names the filter keeps.
    QStringList Run(TFilter Filter, const QList<QPair<QString, QString>>& Values) {
        // The reader finds data by the exact name, case included, and gives an empty string for a
        // name it does not know. It refers to this local table, so it may be used only while the
        // filter runs.
        QHash<QString, QString> data;
        TStringList names;
        for (const auto& [name, text] : Values) {
            names.Add(name);
            data.insert(name, text);
        }
        (FScanner.get()->*Filter)(names, [&](const QString& Name) { return data.value(Name); });
        return names.ToStringList();
    }

    // Declared before FScanner on purpose: members are destroyed in reverse order, so the scanner
    // goes before the machine it was made from.
    TScannerMachine FMachine;
    std::unique_ptr<TRegistrySpecialScanners> FScanner;
};

// Doc1 sits at index 0, so DocN is reached as N - 1. Folder is filled in before the number, so it
// must not contain a percent sign followed by a digit, which the second arg would replace.
QList<QPair<QString, QString>> Docs(int Count, const QString& Folder = "C:\\Users\\Me\\Documents") {
    QList<QPair<QString, QString>> values;
    for (int i = 1; i <= Count; ++i)
        values << qMakePair(QStringLiteral("Doc%1").arg(i),
                            QStringLiteral("%1\\report%2.doc").arg(Folder).arg(i));
    return values;
}

// Works on its own copy, so calls can be nested to change several values. Index counts from 0 and
// must lie inside the list: With(Docs(9), 4, ...) changes Doc5.
QList<QPair<QString, QString>> With(QList<QPair<QString, QString>> Values, int Index, const QString& Data) {
    Values[Index].second = Data;
    return Values;
}

TEST_F(HistoryDataFilters, DataFilterByTheFilesNamed) {
    const QStringList nine = Numbered("Doc", 1, 9);
    const QStringList eight = Numbered("Doc", 1, 8);
    auto halfPaths = Docs(8);
    // Indexes 4 to 7 lose their paths, which leaves 4 of 8 values naming files: exactly half, and
    // that is still enough.
    for (int i = 4; i < 8; ++i) halfPaths[i].second = "on";
    auto fourOfNine = Docs(9);
    for (int i = 4; i < 9; ++i) fourOfNine[i].second = "on";
    auto bareNames = Docs(9);
    // The same four full paths as in fourOfNine, with bare file names for the other five. If those
    // counted as hits, all nine would and the list would stay.
    for (int i = 4; i < 9; ++i) bareNames[i].second = QStringLiteral("report%1.doc").arg(i);
    auto fewerPaths = halfPaths;
    // One path less than half: 3 of 8 values.
    fewerPaths[3].second = "off";
    const struct {
        const char* Why;
        QList<QPair<QString, QString>> Values;
        QStringList Kept;
    } cases[] = {
        {"documents, whether or not they exist", With(Docs(9), 0, "C:\\Users\\Me\\Documents\\letter.doc"),
         nine},
        {"one under a Windows folder", With(Docs(9), 4, "C:\\Windows\\report5.doc"), {}},
        {"one under a folder named System", With(Docs(9), 8, "C:\\Users\\Me\\System Files\\report9.doc"), {}},
        {"half of them name files", halfPaths, eight},
        {"fewer than half", fewerPaths, {}},
        {"four of nine (44 %)", fourOfNine, {}},
        {"names without a drive are no hits", bareNames, {}},
        {"one program among eight (12 %)", With(Docs(8), 2, "C:\\Tools\\tool.exe"), eight},
        {"two programs among nine (22 %)",
         With(With(Docs(9), 2, "C:\\Tools\\tool.exe"), 6, "C:\\Tools\\helper.dll"),
         {}},
        {"no files", {{"A1", "1"}, {"A2", "hello"}, {"A3", "2"}}, {}},
    };
    // Compared without sorting. The names end in one digit, so the given order and the text order
    // are the same; a tenth document would sort between Doc1 and Doc2.
    for (const auto& c : cases)
        EXPECT_EQ(Run(&TRegistrySpecialScanners::DeleteNonMRUs2, c.Values), c.Kept) << c.Why;
}

TEST_F(HistoryDataFilters, FilterOfHistoryKeysByOrderValueAndFiles) {
    // The commands name no files, so these letters can stay only through the order value, not
    // through the share of file names.
    QList<QPair<QString, QString>> commands;
    for (const QString& letter : Letters("abcdef")) commands << qMakePair(letter, "ping server-" + letter);
    // "Other" is in no order value and names no file, so its absence from the kept names shows
    // that the order value decides for each name.
    const auto ordered = [&](const QString& Order, const QString& Letters) {
        auto values = commands;
        values << qMakePair(Order, Letters) << qMakePair(QStringLiteral("Other"), QStringLiteral("1"));
        return values;
    };
    const QStringList six = Letters("abcdef");
    auto docNames = Docs(6);
    QStringList docPaths;
    for (auto& value : docNames) {
        // Moves the path from the data to the name and leaves the data empty, so the filter can
        // find the file only in the name.
        value = qMakePair(value.second, QString());
        docPaths << value.first;
    }
    const struct {
        const char* Why;
        QList<QPair<QString, QString>> Values;
        QStringList Kept;
    } cases[] = {
        {"an Index listing all six letters", ordered("Index", "fedcba"), six + QStringList{"Index"}},
        {"the order value found ignoring case", ordered("index", "abc"), Letters("abc") << "index"},
        {"MRUIndex", ordered("MRUIndex", "ab"), Letters("ab") << "MRUIndex"},
        // A letter without its value: the order is not trusted, and the
        // commands name no files.
        {"a letter without a value", ordered("Index", "abz"), {}},
        {"documents", Docs(6), Numbered("Doc", 1, 6)},
        {"file names as value names", docNames, docPaths},
        {"one under Windows", With(Docs(6), 3, "C:\\Windows\\x.doc"), {}},
        {"a program among six (17 %)", With(Docs(6), 3, "C:\\Tools\\tool.exe"), Numbered("Doc", 1, 6)},
        {"two programs among six (33 %)",
         With(With(Docs(6), 3, "C:\\Tools\\a.exe"), 4, "C:\\Tools\\b.exe"),
         {}},
        {"two programs among eight (25 %)",
         With(With(Docs(8), 3, "C:\\Tools\\a.exe"), 4, "C:\\Tools\\b.exe"),
         {}},
        {"one value of six names no file (under 95 %)", With(Docs(6), 0, "yes"), {}},
        {"one of six names a file without a drive", With(Docs(6), 0, "report1.doc"), {}},
        {"19 of 20 values name files (95 %)", With(Docs(20), 0, "yes"), Numbered("Doc", 1, 20)},
        {"18 of 20 values name files (90 %)", With(With(Docs(20), 0, "yes"), 1, "no"), {}},
    };
    for (const auto& c : cases) {
        QStringList kept = Run(&TRegistrySpecialScanners::DeleteNonMRUs3, c.Values);
        QStringList expected = c.Kept;
        kept.sort(Qt::CaseInsensitive);
        expected.sort(Qt::CaseInsensitive);
        EXPECT_EQ(kept, expected) << c.Why;
    }
}

// An empty list gives 0 instead of a division by zero. The ending is compared without case, as
// "a.DLL" shows, and 1 of 3 gives 33.
TEST_F(HistoryDataFilters, CriticalFilePerCent) {
    const struct {
        QStringList Items;
        int PerCent;
    } cases[] = {
        {{}, 0},
        {{"no file here"}, 0},
        {{"C:\\Program Files\\App\\app.exe", "C:\\Docs\\a.txt"}, 50},
        {{"C:\\x\\a.DLL", "C:\\x\\b.vxd", "C:\\x\\c.xll", "C:\\x\\d.xla", "C:\\x\\e.drv", "C:\\x\\f.exe"},
         100},
        {{"C:\\x\\a.txt", "C:\\x\\b.txt", "C:\\x\\c.exe"}, 33},
        // 12.5 rounds to the even neighbour.
        {{"C:\\x\\a.exe", "C:\\x\\1.txt", "C:\\x\\2.txt", "C:\\x\\3.txt", "C:\\x\\4.txt", "C:\\x\\5.txt",
          "C:\\x\\6.txt", "C:\\x\\7.txt"},
         12},
    };
    for (const auto& c : cases) {
        TStringList items;
        items.AddStrings(c.Items);
        EXPECT_EQ(FScanner->CriticalFilePerCent(items), c.PerCent) << c.Items.join(" | ");
    }
}

}  // namespace
