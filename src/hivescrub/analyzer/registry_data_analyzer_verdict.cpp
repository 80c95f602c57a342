// The analyzer's verdict on one registry text: the paths in it, their
// existence, and the likeliest file name of a text that names a missing file.
#include <cmath>

#include "hivescrub/analyzer_text_internal.h"
#include "hivescrub/registry_data_analyzer.h"

using namespace analyzer_text;

namespace {

constexpr qsizetype MIN_DATA_LENGTH = 3;
constexpr qsizetype MAX_DATA_LENGTH = 356;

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

}  // namespace

void TRegistryDataAnalyzer::ExtractCandidates(const QString& Data, TFastStringList& Candidates) {
    ++FExtractions;
    TFastStringList found(false, false, true);
    FFilenameExtracator.ExtractFilenames(Data, found);
    Candidates.Clear();
    for (int i = 0; i < found.Count(); ++i) Candidates.Add(found[i]);
}

TAnalyzerResult TRegistryDataAnalyzer::AnalyzeData(const QString& Data, bool) {
    TAnalyzerResult result;
    if (Data.size() < MIN_DATA_LENGTH || Data.size() > MAX_DATA_LENGTH) return result;
    if (TAnalyzerResult* cached = FAnalyzeDataCache.Find(Data)) return *cached;
    if (FileOrDirExistsEx(Data) == 1) {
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
    int valid = 0, invalid = 0;
    for (int i = candidates.Count() - 1; i >= 0; --i) {
        const QString candidate = candidates[i].trimmed();
        if (candidate.isEmpty()) continue;
        if (FNotToAccessDrives.contains(candidate[0].toLower())) continue;
        const int exists = FileOrDirExistsEx(candidate);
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
        result.Info = ExtractFilenameEx(Data);
        if (result.Info.size() < 4)
            result.Filename = arNotFilename;
        else if (FileOrDirExistsEx(result.Info) == 1)
            result.Filename = arValid;
    }
    FAnalyzeDataCache.Add(Data, result);
    return result;
}

QString TRegistryDataAnalyzer::ExtractFilenameEx(const QString& Data) {
    QString cached;
    if (FExtractFilenameExCache.Query(Data, cached)) return cached;
    if (Data.size() < 4) return QString();
    if (FileOrDirExistsEx(Data) == 1) return Data;
    TFastStringList candidates(false, true, false);
    candidates.SetDuplicates(dupIgnore);
    ExtractCandidates(Data, candidates);
    QString name;
    if (candidates.IsEmpty()) {
        if (IsValidFilename(Data)) {
            name = Data;
        } else {
            const QString ext = FileExt(Data);
            if (IsValidFilename(QStringLiteral("c:\\") + Data) && !Data.contains(u'\\') &&
                !Data.contains(u'/') && !Data.contains(u':') && CountChar(Data, u'.') <= 2 && ext.size() > 1)
                name = Data;
        }
    } else if (candidates.Count() == 1) {
        name = candidates[0];
    } else {
        name = BestCandidate(candidates);
    }
    if (!name.isEmpty() && FileExt(name).contains(u',')) name.truncate(name.lastIndexOf(u','));
    FExtractFilenameExCache.Add(Data, name);
    return name;
}

QString TRegistryDataAnalyzer::BestCandidate(const TStringList& Candidates) {
    int best = -1, bestScore = 0;
    for (int i = 0; i < Candidates.Count(); ++i) {
        const QString& candidate = Candidates[i];
        int score = AnalyzeFilenameValidity(candidate);
        if (FileOrDirExistsEx(candidate) == 1) score = 5 * int(candidate.size());
        if (IsCommonFileExt(FileExt(candidate))) score = 10 * int(candidate.size());
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    return Candidates[best < 0 ? 0 : best];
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
