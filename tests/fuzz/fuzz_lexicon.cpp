// Every view the client decodes from the service, and the client's own
// conversions of what decodes: any input gives values or errors.

#include <quev_client/bluesky/conversions.hpp>
#include <quev_client/cursed.hpp>

#include <atproto/lexicon/actor.hpp>
#include <atproto/lexicon/convo.hpp>
#include <atproto/lexicon/decode.hpp>
#include <atproto/lexicon/feed.hpp>
#include <atproto/lexicon/graph.hpp>
#include <atproto/lexicon/labeler.hpp>
#include <atproto/lexicon/moderation.hpp>
#include <atproto/lexicon/repo.hpp>
#include <atproto/lexicon/unspecced.hpp>
#include <logging/log.hpp>

#include <boost/json/parse.hpp>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace lex = atproto::lexicon;
namespace bluesky = quev_client::bluesky;

// Both ways of converting a feed use this same DID, so a difference between them can come only
// from how the items are passed.
const std::string account = "did:plc:me000000000000000000000000";

// Items given up to their messages (as the paging loop gives them) give
// what kept ones give.
void feed_items(const std::vector<lex::feed::FeedViewPost>& items) {
    std::vector<bluesky::FeedMessage> kept;
    for (const auto& item : items) {
        // The items are const here, so each conversion must leave its source intact. Messages are
        // appended in feed order because the comparison below is element by element.
        std::ranges::move(bluesky::to_feed_messages(account, "Following", item), std::back_inserter(kept));
        (void)quev_client::keeps_mutual(item, account);
    }
    // A copy, because the call below may empty what it is given and the caller's items are const.
    auto given_up = items;
    if (bluesky::to_feed_messages(account, "Following", std::move(given_up)) != kept) __builtin_trap();
}

// Walks arrays and objects until it meets a double. It goes by the parsed kind, not the value:
// `{"a":[1,2.5]}` is true through the object, the array and then 2.5, and 1.0 counts as well,
// while integers do not.
bool holds_a_fraction(const boost::json::value& v) {
    switch (v.kind()) {
        case boost::json::kind::double_: return true;
        case boost::json::kind::array:
            return std::ranges::any_of(v.get_array(), [](const auto& e) { return holds_a_fraction(e); });
        case boost::json::kind::object:
            return std::ranges::any_of(v.get_object(), [](const auto& m) { return holds_a_fraction(m.value()); });
        default: return false;
    }
}

// A body reads as its parsed document written compactly: the same error, or
// the same value (compared where no number had a fraction, which the parser
// may round differently once written out).
template <typename T>
void same_as_document(std::string_view body) {
    boost::json::error_code ec;
    const boost::json::value parsed = boost::json::parse(body, ec);
    // A body that is not JSON has no document to compare with, so only bodies that parse go
    // further.
    if (ec) return;
    const auto direct = lex::decode<T>(body);
    const auto document = lex::decode<T>(atproto::json::RawValue(parsed).text());
    // One side decoding while the other fails is a difference in itself, and the checks below rely
    // on both having the same outcome.
    if (direct.has_value() != document.has_value()) __builtin_trap();
    if (!direct) {
        if (direct.error().message != document.error().message) __builtin_trap();
    } else if (!holds_a_fraction(parsed) && !(*direct == *document)) {
        __builtin_trap();
    }
}

}  // namespace

// Offers one input to every decoder in turn, whatever its shape, and runs the conversions only on
// what decoded. Results are dropped, so a failure shows as a trap, a crash or a sanitizer report.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Left-out items are logged; a fuzzer has no use for the lines.
    struct Quiet final : logging::Sink {
        void write(logging::Level, std::string_view, std::string_view) override {}
    };
    // The static's initialiser runs once per process, so the sink is installed on the first input
    // and stays for all later ones.
    [[maybe_unused]] static const bool quiet = [] {
        logging::install(std::make_shared<Quiet>(), logging::Filter{});
        return true;
    }();
    // Views the fuzzer's buffer without copying. The bytes have no terminating zero, so decoders
    // must keep to the given size.
    const std::string_view body(reinterpret_cast<const char*>(data), size);
    same_as_document<lex::feed::FeedPage>(body);
    same_as_document<lex::feed::GetPostsOutput>(body);
    same_as_document<lex::convo::ListConvosOutput>(body);
    same_as_document<lex::labeler::GetServicesOutput>(body);
    if (auto page = lex::decode<lex::feed::FeedPage>(body)) feed_items(page->feed);
    if (auto posts = lex::decode<lex::feed::GetPostsOutput>(body)) {
        for (const auto& post : posts->posts) (void)bluesky::to_feed_message(account, "l", post);
    }
    (void)lex::decode<lex::feed::GetFeedGeneratorsOutput>(body);
    (void)lex::decode<lex::graph::GetFollowsOutput>(body);
    (void)lex::decode<lex::graph::GetListsOutput>(body);
    if (auto prefs = lex::decode<lex::actor::GetPreferencesOutput>(body)) (void)prefs->saved_feeds();
    if (auto services = lex::decode<lex::labeler::GetServicesOutput>(body)) {
        for (const auto& view : services->views) {
            // The views are variants, and only the detailed alternative has a conversion to run;
            // others are passed over.
            if (const auto* detailed = std::get_if<lex::labeler::LabelerViewDetailed>(&view)) {
                (void)bluesky::to_labeler(*detailed);
            }
        }
    }
    if (auto convos = lex::decode<lex::convo::ListConvosOutput>(body)) {
        for (const auto& view : convos->convos) (void)bluesky::to_chat(view);
    }
    if (auto convo = lex::decode<lex::convo::ConvoOutput>(body)) (void)bluesky::to_chat(convo->convo);
    if (auto messages = lex::decode<lex::convo::GetMessagesOutput>(body)) {
        for (const auto& item : messages->messages) (void)bluesky::to_chat_message("c", item);
    }
    (void)lex::decode<lex::convo::MessageView>(body);
    (void)lex::decode<lex::repo::CreateRecordOutput>(body);
    (void)lex::decode<lex::repo::DeleteRecordOutput>(body);
    (void)lex::decode<lex::moderation::CreateReportOutput>(body);
    (void)lex::decode<lex::unspecced::AgeAssuranceState>(body);
    // libFuzzer expects zero from an ordinary run, including one where nothing decoded.
    return 0;
}
