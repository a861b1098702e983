/*
 * Checks BMessage as a typed store of named fields and as a flat run of bytes. The tests fill a
 * message, flatten it and read it back into another, then feed Unflatten damaged input. A failed
 * Unflatten must leave the receiving message as it was, while a successful one replaces all of it.
 */
#include <gtest/gtest.h>

#include "kit/Message.h"

TEST(KitMessage, FieldsRoundTripThroughFlatten) {
  BMessage m(fourcc("mvlo"));
  ASSERT_EQ(m.AddInt8("mode", -3), B_OK);
  ASSERT_EQ(m.AddInt32("key", 87), B_OK);
  // A second value under the same name is appended, not written over the first; index 1 finds it
  // below.
  ASSERT_EQ(m.AddInt32("key", 98), B_OK);
  ASSERT_EQ(m.AddString("name", "Mirvak"), B_OK);
  entry_ref ref("/tmp/game.sfc");
  ASSERT_EQ(m.AddRef("refs", &ref), B_OK);
  int dummy;
  ASSERT_EQ(m.AddPointer("source", &dummy), B_OK);

  std::vector<uint8_t> flat = m.Flatten();
  BMessage back;
  ASSERT_EQ(back.Unflatten(flat.data(), flat.size()), B_OK);
  EXPECT_EQ(back.what, fourcc("mvlo"));
  int8_t i8 = 0;
  int32_t i32 = 0;
  EXPECT_EQ(back.FindInt8("mode", &i8), B_OK);
  EXPECT_EQ(i8, -3);
  EXPECT_EQ(back.FindInt32("key", 1, &i32), B_OK);
  EXPECT_EQ(i32, 98);
  std::string s;
  EXPECT_EQ(back.FindString("name", &s), B_OK);
  EXPECT_EQ(s, "Mirvak");
  entry_ref r2;
  EXPECT_EQ(back.FindRef("refs", &r2), B_OK);
  EXPECT_EQ(r2.path, "/tmp/game.sfc");
  void *p = nullptr;
  EXPECT_NE(back.FindPointer("source", &p), B_OK) << "pointers stay in memory";
  // Equal bytes although back has no pointer field: the pointer adds nothing to the flat form, and
  // the rest survives a second trip unchanged.
  EXPECT_EQ(back.Flatten(), m.Flatten());
}

TEST(KitMessage, TypesAndReplaceAreChecked) {
  BMessage m;
  m.AddInt8("a", 1);
  int32_t v;
  EXPECT_NE(m.FindInt32("a", &v), B_OK);
  // The first value fixes the type of a name, so an int32 cannot join the int8 already there.
  EXPECT_NE(m.AddInt32("a", 2), B_OK);
  EXPECT_EQ(m.ReplaceInt8("a", 5), B_OK);
  // Replacing needs an existing field and does not create one.
  EXPECT_EQ(m.ReplaceInt8("missing", 5), B_NAME_NOT_FOUND);
  int8_t b;
  EXPECT_EQ(m.FindInt8("a", &b), B_OK);
  EXPECT_EQ(b, 5);
  EXPECT_NE(m.FindInt8("a", 1, &b), B_OK);
}

TEST(KitMessage, DamagedBytesFailAndLeaveTheMessage) {
  BMessage m(7);
  m.AddInt32("k_up0", 87);
  m.AddString("s", "hello");
  std::vector<uint8_t> flat = m.Flatten();
  // Its own code and field differ from those in the flat bytes, so a partial read would show.
  BMessage target(42);
  target.AddInt8("keep", 1);
  // Every truncation, and garbage, fail without touching the target.
  for (size_t n = 0; n < flat.size(); n++)
    EXPECT_EQ(target.Unflatten(flat.data(), n), B_BAD_VALUE) << n;
  std::vector<uint8_t> garbage(64, 0xAB);
  EXPECT_EQ(target.Unflatten(garbage.data(), garbage.size()), B_BAD_VALUE);
  std::vector<uint8_t> longer = flat;
  longer.push_back(0);
  // The input must be used up exactly: even one extra byte at the end is refused.
  EXPECT_EQ(target.Unflatten(longer.data(), longer.size()), B_BAD_VALUE);
  // A huge stated value size must not be believed.
  std::vector<uint8_t> huge = flat;
  huge[huge.size() - 9] = 0xFF;
  huge[huge.size() - 8] = 0xFF;
  EXPECT_EQ(target.Unflatten(huge.data(), huge.size()), B_BAD_VALUE);
  EXPECT_EQ(target.what, 42u);
  EXPECT_TRUE(target.HasField("keep"));
  EXPECT_EQ(target.Unflatten(flat.data(), flat.size()), B_OK);
  // The field "keep" is gone now, as reading replaces the old fields and does not merge them.
  EXPECT_EQ(target, m);
}
