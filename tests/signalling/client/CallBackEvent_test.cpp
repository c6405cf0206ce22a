// The event record: blobs copied with one extra zero byte, deep copies,
// items travelling by pointer.
#include "client/CallBackEvent.h"

#include <gtest/gtest.h>

#include <cstring>
#include <utility>

namespace {

using quvsdk::CCallBackEvent;

TEST(CallBackEventTest, StartsWithItsInitialValues) {
  CCallBackEvent event;
  EXPECT_EQ(-1, event.index);
  for (int32_t page : event.pageValues) EXPECT_EQ(-1, page);
  EXPECT_EQ(nullptr, event.data);
  EXPECT_EQ(nullptr, event.items);
  EXPECT_EQ(0u, event.code);
}

TEST(CallBackEventTest, BlobsHoldNBytesAndAZeroAndEmptyIsNotNull) {
  CCallBackEvent event;
  event.SetData(nullptr, 0);
  ASSERT_NE(nullptr, event.data);
  EXPECT_EQ('\0', event.data[0]);
  EXPECT_EQ(0, event.dataLen);

  const char bytes[] = {'a', 'b', 'c'};
  event.SetExtra(bytes, 3);
  EXPECT_STREQ("abc", event.extra);
  EXPECT_EQ(3, event.extraLen);
  event.SetArray(nullptr, 8);  // room without content
  EXPECT_EQ(0, std::memcmp(event.arrayData, "\0\0\0\0\0\0\0\0\0", 9));
  // Replacing a blob with a piece of itself.
  event.SetExtra(event.extra + 1, 2);
  EXPECT_STREQ("bc", event.extra);
}

TEST(CallBackEventTest, CopiesOutliveTheirSourceAndShareOnlyTheItems) {
  const char* texts[] = {"first", "second"};
  CCallBackEvent* source = new CCallBackEvent;
  source->code = 305;
  source->text9 = "json";
  source->SetData("record", 6);
  source->SetArray2("xy", 2);
  source->items = CCallBackEvent::MakeItems(texts, 2);
  source->count = 2;
  source->values[3] = 7;

  CCallBackEvent copy(*source);
  CCallBackEvent assigned;
  assigned = *source;
  char** items = source->items;
  delete source;  // leaves the items alone

  for (CCallBackEvent* event : {&copy, &assigned}) {
    EXPECT_EQ(305u, event->code);
    EXPECT_EQ("json", event->text9);
    EXPECT_STREQ("record", event->data);
    EXPECT_STREQ("xy", event->array2Data);
    EXPECT_EQ(7u, event->values[3]);
    EXPECT_EQ(items, event->items);
  }
  EXPECT_STREQ("second", copy.items[1]);
  copy.ReleaseItems();
  EXPECT_EQ(nullptr, copy.items);

  CCallBackEvent moved(std::move(assigned));
  EXPECT_STREQ("record", moved.data);
  EXPECT_EQ(nullptr, assigned.data);
}

}  // namespace
