// Module 7: the programs the software meta database describes, judged by
// what they left in the registry; the left-overs of a program judged gone
// are reported.
#include <cmath>
#include <vector>

#include "foundation/fast_ini_file_ex.h"
#include "foundation/fast_ini_file_ex_passwords.h"
#include "foundation/fast_registry.h"
#include "foundation/file_utils.h"
#include "hivescrub/registry_data_analyzer.h"
#include "hivescrub/registry_special_scanners.h"
#include "hivescrub/software_functions.h"

namespace {

// Reads the meta database once per object and adds up a score per section for whether the
// described program is still installed. The keys that exist are judged first, then three standard
// places, and a score above 20 drops the section before its values are read. Otherwise the values
// and the files they name move the score further, and a total below zero turns the remembered keys
// and values into findings. Each section starts with a fresh score; the database, the accessor and
// the finding list are shared by them all.
const QString kMetaDBName = QStringLiteral("MetaDB.xdat");

// The closing backslash lets the text serve both as a prefix for a program's name and as a test
// for keys below this place.
const QString kApplications = QStringLiteral("hkey_classes_root\\applications\\");
const QString kAppPaths =
    QStringLiteral("hkey_local_machine\\software\\microsoft\\windows\\currentversion\\app paths\\");
const QString kUninstall =
    QStringLiteral("hkey_local_machine\\software\\microsoft\\windows\\currentversion\\uninstall\\");

// Nearest integer, halves to even.
int RoundHalfEven(double Value) {
    // Halves go to even as long as the thread keeps the default rounding mode, which nearbyint
    // follows: 79.5 gives 80, 78.5 gives 78.
    return int(std::nearbyint(Value));
}

struct TRememberedEntry {
    QString Key, Entry, Data;
};

// The judgement of one section.
struct TSectionScore {
    int Score = 0;
    int InvalidKeys = 0;
    int ValidKeys = 0;
    int ValidFiles = 0;
    int InvalidFiles = 0;
    bool Seen[3] = {false, false, false};  // Applications, App Paths, Uninstall
};

}  // namespace

void TRegistrySpecialScanners::Scan_SoftwareLeftOvers(bool /*Do64BitView*/) {
    // Marked as read before the first check, so a missing folder or a failed load is not tried
    // again in the next pass; FMetaDB then stays null and the scan ends below.
    if (!FMetaDBRead) {
        FMetaDBRead = true;
        QString folder = FOptions.ConfDir;
        if (folder.isEmpty()) return;
        if (!folder.endsWith(u'\\')) folder += u'\\';
        const QString file = folder + kMetaDBName;
        if (!SafeFileExists(file)) return;
        auto db = std::make_unique<TFastIniFileEx>();
        if (db->LoadFromFile(file, ProtectedIniFilePassword(pifMetaDB)) != 0) return;
        FMetaDB = std::move(db);
    }
    if (!FMetaDB) return;
    TFastIniFileEx& db = *FMetaDB;
    std::unique_ptr<TFastStringList> sections = db.ListSections();
    if (!sections) return;
    sections->Sort();

    // The meta database names keys as the program's own view sees them.
    std::unique_ptr<TFastRegistry> reg = NewRetryingAccessor();
    for (int s = 0; s < sections->Count(); ++s) {
        if (Stopped()) return;
        const QString section = (*sections)[s];
        const QString software =
            db.GetData(section, QStringLiteral("Header"), QStringLiteral("Software"), QString()).trimmed();
        if (software.isEmpty()) continue;
        const QString exename = GetSoftwareMainExeFilename(QString(), software);
        TSectionScore score;
        const auto judgeSoftwareKey = [&](const QString& Spelled) {
            if (FRDA->IsInvalidSoftwareKey(Spelled, software, 1))
                ++score.InvalidKeys;
            else
                ++score.ValidKeys;
        };
        // Goes straight into the score and not into the key counts: one invalid type cancels five
        // valid ones.
        const auto judgeFileExtension = [&](const QString& Spelled) {
            score.Score += FRDA->IsInvalidFileExtension(Spelled, software) ? -5 : 1;
        };

        // Keys the software creates.
        QStringList keys;
        // Keys are numbered from 0 and the first empty one ends the list. A key that does not open
        // is passed over and weighs on neither side.
        for (int j = 0;; ++j) {
            if (Stopped()) return;
            const QString key = db.GetData(section, QStringLiteral("keys"), QString::number(j), QString());
            if (key.isEmpty()) break;
            if (!reg->OpenKey(key)) continue;
            CountKey();
            const QString spelled = SpellKey(key, reg->RealAccess());
            keys << spelled;
            // The kind of key is tested on the database's own text, while the judgement and any
            // finding use the 64-bit spelling.
            if (FRDA->IsSoftwareBaseKey(key) || FRDA->IsGenericSoftwareKey(key)) {
                judgeSoftwareKey(spelled);
                if (key.contains(kApplications, Qt::CaseInsensitive)) score.Seen[0] = true;
                if (key.contains(kAppPaths, Qt::CaseInsensitive)) score.Seen[1] = true;
                if (key.contains(kUninstall, Qt::CaseInsensitive)) score.Seen[2] = true;
            }
            if (FRDA->IsFileExtensionKey(key)) judgeFileExtension(spelled);
            DoUpdateValues();
        }

        // The three places every program may have, when not seen above.
        const QString places[3] = {exename.isEmpty() ? QString() : kApplications + exename,
                                   exename.isEmpty() ? QString() : kAppPaths + exename,
                                   kUninstall + software};
        // These keys weigh in the score but are not added to the list of keys, so they give no
        // findings here. Without a program file name the first two places are empty and skipped.
        for (int p = 0; p < 3; ++p) {
            if (Stopped()) return;
            if (score.Seen[p] || places[p].isEmpty() || !reg->OpenKey(places[p])) continue;
            CountKey();
            judgeSoftwareKey(SpellKey(places[p], reg->RealAccess()));
        }

        const int judged = score.InvalidKeys + score.ValidKeys;
        // One invalid key with three valid ones gives 75 and costs 20 points; with four valid ones
        // it gives 80 and earns 20. Testing for an invalid key first also avoids dividing by zero
        // when no key was judged.
        if (score.InvalidKeys >= 1 && RoundHalfEven(100.0 * score.ValidKeys / judged) < 80)
            score.Score -= 20;
        else
            score.Score += 20;
        if (score.Score > 20) continue;  // the software is there

        // Values the software creates.
        std::vector<TRememberedEntry> entries;
        for (int j = 0;; ++j) {
            if (Stopped()) return;
            const QString sub = QStringLiteral("entry") + QString::number(j);
            const QString key = db.GetData(section, sub, QStringLiteral("key"), QString());
            const QString entry = db.GetData(section, sub, QStringLiteral("entry"), QString());
            // An empty entry name ends the list, so a key's default value cannot be described
            // here.
            if (key.isEmpty() || entry.isEmpty()) break;
            if (!reg->OpenKey(key)) continue;
            CountKey();
            const QString spelled = SpellKey(key, reg->RealAccess());
            if (FRDA->IsFileExtensionKey(key)) judgeFileExtension(spelled);
            if (!reg->ValueExists(entry)) continue;
            CountValue();
            const QString data = reg->ReadValueEx(entry);
            entries.push_back({spelled, entry, data});
            // A verdict that is neither valid nor invalid leaves the score alone, but the value
            // stays remembered for reporting.
            const TAnalyzerResultFilenameType verdict = FRDA->AnalyzeData(data).Filename;
            const bool relates =
                (verdict == arValid || verdict == arInvalid) &&
                (IsRegEntryRelatingTo(entry, data, software) || IsRegEntryRelatingTo(entry, data, exename));
            if (verdict == arValid) {
                ++score.ValidFiles;
                score.Score += relates ? 10 : 2;
            } else if (verdict == arInvalid) {
                ++score.InvalidFiles;
                score.Score += relates ? -5 : -1;
            }
            DoUpdateValues();
        }
        // A tie changes nothing. From -20, one valid file relating to the program adds 10 and this
        // step 10 more, which makes 0 and spares the program; an unrelated one ends at -8.
        if (score.InvalidFiles > score.ValidFiles)
            score.Score -= 5;
        else if (score.ValidFiles > score.InvalidFiles)
            score.Score += 10;
        if (score.Score >= 0) continue;

        // The software's name must occur in the key path, so keys it merely shares with others,
        // such as a general file type, are not reported.
        for (const QString& key : keys)
            if (key.contains(software, Qt::CaseInsensitive)) FErrors->AddError(key, TFileReference{}, 210);
        for (const TRememberedEntry& e : entries)
            if (e.Key.contains(software, Qt::CaseInsensitive)) FErrors->AddError(e.Key, e.Entry, e.Data, 210);
    }
}
