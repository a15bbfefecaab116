#include "packages/tovril/src/theme/data_dump.h"

#include <gtest/gtest.h>

using namespace tovril;

TEST(KitThemeData, ThemeBuiltTwiceComparesEqual)
{
    EXPECT_EQ(referenceThemeData(Brightness::light), referenceThemeData(Brightness::light));
}
