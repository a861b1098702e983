#include <gtest/gtest.h>

#include "core/port.h"

TEST(Platform, TypeSizes) {
  EXPECT_EQ(sizeof(bool8), 1u);
  EXPECT_EQ(sizeof(int32), 4u);
  EXPECT_EQ(sizeof(void *), 8u);
}
