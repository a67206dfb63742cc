// The keyboard buffer of the hosts' keyboard watches: fixed room, taken
// when it is made, keystrokes whole and in order.
#include "platform/typed_key_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "testing/refused_allocations.h"

namespace despacer {
namespace {

std::string take_all(TypedKeyQueue& keys) {
  std::string all;
  uint8_t into[7];
  while (const size_t got = keys.take_bytes(into)) all.append(into, into + got);
  return all;
}

// Neither the watch that fills it nor any end that empties it may need
// memory: the queue asks for none from its making on, full or not.
TEST(TypedKeyQueueTest, NeedsNoMemoryFromItsMakingOn) {
  if (!refused_allocations::available()) GTEST_SKIP() << "operator new is the sanitizer's";
  auto room = std::make_unique<unsigned char[]>(sizeof(TypedKeyQueue));
  refused_allocations::refuse_from(1);
  bool refused = false;
  try {
    auto* keys = new (room.get()) TypedKeyQueue;
    for (size_t i = 0; i <= TypedKeyQueue::capacity; ++i) keys->add("\x1b[A");
    uint8_t into[5];
    keys->take_bytes(into);
    keys->take_key();
    keys->carry_input();
    keys->room();
    keys->clear();
    keys->~TypedKeyQueue();
  } catch (const std::bad_alloc&) {
    refused = true;
  }
  const long asked = refused_allocations::counted();
  refused_allocations::refuse_none();
  EXPECT_FALSE(refused);
  EXPECT_EQ(asked, 0);
}

TEST(TypedKeyQueueTest, HoldsItsRoomAndNoMoreTakingEachKeystrokeWhole) {
  TypedKeyQueue keys;
  EXPECT_EQ(keys.room(), TypedKeyQueue::capacity);
  std::string added;
  // Three-byte keys up to the last two bytes of room: a fourth does not
  // fit, and nothing of it is added.
  while (keys.room() >= 3) {
    const std::string key = {'\x1b', 'O', static_cast<char>('A' + added.size() % 26)};
    ASSERT_TRUE(keys.add(key));
    added += key;
  }
  EXPECT_EQ(keys.room(), TypedKeyQueue::capacity % 3);
  EXPECT_FALSE(keys.add("\x1b[B"));
  EXPECT_EQ(keys.room(), TypedKeyQueue::capacity % 3);
  // A single byte still fits; then the queue is full.
  EXPECT_TRUE(keys.add("x"));
  added += "x";
  // Taking bytes across the end of the room and around it keeps the
  // order; what is taken makes room again.
  uint8_t two[2];
  ASSERT_EQ(keys.take_bytes(two), 2u);
  EXPECT_EQ(std::string(two, two + 2), added.substr(0, 2));
  EXPECT_TRUE(keys.add("yz"));
  added += "yz";
  EXPECT_EQ(take_all(keys), added.substr(2));
  EXPECT_EQ(keys.room(), TypedKeyQueue::capacity);
}

TEST(TypedKeyQueueTest, TakesWhatIsLeftOfAKeystrokeAsOne) {
  TypedKeyQueue keys;
  keys.add("\x1b[15~");
  keys.add("a");
  uint8_t one[1];
  ASSERT_EQ(keys.take_bytes(one), 1u);
  EXPECT_EQ(one[0], 0x1b);
  // The rest of the function key, then the letter.
  EXPECT_TRUE(keys.take_key());
  ASSERT_EQ(keys.take_bytes(one), 1u);
  EXPECT_EQ(one[0], 'a');
  EXPECT_FALSE(keys.take_key());
  keys.add("bc");
  keys.clear();
  EXPECT_FALSE(keys.take_key());
  EXPECT_EQ(keys.room(), TypedKeyQueue::capacity);
}

}  // namespace
}  // namespace despacer
