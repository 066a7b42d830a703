// One client result through a full Buddy List: update, view rebuilt and
// diffed, laid out, and drawn at scale 2, as the program does it.

#include "window_host.hpp"

#include <quev_core/theme.hpp>
#include <quev_core/windows/buddy_list.hpp>

#include <ui/backend/headless/runtime.hpp>
#include <ui/testing.hpp>

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

namespace bsky = quev_client::bluesky;
using quev_client::Datetime;
using AppMessage = quev_core::Message;

// A fixed instant, also handed to the window as its clock, so ages on screen do not depend on when
// the benchmark runs.
const Datetime now = *Datetime::parse("2025-03-01T12:00:00Z");

Datetime seconds_ago(long s) {
    return Datetime(std::chrono::sys_time<std::chrono::nanoseconds>(now.utc_seconds() - std::chrono::seconds(s)));
}

// The number alone determines the DID, which lets the timed loop name buddies that `fill` added
// earlier.
std::string buddy_did(long i) { return fmt::format("did:plc:buddy{:05}", i); }

// The id depends on the author only, so two posts by one author share it and differ at most in
// their times.
AppMessage post(const std::string& author, Datetime created) {
    bsky::FeedMessage p;
    p.id = "at://" + author + "/app.bsky.feed.post/1";
    p.created_at = created;
    p.sort_at = created;
    p.list_id = "Mutuals";
    p.user = {author, "author.test", std::nullopt};
    return quev_core::client(bsky::message::NewListMessage{std::move(p)});
}

// `buddies` buddies (one in ten online), 200 conversations, 10 feeds and 10
// lists, every group open but "Offline".
void fill(quev_core::buddy_list::Window& w, long buddies) {
    // Even-numbered buddies have no display name, so both forms of a name occur in the list.
    for (long i = 0; i < buddies; ++i) {
        bsky::Buddy b{{"did:plc:me", "Buddies"},
                      i % 3 == 0,
                      seconds_ago(86400 + i),
                      {buddy_did(i), fmt::format("buddy{:05}.bsky.social", i),
                       i % 2 ? std::optional<std::string>(fmt::format("Buddy Number {}", i)) : std::nullopt}};
        (void)w.update(quev_core::client(bsky::message::BuddyAdded{std::move(b)}));
        // The post is what makes a buddy one of the online ones. Its age stays below ten minutes:
        // buddy 610 posted 10 seconds ago.
        if (i % 10 == 0) (void)w.update(post(buddy_did(i), seconds_ago(i % 600)));
    }
    // The partners are buddies 0 to 199 whatever the size of the list, so with 100 buddies half of
    // the conversations are with someone who is not in it.
    for (int i = 0; i < 200; ++i) {
        bsky::Chat c{fmt::format("chat{:03}", i),
                     {{"did:plc:me", "me.test", "Me"}, {buddy_did(i), "pal.test", "Pal " + std::to_string(i)}},
                     seconds_ago(60 * i),
                     static_cast<std::uint64_t>(i % 7 == 0)};
        (void)w.update(quev_core::client(bsky::message::ChatUpdated{std::move(c)}));
    }
    for (int i = 0; i < 10; ++i) {
        (void)w.update(quev_core::client(
            bsky::message::NewFeed{{fmt::format("at://feed/{}", i), fmt::format("Feed {}", i), seconds_ago(i)}}));
        (void)w.update(quev_core::client(
            bsky::message::NewList{{fmt::format("at://list/{}", i), fmt::format("List {}", i), seconds_ago(i)}}));
    }
    (void)w.update(quev_core::message::BuddyList{quev_core::buddy_list::message::ToggleList{"Lists"}});
}

void BM_BuddyListClientResult(benchmark::State& state) {
    const long buddies = state.range(0);
    // The window is filled while it is being built, ahead of the timed loop, so the cost of
    // filling is not part of the result.
    auto rt = bench::host_window<quev_core::buddy_list::Window>(
        [buddies] {
            auto w = std::make_unique<quev_core::buddy_list::Window>(quev_core::classic_2000(), "Buddy List",
                                                                     "did:plc:me", [] { return now; });
            fill(*w, buddies);
            return w;
        },
        {180, 450});
    // Counts the multiples of ten below `buddies`, rounding up as `fill` does: 95 buddies give 10,
    // numbers 0 to 90.
    const long online = (buddies + 9) / 10;
    // Steps through the online buddies and wraps around. With 100 buddies the authors are 0, 10,
    // up to 90, then 0 again, so each result concerns another buddy than the one before.
    long i = 0;
    for (auto _ : state) {
        // A post of an online buddy: the most common result of all.
        rt->deliver(post(buddy_did((i++ % online) * 10), seconds_ago(1)));
    }
    state.counters["buddies"] = static_cast<double>(buddies);
}
// The same single result at four list sizes shows how its cost grows with the number of buddies.
BENCHMARK(BM_BuddyListClientResult)->Arg(100)->Arg(1000)->Arg(5000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace
