/*
 * Pins down how a store with a limit, here 100, counts the room its holders take. A charge takes
 * room when made and returns it when it shrinks, is given back, is overwritten or is destroyed,
 * while a move passes the room on without counting it twice. Texts draw on the same store and
 * follow the same rule. The fixture gives each test a fresh store, so totals start from zero.
 */
#include "services/text_store.h"

#include <gtest/gtest.h>

#include <optional>
#include <utility>

#include "services/text.h"
#include "support/raised_error.h"

namespace despacer {
namespace {

using testing::ThrowingFailureSink;

class TextStoreTest : public ::testing::Test {
 protected:
  ThrowingFailureSink failures;
  TextStore store{failures, 100};
};

TEST_F(TextStoreTest, ChargeHoldsItsRoomUntilDroppedAndMovesWithItsHolder) {
  {
    StoreCharge first = store.charge(30);
    EXPECT_EQ(store.used(), 30u);
    StoreCharge taken_over = std::move(first);
    EXPECT_EQ(store.used(), 30u) << "moving hands the room over, it takes none";
    EXPECT_EQ(first.bytes(), 0u);
    EXPECT_EQ(taken_over.bytes(), 30u);
    StoreCharge second = store.charge(20);
    // The total is 50 here; the assignment drops the 30 held before and takes over the 20, leaving
    // 20.
    taken_over = std::move(second);
    EXPECT_EQ(store.used(), 20u) << "the room held before goes back";
  }
  EXPECT_EQ(store.used(), 0u);
}

TEST_F(TextStoreTest, ChargeChangesAndGivesBackPart) {
  StoreCharge charge = store.charge(10);
  charge.change_to(60);
  EXPECT_EQ(store.used(), 60u);
  charge.change_to(5);
  EXPECT_EQ(store.used(), 5u);
  charge.give_back(5);
  EXPECT_EQ(store.used(), 0u);
  EXPECT_EQ(charge.bytes(), 0u);
}

TEST_F(TextStoreTest, RoomThatDoesNotFitRaisesOrIsRefused) {
  StoreCharge most = store.charge(90);
  // 90 + 11 is 101, one above the limit; try_charge below refuses the same amount without raising.
  EXPECT_RAISES(store.charge(11), 14);
  EXPECT_RAISES(most.change_to(101), 14);
  EXPECT_EQ(most.bytes(), 90u) << "a failed change keeps what was held";
  EXPECT_EQ(store.try_charge(11), std::nullopt);
  std::optional<StoreCharge> rest = store.try_charge(10);
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(store.used(), 100u);
  rest.reset();
  EXPECT_EQ(store.used(), 90u);
}

TEST_F(TextStoreTest, TextsHoldTheirRoomAsChargesDo) {
  Text kept(store, "abcd");  // 6 with its length word
  {
    Text moved(store, "0123456789");
    // The store holds 6 + 12 = 18 here; the assignment returns the 6.
    kept = std::move(moved);
    EXPECT_EQ(store.used(), 12u);
  }
  EXPECT_EQ(store.used(), 12u) << "the moved-from text holds nothing";
  const Text copy(kept);
  EXPECT_EQ(store.used(), 24u);
}

TEST_F(TextStoreTest, GivingBackMoreThanIsHeldIsCaughtInADebugBuild) {
#ifdef NDEBUG
  GTEST_SKIP() << "only a debug build checks the callers";
#else
  EXPECT_DEATH(
      {
        StoreCharge charge = store.charge(10);
        charge.give_back(11);
      },
      "");
#endif
}

}  // namespace
}  // namespace despacer
