/*
 * Checks that StateStore keeps at most one shared_ptr per type. manage() registers only the first
 * non-empty value and answers whether it did. get() answers null when no value is registered, and
 * require() answers a reference or throws std::logic_error.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "app/state_store.hpp"

namespace corvane {
namespace {

struct Counter {
  int value = 0;
};

TEST(StateStore, HoldsOneValuePerTypeAndKeepsTheFirst) {
  StateStore store;
  EXPECT_EQ(store.get<Counter>(), nullptr);

  auto first = std::make_shared<Counter>(Counter{1});
  EXPECT_TRUE(store.manage(first));
  // A second value of the same type is refused, and the first stays in place.
  EXPECT_FALSE(store.manage(std::make_shared<Counter>(Counter{2})));
  EXPECT_EQ(store.get<Counter>(), first);
  EXPECT_EQ(store.get<Counter>()->value, 1);

  // Another type has a slot of its own.
  EXPECT_TRUE(store.manage(std::make_shared<std::string>("tray")));
  EXPECT_EQ(*store.get<std::string>(), "tray");
  EXPECT_EQ(store.get<Counter>()->value, 1);

  // An empty shared_ptr is refused and leaves the slot for its type empty.
  EXPECT_FALSE(store.manage(std::shared_ptr<double>())) << "an empty value is not registered";
  EXPECT_EQ(store.get<double>(), nullptr);
}

TEST(StateStore, RequireAnswersTheRegisteredValueAndThrowsWithoutOne) {
  StateStore store;
  EXPECT_THROW(store.require<Counter>(), std::logic_error);
  store.manage(std::make_shared<Counter>(Counter{7}));
  EXPECT_EQ(store.require<Counter>().value, 7);
}

}  // namespace
}  // namespace corvane
