/*
 * Pins the JSON shape of the update state and the helpers that change it under UpdaterLock.
 * Revisions count changes, phases drive the retiring latch, mark_installing honours cancellation,
 * offers get fresh ids and cut notes, and CancelSignal runs its callbacks once.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "updates/update_state.hpp"

namespace corvane::updates {
namespace {

TEST(UpdateState, SerialisesAllThirteenMembersInOrderWithNulls) {
  // Keys are camelCase in a fixed order. Unset optionals serialise as null, while notes and
  // currentVersion default to empty text and currentBuild and downloaded default to 0.
  const auto fresh = update_state_json(UpdateState{});
  EXPECT_EQ(fresh.dump(),
            R"({"revision":0,"phase":"idle","retiring":false,"userInitiated":false,"offerId":null,"version":null,)"
            R"("build":null,"notes":"","currentVersion":"","currentBuild":0,"downloaded":0,"total":null,"detail":null})");
  UpdateState offered;
  offered.phase = UpdatePhase::UpToDate;
  offered.offer_id = "0123456789abcdef0123456789abcdef";
  offered.version = "0.2.19";
  offered.build = 21;
  offered.total = 10;
  offered.detail = "x";
  const auto json = update_state_json(offered);
  EXPECT_EQ(json["phase"], "upToDate");
  EXPECT_EQ(json["build"], 21);
  EXPECT_EQ(json["total"], 10);
  EXPECT_EQ(json["detail"], "x");
}

TEST(UpdateState, HelpersCountChangesNotCalls) {
  UpdaterLock record;
  set_installed_version(record, "0.2.18", 20);
  // A repeated call with the same values leaves the revision alone, because only a real change
  // bumps it.
  set_installed_version(record, "0.2.18", 20);
  EXPECT_EQ(snapshot_update_state(record).revision, 1u);
  mark_user_initiated(record);
  mark_user_initiated(record);
  EXPECT_EQ(snapshot_update_state(record).revision, 2u);

  set_update_phase(record, UpdatePhase::Downloading);
  EXPECT_FALSE(snapshot_update_state(record).retiring);
  // Entering Stopping sets the retiring latch.
  set_update_phase(record, UpdatePhase::Stopping);
  EXPECT_TRUE(snapshot_update_state(record).retiring);
  set_update_phase(record, UpdatePhase::Failed);
  EXPECT_TRUE(snapshot_update_state(record).retiring);  // only clear_retiring clears it
  clear_retiring(record);
  EXPECT_FALSE(snapshot_update_state(record).retiring);
  EXPECT_EQ(snapshot_update_state(record).revision, 5u);
}

TEST(UpdateState, MarkInstallingRefusesOnceCancelled) {
  UpdaterLock record;
  record.with([](UpdateRecord& r) { r.cancel = std::make_shared<CancelSignal>(); });
  EXPECT_TRUE(mark_installing(record));
  EXPECT_EQ(snapshot_update_state(record).phase, UpdatePhase::Installing);
  EXPECT_FALSE(snapshot_update_state(record).retiring);  // set directly, the latch untouched

  record.with([](UpdateRecord& r) { r.cancel->cancel(); });
  const auto before = snapshot_update_state(record);
  // Once the signal has fired, mark_installing returns false and leaves the whole state, revision
  // included, as it was. A record already in Cancelled, with no signal set, is refused as well.
  EXPECT_FALSE(mark_installing(record));
  EXPECT_EQ(snapshot_update_state(record), before);

  UpdaterLock cancelled;
  set_update_phase(cancelled, UpdatePhase::Cancelled);
  EXPECT_FALSE(mark_installing(cancelled));
}

TEST(UpdateState, OffersCarryAFreshIdAndNotesCutToEightThousandCharacters) {
  std::string notes;
  // 9000 copies of "é", two bytes each in UTF-8, make 18000 bytes. Keeping 8000 characters keeps
  // the first 16000 bytes, so the cut counts characters, not bytes.
  for (int i = 0; i < 9000; ++i) notes += "é";
  UpdaterLock record;
  UpdateOffer offer;
  offer.release.notes = notes;
  offer.receipt.version = "0.2.19";
  offer.receipt.build = 21;
  const auto id = new_offer_id();
  ASSERT_TRUE(id);
  set_update_available(record, offer, *id);
  const auto state = snapshot_update_state(record);
  EXPECT_EQ(state.phase, UpdatePhase::Available);
  EXPECT_EQ(state.offer_id, *id);
  EXPECT_EQ(state.version, "0.2.19");
  EXPECT_EQ(state.build, 21u);
  EXPECT_EQ(state.notes, notes.substr(0, 16000));

  const std::regex hex32("[0-9a-f]{32}");
  // Ids are 32 lower-case hex characters. 64 draws check the form, and two separate draws differ.
  for (int i = 0; i < 64; ++i) EXPECT_TRUE(std::regex_match(*new_offer_id(), hex32));
  EXPECT_NE(*new_offer_id(), *new_offer_id());
  EXPECT_EQ(cut_release_notes("short"), "short");
}

TEST(UpdateState, CancelSignalWakesEveryWaiterOnce) {
  CancelSignal signal;
  int woken = 0;
  // Every callback registered before cancel runs once when it fires. One registered afterwards
  // runs at once, and a second cancel runs nothing.
  signal.on_cancel([&] { ++woken; });
  signal.on_cancel([&] { ++woken; });
  signal.cancel();
  EXPECT_TRUE(signal.cancelled());
  EXPECT_EQ(woken, 2);
  signal.on_cancel([&] { ++woken; });  // already cancelled: at once
  EXPECT_EQ(woken, 3);
  signal.cancel();
  EXPECT_EQ(woken, 3);
}

}  // namespace
}  // namespace corvane::updates
