/*
 * Tests the red-black tree of pointers and the two registries TPointerTree and TPointerList. Small
 * integers are cast to pointers and used as keys, and the results are compared with fixed
 * expectations or with a std::set that receives the same additions and deletions. The seeded runs
 * repeat exactly, so a failure can be replayed from the seed. The tree orders by address, whereas
 * the list orders by the address written as text.
 */
#include "components/pointer_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <set>
#include <vector>

namespace {

// The keys are made-up addresses that are compared but must not be dereferenced.
void* P(std::uintptr_t Address) {
    return reinterpret_cast<void*>(Address);
}
std::uintptr_t A(const void* Pointer) {
    return reinterpret_cast<std::uintptr_t>(Pointer);
}

// Iterate starts at the root and not at the smallest key, so the keys are sorted here before they
// are compared. The callback returns true to keep the walk going.
std::vector<std::uintptr_t> InOrder(const TPointerTree& Tree) {
    std::vector<std::uintptr_t> Keys;
    Tree.Iterate(&Keys, [](void* UserData, void* Key) {
        static_cast<std::vector<std::uintptr_t>*>(UserData)->push_back(A(Key));
        return true;
    });
    std::sort(Keys.begin(), Keys.end());
    return Keys;
}

}  // namespace

TEST(RedBlackTree, EmptyTreeAnswersNothing) {
    Tss_RedBlackTree Tree(ComparePointers);
    EXPECT_EQ(Tree.FirstKey(), nullptr);
    EXPECT_EQ(Tree.LastKey(), nullptr);
    EXPECT_EQ(Tree.Find(P(8)), nullptr);
    EXPECT_FALSE(Tree.Delete(P(8)));
    EXPECT_EQ(Tree.Count(), 0);
    int Calls = 0;
    Tree.Iterate(&Calls, [](void* Count, void*) {
        ++*static_cast<int*>(Count);
        return true;
    });
    EXPECT_EQ(Calls, 0);
    EXPECT_TRUE(Tree.CheckInvariants());
}

TEST(RedBlackTree, AddingAPresentKeyReturnsItsNode) {
    Tss_RedBlackTree Tree(ComparePointers);
    for (std::uintptr_t K : {50, 20, 80}) Tree.Add(P(K));
    TNode* Existing = Tree.Find(P(20));
    // A duplicate yields the node already in the tree, so a caller can use the result of Add
    // without asking first whether the key was there.
    EXPECT_EQ(Tree.Add(P(20)), Existing);
    EXPECT_EQ(Tree.Count(), 3);
    EXPECT_EQ(Tree.FirstKey(), P(20));
    EXPECT_EQ(Tree.LastKey(), P(80));
    EXPECT_TRUE(Tree.CheckInvariants());
}

TEST(RedBlackTree, SingleKeyIsBothEndsAndRemovingItEmpties) {
    Tss_RedBlackTree Tree(ComparePointers);
    Tree.Add(P(7));
    EXPECT_EQ(Tree.FirstKey(), P(7));
    EXPECT_EQ(Tree.LastKey(), P(7));
    EXPECT_TRUE(Tree.Delete(P(7)));
    EXPECT_EQ(Tree.Count(), 0);
    // With the last key gone both ends must be null again, or a walk would start at a node that no
    // longer exists.
    EXPECT_EQ(Tree.FirstNode(), nullptr);
    EXPECT_EQ(Tree.LastNode(), nullptr);
    EXPECT_TRUE(Tree.CheckInvariants());
}

TEST(RedBlackTree, RemovingTheEndsMovesThemInwards) {
    Tss_RedBlackTree Tree(ComparePointers);
    for (std::uintptr_t K : {40, 10, 30, 20, 50}) Tree.Add(P(K));
    EXPECT_TRUE(Tree.Delete(P(10)));
    EXPECT_EQ(Tree.FirstKey(), P(20));
    EXPECT_TRUE(Tree.Delete(P(50)));
    EXPECT_EQ(Tree.LastKey(), P(40));
    EXPECT_TRUE(Tree.CheckInvariants());
}

TEST(RedBlackTree, DrainingFromTheFirstKeyVisitsAscending) {
    Tss_RedBlackTree Tree(ComparePointers);
    std::mt19937 Random(7);
    // The set drops duplicates, so the loop below runs until there are 500 distinct keys. Adding 1
    // keeps out zero, which would become the null pointer that FirstKey returns for an empty tree
    // and would end the draining early.
    std::set<std::uintptr_t> Keys;
    while (Keys.size() < 500) Keys.insert(std::uintptr_t(Random() % 100000 + 1));
    for (std::uintptr_t K : Keys) Tree.Add(P(K));
    std::vector<std::uintptr_t> Drained;
    while (void* First = Tree.FirstKey()) {
        Drained.push_back(A(First));
        // A failed deletion would leave the same first key in place and the loop would not end,
        // hence the fatal assertion.
        ASSERT_TRUE(Tree.Delete(First));
    }
    EXPECT_EQ(Drained, std::vector<std::uintptr_t>(Keys.begin(), Keys.end()));
    EXPECT_EQ(Tree.Count(), 0);
}

TEST(RedBlackTree, NextNodeWalksTheKeysInOrderAfterAddsAndDeletes) {
    for (unsigned Seed : {3u, 11u}) {
        std::mt19937 Random(Seed);
        Tss_RedBlackTree Tree(ComparePointers);
        std::set<std::uintptr_t> Model;
        for (int Step = 0; Step < 3000; ++Step) {
            // 3000 steps over 900 possible keys make repeated additions and deletions of absent
            // keys common. Two steps in three add, so the tree still grows.
            const std::uintptr_t Key = Random() % 900 + 1;
            if (Random() % 3 != 0) {
                Tree.Add(P(Key));
                Model.insert(Key);
            } else {
                Tree.Delete(P(Key));
                Model.erase(Key);
            }
        }
        std::vector<std::uintptr_t> Walked;
        for (const TNode* N = Tree.FirstNode(); N; N = Tss_RedBlackTree::NextNode(N))
            Walked.push_back(A(N->Key));
        EXPECT_EQ(Walked, std::vector<std::uintptr_t>(Model.begin(), Model.end())) << "seed " << Seed;
    }
    Tss_RedBlackTree Empty(ComparePointers);
    EXPECT_EQ(Empty.FirstNode(), nullptr);
}

TEST(RedBlackTree, IterateIsPreOrderAndStopsAtOnce) {
    Tss_RedBlackTree Tree(ComparePointers);
    for (std::uintptr_t K = 1; K <= 7; ++K) Tree.Add(P(K));
    std::vector<std::uintptr_t> Visited;
    Tree.Iterate(&Visited, [](void* UserData, void* Key) {
        static_cast<std::vector<std::uintptr_t>*>(UserData)->push_back(A(Key));
        // Returning false asks Iterate to stop, so one key is recorded although seven are present.
        return false;
    });
    ASSERT_EQ(Visited.size(), 1u);
    EXPECT_EQ(P(Visited[0]), Tree.Find(P(Visited[0]))->Key);
    EXPECT_EQ(Tree.Find(P(Visited[0]))->Parent, nullptr);  // the root comes first
}

TEST(RedBlackTree, SeededRandomRunsAgreeWithStdSet) {
    for (unsigned Seed : {1u, 2u, 3u, 42u, 2024u}) {
        std::mt19937 Random(Seed);
        Tss_RedBlackTree Tree(ComparePointers);
        std::set<std::uintptr_t> Model;
        for (int Step = 0; Step < 4000; ++Step) {
            const std::uintptr_t Key = Random() % 700 + 1;
            // Cases 0 and 1 both add, which makes additions twice as likely as deletions.
            switch (Random() % 3) {
                case 0:
                case 1: {
                    TNode* Node = Tree.Add(P(Key));
                    Model.insert(Key);
                    ASSERT_EQ(A(Node->Key), Key);
                    break;
                }
                default:
                    // The set's erase returns the number of keys removed, 0 or 1, which must agree
                    // with whether Delete reports a removal.
                    ASSERT_EQ(Tree.Delete(P(Key)), Model.erase(Key) == 1)
                        << "seed " << Seed << " step " << Step;
            }
            ASSERT_EQ(Tree.Count(), int(Model.size()));
            ASSERT_EQ(Tree.Exists(P(Key)), Model.count(Key) == 1);
            // An empty tree answers null, which reads as address 0. Keys start at 1, so 0 cannot
            // be mistaken for a real key.
            ASSERT_EQ(A(Tree.FirstKey()), Model.empty() ? 0 : *Model.begin());
            ASSERT_EQ(A(Tree.LastKey()), Model.empty() ? 0 : *Model.rbegin());
            if (Step % 50 == 0) {
                ASSERT_TRUE(Tree.CheckInvariants()) << "seed " << Seed << " step " << Step;
            }
        }
        ASSERT_TRUE(Tree.CheckInvariants());
        Tree.Clear();
        EXPECT_EQ(Tree.Count(), 0);
        EXPECT_TRUE(Tree.CheckInvariants());
    }
}

TEST(RedBlackTree, NodesKeepTheirKeysWhenOthersAreRemoved) {
    Tss_RedBlackTree Tree(ComparePointers);
    std::vector<TNode*> Nodes;
    // Keys go in as 1, 2, 3 and so on, so the node of key K is at Nodes[K - 1].
    for (std::uintptr_t K = 1; K <= 64; ++K) Nodes.push_back(Tree.Add(P(K)));
    for (std::uintptr_t K = 1; K <= 64; K += 2) Tree.Delete(P(K));
    // Callers may hold on to a node, so deleting one key must relink nodes and not copy a key from
    // one node into another. After the odd keys are gone, the nodes collected for the even ones
    // must still carry their own keys.
    for (std::uintptr_t K = 2; K <= 64; K += 2) EXPECT_EQ(Nodes[K - 1]->Key, P(K));
    EXPECT_TRUE(Tree.CheckInvariants());
}

TEST(PointerTree, RegistersEachPointerOnce) {
    TPointerTree Tree;
    Tree.Add(P(300));
    Tree.Add(P(100));
    Tree.Add(P(300));
    EXPECT_EQ(Tree.Count(), 2);
    // Added as 300, 100, 300: the repeat is ignored, and the first pointer is the lowest address,
    // not the earliest added.
    EXPECT_EQ(Tree.First(), P(100));
    EXPECT_EQ(Tree.Last(), P(300));
    EXPECT_TRUE(Tree.ItemExists(P(300)));
    EXPECT_TRUE(Tree.DeleteByPointer(P(300)));
    EXPECT_FALSE(Tree.DeleteByPointer(P(300)));
    EXPECT_EQ(InOrder(Tree), std::vector<std::uintptr_t>{100});
    Tree.Clear();
    EXPECT_EQ(Tree.First(), nullptr);
}

TEST(PointerList, OrdersByTheTextOfTheAddress) {
    TPointerList List;
    List.Add(P(9000000));
    List.Add(P(10000000));
    List.Add(P(9000000));
    ASSERT_EQ(List.Count(), 2);
    // As decimal text "10000000" sorts before "9000000", because the first characters decide and 1
    // comes before 9. By number the order would be the reverse, so addresses with different digit
    // counts tell the two orders apart.
    EXPECT_EQ(List.GetItem(0), P(10000000));
    EXPECT_EQ(List.GetItem(1), P(9000000));
    EXPECT_EQ(List.GetItemIndex(P(9000000)), 1);
    EXPECT_TRUE(List.ItemExists(P(10000000)));
}

TEST(PointerList, OutOfRangeAndAbsentChangeNothing) {
    TPointerList List;
    List.Add(P(4718592));
    EXPECT_EQ(List.GetItem(-1), nullptr);
    EXPECT_EQ(List.GetItem(List.Count()), nullptr);
    // With one entry at index 0, the indexes -1 and 1 lie directly outside the range on either
    // side.
    List.Delete(-1);
    List.Delete(1);
    List.DeleteByPointer(P(5));
    EXPECT_EQ(List.Count(), 1);
    EXPECT_EQ(List.GetItemIndex(P(5)), -1);
    EXPECT_FALSE(List.ItemExists(P(5)));
    List.DeleteByPointer(P(4718592));
    EXPECT_EQ(List.Count(), 0);
}
