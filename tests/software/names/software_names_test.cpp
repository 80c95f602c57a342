#include "software/software_names.h"

#include <gtest/gtest.h>

using namespace InstalledApps;

TEST(SoftwareNamesTables, HaveTheirSizes) {
    EXPECT_EQ(KnownNames.size(), 179u);
    EXPECT_EQ(DangerousNames.size(), 199u);
}
