#pragma once
// Sets of untyped pointers: a red-black tree ordered by a comparison function,
// the pointer tree built on it (ordered by address) and the pointer list, kept
// sorted by the decimal text of each address. Main thread only; the containers
// never own what their pointers point at.
#include <memory>
#include <vector>

#include "components/record_blocks.h"
#include "foundation/fast_string_list.h"

// Scoped: the colour names of the lists (clRed, clBlack) are TColor values.
enum class TNodeColor { clRed = 0, clBlack = 1 };
enum TNodeChildren { ncNONE = 0, ncLEFT_ONLY = 1, ncRIGHT_ONLY = 2, ncLEFT_AND_RIGHT = 3 };

struct TNode {
    void* Key = nullptr;
    TNode* Left = nullptr;
    TNode* Right = nullptr;
    TNode* Parent = nullptr;
    TNodeColor Color = TNodeColor::clRed;
};

// Negative when Key1 orders before Key2, 0 when equal, positive when after.
using TRedBlackCompare = int (*)(const void* Key1, const void* Key2);
// Returns false to stop the walk.
using TRedBlackIterateFunc = bool (*)(void* AUserData, void* Key);

class Tss_RedBlackTree {
public:
    explicit Tss_RedBlackTree(TRedBlackCompare Compare);
    ~Tss_RedBlackTree();
    Tss_RedBlackTree(const Tss_RedBlackTree&) = delete;
    Tss_RedBlackTree& operator=(const Tss_RedBlackTree&) = delete;

    // The node holding Key: the new one, or the one already holding an equal key.
    TNode* Add(void* Key);
    bool Delete(const void* Target);
    TNode* Find(const void* Key) const;
    bool Exists(const void* Key) const { return Find(Key) != nullptr; }
    void Clear();
    // Pre-order: a node, its left subtree, then its right subtree.
    void Iterate(void* AUserData, TRedBlackIterateFunc AIterateFunc) const;

    void* FirstKey() const { return FSmallest ? FSmallest->Key : nullptr; }
    void* LastKey() const { return FLargest ? FLargest->Key : nullptr; }
    TNode* FirstNode() const { return FSmallest; }
    TNode* LastNode() const { return FLargest; }
    // The node after Node in key order; nullptr after the last.
    static const TNode* NextNode(const TNode* Node) { return Successor(const_cast<TNode*>(Node)); }
    int Count() const { return FCount; }

    // Order, colour rules, parent links, count and extreme nodes all hold.
    bool CheckInvariants() const;

private:
    TRedBlackCompare FComparison;
    // Nodes come from blocks the tree keeps until it is cleared or empty; freed
    // nodes wait on a list (linked through Right) for the next insertion.
    TRecordBlocks FNodes{sizeof(TNode)};
    TNode* FFreeNodes = nullptr;
    int FCount = 0;
    TNode* FSmallest = nullptr;
    TNode* FLargest = nullptr;
    TNode* FRoot = nullptr;

    void RotateLeft(TNode* Pivot);
    void RotateRight(TNode* Pivot);
    void InsertFixup(TNode* Node);
    void DeleteFixup(TNode* Node, TNode* Parent);
    void Transplant(TNode* Old, TNode* New);
    TNode* NewNode(void* Key);
    void FreeNode(TNode* Node);
    static TNode* Minimum(TNode* Node);
    static TNode* Maximum(TNode* Node);
    static TNode* Successor(TNode* Node);
    static TNode* Predecessor(TNode* Node);
    static TNodeChildren Children(const TNode* Node);
    static bool IterateNode(const TNode* Node, void* AUserData, TRedBlackIterateFunc AIterateFunc);
    int CheckSubtree(const TNode* Node, int& Nodes) const;
};

// Address order of two pointers.
int ComparePointers(const void* Ptr1, const void* Ptr2);

class TPointerTree {
public:
    TPointerTree();
    void Add(void* Item) { FList->Add(Item); }
    bool DeleteByPointer(const void* Item) { return FList->Delete(Item); }
    bool ItemExists(const void* Item) const { return FList->Exists(Item); }
    int Count() const { return FList->Count(); }
    // Lowest / highest registered address; nullptr when empty.
    void* First() const { return FList->FirstKey(); }
    void* Last() const { return FList->LastKey(); }
    void Iterate(void* AUserData, TRedBlackIterateFunc AIterateFunc) const {
        FList->Iterate(AUserData, AIterateFunc);
    }
    void Clear() { FList->Clear(); }
    const Tss_RedBlackTree& Tree() const { return *FList; }

private:
    std::unique_ptr<Tss_RedBlackTree> FList;
};

// Positions follow the ordinal order of the address texts, so 10000000 comes
// before 9000000.
class TPointerList {
public:
    TPointerList();
    void Add(void* Item);
    int Count() const { return FList->Count(); }
    void Clear() { FList->Clear(); }
    // nullptr outside 0..Count-1.
    void* GetItem(int Index) const;
    void* Items(int Index) const { return GetItem(Index); }
    // Out-of-range indexes and absent pointers change nothing.
    void Delete(int Index);
    void DeleteByPointer(const void* Item);
    bool ItemExists(const void* Item) const { return GetItemIndex(Item) >= 0; }
    int GetItemIndex(const void* Item) const;

private:
    std::unique_ptr<TFastStringList> FList;
    static QString KeyOf(const void* Item);
};
