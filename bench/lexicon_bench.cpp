// Decoding feed pages into typed views, beside a plain parse of the same
// bytes and the anchor of the goal: simdjson's DOM parse of the same bytes.
// The typed decode (parse included) should reach at least 15 % of the
// anchor's throughput, for 100-post and 5,000-post pages alike.

#include <atproto/lexicon/feed.hpp>

#include <benchmark/benchmark.h>
#include <boost/json/monotonic_resource.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>

#include <simdjson.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace json = boost::json;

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

void plain_parse(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        json::monotonic_resource arena(body.size() + 1024);
        json::value v = json::parse(body, &arena);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["bytes"] = static_cast<double>(body.size());
}

void typed_decode(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        auto page = atproto::lexicon::decode<atproto::lexicon::feed::FeedPage>(body);
        if (!page) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(page);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["bytes"] = static_cast<double>(body.size());
}

// What the client does with a page: decode it and read every post's record.
void decode_and_read_records(benchmark::State& state, const std::string& body) {
    for (auto _ : state) {
        auto page = atproto::lexicon::decode<atproto::lexicon::feed::FeedPage>(body);
        if (!page) state.SkipWithError("decode failed");
        std::size_t text = 0;
        for (const auto& item : page->feed) {
            const auto record = item.post.post_record();
            if (record) text += record->text.size();
        }
        benchmark::DoNotOptimize(text);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["bytes"] = static_cast<double>(body.size());
}

// The anchor: a DOM of the whole document, parser reused as a server would.
void simdjson_dom(benchmark::State& state, const std::string& body) {
    const simdjson::padded_string padded(body);
    simdjson::dom::parser parser;
    for (auto _ : state) {
        simdjson::dom::element doc;
        if (parser.parse(padded).get(doc) != simdjson::SUCCESS) state.SkipWithError("simdjson parse failed");
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * body.size()));
    state.counters["bytes"] = static_cast<double>(body.size());
}

void BM_AnchorSimdjsonDom_Timeline(benchmark::State& state) { simdjson_dom(state, timeline_page()); }
void BM_AnchorSimdjsonDom_Page100(benchmark::State& state) { simdjson_dom(state, page_of_100()); }
void BM_AnchorSimdjsonDom_Page5000(benchmark::State& state) { simdjson_dom(state, page_of_5000()); }
void BM_PlainParse_Timeline(benchmark::State& state) { plain_parse(state, timeline_page()); }
void BM_TypedDecode_Timeline(benchmark::State& state) { typed_decode(state, timeline_page()); }
void BM_PlainParse_Page100(benchmark::State& state) { plain_parse(state, page_of_100()); }
void BM_TypedDecode_Page100(benchmark::State& state) { typed_decode(state, page_of_100()); }
void BM_PlainParse_Page5000(benchmark::State& state) { plain_parse(state, page_of_5000()); }
void BM_TypedDecode_Page5000(benchmark::State& state) { typed_decode(state, page_of_5000()); }
void BM_DecodeAndReadRecords_Page100(benchmark::State& state) { decode_and_read_records(state, page_of_100()); }
void BM_DecodeAndReadRecords_Page5000(benchmark::State& state) { decode_and_read_records(state, page_of_5000()); }

}  // namespace

BENCHMARK(BM_AnchorSimdjsonDom_Timeline);
BENCHMARK(BM_AnchorSimdjsonDom_Page100);
BENCHMARK(BM_AnchorSimdjsonDom_Page5000);
BENCHMARK(BM_PlainParse_Timeline);
BENCHMARK(BM_TypedDecode_Timeline);
BENCHMARK(BM_PlainParse_Page100);
BENCHMARK(BM_TypedDecode_Page100);
BENCHMARK(BM_PlainParse_Page5000);
BENCHMARK(BM_TypedDecode_Page5000);
BENCHMARK(BM_DecodeAndReadRecords_Page100);
BENCHMARK(BM_DecodeAndReadRecords_Page5000);
