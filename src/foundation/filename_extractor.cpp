/*
 * Finds full paths on fixed drives in free text. The text is first repaired and its environment
 * variables expanded; then each fixed drive letter followed by a colon and a slash is taken as a
 * start, and several cutting methods propose where the path ends. ExpandResultList adds variants
 * of these candidates, and FinalizeResultList throws out what IsValidFilename refuses and moves a
 * line with a common extension to the front. SetCommonData supplies the extensions, file names and
 * folder names that the cuts and IsValidName consult, so it belongs before the extraction.
 */
#include "foundation/filename_extractor.h"

#include <QStringView>
#include <algorithm>
#include <cmath>
#include <vector>

#include "foundation/fast_string_utils.h"
#include "foundation/string_utils.h"
#include "platform/files.h"

namespace {

// Variables may expand to texts that hold variables again; a machine whose
// variable names itself must not keep the extractor busy for ever.
constexpr int kMaxExpansions = 100;
// CutByFileExtensions counts the full stop within this length, CutByPossibleFileExtensions only
// the characters after it.
constexpr int kLongestExtension = 20;

constexpr bool IsAsciiLetter(char16_t c) {
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}
constexpr bool IsDigit(char16_t c) {
    return c >= u'0' && c <= u'9';
}

// Character classes of the characters below U+0100, one bit each.
enum : quint8 {
    ccWord = 1,
    ccNameStart = 2,
    ccNameMiddle = 4,
    ccExtension = 8,
    ccSegmentStop = 16,
    ccCut = 32,
    ccBadInPath = 64
};

struct TCharClasses {
    quint8 Bits[256] = {};
    constexpr TCharClasses() {
        for (int c = 0; c < 256; ++c)
            if (IsAsciiLetter(char16_t(c)) || IsDigit(char16_t(c)) || c == '_')
                Bits[c] |= ccWord | ccNameStart | ccNameMiddle | ccExtension;
        for (int c = 0; c < 0x20; ++c) Bits[c] |= ccSegmentStop | ccBadInPath;
        Mark(u"#~[]", ccNameStart);
        Mark(u" #-.@[]", ccNameMiddle);
        Mark(u"%.~", ccExtension);
        Mark(u"\"*/:<>?|", ccSegmentStop);
        Mark(u"<>|,;.'*\u00a8^~\u00b4`\u00bd\u00a7!\"#\u00a4%&/\\()=?@\u00a3${}[]+-_: 0123456789", ccCut);
        Mark(u":*?<>|/\"", ccBadInPath);
    }
    constexpr void Mark(const char16_t* Chars, quint8 Class) {
        // The character itself is the index, so the marked strings must stay below U+0100; a
        // higher one would fail to compile, the table being a constexpr object.
        for (; *Chars; ++Chars) Bits[*Chars] |= Class;
    }
};
constexpr TCharClasses kCharClasses;

bool HasClass(QChar c, quint8 Class) {
    // The range test comes first to guard the table. Characters from U+0100 up therefore have no
    // class, not even that of a word character.
    return c.unicode() < 0x100 && (kCharClasses.Bits[c.unicode()] & Class);
}
bool IsWordChar(QChar c) {
    return HasClass(c, ccWord);
}
bool IsNameStartChar(QChar c) {
    return HasClass(c, ccNameStart);
}
bool IsNameMiddleChar(QChar c) {
    return HasClass(c, ccNameMiddle);
}
bool IsExtensionChar(QChar c) {
    return HasClass(c, ccExtension);
}
bool IsSegmentStopChar(QChar c) {
    return HasClass(c, ccSegmentStop);
}
// The euro sign is the one cut character above U+00FF.
bool IsCutChar(QChar c) {
    return c.unicode() == 0x20AC || HasClass(c, ccCut);
}
bool IsTrailingPunctuation(QChar c) {
    // Digits and the backslash are cut characters but can rightly end a path, as in "C:\a.mp3", so
    // they are not stripped.
    return c != u'\\' && !IsDigit(c.unicode()) && IsCutChar(c);
}

QString LowerA_Z(QStringView s) {
    QString lowered = s.toString();
    for (QChar& c : lowered) c = QChar(LowerAscii(c.unicode()));
    return lowered;
}

QStringView TrimRightSpaces(QStringView s) {
    while (s.endsWith(u' ')) s.chop(1);
    return s;
}

// As Trim, without making a copy.
QStringView TrimView(QStringView s) {
    qsizetype b = 0, e = s.size();
    while (b < e && s[b].unicode() <= 0x20) ++b;
    while (e > b && s[e - 1].unicode() <= 0x20) --e;
    return s.mid(b, e - b);
}

// The extension with its full stop, after the last backslash or colon; empty when none.
QStringView FileExt(QStringView Filename) {
    for (qsizetype i = Filename.size() - 1; i >= 0; --i) {
        const QChar c = Filename[i];
        if (c == u'.') return Filename.mid(i);
        if (c == u'\\' || c == u':') break;
    }
    return {};
}

// The last folder name of a path, without its trailing backslash.
QStringView LastDirName(QStringView Dir) {
    if (Dir.endsWith(u'\\')) Dir.chop(1);
    const qsizetype slash = Dir.lastIndexOf(u'\\');
    return slash < 0 ? QStringView() : Dir.mid(slash + 1);
}

void AddCandidate(TStringList& AFilenames, const QString& Candidate) {
    if (!Candidate.isEmpty()) AFilenames.Add(Candidate);
}

QString Joined(QStringView A, QStringView B, QStringView C = {}) {
    QString joined;
    joined.reserve(A.size() + B.size() + C.size());
    joined.append(A).append(B).append(C);
    return joined;
}

// The first occurrence of From (A-Z folded) replaced by To; empty when From is absent.
QString ReplacedOnce(QStringView Line, QStringView From, QStringView To) {
    const int at = FastPosEx(From, Line);
    if (at == 0) return {};
    return Joined(Line.left(at - 1), To, Line.mid(at - 1 + From.size()));
}

// Whether a line may hold ":\Program Files" or "\Sys" (A-Z folded), the
// beginnings of the folder names that have a twin in the other view.
void TwinHints(QStringView Line, bool& ProgramFiles, bool& System) {
    ProgramFiles = System = false;
    const qsizetype n = Line.size();
    for (qsizetype k = 0; k + 1 < n; ++k) {
        // A hint may be wrong but must not be missed: "C:\Pictures" sets ProgramFiles, and
        // ReplacedOnce then simply finds nothing.
        if (Line[k] != u'\\') continue;
        const char16_t next = UpperAscii(Line[k + 1].unicode());
        if (next == u'P' && k > 0 && Line[k - 1] == u':') ProgramFiles = true;
        if (next == u'S' && k + 3 < n && UpperAscii(Line[k + 2].unicode()) == u'Y' &&
            UpperAscii(Line[k + 3].unicode()) == u'S')
            System = true;
    }
}

char16_t Rot13(char16_t c) {
    if (c >= u'a' && c <= u'z') return char16_t(u'a' + (c - u'a' + 13) % 26);
    if (c >= u'A' && c <= u'Z') return char16_t(u'A' + (c - u'A' + 13) % 26);
    return c;
}

const char16_t* const kDefaultCommonExts[] = {
    u"class", u"html", u"java", u"jpeg", u"mpeg", u"jude", u"exe", u"dll", u"ocx", u"vcx",
    u"dat",   u"inf",  u"ini",  u"reg",  u"zip",  u"rar",  u"jar", u"ace", u"bmp", u"ico",
    u"tmp",   u"jpg",  u"gif",  u"mp3",  u"avi",  u"txt",  u"doc", u"htm", u"pdf"};

}  // namespace

bool IsValidFilename(const QString& Filename) {
    const qsizetype length = Filename.size();
    // The length test comes first so that the fixed positions can be read; the shortest valid
    // result is a root such as "C:\".
    if (length < 3 || Filename[1] != u':' || Filename[2] != u'\\' || !IsAsciiLetter(Filename[0].unicode()))
        return false;
    const QChar last = Filename[length - 1];
    if (last == u'.' || last == u' ') return false;
    for (qsizetype i = 3; i < length; ++i) {
        const QChar c = Filename[i];
        if (HasClass(c, ccBadInPath)) return false;
        // The first look back falls on the backslash of the root, so an empty component or one
        // that starts with a space is refused there too.
        if (Filename[i - 1] == u'\\' && (c == u'\\' || c == u' ')) return false;
    }
    return true;
}

// ---- set-up ----

TFilenameExtractor::TFilenameExtractor()
    : FCommonDirs(false, true, false),
      FCommonFiles(false, true, false),
      FCommonExts(false, true, false),
      FSpecialExts(false, true, false),
      FUnusualDirBeginnings(false, true, false),
      FUnusualDirEndings(false, true, false),
      FUnusualDirMids(false, true, false),
      FJunkData(true) {
    InitFixedDrivesList();
    SetupDefaultCommonFileExts();
}

void TFilenameExtractor::SetupDefaultCommonFileExts() {
    for (const char16_t* ext : kDefaultCommonExts) FCommonExts.Add(u'.' + QString::fromUtf16(ext));
}

UINT TFilenameExtractor::GetDriveTypeEx(QChar Letter) {
    return GetDriveTypeW(QString(Letter) + QStringLiteral(":\\"));
}

void TFilenameExtractor::InitFixedDrivesList() {
    QString lower;
    // A snapshot: drives that change later are not noticed until this runs again. Bit 0 stands for
    // a, bit 25 for z.
    FFixedDriveMask = 0;
    for (char16_t c = u'a'; c <= u'z'; ++c) {
        if (GetDriveTypeEx(QChar(c)) != DRIVE_FIXED) continue;
        lower += QChar(c);
        FFixedDriveMask |= 1u << (c - u'a');
    }
    FFixedDrives = lower + lower.toUpper();
}
bool TFilenameExtractor::IsFixedDriveLetter(QChar c) const {
    // The letter test must come first, since it keeps the shift between 0 and 25; C gives 2.
    return IsAsciiLetter(c.unicode()) && (FFixedDriveMask >> (LowerAscii(c.unicode()) - u'a') & 1u);
}
void TFilenameExtractor::ProcessCommonData(const TStringList& Source, TFastStringList& Target,
                                           TStringListSearcher& Searcher) {
    // The new list replaces the old one, the default extensions included. The searcher is set
    // last, when Target has its final content.
    Target.Clear();
    Target.AddStrings(Source);
    Searcher.SetData(Target);
}

void TFilenameExtractor::SetCommonData(const TStringList* CommonFileExts, const TStringList* SpecialFileExts,
                                       const TStringList* CommonFileNames, const TStringList* CommonDirNames,
                                       const TStringList* JunkData) {
    if (!CommonFileExts && !SpecialFileExts && !CommonFileNames && !CommonDirNames && !JunkData) return;
    if (CommonFileExts) ProcessCommonData(*CommonFileExts, FCommonExts, FCommonExtsSLS);
    if (SpecialFileExts) ProcessCommonData(*SpecialFileExts, FSpecialExts, FSpecialExtsSLS);
    if (CommonFileNames) ProcessCommonData(*CommonFileNames, FCommonFiles, FCommonFilesSLS);
    if (CommonDirNames) {
        ProcessCommonData(*CommonDirNames, FCommonDirs, FCommonDirsSLS);
        for (int i = 0; i < CommonDirNames->Count(); ++i) {
            const QString& dir = CommonDirNames->Strings(i);
            if (dir.isEmpty()) continue;
            // Each folder name also teaches IsValidName which odd characters occur at the start,
            // at the end and in the middle of names.
            FCommonDirsRSL.Add(dir);
            AnalyzeUnusualBeginnings(dir);
            AnalyzeUnusualEndings(dir);
            AnalyzeUnusualMids(dir);
        }
    }
    if (JunkData && JunkData->Count() > 0) {
        FJunkData.SetData(JunkData, false);
        FJunkDataCheck = true;
    }
}

void TFilenameExtractor::AnalyzeUnusualBeginnings(const QString& Dir) {
    // Takes the whole run before the first word character: "$Recycle.Bin" gives "$", and a name
    // without word characters is taken entire.
    qsizetype n = 0;
    while (n < Dir.size() && !IsWordChar(Dir[n])) ++n;
    if (n > 0) FUnusualDirBeginnings.Add(Dir.left(n));
}

void TFilenameExtractor::AnalyzeUnusualEndings(const QString& Dir) {
    qsizetype n = 0;
    while (n < Dir.size() && !IsWordChar(Dir[Dir.size() - 1 - n])) ++n;
    if (n > 0) FUnusualDirEndings.Add(Dir.right(n));
}

void TFilenameExtractor::AnalyzeUnusualMids(const QString& Dir) {
    // The outer runs belong to the two methods above, so only what lies between the first and last
    // word character is recorded, one character at a time: "Program Files (x86)" gives the space
    // and "(". An empty name has last = -1 and adds nothing.
    qsizetype first = 0, last = Dir.size() - 1;
    while (first <= last && !IsWordChar(Dir[first])) ++first;
    while (last >= first && !IsWordChar(Dir[last])) --last;
    for (qsizetype i = first; i <= last; ++i)
        if (!IsWordChar(Dir[i])) FUnusualDirMids.Add(QString(Dir[i]));
}

bool TFilenameExtractor::IsReady() const {
    return FCommonDirs.Count() > 0 && FCommonFiles.Count() > 0 && FCommonExts.Count() > 0 &&
           FSpecialExts.Count() > 0 && !FFixedDrives.isEmpty();
}

// ---- the pipeline ----

int TFilenameExtractor::ExtractFilenames(const QString& AData, TStringList& AFilenames) {
    const int countBefore = AFilenames.Count();
    const QString data = ApplyManipulators(AData);
    if (!data.contains(u':')) return 0;
    if (FJunkDataCheck && FJunkData.Query(AData)) return 0;

    std::vector<qsizetype> drivePoints;
    for (qsizetype p = 0; p + 2 < data.size(); ++p) {
        if (!IsFixedDriveLetter(data[p]) || data[p + 1] != u':') continue;
        // The forward slash counts as well, because ApplyManipulators may insert a colon after the
        // slashes were converted: "C/x" arrives here as "C:/x".
        if (data[p + 2] != u'\\' && data[p + 2] != u'/') continue;
        if (p == 0 || !IsWordChar(data[p - 1])) drivePoints.push_back(p);
    }
    QString fData;
    for (std::size_t k = 0; k < drivePoints.size(); ++k) {
        const qsizetype p = drivePoints[k];
        const qsizetype end = k + 1 < drivePoints.size() ? drivePoints[k + 1] : data.size();
        // The tail runs to the end of all data, across later drives; a cut that takes in a second
        // colon is refused by IsValidFilename. The segment below stops at the next drive point.
        const QString tail = ApplyManipulatorSlashes(data.mid(p));
        AddCandidate(AFilenames, CutByAbsoluteEndOfFilename(tail));
        CutByFileExtensions(tail, FCommonExtsSLS, AFilenames);
        CutByFileExtensions(tail, FSpecialExtsSLS, AFilenames);
        CutByPossibleFileExtensions(tail, AFilenames);
        const QString segment = GetValidDataPart(ApplyManipulatorSlashes(data.mid(p, end - p)));
        fData += u' ' + segment;
        Analyze(segment, AFilenames);
    }
    if (AFilenames.Count() > 0) {
        // Expansion comes first, so that the variants it adds are validated with the rest. Both
        // steps work on the whole list, entries from before the call included.
        ExpandResultList(AFilenames);
        FinalizeResultList(fData, AFilenames);
    }
    return AFilenames.Count() - countBefore;
}

QString TFilenameExtractor::ApplyManipulators(const QString& AData) {
    QString data = AData;
    if (!PreProcessFilenameData(data, AData.size())) return {};
    data = ApplyManipulatorSlashes(data);
    // Three repairs at each slash: a run of the same slash shrinks to one, "C?\x" becomes "C:\x",
    // and "C\x" gets its missing colon. The last needs a fixed drive letter with no letter in
    // front, so "abc\x" stays as it is.
    for (qsizetype i = 0; i < data.size(); ++i) {
        const QChar c = data.at(i);
        if (c != u'/' && c != u'\\') continue;
        qsizetype run = i + 1;
        while (run < data.size() && data.at(run) == c) ++run;
        if (run > i + 1) data.remove(i + 1, run - i - 1);
        if (i >= 2 && data.at(i - 1) == u'?' && IsFixedDriveLetter(data.at(i - 2))) data[i - 1] = u':';
        if (i >= 1 && IsFixedDriveLetter(data.at(i - 1)) &&
            (i == 1 || !IsAsciiLetter(data.at(i - 2).unicode())))
            data.insert(i, u':');  // the slash moves on and is visited next
    }
    // A single ":|" is enough to turn every bar in the data into a backslash.
    if (data.contains(u":|")) data.replace(u'|', u'\\');
    return data;
}
bool TFilenameExtractor::PreProcessFilenameData(QString& Data, qsizetype Len) {
    if (FastPosEx(u"HRZR_", Data) > 0) {
        QString rotated = Data;
        for (qsizetype i = 0; i < std::min(Len, rotated.size()); ++i)
            rotated[i] = QChar(Rot13(rotated[i].unicode()));
        Data = rotated + QStringLiteral(" : ") + Data;
    }
    qsizetype i = Data.indexOf(u'%');
    if (i >= 0) {
        qsizetype open = -1;
        int expansions = 0;
        // The last character of the data is never looked at.
        while (i < Len - 1) {
            if (Data.at(i) == u'%') {
                if (open < 0) {
                    open = i;
                } else {
                    const QString pair = Data.mid(open, i - open + 1);
                    QString expanded = expansions < kMaxExpansions ? FEVE.ExpandEnvVar(pair) : QString();
                    if (!expanded.isEmpty() && expanded != pair) {
                        if (!expanded.endsWith(u'\\')) expanded += u'\\';
                        Data.replace(open, pair.size(), expanded);
                        Len = Data.size();
                        // Going back to just before the inserted text lets variables inside it be
                        // expanded in turn; kMaxExpansions ends a circle.
                        i = std::max<qsizetype>(0, open - 1);
                        open = -1;
                        ++expansions;
                        continue;
                    }
                    // A pair that does not expand gives up only its first sign: in "50% of
                    // %TEMP%\a" the second sign opens the next pair.
                    open = i;
                }
            }
            ++i;
        }
    }
    // Without a colon or any slash the text can hold no path, and clearing it makes the result
    // false.
    if (!Data.contains(u':') && !Data.contains(u'/') && !Data.contains(u'\\')) Data.clear();
    return !Data.isEmpty();
}

QString TFilenameExtractor::ApplyManipulatorSlashes(const QString& s) {
    QString result;
    QChar* out = nullptr;  // the copy, made at the first change
    // Set by a colon or percent sign and cleared by a backslash, so "C:/a/b" is converted
    // throughout while the switch in "C:\a /s" keeps its slash.
    bool afterDriveOrVariable = false;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const QChar c = s[i];
        if (c == u'\\') {
            afterDriveOrVariable = false;
        } else if (c == u':' || c == u'%') {
            afterDriveOrVariable = true;
        } else if (c == u'/' && afterDriveOrVariable) {
            if (!out) {
                result = s;
                out = result.data();
            }
            out[i] = u'\\';
        }
    }
    return out ? result : s;
}
QString TFilenameExtractor::CutByAbsoluteEndOfFilename(const QString& Tail) {
    QString joined;
    QStringView s(Tail);
    if (Tail.contains(u"\\\\")) {
        joined = Tail;
        for (int n = 0; n < 1025; ++n) {
            const qsizetype at = joined.indexOf(u"\\\\");
            if (at < 0) break;
            // Taking out one backslash shortens the run by one, so longer runs need several
            // rounds; the loop gives up after 1025.
            joined.remove(at, 1);
        }
        s = joined;
    }
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (QStringView(u"?*\"/<>|").contains(s[i])) {
            s.truncate(i);
            break;
        }
    }
    qsizetype at = s.indexOf(u"\\ ");
    if (at >= 0) s.truncate(at);
    // A colon after the drive ends the path (and so does a following drive).
    at = s.indexOf(u':', 2);
    if (at >= 0) s.truncate(at);
    return Trim(s);
}
void TFilenameExtractor::CutByFileExtensions(const QString& s, const TStringListSearcher& Extensions,
                                             TStringList& AFilenames) {
    if (!Extensions.ContainsData()) return;
    const QStringView text(s);
    for (qsizetype dot = s.indexOf(u'.'); dot >= 0; dot = s.indexOf(u'.', dot + 1)) {
        for (qsizetype j = 2; j <= kLongestExtension; ++j) {
            const QStringView ext = text.mid(dot, j);
            if (Extensions.Query(ext, true)) AddCandidate(AFilenames, Trim(text.left(dot + ext.size())));
            if (dot + j >= s.size()) break;  // longer lengths give the same cut
        }
    }
}

void TFilenameExtractor::CutByPossibleFileExtensions(const QString& s, TStringList& AFilenames) {
    const QStringView text(s);
    const qsizetype length = s.size();
    auto lower = [](QChar c) { return c >= u'a' && c <= u'z'; };
    auto upper = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    for (qsizetype dot = s.indexOf(u'.'); dot >= 0; dot = s.indexOf(u'.', dot + 1)) {
        AddCandidate(AFilenames, Trim(text.left(dot)));
        for (qsizetype i = 1; i <= kLongestExtension; ++i) {
            const qsizetype q = dot + 1 + i;  // the cut keeps the first q characters
            // The first four lengths are offered regardless, longer ones at a cut character, where
            // a run of lower or upper case letters ends, or at the end of the text. In
            // "C:\a.classFoo" i = 5 gives q = 10, between s and F, and the cut "C:\a.class". The
            // end test also keeps s[q] within the text.
            bool cut = i <= 4 || q + 1 >= length;
            if (!cut) {
                const QChar last = s[q - 1], next = s[q];
                cut = IsCutChar(next) || (lower(last) && !lower(next)) || (upper(last) && !upper(next));
            }
            if (cut) AddCandidate(AFilenames, Trim(text.left(q)));
            if (q >= length) break;  // longer cuts are the whole text again
        }
    }
}

QString TFilenameExtractor::GetValidDataPart(QStringView s) {
    if (s.size() < 3) return {};
    qsizetype end = s.size();
    // Starts behind the drive, whose own colon would otherwise stop the scan at once.
    for (qsizetype i = 3; i < s.size(); ++i) {
        if (IsSegmentStopChar(s[i])) {
            end = i;
            break;
        }
    }
    return TrimRightSpaces(s.left(end)).toString();
}
void TFilenameExtractor::Analyze(const QString& Segment, TStringList& AFilenames) const {
    if (Segment.size() < 3) return;
    AddCandidate(AFilenames, Segment);
    if (Segment.size() == 3 || Segment.indexOf(u'\\', 2) < 0) return;

    QString cand = Segment;
    // Walks the components from left to right and cuts the path inside the first one that
    // IsValidName refuses, keeping what it returned in valid.
    for (qsizetype k = 3; k < Segment.size(); ++k) {
        if (Segment[k - 1] != u'\\') continue;
        const qsizetype next = Segment.indexOf(u'\\', k);
        const QStringView name = QStringView(Segment).mid(k, next < 0 ? Segment.size() - k : next - k);
        QString valid;
        if (!IsValidName(name, valid)) {
            cand = Segment.left(k) + valid;
            break;
        }
    }
    if (cand.size() < 3) return;
    // The root keeps its backslash; for other paths it goes, so that the last folder name is
    // handled as fname.
    if (cand.size() > 3 && cand.endsWith(u'\\')) cand.chop(1);

    const qsizetype sep = std::max(cand.lastIndexOf(u'\\'), cand.lastIndexOf(u':'));
    QString fname = cand.mid(sep + 1);
    const QString folder = cand.left(sep + 1);
    QString lname = LowerA_Z(fname);
    if (fname.contains(u'.')) {
        const qsizetype spaceDot = lname.indexOf(u" .");
        if (spaceDot >= 0) lname.truncate(spaceDot);
        const qsizetype dot = lname.indexOf(u'.');
        if (dot >= 0) {
            for (qsizetype k = dot; k < lname.size(); ++k) {
                // Searches from the first full stop for a character outside the extension class:
                // in "setup.exe -s" the space at k = 9 leaves "setup.exe".
                if (!IsExtensionChar(lname[k])) {
                    lname = fname.left(k);
                    break;
                }
            }
        }
        fname = lname;
        lname = LowerA_Z(lname);
    }
    QString commonDir;
    // On a hit the listed folder name replaces fname; the bare folder is offered only on a miss.
    if (FCommonDirsRSL.PosIn(lname, commonDir)) {
        fname = commonDir;
    } else {
        AddCandidate(AFilenames, folder);
    }
    AddCandidate(AFilenames, cand);
    AddCandidate(AFilenames, TrimRightSpaces(Joined(folder, fname)).toString());
}

bool TFilenameExtractor::IsValidName(QStringView Name, QString& Valid) const {
    Valid.clear();
    if (Name.isEmpty()) return false;
    if (FCommonDirsSLS.Query(Name, true) || FCommonFilesSLS.Query(Name, true)) return true;
    // Without samples of all three kinds there is nothing to judge by, so the name passes.
    if (FUnusualDirBeginnings.IsEmpty() || FUnusualDirEndings.IsEmpty() || FUnusualDirMids.IsEmpty())
        return true;

    const qsizetype length = Name.size();
    if (!IsNameStartChar(Name[0])) {
        bool known = false;
        for (int i = 0; i < FUnusualDirBeginnings.Count() && !known; ++i) {
            const QString& b = FUnusualDirBeginnings[i];
            // A listed beginning must be followed by a word character or be the whole name, so "$"
            // does not admit "$%Temp".
            known = Name.startsWith(b) && (b.size() == length || IsWordChar(Name[b.size()]));
        }
        if (!known) return false;
    }
    qsizetype firstWord = 0, lastWord = length - 1;
    while (firstWord < length && !IsWordChar(Name[firstWord])) ++firstWord;
    while (lastWord >= 0 && !IsWordChar(Name[lastWord])) --lastWord;
    for (qsizetype k = firstWord; k <= lastWord; ++k) {
        const QChar c = Name[k];
        if (!IsNameMiddleChar(c) && FUnusualDirMids.IndexOf(QString(c)) < 0) {
            Valid = Name.left(k).toString();
            return false;
        }
    }
    if (!IsNameStartChar(Name[length - 1])) {
        bool known = false;
        for (int i = 0; i < FUnusualDirEndings.Count() && !known; ++i) {
            const QString& e = FUnusualDirEndings[i];
            known = Name.endsWith(e, Qt::CaseSensitive) &&
                    (e.size() == length || IsWordChar(Name[length - e.size() - 1]));
        }
        if (!known) {
            // Keeps the name up to its last word character: "Temp$," gives "Temp" when no listed
            // ending fits.
            Valid = lastWord >= 0 ? Name.left(lastWord + 1).toString() : QString();
            return false;
        }
    }
    Valid = Name.toString();
    return true;
}
void TFilenameExtractor::ExpandResultList(TStringList& AFilenames) const {
    static const QStringView kSystemExts[] = {u".exe", u".msc", u".dll", u".vxd", u".sys"};
    // The closing backslash in each pattern keeps "Program Files" from matching inside "Program
    // Files (x86)".
    static const std::pair<QStringView, QStringView> kProgramFilesTwins[] = {
        {u":\\Program Files\\", u":\\Program Files (x86)\\"},
        {u":\\Program Files (x86)\\", u":\\Program Files\\"},
    };
    static const std::pair<QStringView, QStringView> kSystemTwins[] = {
        {u"\\System32\\", u"\\SysWOW64\\"},
        {u"\\SysWOW64\\", u"\\System32\\"},
    };
    // Collected apart, so that AFilenames does not change while the loop reads it.
    TFastStringList added(false, true, false);
    const int count = AFilenames.Count();
    for (int i = 0; i < count; ++i) {
        QString line = AFilenames[i];
        if (line.isEmpty()) continue;
        while (!line.isEmpty() && IsTrailingPunctuation(line.back())) {
            // Each step offers its shortened line: "C:\a.txt)." gives "C:\a.txt)" and then
            // "C:\a.txt". The checks below work with the last one.
            line = Trim(QStringView(line).chopped(1));
            AddCandidate(added, line);
        }
        if (line.isEmpty()) continue;
        // A line without extension that mentions such a folder gets all five: "C:\Windows\notepad"
        // adds "C:\Windows\notepad.exe" and four more.
        if (!line.endsWith(u'\\') && FileExt(line).isEmpty() &&
            (FastPosEx(u"Windows", line) > 0 || FastPosEx(u"System", line) > 0)) {
            for (QStringView ext : kSystemExts) added.Add(Joined(line, ext));
        }
        bool programFiles, system;
        TwinHints(line, programFiles, system);
        if (programFiles)
            for (const auto& [from, to] : kProgramFilesTwins)
                AddCandidate(added, ReplacedOnce(line, from, to));
        if (system)
            for (const auto& [from, to] : kSystemTwins) AddCandidate(added, ReplacedOnce(line, from, to));
    }
    AFilenames.AddStrings(added);
}
void TFilenameExtractor::FinalizeResultList(const QString& fData, TStringList& AFilenames) const {
    // Backwards, so that a deletion does not move entries still to be visited.
    for (int i = AFilenames.Count() - 1; i >= 0; --i)
        if (!IsValidFilename(AFilenames[i])) AFilenames.Delete(i);

    if (!IsTrickyInputData(fData)) {
        auto isFolder = [](const QString& line) {
            return line.endsWith(u'\\') && !LastDirName(line).contains(u'.');
        };
        int folders = 0;
        for (int i = 0; i < AFilenames.Count(); ++i)
            if (isFolder(AFilenames[i])) ++folders;
        // Folders go only when something else remains, so a result made up of folders is kept
        // whole.
        if (folders > 0 && folders < AFilenames.Count()) {
            for (int i = AFilenames.Count() - 1; i >= 0; --i)
                if (isFolder(AFilenames[i])) AFilenames.Delete(i);
        }
    }
    // Position 0 gets a meaning from here on, which sorting would destroy: a line with a common
    // extension is swapped into it.
    AFilenames.SetSorted(false);
    for (int i = 1; i < AFilenames.Count(); ++i) {
        if (FCommonExtsSLS.Query(FileExt(AFilenames[i]), true)) {
            AFilenames.Exchange(0, i);
            break;
        }
    }
}
bool TFilenameExtractor::IsTrickyInputData(const QString& s) {
    if (s.isEmpty()) return false;
    int counts[256] = {};
    for (QChar c : s)
        if (c.unicode() < 0x100 && !IsWordChar(c)) ++counts[c.unicode()];
    int total = 0;
    // A character seen up to three times adds 2, a more frequent one 3, so variety weighs more
    // than repetition.
    for (int n : counts)
        if (n > 0) total += n > 3 ? 3 : 2;
    // The sum is measured against a quarter of the square root of the length. For 64 characters
    // the divisor is 2, so a total of 10 gives 5 and is not tricky, while 11 gives 5.5, rounds to
    // 6 and is. The text is not empty here, so the divisor is above 0.
    const double spread = double(total) / (std::sqrt(double(s.size())) / 4.0);
    return std::nearbyint(spread) > 5;  // halves to even
}
