// The alias expansion against a plain, line-by-line working of the same rules
// on made-up machines and key lists: whatever shortcuts the builder takes, the
// lines it gives, and the spelling each keeps, are these.
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "foundation/fast_registry.h"
#include "foundation/fast_string_list.h"
#include "foundation/fast_string_utils.h"
#include "hivescrub/hive_scrub_ignore_list_builder.h"
#include "qstring_print.h"
#include "support/detected_machine.h"

namespace {

// With Prefix set, the text up to and including Search gives way to Replacement; without it, each
// occurrence of Search is replaced where it stands.
struct TRule {
    QString Search, Replacement;
    bool Prefix;
};

const TRule kRules[] = {
    {"\\Windows\\", "\\Windows NT\\", false},
    {"\\Windows NT\\", "\\Windows\\", false},
    {"\\Software\\Classes\\", "hkey_classes_root\\", true},
    {"hkey_classes_root\\", "hkey_local_machine\\Software\\Classes\\", false},
    {"hkey_classes_root\\wow6432node\\", "hkey_classes_root\\", true},
    {"hkey_classes_root\\", "hkey_classes_root\\wow6432node\\", false},
    {"\\Software\\", "\\Software\\wow6432node\\", false},
    {"\\Software\\wow6432node\\", "\\Software\\", false},
};

// A list kept sorted the plain way: A-Z folded, the first spelling of equal lines.
struct TPlainList {
    QStringList Lines;
    void Add(const QString& Line) {
        for (const QString& l : Lines)
            if (StringCompare(l, Line)) return;
        Lines << Line;
    }
    void Sort() {
        std::stable_sort(Lines.begin(), Lines.end(),
                         [](const QString& A, const QString& B) { return StringCompareOrder(A, B) < 0; });
    }
};

bool Opens(const QString& Key) {
    TFastRegistry registry(true, 1);
    return registry.OpenKey(Key);
}

void PlainVerify(TPlainList& List, const QStringList& Roots) {
    List.Sort();
    QStringList kept;
    for (const QString& line : List.Lines) {
        bool root = false;
        for (const QString& r : Roots) root = root || StringCompare(line, r) || StringCompare(line, r + "\\");
        if (root || !line.startsWith("hkey_", Qt::CaseInsensitive) || !Opens(line)) continue;
        kept << line;
    }
    QStringList result;
    for (int i = 0; i < kept.size(); ++i) {
        // A line goes when another kept line occurs anywhere in its text:
        // "hkey_current_user\printers\" removes "hkey_current_user\printers\sub\". The first line
        // is exempt, as after the sort no other line can be its prefix.
        bool inside = false;
        for (int j = 0; j < kept.size() && i > 0 && !inside; ++j)
            inside = j != i && FastPosEx(kept[j], kept[i]) > 0;
        if (!inside) result << kept[i];
    }
    List.Lines = result;
}

// Spellings the rules made that opened, over all the machines: the comparison is not an empty one.
int gRuleSpellingsKept = 0;

void PlainExpand(TPlainList& List, const QStringList& Roots) {
    // The second pass lets a spelling found by the first be rewritten again, so
    // "hkey_local_machine\Software\Classes\.xyz" can reach "hkey_classes_root\wow6432node\.xyz" by
    // way of "hkey_classes_root\.xyz", if both open.
    for (int pass = 0; pass < 2; ++pass) {
        TPlainList newKeys;
        for (const QString& line : QStringList(List.Lines)) {
            if (!line.startsWith("hkey_", Qt::CaseInsensitive)) continue;
            for (const TRule& rule : kRules) {
                const int at = FastPosEx(rule.Search, line);
                if (at <= 0) continue;
                // Skips the rule where the replacement already stands at the match, as
                // "\Software\wow6432node\" does for the search "\Software\".
                if (StringCompare(QStringView(line).mid(at - 1, rule.Replacement.size()), rule.Replacement))
                    continue;
                const bool wow = rule.Search.contains("wow6432node", Qt::CaseInsensitive) ||
                                 rule.Replacement.contains("wow6432node", Qt::CaseInsensitive);
                // A rule that names wow6432node, on either side, leaves alone a line that already
                // has it, so the name is neither doubled nor taken out.
                if (wow && line.contains("wow6432node", Qt::CaseInsensitive)) continue;
                // For "hkey_local_machine\Software\Classes\.xyz" the match is at 19, counted from
                // 1, and Search has 18 characters, so mid(36) leaves ".xyz" and the result is
                // "hkey_classes_root\.xyz".
                QString result =
                    rule.Prefix ? rule.Replacement + line.mid(at - 1 + rule.Search.size())
                                : QString(line).replace(rule.Search, rule.Replacement, Qt::CaseInsensitive);
                while (result.contains("\\\\")) result.replace("\\\\", "\\");
                newKeys.Add(result);
            }
        }
        // Only spellings that open join the list. The check runs on the new keys alone, so a line
        // given by the caller stays even if it does not open.
        PlainVerify(newKeys, Roots);
        gRuleSpellingsKept += int(newKeys.Lines.size());
        for (const QString& line : newKeys.Lines) List.Add(line);
    }
    // Collected apart and added at the end, so a swapped line is not swapped again. These lines
    // are not checked for opening.
    TPlainList swapped;
    for (const QString& line : List.Lines) {
        if (!line.section('\\', 0, 0).startsWith("hkey_", Qt::CaseInsensitive)) continue;
        QString key = line.toLower();
        while (key.contains("\\\\")) key.replace("\\\\", "\\");
        for (const QString& root : Roots) {
            // The rest must have at least two characters after the backslash:
            // "hkey_current_user\a" has 19 in all, and 17 >= 17 skips it.
            if (!key.startsWith(root + "\\") || root.size() >= key.size() - 2) continue;
            for (const QString& other : Roots)
                if (other != root) swapped.Add(other + key.mid(root.size()));
        }
    }
    for (const QString& line : swapped.Lines) List.Add(line);
}

QString Pick(QRandomGenerator& Random, const QStringList& From) {
    // From must not be empty. Each call moves the shared generator on, so the order of the calls
    // is part of what a seed gives.
    return From[int(Random.bounded(quint32(From.size())))];
}

}  // namespace

TEST(ExpandRegKeyList, GivesWhatThePlainWorkingOfTheRulesGives) {
    const QStringList roots = {"hkey_local_machine", "HKEY_CURRENT_USER", "hkey_classes_root",
                               "HKEY_USERS\\.DEFAULT"};
    const QStringList middles = {"Software\\Classes\\",
                                 "Software\\",
                                 "Software\\Wow6432Node\\",
                                 "Software\\Microsoft\\Windows\\",
                                 "Software\\Microsoft\\Windows NT\\",
                                 "Wow6432Node\\",
                                 "Software\\Wow6432Node\\Classes\\",
                                 ""};
    const QStringList names = {"Acme", ".xyz", "CurrentVersion\\Run", "CLSID\\{1}", "Tool\\Sub", "ACME"};
    for (quint32 seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        QRandomGenerator random(seed);
        // Seeds 3, 6, 9 and 12 give a 32-bit machine, the other eight a 64-bit one.
        TDetectedMachine m(seed % 3 != 0, false);
        // Some of the spellings exist, in one view or the other.
        for (int i = 0; i < 25; ++i) {
            const QString root = Pick(random, {"HKLM", "HKCU"});
            const QString key = root + "\\" + Pick(random, middles) + Pick(random, names);
            m.Fixture().Key(key, random.bounded(2) ? fv64 : fv32);
        }
        m.Open();
        THiveScrubIgnoreListBuilder builder(false);
        const QStringList builderRoots = builder.Roots().ToStringList();

        QStringList input;
        for (int i = 0; i < 30; ++i)
            input << Pick(random, roots) + "\\" + Pick(random, middles) + Pick(random, names) +
                         (random.bounded(2) ? "\\" : "");
        input << "no root\\Software\\Acme"
              << "\\"
              << "hkey_current_user";

        TFastStringList list(false, true, false);
        // Both lists get the lines in the same order, which decides whether "Acme" or "ACME" is
        // the spelling kept.
        for (const QString& line : input) list.Add(line);
        builder.ExpandRegKeyList(list);

        TPlainList plain;
        for (const QString& line : input) plain.Add(line);
        // Sorted before the expansion too, since the order of the lines decides which of two equal
        // new spellings comes first.
        plain.Sort();
        PlainExpand(plain, builderRoots);
        plain.Sort();

        EXPECT_EQ(list.ToStringList(), plain.Lines);
    }
    EXPECT_GT(gRuleSpellingsKept, 12);
}
