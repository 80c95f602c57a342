// The analyzer's verdict on one registry text: the paths in it, their
// existence, and the likeliest file name of a text that names a missing file.
#include <cmath>

#include "hivescrub/analyzer_text_internal.h"
#include "hivescrub/registry_data_analyzer.h"

using namespace analyzer_text;

namespace {

constexpr qsizetype MIN_DATA_LENGTH = 3;
constexpr qsizetype MAX_DATA_LENGTH = 356;
// A candidate the verdict's loop did not test.
constexpr int NOT_PROBED = -2;

bool IsNormalChar(char16_t c) {
    return c == u' ' || c == u'!' || c == u'.' || c == u'/' || (c >= u'0' && c <= u'9') || c == u':' ||
           (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'\\' || c == u'_' || c >= 128;
}

bool IsSpecialChar(char16_t c) {
    static const char16_t special[] =
        u"<>|,;'*\u00A8^~\u00B4`\u00BD\u00A7!#\u00A4%&/()=?@\u00A3$\u20AC{[]}+-_\"";
    for (const char16_t* p = special; *p; ++p)
        if (*p == c) return true;
    return false;
}

// Trim: the characters up to U+0020 at both ends.
QString TrimControls(const QString& Text) {
    qsizetype b = 0, e = Text.size();
    while (b < e && Text[b].unicode() <= 0x20) ++b;
    while (e > b && Text[e - 1].unicode() <= 0x20) --e;
    return b == 0 && e == Text.size() ? Text : Text.mid(b, e - b);
}

// Whether Folder (a line ending in a backslash) is the folder of a longer
// candidate naming something directly in it: a name that begins like one (a
// letter, a digit, "_", "~", "#" or "[", not a separator such as ";" or ","
// that only glues on the next item of a list) and holds no further backslash
// and no "%" (a variable or pattern left as it stands says nothing about what
// is there).
bool IsFolderOfANamedCandidate(const TStringList& Candidates, int Folder) {
    const QString& folder = Candidates[Folder];
    for (int j = 0; j < Candidates.Count(); ++j) {
        const QString& line = Candidates[j];
        // Lines from one place in the text share its spelling.
        if (j == Folder || line.size() <= folder.size() || !line.startsWith(folder)) continue;
        const QStringView name = QStringView(line).mid(folder.size());
        const QChar first = name[0];
        if (!first.isLetterOrNumber() && first != u'_' && first != u'~' && first != u'#' && first != u'[')
            continue;
        if (!name.contains(u'\\') && !name.contains(u'%')) return true;
    }
    return false;
}

}  // namespace

void TRegistryDataAnalyzer::ExtractCandidates(const QString& Data, TFastStringList& Candidates) {
    ++FExtractions;
    // A fresh sorted list without duplicates, as the extractor expects it; it
    // comes back unsorted, its likeliest line first.
    Candidates.Clear();
    Candidates.SetSorted(true);
    FFilenameExtracator.ExtractFilenames(Data, Candidates);
}

TAnalyzerResult TRegistryDataAnalyzer::AnalyzeData(const QString& Data, bool) {
    TAnalyzerResult result;
    if (Data.size() < MIN_DATA_LENGTH || Data.size() > MAX_DATA_LENGTH) return result;
    if (TAnalyzerResult* cached = FAnalyzeDataCache.Find(Data)) return *cached;
    const int whole = FileOrDirExistsEx(Data);
    if (whole == 1) {
        result.Filename = arValid;
        FAnalyzeDataCache.Add(Data, result);
        return result;
    }
    TFastStringList& candidates = FCandidates;
    ExtractCandidates(Data, candidates);
    if (candidates.IsEmpty()) return result;

    // One existing path settles the verdict at every safety level, so the
    // rest need not be probed. The extractor's shorter spellings of a name
    // ("tool.e", "tool.ex") come before the name itself, so the list is
    // tried from its end, where an existing path is likelier.
    //
    // A short text keeps the folder of each path it names among its
    // candidates; that folder existing says nothing about the file or folder
    // named in it, so it is no hit of its own (the longer candidates decide).
    int valid = 0, invalid = 0;
    std::vector<int>& answers = FCandidateAnswers;
    answers.assign(std::size_t(candidates.Count()), NOT_PROBED);
    for (int i = candidates.Count() - 1; i >= 0; --i) {
        const QString candidate = TrimControls(candidates[i]);
        if (candidate.isEmpty()) continue;
        if (FNotToAccessDrives.contains(candidate[0].toLower())) continue;
        if (candidate.endsWith(u'\\') && IsFolderOfANamedCandidate(candidates, i)) continue;
        // A text that is a path is often its own candidate, already tested.
        const int exists = candidate == Data ? whole : FileOrDirExistsEx(candidate);
        if (candidate.size() == candidates[i].size()) answers[std::size_t(i)] = exists;
        if (exists == 1)
            ++valid;
        else if (exists == 0)
            ++invalid;
        if (valid > 0) break;
    }
    if (valid > 0)
        result.Filename = arValid;
    else if (invalid > 0)
        result.Filename = arInvalid;
    if (result.Filename == arInvalid && FFullDataIL.Query(Data)) result.Filename = arIgnored;
    if (result.Filename == arInvalid) {
        int known = NOT_PROBED;
        result.Info = ExtractFilenameEx(Data, &candidates, &answers, &known);
        if (result.Info.size() < 4)
            result.Filename = arNotFilename;
        else if ((known != NOT_PROBED ? known : FileOrDirExistsEx(result.Info)) == 1)
            result.Filename = arValid;
        // The verdict stands; the file a user reviews is the one the text names.
        if (result.Filename == arInvalid) result.Info = AsWritten(Data, candidates, result.Info);
    }
    FAnalyzeDataCache.Add(Data, result);
    return result;
}

QString TRegistryDataAnalyzer::ExtractFilenameEx(const QString& Data) {
    // The verdict reads no text longer than this, and neither does any
    // caller looking for the file a text names: the extractor's work grows
    // faster than the text, and a value of megabytes would hold a scan for
    // minutes to give a name that no verdict tests.
    if (Data.size() > MAX_DATA_LENGTH) return QString();
    return ExtractFilenameEx(Data, nullptr, nullptr, nullptr);
}

QString TRegistryDataAnalyzer::ExtractFilenameEx(const QString& Data, const TFastStringList* Extracted,
                                                 const std::vector<int>* Answers, int* NameAnswer) {
    if (NameAnswer) *NameAnswer = NOT_PROBED;
    QString cached;
    if (FExtractFilenameExCache.Query(Data, cached)) return cached;
    if (Data.size() < 4) return QString();
    // The verdict extracts only from a text that is no existing path.
    if (!Extracted && FileOrDirExistsEx(Data) == 1) return Data;
    TFastStringList own(false, true, false);
    own.SetDuplicates(dupIgnore);
    if (!Extracted) ExtractCandidates(Data, own);
    const TFastStringList& candidates = Extracted ? *Extracted : own;
    QString name;
    int answer = NOT_PROBED;  // the existence test's answer for the name, when it was asked
    if (candidates.IsEmpty()) {
        if (IsValidFilename(Data)) {
            name = Data;
        } else {
            const QString ext = FileExt(Data);
            if (IsValidFilename(QStringLiteral("c:\\") + Data) && !Data.contains(u'\\') &&
                !Data.contains(u'/') && !Data.contains(u':') && CountChar(Data, u'.') <= 2 && ext.size() > 1)
                name = Data;
        }
    } else {
        const std::vector<int>* answers = Extracted ? Answers : nullptr;
        const int best = candidates.Count() == 1 ? 0 : BestCandidate(candidates, answers, answer);
        name = candidates[best];
        if (best == 0 && candidates.Count() == 1 && answers) answer = (*answers)[0];
    }
    if (!name.isEmpty() && FileExt(name).contains(u',')) {
        name.truncate(name.lastIndexOf(u','));
        answer = NOT_PROBED;
    }
    if (NameAnswer) *NameAnswer = answer;
    FExtractFilenameExCache.Add(Data, name);
    return name;
}

namespace {

// Whether Data holds Name, in any case, as a whole name: where it ends, the
// text ends or a character follows that no name goes on with.
bool NamedAsWritten(const QString& Data, const QString& Name) {
    if (Name.isEmpty()) return false;
    for (qsizetype at = Data.indexOf(Name, 0, Qt::CaseInsensitive); at >= 0;
         at = Data.indexOf(Name, at + 1, Qt::CaseInsensitive)) {
        const qsizetype end = at + Name.size();
        if (end >= Data.size()) return true;
        const QChar next = Data[end];
        if (next.isSpace() || QStringView(u"\"',;|<>()/").contains(next) || next.unicode() == 0) return true;
    }
    return false;
}

}  // namespace

QString TRegistryDataAnalyzer::AsWritten(const QString& Data, const TFastStringList& Candidates,
                                         const QString& Guess) {
    if (NamedAsWritten(Data, Guess)) return Guess;
    TStringList written;
    for (int i = 0; i < Candidates.Count(); ++i) {
        const QString& candidate = Candidates[i];
        if (candidate.size() >= 4 && NamedAsWritten(Data, candidate) && written.IndexOf(candidate) < 0)
            written.Add(candidate);
    }
    if (written.Count() == 0) return Guess;
    int answer = NOT_PROBED;
    QString name = written[written.Count() == 1 ? 0 : BestCandidate(written, nullptr, answer)];
    if (FileExt(name).contains(u',')) name.truncate(name.lastIndexOf(u','));
    return name;
}

QString TRegistryDataAnalyzer::ReportedFilename(const QString& Data) {
    const QString guess = ExtractFilenameEx(Data);
    if (guess.isEmpty() || NamedAsWritten(Data, guess)) return guess;
    TFastStringList candidates(false, true, false);
    candidates.SetDuplicates(dupIgnore);
    ExtractCandidates(Data, candidates);
    return AsWritten(Data, candidates, guess);
}

int TRegistryDataAnalyzer::BestCandidate(const TStringList& Candidates, const std::vector<int>* Answers,
                                         int& Answer) {
    // A common extension scores 10 x the length, else an existing path 5 x
    // the length, else the name's score, which is at most 100: once the best
    // is 100 or more, a name's score cannot beat it and is not worked out.
    int best = -1, bestScore = 0, bestAnswer = NOT_PROBED;
    for (int i = 0; i < Candidates.Count(); ++i) {
        const QString& candidate = Candidates[i];
        const int length = int(candidate.size());
        int score = 0;
        int exists = Answers ? (*Answers)[std::size_t(i)] : NOT_PROBED;
        if (IsCommonExtOf(candidate)) {
            score = 10 * length;
        } else {
            if (exists == NOT_PROBED) exists = FileOrDirExistsEx(candidate);
            if (exists == 1)
                score = 5 * length;
            else if (bestScore < 100)
                score = AnalyzeFilenameValidity(candidate);
        }
        if (score > bestScore) {
            bestScore = score;
            best = i;
            bestAnswer = exists;
        }
    }
    if (best < 0) {
        best = 0;
        bestAnswer = Answers ? (*Answers)[0] : NOT_PROBED;
    }
    Answer = bestAnswer;
    return best;
}

int TRegistryDataAnalyzer::AnalyzeFilenameValidity(const QString& Input) {
    if (Input.size() < 2) return 0;
    bool upper = false, lower = false;
    for (QChar c : Input) {
        if (c >= u'A' && c <= u'Z') upper = true;
        if (c >= u'a' && c <= u'z') lower = true;
    }
    QString d = Input;
    if (upper && !lower)
        for (QChar& c : d)
            if (c >= u'A' && c <= u'Z') c = QChar(c.unicode() + 32);
    int cached = 0;
    if (FAnalyzeFilenameValidityCache.Query(d, cached)) return cached;

    const double l = double(d.size());
    int normal = 0, upperCount = 0, lowerCount = 0, special = 0;
    double sum = 0;
    for (QChar qc : d) {
        const char16_t c = qc.unicode();
        if (IsNormalChar(c)) ++normal;
        sum += c;
        if (c >= u'A' && c <= u'Z') ++upperCount;
        if (c >= u'a' && c <= u'z') ++lowerCount;
        if (IsSpecialChar(c)) ++special;
    }
    const double caseRatio =
        (double(upperCount + 1) / double(lowerCount + 1)) / double(upperCount + lowerCount + 2) * 93.0;
    const double mean = sum / l;
    double squares = 0;
    for (QChar qc : d) squares += (qc.unicode() - mean) * (qc.unicode() - mean);
    const double spread = std::sqrt(squares / (l - 1));
    double score = 100.0 * normal / l - spread - caseRatio;
    const double specialRatio = 100.0 * special / l;
    if (specialRatio == 0) score += 1;
    if (specialRatio > 0 && specialRatio < 50) score -= 2;
    if (specialRatio < 30) score -= specialRatio;
    const QString x = FileExt(d);
    if (x.size() < 5) score += 1;
    if (x.size() > 10) score -= 3;
    if (x.size() > 20) score -= 4;
    if (x.size() > 30) score -= 5;
    score += IsCommonFileExt(x) ? 15 : -5;
    int rounded = int(std::nearbyint(score));
    rounded = rounded < 0 ? 0 : (rounded > 100 ? 100 : rounded);
    FAnalyzeFilenameValidityCache.Add(d, rounded);
    return rounded;
}

// IsCommonFileExt of the name's extension, without copying it.
bool TRegistryDataAnalyzer::IsCommonExtOf(const QString& Name) const {
    for (qsizetype i = Name.size() - 1; i >= 0; --i) {
        const QChar c = Name[i];
        if (c == u'.') return FCommonFileExtsSLS.Query(QStringView(Name).mid(i), true);
        if (c == u'\\' || c == u':' || c == u'/') break;
    }
    return false;
}

bool TRegistryDataAnalyzer::IsCommonFileExt(const QString& Ext) const {
    return !Ext.isEmpty() && FCommonFileExtsSLS.Query(Ext, true);
}

bool TRegistryDataAnalyzer::ContainsCommonFileExt(const QString& Data) const {
    for (qsizetype i = 1; i < Data.size(); ++i) {
        if (Data[i] != u'.') continue;
        for (qsizetype len = 2; len <= 15 && i + len <= Data.size(); ++len)
            if (FCommonFileExtsSLS.Query(QStringView(Data).mid(i, len), true)) return true;
    }
    return false;
}
