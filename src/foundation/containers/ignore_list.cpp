/*
 * Stores words one character per level in nodes kept in a single vector and linked by index, and
 * answers whether a text equals or contains one. TIgnoreList and TStringListSearcher wrap
 * TWordTrie: lines go in through Add, and questions are answered by Matches, which filters start
 * places with two ASCII tables before WalkFrom follows the nodes. Those tables repeat what the
 * node lists hold, so Add, AddChild and Clear have to keep them in step. TReiStringList is a
 * separate, simpler trie that looks for the longest word at the start of a text.
 */
#include "foundation/ignore_list.h"

#include <algorithm>

#include "foundation/fast_string_utils.h"

// ---- TWordTrie ----

TWordTrie::TWordTrie() {
    Clear();
}

void TWordTrie::Clear() {
    // Node 0, the root, has to exist even in an empty trie, since look-ups index it without a
    // test. As 0 is a real node, a missing child is marked -1.
    FNodes.assign(1, TIgnoreBit());
    std::fill(std::begin(FRootAscii), std::end(FRootAscii), -1);
    std::fill(std::begin(FPairs), std::end(FPairs), 0);
    FShortestWordLength = 0;
    FCount = 0;
}

int TWordTrie::Child(int Parent, char16_t Value) const {
    return NextNode(Parent, Value);
}

inline int TWordTrie::NextNode(int Parent, char16_t Value) const {
    if (Parent == 0 && Value < 128) return FRootAscii[Value];
    const std::vector<TChild>& next = Node(Parent).FNext;
    // A long list of children (in descending order) is searched by halves.
    constexpr std::size_t kShortList = 8;
    if (next.size() > kShortList) {
        // With a comparison by greater, lower_bound suits the descending order and stops at the
        // first child whose value is not above Value; that child may still be a smaller one, hence
        // the equality test.
        const auto at = std::lower_bound(next.begin(), next.end(), Value,
                                         [](const TChild& c, char16_t v) { return c.FValue > v; });
        return at != next.end() && at->FValue == Value ? at->FNode : -1;
    }
    for (const TChild& child : next) {
        if (child.FValue == Value) return child.FNode;
        if (child.FValue < Value) return -1;
    }
    return -1;
}

int TWordTrie::AddChild(int Parent, char16_t Value) {
    const int index = int(FNodes.size());
    FNodes.emplace_back();
    // The parent's list is fetched after emplace_back, which may move the nodes and would leave an
    // earlier reference dangling.
    auto& next = FNodes[std::size_t(Parent)].FNext;
    const auto at =
        std::find_if(next.begin(), next.end(), [Value](const TChild& c) { return c.FValue < Value; });
    next.insert(at, TChild{Value, index});
    // NextNode trusts this table for ASCII first characters and does not consult the root's list,
    // so a child missing here would not be found.
    if (Parent == 0 && Value < 128) FRootAscii[Value] = index;
    return index;
}

void TWordTrie::Add(QStringView AWord) {
    if (AWord.isEmpty()) return;
    // HasRoots is asked before the word goes in: the first word sets the length outright instead
    // of being measured against the initial 0.
    if (!HasRoots() || AWord.size() < FShortestWordLength) FShortestWordLength = int(AWord.size());
    int node = 0;
    for (QChar c : AWord) {
        const char16_t folded = LowerAscii(c.unicode());
        const int child = Child(node, folded);
        node = child >= 0 ? child : AddChild(node, folded);
    }
    FNodes[std::size_t(node)].FEndOfWord = true;
    // Counts calls that stored a word, so adding the same word twice gives 2.
    ++FCount;
    if (AWord.size() >= 2) {
        const char16_t first = LowerAscii(AWord[0].unicode());
        const char16_t second = LowerAscii(AWord[1].unicode());
        if (first < 128 && second < 128) {
            // For a word starting with ab the bit is 97 * 128 + 98 = 12514, which is bit 34 of
            // FPairs[195].
            const unsigned bit = unsigned(first) * 128u + second;
            FPairs[bit / 64] |= quint64(1) << (bit % 64);
        }
    }
}

bool TWordTrie::WalkFrom(QStringView AInput, qsizetype Start, bool ARequireExactMatch) const {
    const qsizetype last = AInput.size() - 1;
    int node = NextNode(0, LowerAscii(AInput[Start].unicode()));
    for (qsizetype i = Start; node >= 0; ++i) {
        // Here node stands for the characters from Start to i. In exact mode a word end counts
        // just at the last character, so a shorter word on the way does not end the walk.
        if (Node(node).FEndOfWord && (!ARequireExactMatch || i == last)) return true;
        if (i == last) return false;
        node = NextNode(node, LowerAscii(AInput[i + 1].unicode()));
    }
    return false;
}

bool TWordTrie::Matches(QStringView AInput, bool ARequireExactMatch) const {
    const qsizetype length = AInput.size();
    if (length == 0 || !HasRoots() || length < FShortestWordLength) return false;
    if (ARequireExactMatch) return WalkFrom(AInput, 0, true);
    // With 10 characters and a shortest word of 4, starts beyond 6 leave too little room.
    const qsizetype lastStart = length - FShortestWordLength;
    const char16_t* input = AInput.utf16();
    for (qsizetype start = 0; start <= lastStart; ++start) {
        // Most places start no word: the first two steps are looked at here,
        // from the root's table, its one-character word and the pairs that
        // begin words. A place with other characters is walked.
        const char16_t first = LowerAscii(input[start]);
        if (first < 128) {
            const int node = FRootAscii[first];
            if (node < 0) continue;
            if (Node(node).FEndOfWord) return true;
            if (start + 1 >= length) continue;
            const char16_t second = LowerAscii(input[start + 1]);
            if (second < 128 && !StartsPair(first, second)) continue;
        }
        if (WalkFrom(AInput, start, false)) return true;
    }
    return false;
}

void TWordTrie::Remove(QStringView AWord) {
    if (AWord.isEmpty()) return;
    int node = 0;
    for (QChar c : AWord) {
        node = Child(node, LowerAscii(c.unicode()));
        if (node < 0) return;
    }
    // The pair bits and the shortest length stay as they were; at worst they let a needless walk
    // through, and the walk finds no word end.
    FNodes[std::size_t(node)].FEndOfWord = false;
}

QStringList TWordTrie::Words() const {
    struct TFrame {
        int FNode;
        std::size_t FNextChild;
    };
    QStringList words;
    QString prefix;
    std::vector<TFrame> stack{{0, 0}};
    while (!stack.empty()) {
        const TFrame top = stack.back();
        const TIgnoreBit& node = Node(top.FNode);
        if (top.FNextChild < node.FNext.size()) {
            const TChild child = node.FNext[top.FNextChild];
            stack.back().FNextChild++;
            prefix.append(QChar(child.FValue));
            stack.push_back({child.FNode, 0});
            continue;
        }
        if (top.FNode != 0) {
            if (node.FEndOfWord) words.append(prefix);
            // Takes off the character that was appended on entering this node; the root added
            // none.
            prefix.chop(1);
        }
        stack.pop_back();
    }
    return words;
}

// ---- TIgnoreList ----

TIgnoreList::TIgnoreList(bool ARequireExactMatch) : FRequireExactMatch(ARequireExactMatch) {}

void TIgnoreList::SetData(const TStringList* AData, bool AAllowDuplicateData) {
    Clear();
    if (AData) AddData(*AData, AAllowDuplicateData);
}

void TIgnoreList::SetData(const QStringList& AData, bool AAllowDuplicateData) {
    Clear();
    AddData(AData, AAllowDuplicateData);
}

void TIgnoreList::AddData(const TStringList& AData, bool AAllowDuplicateData) {
    AddLines(AData.ToStringList(), AAllowDuplicateData);
}

void TIgnoreList::AddData(const QStringList& AData, bool AAllowDuplicateData) {
    AddLines(AData, AAllowDuplicateData);
}

void TIgnoreList::AddLines(QStringList Lines, bool AAllowDuplicateData) {
    if (!AAllowDuplicateData)
        std::stable_sort(Lines.begin(), Lines.end(),
                         [](const QString& a, const QString& b) { return a.size() < b.size(); });
    // Given foobar and then foo in contained mode, sorting puts foo in first and the check then
    // drops foobar. Left in the given order, both would be stored.
    for (const QString& line : Lines) AddData(QStringView(line), false);
}

void TIgnoreList::AddData(QStringView AData, bool AAllowDuplicateData) {
    if (AData.isEmpty()) return;
    if (!AAllowDuplicateData && Query(AData)) return;
    FTrie.Add(AData);
}

bool TIgnoreList::Query(const QStringList& AInput) const {
    return std::any_of(AInput.begin(), AInput.end(),
                       [this](const QString& s) { return Query(QStringView(s)); });
}

void TIgnoreList::GetList(TStringList* AList) const {
    if (AList) AList->AddStrings(FTrie.Words());
}

void TIgnoreList::DeleteMatchingLinesFromSL(TStringList& List) const {
    // Runs backwards because a deletion shifts the lines after it down by one.
    for (int i = List.Count() - 1; i >= 0; --i)
        if (Query(QStringView(List[i]))) List.Delete(i);
}

// ---- TStringListSearcher ----

void TStringListSearcher::SetData(const TStringList& AData) {
    Clear();
    for (int i = 0; i < AData.Count(); ++i) AddData(AData[i]);
}

void TStringListSearcher::SetData(const QStringList& AData) {
    Clear();
    for (const QString& line : AData) AddData(line);
}

bool TStringListSearcher::Query(const QStringList& AInput, bool ARequireExactMatch) const {
    return std::any_of(AInput.begin(), AInput.end(),
                       [&](const QString& s) { return Query(QStringView(s), ARequireExactMatch); });
}

void TStringListSearcher::GetList(TStringList* AList) const {
    if (AList) AList->AddStrings(FTrie.Words());
}

// ---- TReiStringList ----

TReiStringList::TReiStringList() {
    Clear();
}

void TReiStringList::Clear() {
    FData.assign(1, TNode());
}

int TReiStringList::Child(int Parent, char16_t Value) const {
    for (const TChild& child : FData[std::size_t(Parent)].FChildNodes)
        if (child.FValue == Value) return child.FNode;
    return -1;
}

void TReiStringList::Add(QStringView AString) {
    if (AString.isEmpty()) return;
    int node = 0;
    for (QChar c : AString) {
        const char16_t folded = LowerAscii(c.unicode());
        int child = Child(node, folded);
        if (child < 0) {
            child = int(FData.size());
            FData.emplace_back();
            FData[std::size_t(node)].FChildNodes.push_back({folded, child});
        }
        node = child;
    }
    FData[std::size_t(node)].FEndPoint = true;
}

bool TReiStringList::PosIn(QStringView AString, QString& AOutput) const {
    qsizetype longest = 0;
    int node = 0;
    for (qsizetype i = 0; i < AString.size(); ++i) {
        node = Child(node, AString[i].unicode());
        if (node < 0) break;
        // With ab and abcd stored, the text abcx passes the end of ab, fails at x and yields ab.
        if (FData[std::size_t(node)].FEndPoint) longest = i + 1;
    }
    AOutput = AString.left(longest).toString();
    return longest > 0;
}
