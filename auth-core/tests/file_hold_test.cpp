/*
 * Tests two in-memory stores of picked file bytes. FileHolds hands out hex tokens for single
 * picked files and limits their count, per-file size and total size. It lets a hold be taken and
 * released, expires idle holds and drops all of them when the session generation moves.
 * ImportHolds gathers import files and hands them out as one ordered batch between begin_send and
 * end_send. Every test passes explicit steady-clock instants instead of waiting, and reads the
 * generation through a lambda so a test can change it midway.
 */
#include "file_hold.h"

#include <gtest/gtest.h>

namespace velmora {
namespace {

using namespace std::chrono_literals;

// The gen lambda captures this, so a copy of a Holds would still read the original's generation;
// the tests only use each one in place.
struct Holds {
    FileHolds store;
    std::uint64_t generation = 1;
    SteadyClock::time_point t0{};
    GenerationReader gen = [this] { return generation; };
    // Replaceable so a test can make every token draw collide.
    RandomHex random = random_hex;

    // Stamps the hold with the fixture's current generation, so a pick made after a generation
    // bump is current again; the store's error code comes back unchanged.
    Result<HeldFile, std::string_view> pick(SharedBytes data, SteadyClock::time_point at) {
        HeldFile f;
        f.name = "a.jpg";
        f.data = std::move(data);
        f.generation = generation;
        return store.insert(f, gen, at, random);
    }
};

SharedBytes bytes(std::size_t n) {
    // One shared buffer can be inserted several times, as the eight big picks below reuse the same
    // one.
    return std::make_shared<const std::string>(n, 'x');
}

TEST(FileHolds, CountAndTotalLimits) {
    Holds h;
    auto big = bytes(FileHolds::kMaxFileBytes);
    for (int i = 0; i < 8; ++i) ASSERT_TRUE(h.pick(big, h.t0).ok());
    // 8 × 15 MiB held; a ninth would pass 128 MiB.
    EXPECT_EQ(h.pick(big, h.t0).error(), "tooMany");
    // One-byte files still fit under the byte total, so twelve holds are accepted and only the
    // thirteenth is refused, on count.
    for (int i = 8; i < 12; ++i) ASSERT_TRUE(h.pick(bytes(1), h.t0).ok());
    EXPECT_EQ(h.pick(bytes(1), h.t0).error(), "tooMany");
    EXPECT_EQ(h.store.count(), 12u);
    // With the store already full, empty and oversize data still get their own codes, so the size
    // checks run before the count and total checks.
    EXPECT_EQ(h.pick(bytes(0), h.t0).error(), "empty");
    EXPECT_EQ(h.pick(bytes(FileHolds::kMaxFileBytes + 1), h.t0).error(), "tooLarge");
}

TEST(FileHolds, TokensAreFreshHexAndCollisionsGiveUpAfterFourDraws) {
    Holds h;
    auto first = h.pick(bytes(3), h.t0);
    ASSERT_TRUE(first.ok());
    // Token and request id suffix come from separate draws, so a repeated draw would show as equal
    // strings.
    EXPECT_TRUE(is_token(first->token));
    EXPECT_EQ(first->upload_request_id.substr(0, 4), "dsf-");
    EXPECT_TRUE(is_token(first->upload_request_id.substr(4)));
    EXPECT_NE(first->token, first->upload_request_id.substr(4));

    int draws = 0;
    // Every draw returns a token that is already held, so insert keeps colliding; it stops after
    // four draws and reports tooMany instead of looping.
    h.random = [&](std::size_t) {
        ++draws;
        return first->token;
    };
    EXPECT_EQ(h.pick(bytes(3), h.t0).error(), "tooMany");
    EXPECT_EQ(draws, 4);
}

TEST(FileHolds, ExpiryPurgesIdleHoldsButNotOnesInUse) {
    Holds h;
    auto idle = h.pick(bytes(3), h.t0).value();
    auto busy = h.pick(bytes(3), h.t0).value();
    // A taken hold stays in use until released, and a second take of it is refused as busy.
    ASSERT_TRUE(h.store.take(busy.token, 1, h.t0 + 10s).ok());
    EXPECT_EQ(h.store.take(busy.token, 1, h.t0 + 11s).error(), "busy");
    // 899 s is one second inside the idle hold's 900 s lifetime.
    EXPECT_TRUE(h.store.take(idle.token, 1, h.t0 + 899s).ok());
    h.store.release(idle.token, Release::Keep, h.t0 + 899s);  // extends to 899 + 300
    EXPECT_TRUE(h.store.take(idle.token, 1, h.t0 + 1198s).ok());
    h.store.release(idle.token, Release::Keep, h.t0 + 1198s);
    // The second release pushed the idle deadline to 1198 + 300 = 1498 s, so at 1800 s that hold
    // is purged; busy was never released and stays.
    EXPECT_EQ(h.store.take(idle.token, 1, h.t0 + 1800s).error(), "unknownToken");
    EXPECT_EQ(h.store.count(), 1u);  // the hold in use outlived its 900 s
}

TEST(FileHolds, RetryExtensionNeverPassesThirtyMinutesNorMovesEarlier) {
    struct Case {
        std::chrono::seconds failed_at;
        std::chrono::seconds alive_until;  // still there one second before, gone at
    } cases[] = {{14min, 19min}, {28min, 30min}, {1min, 15min}};
    for (const auto& c : cases) {
        Holds h;
        auto f = h.pick(bytes(3), h.t0).value();
        // The upload began early; a long one is never purged for age while it runs.
        ASSERT_TRUE(h.store.take(f.token, 1, h.t0 + 30s).ok());
        h.store.release(f.token, Release::Keep, h.t0 + c.failed_at);
        // Discarding a token that was never handed out changes nothing by itself and only lets the
        // store sweep expired holds at that instant.
        h.store.discard("0000000000000000000000000000000f", 1, h.t0 + c.alive_until - 1s);
        EXPECT_EQ(h.store.count(), 1u) << c.failed_at.count();
        h.store.discard("0000000000000000000000000000000f", 1, h.t0 + c.alive_until);
        EXPECT_EQ(h.store.count(), 0u) << c.failed_at.count();
    }
}

TEST(FileHolds, SessionChangeDropsEveryHoldEvenInUse) {
    Holds h;
    auto a = h.pick(bytes(3), h.t0).value();
    auto b = h.pick(bytes(3), h.t0).value();
    ASSERT_TRUE(h.store.take(b.token, 1, h.t0).ok());
    // The next store call sees generation 2 and clears every hold, including b while it is taken.
    h.generation = 2;
    EXPECT_EQ(h.store.take(a.token, 2, h.t0).error(), "sessionChanged");
    EXPECT_EQ(h.store.count(), 0u);
    // A pick whose dialog started before the change is refused under the mutex.
    HeldFile stale;
    stale.data = bytes(3);
    stale.generation = 1;
    // The hold carries generation 1 while the reader now returns 2.
    EXPECT_EQ(h.store.insert(stale, h.gen, h.t0, h.random).error(), "sessionChanged");
}

// ImportHolds.insert takes the generation at pick time and the reader separately, so the fixture
// passes both.
struct Imports {
    ImportHolds store;
    std::uint64_t generation = 1;
    GenerationReader gen = [this] { return generation; };
    SteadyClock::time_point t0{};

    Result<ImportHold, std::string_view> pick(std::size_t n, SteadyClock::time_point at) {
        ImportHold h;
        h.data = bytes(n);
        return store.insert(h, generation, gen, at, random_hex);
    }
};

TEST(ImportHolds, LimitsAndSendChecksInOrder) {
    Imports im;
    std::vector<std::string> tokens;
    // Four picks of the largest allowed size fill the byte total, so even one more byte is
    // refused.
    for (int i = 0; i < 4; ++i) tokens.push_back(im.pick(ImportHolds::kMaxFileBytes, im.t0)->token);
    EXPECT_EQ(im.pick(1, im.t0).error(), "totalTooLarge");  // 80 MiB held already
    ASSERT_TRUE(im.store.discard(tokens.back()).ok());
    tokens.pop_back();
    // After one discard, seven one-byte picks bring the store to ten holds and the eleventh is
    // refused on count.
    for (int i = 3; i < 10; ++i) ASSERT_TRUE(im.pick(1, im.t0).ok());
    EXPECT_EQ(im.pick(1, im.t0).error(), "tooMany");

    std::string unknown(32, 'a');
    struct Case {
        std::vector<std::string> tokens;
        std::string_view code;
    } cases[] = {
        {{}, "required"},
        {std::vector<std::string>(11, unknown), "tooMany"},
        {{tokens[0], tokens[0]}, "invalidRequest"},
        {{tokens[0], "ABCDEF00000000000000000000000000"}, "invalidRequest"},
        {{tokens[0], unknown}, "unknownToken"},
    };
    // Eleven copies of one unknown token give tooMany rather than a duplicate or lookup error, so
    // the count is checked first; a duplicate pair or upper-case hex fails before any lookup.
    for (const auto& c : cases)
        EXPECT_EQ(im.store.begin_send(c.tokens, im.gen, im.t0).error(), c.code) << c.code;

    auto batch = im.store.begin_send({tokens[1], tokens[0]}, im.gen, im.t0);
    ASSERT_TRUE(batch.ok());
    EXPECT_EQ(batch->holds[0].token, tokens[1]);  // token order, not pick order
    // The open send locks the whole store: tokens[2] is not in the batch, yet it cannot be
    // discarded and no dialog may start.
    EXPECT_EQ(im.store.discard(tokens[2]).error(), "busy");
    EXPECT_EQ(im.store.begin_dialog().error(), "busy");
    im.store.end_send(nullptr);  // a failed send keeps every hold
    EXPECT_EQ(im.store.count(), 10u);
    ASSERT_TRUE(im.store.begin_send({tokens[0]}, im.gen, im.t0).ok());
    std::vector<std::string> sent{tokens[0]};
    // Only the tokens listed as sent are removed, taking the count from 10 to 9.
    im.store.end_send(&sent);
    EXPECT_EQ(im.store.count(), 9u);
}

TEST(ImportHolds, AgeAndSessionAreCheckedPerToken) {
    Imports im;
    auto old = im.pick(5, im.t0)->token;
    auto fresh = im.pick(5, im.t0 + 29min)->token;
    // At 31 min the old hold is treated as gone, and one bad token refuses the whole batch even
    // though fresh is still valid.
    EXPECT_EQ(im.store.begin_send({fresh, old}, im.gen, im.t0 + 31min).error(), "unknownToken");
    im.generation = 2;
    EXPECT_EQ(im.store.begin_send({fresh}, im.gen, im.t0 + 31min).error(), "sessionChanged");
}

}  // namespace
}  // namespace velmora
