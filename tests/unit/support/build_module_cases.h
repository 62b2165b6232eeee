// The build-identity cases, the same on every platform: a module of this
// build is used, one of another build (or naming none) is refused as such,
// before anything else of it runs; a missing module is not "another build".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "common/build_identity.h"
#include "platform/program_module.h"

namespace brenwick::test {

// `prefix` + "own_build_module" + `extension` and so on, beside the test.
inline void check_build_modules(const std::string& prefix, const std::string& extension) {
    const auto own =
        platform::load_own_module(prefix + "own_build_module" + extension, "brenwick_test_entry");
    ASSERT_TRUE(own) << own.error().text;
    EXPECT_EQ(reinterpret_cast<int (*)()>(*own)(), 42);

    const auto other =
        platform::load_own_module(prefix + "other_build_module" + extension, "brenwick_test_entry");
    ASSERT_FALSE(other);
    EXPECT_TRUE(other.error().other_build);
    EXPECT_EQ(other.error().text, prefix + "other_build_module" + extension +
                                      " is of build 0.0.1+another-build, the program of build " +
                                      std::string(build_identity()));

    const auto nameless = platform::load_own_module(prefix + "nameless_build_module" + extension,
                                                    "brenwick_test_entry");
    ASSERT_FALSE(nameless);
    EXPECT_TRUE(nameless.error().other_build);
    EXPECT_TRUE(nameless.error().text.ends_with("nameless_build_module" + extension +
                                                " names no build, the program is of build " +
                                                std::string(build_identity())))
        << nameless.error().text;

    const auto missing =
        platform::load_own_module(prefix + "missing_module" + extension, "brenwick_test_entry");
    ASSERT_FALSE(missing);
    EXPECT_FALSE(missing.error().other_build);
    EXPECT_TRUE(missing.error().text.starts_with("cannot load ")) << missing.error().text;

    // The identity: the version, then the build folder's id.
    EXPECT_TRUE(build_identity().starts_with(BRENWICK_BUILD_VERSION "+")) << build_identity();
}

}  // namespace brenwick::test
