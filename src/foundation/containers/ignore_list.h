#pragma once
// Character tries over word lists: does a text equal, or contain, one of the
// stored words (TIgnoreList, TStringListSearcher), and which stored word is
// the longest prefix of a text (TReiStringList). Words are stored with A-Z
// lowered and input characters are folded the same way; no other character
// folds. Built on one thread, then only read: a look-up changes nothing and
// allocates nothing, so any number of threads may query a finished trie.
#include <QString>
#include <QStringList>
#include <QStringView>
#include <vector>

#include "foundation/fast_string_utils.h"
#include "platform/string_list.h"

// The trie under TIgnoreList and TStringListSearcher.
class TWordTrie {
public:
    TWordTrie();

    // Adds a non-empty word; the caller decides about duplicates.
    void Add(QStringView AWord);
    // Exact: the whole input is a stored word. Contained: a stored word occurs
    // somewhere in the input. False for an empty input, an empty trie or an
    // input shorter than the shortest word.
    bool Matches(QStringView AInput, bool ARequireExactMatch) const;
    // Clears the word-end mark of a stored word; nodes and counts stay.
    void Remove(QStringView AWord);
    void Clear();
    bool HasRoots() const { return !Node(0).FNext.empty(); }
    // Every stored word, lowered: first characters in descending order, the
    // longer words below a node before the node's own word.
    QStringList Words() const;

    int Count() const { return FCount; }
    int ShortestWordLength() const { return FShortestWordLength; }
    // Found(n) for each stored word that is the first n characters of AInput,
    // shortest first: the exact matches of AInput.left(n), in one walk.
    template <typename F>
    void ForEachWordAtStart(QStringView AInput, F Found) const {
        int node = 0;
        for (qsizetype i = 0; i < AInput.size(); ++i) {
            node = Child(node, LowerAscii(AInput[i].unicode()));
            if (node < 0) return;
            if (Node(node).FEndOfWord) Found(i + 1);
        }
    }

private:
    struct TChild {
        char16_t FValue;
        int FNode;
    };
    struct TIgnoreBit {
        bool FEndOfWord = false;
        std::vector<TChild> FNext;  // in descending order of value
    };
    const TIgnoreBit& Node(int Index) const { return FNodes[std::size_t(Index)]; }
    int Child(int Parent, char16_t Value) const;
    // Child, for this unit's walks.
    int NextNode(int Parent, char16_t Value) const;
    int AddChild(int Parent, char16_t Value);
    bool WalkFrom(QStringView AInput, qsizetype Start, bool ARequireExactMatch) const;

    bool StartsPair(char16_t First, char16_t Second) const {
        const unsigned bit = unsigned(First) * 128u + Second;
        return (FPairs[bit / 64] >> (bit % 64)) & 1u;
    }

    std::vector<TIgnoreBit> FNodes;  // node 0 is the root; its children are the first characters
    int FRootAscii[128];             // child of the root for each ASCII value, or -1
    // Which two ASCII characters (lowered) begin a stored word: a contained
    // search passes over every other place after one look.
    quint64 FPairs[128 * 128 / 64];
    int FShortestWordLength = 0;
    int FCount = 0;
};

// A word list that matches in one mode, fixed at creation: exact (the input
// equals a word) or contained (a word occurs anywhere in the input, with no
// regard to word boundaries).
class TIgnoreList {
public:
    explicit TIgnoreList(bool ARequireExactMatch);

    // Clear, then AddData of the lines when AData is given.
    void SetData(const TStringList* AData, bool AAllowDuplicateData);
    void SetData(const QStringList& AData, bool AAllowDuplicateData);
    // Without AAllowDuplicateData the lines go in shortest first, so in contained
    // mode a line holding a shorter line is dropped. Each line is added with the
    // duplicate check.
    void AddData(const TStringList& AData, bool AAllowDuplicateData);
    void AddData(const QStringList& AData, bool AAllowDuplicateData);
    // One word; an empty one is ignored, and without AAllowDuplicateData so is
    // a word that Query already matches.
    void AddData(QStringView AData, bool AAllowDuplicateData);

    bool Query(QStringView AInput) const { return FTrie.Matches(AInput, FRequireExactMatch); }
    // True when a non-empty element matches.
    bool Query(const QStringList& AInput) const;

    // Appends every stored word, lowered.
    void GetList(TStringList* AList) const;
    QStringList GetList() const { return FTrie.Words(); }
    void Clear() { FTrie.Clear(); }
    bool ContainsData() const { return FTrie.HasRoots(); }
    // The word no longer matches; the word count and the shortest length stay.
    void RemoveData(QStringView AData) { FTrie.Remove(AData); }
    // The words of ASource; this list keeps its own mode.
    void CopyFrom(const TIgnoreList& ASource) { FTrie = ASource.FTrie; }
    void DeleteMatchingLinesFromSL(TStringList& List) const;

    bool RequireExactMatch() const { return FRequireExactMatch; }
    int Count() const { return FTrie.Count(); }
    int ShortestWordLength() const { return FTrie.ShortestWordLength(); }

private:
    void AddLines(QStringList Lines, bool AAllowDuplicateData);

    TWordTrie FTrie;
    bool FRequireExactMatch;
};

// The same trie with the mode chosen per query and no duplicate check.
class TStringListSearcher {
public:
    TStringListSearcher() = default;

    // Clear, then every line in list order.
    void SetData(const TStringList& AData);
    void SetData(const QStringList& AData);
    // An empty word is ignored.
    void AddData(QStringView AData) {
        if (!AData.isEmpty()) FTrie.Add(AData);
    }

    bool Query(QStringView AInput, bool ARequireExactMatch) const {
        return FTrie.Matches(AInput, ARequireExactMatch);
    }
    bool Query(const QStringList& AInput, bool ARequireExactMatch) const;
    template <typename F>
    void ForEachWordAtStart(QStringView AInput, F Found) const {
        FTrie.ForEachWordAtStart(AInput, Found);
    }

    void Clear() { FTrie.Clear(); }
    bool ContainsData() const { return FTrie.HasRoots(); }
    void GetList(TStringList* AList) const;
    QStringList GetList() const { return FTrie.Words(); }
    int Count() const { return FTrie.Count(); }

private:
    TWordTrie FTrie;
};

// A prefix trie: the longest stored word at the start of a text. Words are
// stored lowered (A-Z); the text is compared as it is, so only its lower-case
// letters can match stored letters.
class TReiStringList {
public:
    TReiStringList();

    // An empty text is ignored.
    void Add(QStringView AString);
    // The longest stored word that starts AString; false and empty AOutput when none.
    bool PosIn(QStringView AString, QString& AOutput) const;
    void Clear();

private:
    struct TChild {
        char16_t FValue;
        int FNode;
    };
    struct TNode {
        bool FEndPoint = false;
        std::vector<TChild> FChildNodes;  // in the order they were added
    };
    int Child(int Parent, char16_t Value) const;

    std::vector<TNode> FData;  // node 0 is the root ('.', never a word end)
};
