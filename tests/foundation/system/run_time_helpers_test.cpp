/*
 * Checks that SafeFreeAndNil empties a unique or raw pointer before the object's destructor runs,
 * ignores an empty one and swallows what a destructor throws, and that GLOBAL_REGEXP hands out one
 * shared, case-insensitive expression.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "foundation/reg_expressions.h"
#include "foundation/safe_free.h"

namespace {

// Records whether the variable that held it was already empty when it died.
struct TProbe {
    std::function<bool()> FHolderIsEmpty;
    bool* FSawEmpty;
    ~TProbe() { *FSawEmpty = FHolderIsEmpty(); }
};

TEST(SafeFreeAndNil, EmptiesAUniquePointerBeforeTheDestructorRuns) {
    std::unique_ptr<TProbe> holder;
    bool sawEmpty = false;
    // The lambda refers to the variable itself, so it reports the variable's state at the moment
    // of destruction; holder must therefore exist before the probe is made.
    holder.reset(new TProbe{[&holder] { return holder == nullptr; }, &sawEmpty});
    SafeFreeAndNil(holder);
    EXPECT_TRUE(sawEmpty);
    EXPECT_EQ(holder, nullptr);
    SafeFreeAndNil(holder);  // already empty: nothing
}

TEST(SafeFreeAndNil, EmptiesARawPointerBeforeTheDestructorRuns) {
    TProbe* holder = nullptr;
    bool sawEmpty = false;
    holder = new TProbe{[&holder] { return holder == nullptr; }, &sawEmpty};
    SafeFreeAndNil(holder);
    EXPECT_TRUE(sawEmpty);
    EXPECT_EQ(holder, nullptr);
    SafeFreeAndNil(holder);
}

struct TThrowing {
    // Destructors are noexcept unless told otherwise, and the throw would then end the program
    // before SafeFreeAndNil could catch it.
    ~TThrowing() noexcept(false) { throw std::runtime_error("destructor failed"); }
};

TEST(SafeFreeAndNil, SwallowsAnErrorOfTheDestructor) {
    auto owned = std::make_unique<TThrowing>();
    EXPECT_NO_THROW(SafeFreeAndNil(owned));
    EXPECT_EQ(owned, nullptr);
    TThrowing* raw = new TThrowing;
    EXPECT_NO_THROW(SafeFreeAndNil(raw));
    EXPECT_EQ(raw, nullptr);
}

TEST(GLOBAL_REGEXP, IsOneCaseInsensitiveObject) {
    QRegularExpression& first = GLOBAL_REGEXP();
    EXPECT_EQ(&first, &GLOBAL_REGEXP());
    EXPECT_TRUE(first.patternOptions() & QRegularExpression::CaseInsensitiveOption);
    first.setPattern("^abc$");
    // Only the lower-case pattern was set, so this match shows that setPattern leaves the options
    // alone.
    EXPECT_TRUE(first.match("ABC").hasMatch());
}

}  // namespace
