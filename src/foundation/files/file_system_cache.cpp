/*
 * Maps file names to the folders holding them and carries that map to and from a text file.
 * AddFile and AddLine both search FIndex for the name, use Insert for a new one and AddPath for
 * its folders. The tree nodes own the data and fix the order of the saved lines, while FIndex
 * points at those nodes and serves the searches; Insert and clear therefore change both together.
 * SaveToFile writes one line per node, which LoadFromFile splits and passes to AddLine.
 */
#include "foundation/file_system_cache.h"

#include <vector>

#include "foundation/fast_string_utils.h"
#include "foundation/file_utils.h"
#include "foundation/smart_updater.h"
#include "platform/codepage.h"
#include "platform/files.h"

namespace {

// Matched anywhere in the full path, file name included: "d:\data\archive1\a.exe" is refused
// because of "archive".
constexpr const char16_t* kExcludedWords[] = {
    u"cache",        u"uninstall$",       u"backup",      u"archive",  u"\\dllcache",
    u"\\recycle",    u"servicepackfiles", u"recycle.bin", u"$recycle", u"system volume information",
    u"$ntuninstall",
};
constexpr const char16_t* kTempWords[] = {u"wutemp", u"\\temp"};

// A node's folders are compared one by one until it holds this many; then through a set.
constexpr int kPathSetThreshold = 16;
constexpr int kLinesPerPump = 101;

bool ContainsAny(const QString& Data, const auto& Words) {
    for (const char16_t* w : Words)
        if (FastPosEx(QStringView(w), Data) > 0) return true;
    return false;
}

// Must fold as StringCompare does: AddPath compares with that below the threshold and with these
// folded keys above it, and both have to agree on what a duplicate is.
QString FoldedAscii(const QString& S) {
    QString r(S.size(), Qt::Uninitialized);
    QChar* out = r.data();
    for (qsizetype i = 0; i < S.size(); ++i) out[i] = QChar(UpperAscii(S[i].unicode()));
    return r;
}

// The bracketed parts of a line, each from a '<' to the next '>' after it.
struct TBracketed {
    QStringView Text;
    qsizetype Start;  // 0-based position of its '<'
};

std::vector<TBracketed> BracketedParts(QStringView Line) {
    std::vector<TBracketed> parts;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype open = Line.indexOf(u'<', pos);
        if (open < 0) break;
        const qsizetype close = Line.indexOf(u'>', open + 1);
        if (close < 0) break;
        parts.push_back({Line.mid(open + 1, close - open - 1), open});
        pos = close + 1;
    }
    return parts;
}

// A bracketed part; a "<" inside it (a loaded part may hold one) is matched by
// a ">" after its end, where the reader looks for nothing, so that the line
// keeps as many of each and reads back the same.
void AppendPart(QString& Line, const QString& Text) {
    Line += u'<';
    Line += Text;
    Line += u'>';
    // The text "a<b" has one inner bracket, so one extra '>' follows its end. BracketedParts stops
    // at the first '>' and skips the extra one while seeking the next '<'.
    for (qsizetype opens = Text.count(u'<'); opens > 0; --opens) Line += u'>';
}

void AppendLine(QByteArray& Out, const TTreeNode& Node) {
    QString line;
    line.reserve(Node.Data.Filename.size() + 3);
    AppendPart(line, Node.Data.Filename);
    line += u'@';
    for (const QString& folder : Node.Data.Paths) AppendPart(line, folder);
    line += u"\r\n";
    Out += AnsiFromUnicode(line);
}

}  // namespace

bool CanBeAdded(const QString& Data, bool AcceptTempData) {
    if (ContainsAny(Data, kExcludedWords)) return false;
    return AcceptTempData || !ContainsAny(Data, kTempWords);
}

// Names differing only in A-Z case are one key. The equality tests in AddFile and AddLine use the
// same function and must stay in step with it.
bool TFileSystemCache::TNameOrder::operator()(const QString& A, const QString& B) const {
    return StringCompareOrder(A, B) < 0;
}

TFileSystemCache::~TFileSystemCache() {
    clear();
}

void TFileSystemCache::clear() {
    std::vector<TTreeNode*> stack;
    if (FTreeTop) stack.push_back(FTreeTop);
    while (!stack.empty()) {
        TTreeNode* node = stack.back();
        stack.pop_back();
        // Children are pushed before the node is deleted, as its links are gone afterwards.
        if (node->Left) stack.push_back(node->Left);
        if (node->Right) stack.push_back(node->Right);
        delete node;
    }
    FTreeTop = nullptr;
    FIndex.clear();
    FNodeCount = 0;
    FFileCount = 0;
}

// Plain insertion would end its walk at the in-order neighbour of the new name
// that lies deeper (the later inserted of the two): the new node becomes the
// right child of its predecessor or the left child of its successor.
TFileSystemCache::TPlace& TFileSystemCache::Insert(TIndex::iterator Next, const QString& Filename) {
    auto* node = new TTreeNode;
    node->Data.Filename = Filename;
    const TPlace* successor = Next != FIndex.end() ? &Next->second : nullptr;
    const TPlace* predecessor = Next != FIndex.begin() ? &std::prev(Next)->second : nullptr;
    int depth = 0;
    // Of two in-order neighbours one is an ancestor of the other, so their depths differ and the
    // deeper has the free link. After m and f, the name h lies between f (depth 1) and m (depth 0)
    // and becomes the right child of f at depth 2. Next must be the lower bound of a name not yet
    // present, or the tree order breaks.
    if (predecessor && (!successor || predecessor->Depth > successor->Depth)) {
        predecessor->Node->Right = node;
        depth = predecessor->Depth + 1;
    } else if (successor) {
        successor->Node->Left = node;
        depth = successor->Depth + 1;
    } else {
        FTreeTop = node;
    }
    ++FNodeCount;
    auto it = FIndex.emplace_hint(Next, node->Data.Filename, TPlace{node, depth, nullptr});
    // Map elements do not move, so the reference survives later insertions, though not clear.
    return it->second;
}

bool TFileSystemCache::AddPath(TPlace& Place, const QString& Folder) {
    QStringList& paths = Place.Node->Data.Paths;
    if (Place.FoldedPaths) {
        const QString folded = FoldedAscii(Folder);
        if (Place.FoldedPaths->contains(folded)) return false;
        Place.FoldedPaths->insert(folded);
    } else {
        for (const QString& known : paths)
            if (StringCompare(known, Folder)) return false;
        // The 16th folder builds the set from the 15 known ones and itself. From then on the set
        // must mirror Paths, which is why each new folder goes into both.
        if (paths.size() + 1 >= kPathSetThreshold) {
            Place.FoldedPaths = std::make_unique<QSet<QString>>();
            for (const QString& known : paths) Place.FoldedPaths->insert(FoldedAscii(known));
            Place.FoldedPaths->insert(FoldedAscii(Folder));
        }
    }
    paths.append(Folder);
    ++FFileCount;
    return true;
}

void TFileSystemCache::AddFile(const QString& PathAndFilename) {
    if (!CanBeAdded(PathAndFilename, false)) return;
    SmartUpdate();
    // "C:\a\x.exe" is cut at 5 into "C:\a\" and "x.exe". Without a backslash the cut is 0 and the
    // folder is empty.
    const qsizetype cut = PathAndFilename.lastIndexOf(u'\\') + 1;
    const QString folder = PathAndFilename.left(cut);
    const QString name = PathAndFilename.mid(cut);
    auto next = FIndex.lower_bound(name);
    if (next != FIndex.end() && StringCompareOrder(next->first, name) == 0) {
        // The node keeps the spelling of the name that came first; FindFile returns that spelling
        // for later folders too.
        AddPath(next->second, folder);
        return;
    }
    AddPath(Insert(next, name), folder);
}

bool TFileSystemCache::SaveToFile(const QString& filename, DWORD* Error) const {
    QByteArray out;
    std::vector<const TTreeNode*> stack;
    if (FTreeTop) stack.push_back(FTreeTop);
    while (!stack.empty()) {
        const TTreeNode* node = stack.back();
        stack.pop_back();
        AppendLine(out, *node);
        // Right is pushed before left so that left is written first. This gives the pre-order in
        // which parents precede their children, as reloading needs.
        if (node->Right) stack.push_back(node->Right);
        if (node->Left) stack.push_back(node->Left);
    }
    return WriteWholeFileAtomic(filename, out, Error);
}

void TFileSystemCache::AddLine(QStringView Line) {
    const qsizetype opens = Line.count(u'<');
    // Unequal bracket counts mark a damaged line; AppendPart balances them for this test.
    if (opens == 0 || opens != Line.count(u'>')) return;
    const std::vector<TBracketed> parts = BracketedParts(Line);
    if (parts.empty() || parts.front().Start != 0) return;
    const QString name = parts.front().Text.toString();
    auto next = FIndex.lower_bound(name);
    if (next != FIndex.end() && StringCompareOrder(next->first, name) == 0) return;
    TPlace& place = Insert(next, name);
    // The text between the parts, such as the '@', is not checked. CanBeAdded is not asked either,
    // so loaded folders skip the word filter.
    for (std::size_t i = 1; i < parts.size(); ++i) AddPath(place, parts[i].Text.toString());
}

bool TFileSystemCache::LoadFromFile(const QString& filename, DWORD* Error) {
    if (!SafeFileExists(filename)) {
        if (Error) *Error = ERROR_FILE_NOT_FOUND;
        return false;
    }
    clear();
    QByteArray bytes;
    if (!ReadWholeFile(filename, bytes, Error)) return false;
    const QString text = UnicodeFromAnsi(bytes);
    qsizetype start = 0;
    int lineCount = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(u'\n', start);
        // A last line without a line feed runs to the end of the text.
        if (end < 0) end = text.size();
        qsizetype stop = end;
        // The test against start keeps an empty line from reading the character before it.
        if (stop > start && text[stop - 1] == u'\r') --stop;
        AddLine(QStringView(text).mid(start, stop - start));
        if (++lineCount % kLinesPerPump == 0) SmartUpdate();
        start = end + 1;
    }
    return true;
}

std::unique_ptr<TFastStringList> TFileSystemCache::FindFile(const QString& filename) const {
    auto result = std::make_unique<TFastStringList>();
    const auto it = FIndex.find(filename);
    if (it == FIndex.end()) return result;
    const TDataItem& data = it->second.Node->Data;
    // No separator is added, since the stored folder keeps its trailing backslash.
    for (const QString& folder : data.Paths) result->Add(folder + data.Filename);
    return result;
}
