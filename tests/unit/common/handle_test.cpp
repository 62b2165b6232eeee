// The one owner of C handles: every value it was given is released exactly
// once, by the release function of its type, whichever way it goes (the
// end of scope, a move, a reset, an out parameter); one given up is not.
#include "common/handle.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace brenwick {
namespace {

std::vector<int*> g_released;

void record_release(int* value) {
    g_released.push_back(value);
}

using counted = handle<int, record_release>;

TEST(handle, releases_each_value_once_whichever_way_it_goes) {
    int a = 0;
    int b = 0;
    int c = 0;
    g_released.clear();
    {
        counted first(&a);
        counted second(std::move(first));
        EXPECT_FALSE(first);
        EXPECT_EQ(second.get(), &a);
        EXPECT_TRUE(g_released.empty()) << "a move releases nothing";

        counted third(&b);
        third = std::move(second);  // b goes, a moves over
        EXPECT_EQ(g_released, std::vector<int*>{&b});
        counted& same = third;
        third = std::move(same);  // to itself: nothing happens
        EXPECT_EQ(third.get(), &a);

        int** slot = third.out();  // a goes before the call writes
        EXPECT_EQ(g_released, (std::vector<int*>{&b, &a}));
        *slot = &c;
        EXPECT_EQ(third.get(), &c);
    }
    EXPECT_EQ(g_released, (std::vector<int*>{&b, &a, &c}));
}

TEST(handle, a_value_given_up_or_never_held_is_not_released) {
    int a = 0;
    g_released.clear();
    {
        counted empty;
        counted given_up(&a);
        EXPECT_EQ(given_up.release(), &a);
        EXPECT_FALSE(given_up);
        empty.reset();
    }
    EXPECT_TRUE(g_released.empty());
}

}  // namespace
}  // namespace brenwick
