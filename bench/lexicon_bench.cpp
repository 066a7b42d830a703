// What the client does with a feed page as it arrives, against the anchor of
// the goal: simdjson's DOM parse of the same bytes, walking to every post's
// text. The client's path is the one the typed calls take (the body read
// straight into the typed page, `atproto::call`) and then the paging loop's
// (every item given up to the client's messages, `to_feed_messages`); it
// should reach at least 20 % of the anchor's throughput, for 100-post and
// 5,000-post pages alike. Beside them, for where the time goes: the typed
// read alone and Boost.JSON's parse of the same bytes.

#include <quev_client/bluesky/conversions.hpp>

#include <atproto/lexicon/feed.hpp>

#include <benchmark/benchmark.h>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <simdjson.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace json = boost::json;
namespace feed = atproto::lexicon::feed;

const std::string& timeline_page() {
    static const std::string body = [] {
        std::ifstream in(std::string(QUEV_SOURCE_ROOT) + "/tests/fixtures/service/getTimeline.json", std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }();
    return body;
}

// `items` feed items taken in turn from the captured timeline, each with its
// own text, written compactly as the service sends them.
std::string synthetic_page(std::size_t items) {
    const json::value captured = json::parse(timeline_page());
    const json::array& source = captured.at("feed").as_array();
    json::array feed;
    for (std::size_t i = 0; i < items; ++i) {
        json::value item = source[i % source.size()];
        item.at("post").at("record").at("text") =
            "post number " + std::to_string(i) + " with some more words to make it look like a real post does";
        feed.push_back(std::move(item));
    }
    return json::serialize(json::object{{"feed", std::move(feed)}, {"cursor", "1797479197839__bafyrei"}});
}

const std::string& page_of_100() {
    static const std::string body = synthetic_page(100);
    return body;
}

const std::string& page_of_5000() {
    static const std::string body = synthetic_page(5000);
    return body;
}

void count_bytes(benchmark::State& state, const std::string& body) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["bytes"] = static_cast<double>(body.size());
}

void plain_parse(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        json::monotonic_resource arena(body.size() + 1024);
        json::value v = json::parse(body, &arena);
        benchmark::DoNotOptimize(v);
    }
    count_bytes(state, body);
}

void typed_decode(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        auto page = atproto::lexicon::decode<feed::FeedPage>(body);
        if (!page) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(page);
    }
    count_bytes(state, body);
}

// The body read into the typed page as `atproto::call` reads it, and its
// items converted as the paging loop converts them (own DID, the list's id,
// the items given up to their messages), the page and the messages freed as
// the program frees them.
void client_path(benchmark::State& state, const std::string& body) {
    const std::string account = "did:plc:me000000000000000000000000";
    const std::string list_id = "Following";
    std::size_t messages_made = 0;
    for (auto _ : state) {
        auto page = atproto::lexicon::decode<feed::FeedPage>(body);
        if (!page) {
            state.SkipWithError("decode failed");
            break;
        }
        auto messages = quev_client::bluesky::to_feed_messages(account, list_id, std::move(page->feed));
        messages_made = messages.size();
        benchmark::DoNotOptimize(messages);
    }
    count_bytes(state, body);
    state.counters["messages"] = static_cast<double>(messages_made);
}

// The anchor: a DOM of the whole document, parser reused as a server would,
// and every post's text reached in it.
void simdjson_dom(benchmark::State& state, const std::string& body) {
    const simdjson::padded_string padded(body);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(padded).get(doc) != simdjson::SUCCESS) state.SkipWithError("simdjson parse failed");
        std::size_t text = 0;
        for (simdjson::dom::element item : doc["feed"].get_array()) {
            std::string_view t;
            if (item["post"]["record"]["text"].get(t) == simdjson::SUCCESS) text += t.size();
        }
        benchmark::DoNotOptimize(text);
    }
    count_bytes(state, body);
}

void BM_AnchorSimdjsonDom_Timeline(benchmark::State& state) { simdjson_dom(state, timeline_page()); }
void BM_AnchorSimdjsonDom_Page100(benchmark::State& state) { simdjson_dom(state, page_of_100()); }
void BM_AnchorSimdjsonDom_Page5000(benchmark::State& state) { simdjson_dom(state, page_of_5000()); }
void BM_ClientPath_Timeline(benchmark::State& state) { client_path(state, timeline_page()); }
void BM_ClientPath_Page100(benchmark::State& state) { client_path(state, page_of_100()); }
void BM_ClientPath_Page5000(benchmark::State& state) { client_path(state, page_of_5000()); }
void BM_TypedDecode_Page100(benchmark::State& state) { typed_decode(state, page_of_100()); }
void BM_TypedDecode_Page5000(benchmark::State& state) { typed_decode(state, page_of_5000()); }
void BM_PlainParse_Page100(benchmark::State& state) { plain_parse(state, page_of_100()); }
void BM_PlainParse_Page5000(benchmark::State& state) { plain_parse(state, page_of_5000()); }

}  // namespace

BENCHMARK(BM_AnchorSimdjsonDom_Timeline);
BENCHMARK(BM_AnchorSimdjsonDom_Page100);
BENCHMARK(BM_AnchorSimdjsonDom_Page5000);
BENCHMARK(BM_ClientPath_Timeline);
BENCHMARK(BM_ClientPath_Page100);
BENCHMARK(BM_ClientPath_Page5000);
BENCHMARK(BM_TypedDecode_Page100);
BENCHMARK(BM_TypedDecode_Page5000);
BENCHMARK(BM_PlainParse_Page100);
BENCHMARK(BM_PlainParse_Page5000);
