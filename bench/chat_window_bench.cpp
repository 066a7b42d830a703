// A chat window with a long log, as the program shows it: 300 x 300 at scale
// 2. Each step is one message filed by the window itself, through update,
// view rebuilt and diffed, layout and draw. Beside it, the anchor the
// goals are set against: Qt drawing 200 lines of text into a 600 x 600 image.
//
// Goals (see bench/goals.py): a new message or a shift of every row at most
// 1.1x the anchor, a hover from one row to the next at most 0.5x, at 1,000,
// 10,000 and 100,000 rows alike; 10,000 posts filed one at a time leave the
// process at most 30 MB above the same window with an empty log, 100,000 at
// most 250 MB.

#include "window_host.hpp"

#include <quev_core/shared_buddies.hpp>
#include <quev_core/theme.hpp>
#include <quev_core/windows/chat.hpp>

#include <ui/backend/headless/runtime.hpp>
#include <ui/testing.hpp>

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QString>

#include <malloc.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace bsky = quev_client::bluesky;
using quev_client::Datetime;
using AppMessage = quev_core::Message;
using quev_core::chat::ChatKind;

const ChatKind feed = ChatKind::feed("at://feed/bench");
const Datetime epoch = *Datetime::parse("2025-03-01T12:00:00Z");

Datetime at_second(long s) {
    return Datetime(std::chrono::sys_time<std::chrono::nanoseconds>(epoch.utc_seconds() + std::chrono::seconds(s)));
}

// Post `n` of the log (negative: older than the log), by one of 100 authors,
// filed at second `n`. Lengths vary as real posts do; most take one or two
// lines at this width.
bsky::FeedMessage post(long n) {
    constexpr std::string_view words = "with a few more words, as a real post has them";
    const long k = n < 0 ? -n : n;
    bsky::FeedMessage p;
    p.id = fmt::format("at://did:plc:author{:03}/app.bsky.feed.post/{}", k % 100, n);
    p.cid = fmt::format("bafyrei{}", n);
    p.list_id = feed.id;
    p.sort_at = at_second(n);
    p.created_at = p.sort_at;
    p.text = fmt::format("post number {} {}", n, words.substr(0, static_cast<std::size_t>(8 + k % 39)));
    p.user = {fmt::format("did:plc:author{:03}", k % 100), fmt::format("author{:03}.bsky.social", k % 100),
              k % 3 ? std::optional<std::string>(fmt::format("Author {}", k % 100)) : std::nullopt};
    p.stats = bsky::Stats{.likes = 3, .quotes = 1, .replies = 2, .reposts = 4};
    return p;
}

AppMessage arrived(long n) { return quev_core::client(bsky::message::NewListMessage{post(n)}); }

// A post with a one-word text, to find where its row is drawn.
AppMessage arrived_short(long n) {
    auto p = post(n);
    p.text = fmt::format("hover{}", n);
    return quev_core::client(bsky::message::NewListMessage{std::move(p)});
}

using Runtime = bench::HostRuntime<quev_core::chat::Window>;

std::unique_ptr<Runtime> open_chat_window() {
    return bench::host_window<quev_core::chat::Window>(
        [] {
            return std::make_unique<quev_core::chat::Window>(feed, "did:plc:me", "Bench", quev_core::classic_2000(),
                                                             std::make_shared<quev_core::SharedBuddies>());
        },
        {300, 300});
}

// Files posts 1..rows through the window's update, as they arrive: each
// is numbered, filed and threaded where it belongs. No frame is drawn.
void fill(Runtime& rt, long rows) {
    auto& window = *rt.state().window;
    for (long n = 1; n <= rows; ++n) (void)window.update(arrived(n));
    rt.deliver(arrived(rows + 1));  // through the runtime: snaps to the bottom, draws the first frame
    rt.deliver(arrived(rows + 2));  // and a warm one
}

// One message whose post is the newest: it lands at the bottom of the log.
void BM_ChatWindowNewMessage(benchmark::State& state) {
    auto rt = open_chat_window();
    const long rows = state.range(0);
    fill(*rt, rows);
    long n = rows + 3;
    for (auto _ : state) rt->deliver(arrived(n++));
    state.counters["rows"] = static_cast<double>(rt->state().window->log().row_count());
}
BENCHMARK(BM_ChatWindowNewMessage)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// One message whose post is older than every row: every row moves down by
// one place, as in a log that drops its oldest row or loads an older page.
void BM_ChatWindowShiftAllRows(benchmark::State& state) {
    auto rt = open_chat_window();
    const long rows = state.range(0);
    fill(*rt, rows);
    long n = 0;
    for (auto _ : state) rt->deliver(arrived(n--));
    state.counters["rows"] = static_cast<double>(rt->state().window->log().row_count());
}
BENCHMARK(BM_ChatWindowShiftAllRows)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The pointer moving from one row to the next and back: leave, enter, and a
// redraw with the hovered row's dotted border.
void BM_ChatWindowHoverNextRow(benchmark::State& state) {
    auto rt = open_chat_window();
    const long rows = state.range(0);
    fill(*rt, rows);
    rt->deliver(arrived_short(rows + 3));
    rt->deliver(arrived_short(rows + 4));
    const ui::window::Id id = rt->windows().front();
    const auto a = rt->find_text(id, fmt::format("hover{}", rows + 3));
    const auto b = rt->find_text(id, fmt::format("hover{}", rows + 4));
    if (!a || !b) {
        state.SkipWithError("the last rows are not drawn");
        return;
    }
    bool first = true;
    for (auto _ : state) {
        rt->move_cursor(id, (first ? a : b)->center());
        first = !first;
    }
    if (!rt->state().window->log_view().hovered()) state.SkipWithError("no row is hovered");
}
BENCHMARK(BM_ChatWindowHoverNextRow)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The anchor: 200 lines of a log's length drawn with QPainter::drawText, in
// the log's face at the size the window draws it (9 at scale 2), into a
// cleared 600 x 600 image.
void BM_AnchorQtDrawText200Lines(benchmark::State& state) {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    ui::testing::load_fonts();
    QImage image(600, 600, QImage::Format_ARGB32_Premultiplied);
    QFont font(QStringLiteral("WineTahoma"));
    font.setPixelSize(18);
    std::vector<QString> lines;
    for (int i = 0; i < 200; ++i) lines.push_back(QString::fromStdString("Author 7: " + post(i).text));
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        painter.setFont(font);
        for (std::size_t i = 0; i < lines.size(); ++i) {
            painter.drawText(QPointF(4, 18 + static_cast<double>(i % 33) * 18), lines[i]);
        }
        painter.end();
        benchmark::DoNotOptimize(image.bits());
    }
}
BENCHMARK(BM_AnchorQtDrawText200Lines)->Unit(benchmark::kMillisecond);

// What this process holds, as the program stands: the resident size the
// kernel reports (`VmRSS` in /proc/self/status) and the heap in use.
struct Memory {
    double rss = 0;
    double heap = 0;
};
Memory memory_now() {
    Memory m;
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);) {
        if (line.starts_with("VmRSS:")) m.rss = std::stod(line.substr(6)) * 1024;  // in kB
    }
    const struct mallinfo2 info = mallinfo2();
    m.heap = static_cast<double>(info.uordblks + info.hblkhd);
    return m;
}

// The window with a one-row log, then the same window after `rows` posts
// filed one at a time as the client sends them: each post its own message
// through the window's update, `per_turn` of them in one turn of the runtime
// (a feed page is 100 posts; a poll may bring one), each turn ending in the
// view rebuilt, laid out and drawn; then one post older than every row.
// Last the window is widened, so every row is measured again in one frame.
// Each reading is taken once the program has gone idle. What the log adds,
// in MB, filed and widened.
//
// Measured in a process of its own (bench/goals.py runs it so): memory that
// other benchmarks freed before it would serve its rows and hide what they
// cost.
void BM_ChatWindowMemory(benchmark::State& state) {
    const long rows = state.range(0);
    const long per_turn = state.range(1);
    for (auto _ : state) {
        auto rt = open_chat_window();
        rt->deliver(arrived(0));  // one row, so both frames draw a row's paragraphs and faces
        rt->run_until_idle();
        const Memory empty = memory_now();
        for (long n = 1; n <= rows; ++n) {
            rt->runtime().queue(arrived(n));
            if (n % per_turn == 0 || n == rows) rt->settle();
        }
        rt->deliver(arrived(-1));
        rt->run_until_idle();
        const Memory full = memory_now();
        // The user widens the window: every row is measured again, in one frame.
        rt->resize(rt->windows().front(), {320, 300});
        rt->run_until_idle();
        const Memory wider = memory_now();
        state.counters["rows"] = static_cast<double>(rt->state().window->log().row_count());
        state.counters["rss_mb_empty"] = empty.rss / 1e6;
        state.counters["rss_mb_above_empty"] = (full.rss - empty.rss) / 1e6;
        state.counters["rss_mb_above_empty_widened"] = (wider.rss - empty.rss) / 1e6;
        state.counters["heap_mb_above_empty"] = (full.heap - empty.heap) / 1e6;
        state.counters["heap_kb_per_row"] = (full.heap - empty.heap) / 1e3 / static_cast<double>(rows);
    }
}
BENCHMARK(BM_ChatWindowMemory)
    ->ArgNames({"rows", "per_turn"})
    ->Args({10000, 1})
    ->Args({10000, 100})
    ->Args({100000, 100})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

}  // namespace
