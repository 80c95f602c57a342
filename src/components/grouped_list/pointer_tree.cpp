/*
 * Keeps sets of pointers in two ways: a red-black tree with parent links and remembered end nodes,
 * and a string list keyed by address text. In the tree an insertion runs from Add through NewNode
 * to InsertFixup, and a removal from Find through Transplant to DeleteFixup and FreeNode, so the
 * colour rules hold again when either returns. Nodes live in blocks owned by the tree, and a freed
 * node is reused by a later insertion. Clear gives the blocks back, so node pointers held by a
 * caller must not be used after it.
 */
#include "components/pointer_tree.h"

#include <cstdint>
#include <new>

namespace {

// A missing child counts as black, so the fixups can ask for the colour of an uncle, sibling or
// nephew without testing for null first.
TNodeColor ColorOf(const TNode* Node) {
    return Node ? Node->Color : TNodeColor::clBlack;
}

}  // namespace

Tss_RedBlackTree::Tss_RedBlackTree(TRedBlackCompare Compare) : FComparison(Compare) {}

Tss_RedBlackTree::~Tss_RedBlackTree() {
    Clear();
}

// A waiting free node is taken before a fresh place. Its Right holds the free-list link, so that
// link is read before the reset wipes it. The defaults of TNode make the node red and unlinked,
// which is the state InsertFixup starts from.
TNode* Tss_RedBlackTree::NewNode(void* Key) {
    TNode* Node = FFreeNodes;
    if (Node)
        FFreeNodes = Node->Right;
    else
        Node = new (FNodes.Next()) TNode();
    *Node = TNode{};
    Node->Key = Key;
    return Node;
}

void Tss_RedBlackTree::FreeNode(TNode* Node) {
    *Node = TNode{};
    // Right serves as the link only after the wipe; the memory itself stays in its block until
    // Clear.
    Node->Right = FFreeNodes;
    FFreeNodes = Node;
}

TNode* Tss_RedBlackTree::Add(void* Key) {
    // An equal key compares 0, so it never replaces an extreme node.
    const bool NewSmallest = !FSmallest || FComparison(Key, FSmallest->Key) < 0;
    // With keys 10, 20 and 30 present, adding 40 compares 30 with 40, gets a negative result and
    // skips the descent. In an empty tree both flags are true, so the first node becomes both
    // extremes.
    const bool NewLargest = !FLargest || FComparison(FLargest->Key, Key) < 0;

    TNode* Parent = nullptr;
    int Last = 0;
    if (FRoot && (NewLargest || NewSmallest)) {
        // A new extreme goes beside the old one, which has no child on that side:
        // rows made one after the other in a block come in rising order.
        Parent = NewLargest ? FLargest : FSmallest;
        Last = NewLargest ? 1 : -1;
    } else {
        for (TNode* Cur = FRoot; Cur;) {
            // Last keeps the sign of the final comparison and so names the side of Parent on which
            // the new node hangs. An equal key leaves here before a node is taken or the count
            // changes.
            Last = FComparison(Key, Cur->Key);
            if (Last == 0) return Cur;
            Parent = Cur;
            Cur = Last < 0 ? Cur->Left : Cur->Right;
        }
    }
    TNode* New = NewNode(Key);
    New->Parent = Parent;
    if (!Parent)
        FRoot = New;
    else if (Last < 0)
        Parent->Left = New;
    else
        Parent->Right = New;
    // Rotations change the shape but not the key order, so the extremes can be set before the
    // fixup.
    if (NewSmallest) FSmallest = New;
    if (NewLargest) FLargest = New;
    InsertFixup(New);
    ++FCount;
    return New;
}

// The new node is red, so black heights are intact and a red parent is the one rule that can be
// broken. A red uncle lets the conflict move two levels up by recolouring; with a black uncle one
// or two rotations settle it and the loop ends, because the parent is then black.
void Tss_RedBlackTree::InsertFixup(TNode* Node) {
    while (Node != FRoot && ColorOf(Node->Parent) == TNodeColor::clRed) {
        TNode* Parent = Node->Parent;
        TNode* Grand = Parent->Parent;  // a red parent is never the root
        const bool ParentIsLeft = Parent == Grand->Left;
        TNode* Uncle = ParentIsLeft ? Grand->Right : Grand->Left;
        if (ColorOf(Uncle) == TNodeColor::clRed) {
            Parent->Color = TNodeColor::clBlack;
            Uncle->Color = TNodeColor::clBlack;
            Grand->Color = TNodeColor::clRed;
            Node = Grand;
            continue;
        }
        // An inner grandchild is first turned to the outside. With Grand 30, Parent 10 and Node
        // 20, rotating 10 left puts 20 above 10; the later right rotation of 30 leaves 20 on top
        // with 10 and 30 below.
        if (ParentIsLeft && Node == Parent->Right) {
            Node = Parent;
            RotateLeft(Node);
        } else if (!ParentIsLeft && Node == Parent->Left) {
            Node = Parent;
            RotateRight(Node);
        }
        Node->Parent->Color = TNodeColor::clBlack;
        Grand->Color = TNodeColor::clRed;
        if (ParentIsLeft)
            RotateRight(Grand);
        else
            RotateLeft(Grand);
    }
    // The first node of an empty tree arrives red, and recolouring can turn the root red, so it is
    // painted black at the end.
    FRoot->Color = TNodeColor::clBlack;
}

// Pivot must have a right child. That child's left subtree holds keys between the two nodes, so it
// can move under Pivot without breaking the order. Transplant has to run before Pivot->Parent
// changes, since it reads that link to find where Pivot hung.
void Tss_RedBlackTree::RotateLeft(TNode* Pivot) {
    TNode* Child = Pivot->Right;
    Pivot->Right = Child->Left;
    if (Child->Left) Child->Left->Parent = Pivot;
    Transplant(Pivot, Child);
    Child->Left = Pivot;
    Pivot->Parent = Child;
}

// Mirror of RotateLeft: Pivot must have a left child, whose right subtree moves under Pivot.
void Tss_RedBlackTree::RotateRight(TNode* Pivot) {
    TNode* Child = Pivot->Left;
    Pivot->Left = Child->Right;
    if (Child->Right) Child->Right->Parent = Pivot;
    Transplant(Pivot, Child);
    Child->Right = Pivot;
    Pivot->Parent = Child;
}

// Puts New where Old hangs from its parent (or at the root).
void Tss_RedBlackTree::Transplant(TNode* Old, TNode* New) {
    // Old keeps its own links, and Delete relies on that to read Z->Left after Z has been
    // replaced.
    TNode* Parent = Old->Parent;
    if (!Parent)
        FRoot = New;
    else if (Old == Parent->Left)
        Parent->Left = New;
    else
        Parent->Right = New;
    if (New) New->Parent = Parent;
}

TNode* Tss_RedBlackTree::Find(const void* Key) const {
    TNode* Cur = FRoot;
    while (Cur) {
        // The node's key comes first here, the reverse of Add, so a negative result means the
        // target lies to the right.
        const int C = FComparison(Cur->Key, Key);
        if (C == 0) return Cur;
        Cur = C < 0 ? Cur->Right : Cur->Left;
    }
    return nullptr;
}

bool Tss_RedBlackTree::Delete(const void* Target) {
    TNode* Z = Find(Target);
    if (!Z) return false;
    // The extremes move to the next key inwards before the node leaves.
    if (Z == FSmallest) FSmallest = Successor(Z);
    // Both neighbours are found through Z's links, so this must come before the relinking. For a
    // single key both extremes become null.
    if (Z == FLargest) FLargest = Predecessor(Z);

    // This is the colour that vanishes from its place in the tree. Losing a red node shortens no
    // path; losing a black one does, and only then is DeleteFixup needed. The parent is tracked
    // separately because Replacement may be null and then has no link to follow.
    TNodeColor LeavingColor = Z->Color;
    TNode* Replacement = nullptr;
    TNode* ReplacementParent = nullptr;
    switch (Children(Z)) {
        case ncNONE:
        case ncRIGHT_ONLY:
            Replacement = Z->Right;
            ReplacementParent = Z->Parent;
            Transplant(Z, Z->Right);
            break;
        case ncLEFT_ONLY:
            Replacement = Z->Left;
            ReplacementParent = Z->Parent;
            Transplant(Z, Z->Left);
            break;
        case ncLEFT_AND_RIGHT: {
            // Next is the smallest key above Z and has no left child. It takes over Z's place and
            // colour, so the gap to repair is where Next used to be. Moving the node instead of
            // copying its key keeps pointers to the other nodes valid.
            TNode* Next = Minimum(Z->Right);
            LeavingColor = Next->Color;
            Replacement = Next->Right;
            // When Next is Z's own right child it brings its right subtree along, so the gap hangs
            // directly below Next.
            if (Next->Parent == Z) {
                ReplacementParent = Next;
            } else {
                ReplacementParent = Next->Parent;
                Transplant(Next, Next->Right);
                Next->Right = Z->Right;
                Next->Right->Parent = Next;
            }
            Transplant(Z, Next);
            Next->Left = Z->Left;
            Next->Left->Parent = Next;
            Next->Color = Z->Color;
            break;
        }
    }
    if (LeavingColor == TNodeColor::clBlack) DeleteFixup(Replacement, ReplacementParent);
    FreeNode(Z);
    if (--FCount == 0) Clear();  // the last key gone: the blocks go back as well
    return true;
}

// Paths through Node are one black short. Parent is passed in because Node may be null. The
// sibling side holds at least one more black node, so Sibling is not null.
void Tss_RedBlackTree::DeleteFixup(TNode* Node, TNode* Parent) {
    while (Node != FRoot && ColorOf(Node) == TNodeColor::clBlack) {
        const bool IsLeft = Node == Parent->Left;
        TNode* Sibling = IsLeft ? Parent->Right : Parent->Left;
        // A red sibling is rotated above Parent. The new sibling is one of its former children and
        // therefore black, which the cases below require.
        if (ColorOf(Sibling) == TNodeColor::clRed) {
            Sibling->Color = TNodeColor::clBlack;
            Parent->Color = TNodeColor::clRed;
            IsLeft ? RotateLeft(Parent) : RotateRight(Parent);
            Sibling = IsLeft ? Parent->Right : Parent->Left;
        }
        TNode* Near = IsLeft ? Sibling->Left : Sibling->Right;
        TNode* Far = IsLeft ? Sibling->Right : Sibling->Left;
        if (ColorOf(Near) == TNodeColor::clBlack && ColorOf(Far) == TNodeColor::clBlack) {
            // Making the sibling red shortens its side too, so the shortage moves up to Parent. If
            // Parent is red the loop stops, and painting it black after the loop makes up for the
            // loss.
            Sibling->Color = TNodeColor::clRed;
            Node = Parent;
            Parent = Node->Parent;
            continue;
        }
        // Here Near is red. This rotation moves the red to the far side, where the final step
        // needs it.
        if (ColorOf(Far) == TNodeColor::clBlack) {
            Near->Color = TNodeColor::clBlack;
            Sibling->Color = TNodeColor::clRed;
            IsLeft ? RotateRight(Sibling) : RotateLeft(Sibling);
            Sibling = IsLeft ? Parent->Right : Parent->Left;
            Far = IsLeft ? Sibling->Right : Sibling->Left;
        }
        // The last rotation gives the short side one more black node, while Far, now black,
        // replaces the black its side loses. The top keeps Parent's old colour, so nothing above
        // changes and Node = FRoot ends the loop.
        Sibling->Color = Parent->Color;
        Parent->Color = TNodeColor::clBlack;
        Far->Color = TNodeColor::clBlack;
        IsLeft ? RotateLeft(Parent) : RotateRight(Parent);
        Node = FRoot;
    }
    if (Node) Node->Color = TNodeColor::clBlack;
}

TNode* Tss_RedBlackTree::Minimum(TNode* Node) {
    while (Node && Node->Left) Node = Node->Left;
    return Node;
}

TNode* Tss_RedBlackTree::Maximum(TNode* Node) {
    while (Node && Node->Right) Node = Node->Right;
    return Node;
}

// Without a right subtree the next key is the first ancestor reached from its left side. With 20
// above 10 and 30, 10 leads to 20, while 30 climbs past the root and gives null.
TNode* Tss_RedBlackTree::Successor(TNode* Node) {
    if (Node->Right) return Minimum(Node->Right);
    TNode* Parent = Node->Parent;
    while (Parent && Node == Parent->Right) {
        Node = Parent;
        Parent = Parent->Parent;
    }
    return Parent;
}

TNode* Tss_RedBlackTree::Predecessor(TNode* Node) {
    if (Node->Left) return Maximum(Node->Left);
    TNode* Parent = Node->Parent;
    while (Parent && Node == Parent->Left) {
        Node = Parent;
        Parent = Parent->Parent;
    }
    return Parent;
}

TNodeChildren Tss_RedBlackTree::Children(const TNode* Node) {
    if (Node->Left && Node->Right) return ncLEFT_AND_RIGHT;
    if (Node->Left) return ncLEFT_ONLY;
    if (Node->Right) return ncRIGHT_ONLY;
    return ncNONE;
}

// Nodes are plain data and need no destruction. The free list and the root and extreme pointers
// all point into the released blocks, so they are reset together.
void Tss_RedBlackTree::Clear() {
    FNodes.Clear();
    FFreeNodes = nullptr;
    FRoot = nullptr;
    FSmallest = nullptr;
    FLargest = nullptr;
    FCount = 0;
}

void Tss_RedBlackTree::Iterate(void* AUserData, TRedBlackIterateFunc AIterateFunc) const {
    if (AIterateFunc) IterateNode(FRoot, AUserData, AIterateFunc);
}

bool Tss_RedBlackTree::IterateNode(const TNode* Node, void* AUserData, TRedBlackIterateFunc AIterateFunc) {
    if (!Node) return true;
    // A false result passes up through the && chain, so no further node is visited. The node's
    // links are read after the call, so the callback must not add or delete keys.
    if (!AIterateFunc(AUserData, Node->Key)) return false;
    return IterateNode(Node->Left, AUserData, AIterateFunc) &&
           IterateNode(Node->Right, AUserData, AIterateFunc);
}

// Black height of the subtree, -1 when a rule is broken.
int Tss_RedBlackTree::CheckSubtree(const TNode* Node, int& Nodes) const {
    // An absent child has height 1, so a lone black node has height 2.
    if (!Node) return 1;
    ++Nodes;
    for (const TNode* Child : {Node->Left, Node->Right}) {
        if (!Child) continue;
        if (Child->Parent != Node) return -1;
        if (Node->Color == TNodeColor::clRed && Child->Color == TNodeColor::clRed) return -1;
    }
    if (Node->Left && FComparison(Node->Left->Key, Node->Key) >= 0) return -1;
    if (Node->Right && FComparison(Node->Key, Node->Right->Key) >= 0) return -1;
    const int LeftHeight = CheckSubtree(Node->Left, Nodes);
    const int RightHeight = CheckSubtree(Node->Right, Nodes);
    if (LeftHeight < 0 || LeftHeight != RightHeight) return -1;
    return LeftHeight + (Node->Color == TNodeColor::clBlack ? 1 : 0);
}

bool Tss_RedBlackTree::CheckInvariants() const {
    if (FRoot && (FRoot->Parent || FRoot->Color != TNodeColor::clBlack)) return false;
    int Nodes = 0;
    if (CheckSubtree(FRoot, Nodes) < 0 || Nodes != FCount) return false;
    // Local order checks miss a key that is out of place further down; an
    // in-order walk does not.
    const TNode* Prev = nullptr;
    for (const TNode* Cur = Minimum(FRoot); Cur; Cur = Successor(const_cast<TNode*>(Cur))) {
        if (Prev && FComparison(Prev->Key, Cur->Key) >= 0) return false;
        Prev = Cur;
    }
    return FSmallest == Minimum(FRoot) && FLargest == Maximum(FRoot);
}

// Compares as integers, since ordering unrelated pointers with < is unspecified. The sign is
// chosen explicitly because a 64-bit difference may not fit an int.
int ComparePointers(const void* Ptr1, const void* Ptr2) {
    const auto A = reinterpret_cast<std::uintptr_t>(Ptr1);
    const auto B = reinterpret_cast<std::uintptr_t>(Ptr2);
    return A < B ? -1 : (A > B ? 1 : 0);
}

TPointerTree::TPointerTree() : FList(std::make_unique<Tss_RedBlackTree>(ComparePointers)) {}

// Sorted, duplicates ignored, A-Z folded (the texts are digits only).
TPointerList::TPointerList() : FList(std::make_unique<TFastStringList>(false, true, false)) {}

QString TPointerList::KeyOf(const void* Item) {
    return QString::number(quint64(reinterpret_cast<std::uintptr_t>(Item)));
}

void TPointerList::Add(void* Item) {
    FList->AddObject(KeyOf(Item), Item);
}

void* TPointerList::GetItem(int Index) const {
    if (Index < 0 || Index >= FList->Count()) return nullptr;
    return FList->Objects(Index);
}

void TPointerList::Delete(int Index) {
    if (Index >= 0 && Index < FList->Count()) FList->Delete(Index);
}

// An absent pointer gives index -1, which Delete ignores.
void TPointerList::DeleteByPointer(const void* Item) {
    Delete(GetItemIndex(Item));
}

int TPointerList::GetItemIndex(const void* Item) const {
    int Index = 0;
    return FList->Find(KeyOf(Item), Index) ? Index : -1;
}
