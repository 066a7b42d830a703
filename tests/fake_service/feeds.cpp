/*
 * Answers the feed, list, preference and feed generator calls from data that tests set, and can
 * also serve posts out of the shared records. Handlers and setters take the same mutex, so a
 * change made by a test applies to calls handled after it. Posts come from two places: views a
 * test added, and records that count as indexed once their delay has passed. Static builders give
 * tests ready-made views with fixed times and CIDs, and the setters can also make some calls fail.
 */
#include "fake_service/feeds.hpp"

#include "fake_service/xrpc.hpp"

#include <httplib.h>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace fake_service {

namespace bj = boost::json;

namespace {

// One fixed time for the views built here, so answers are the same on each run.
constexpr std::string_view indexed_at = "2025-01-02T03:04:05.000Z";
// The CID answered for posts read back from the records.
constexpr std::string_view stored_post_cid = "bafyreigks6arfsq3xxfpvqrrwonchxcnu6do76auprhhfomao6c273sixm";

bj::object profile(const std::string& did) {
    // The handle is made from the last part of the DID: did:plc:alice becomes alice.test. A string
    // without a colon is used whole, since npos + 1 wraps to 0.
    return bj::object{{"did", did}, {"handle", fmt::format("{}.test", did.substr(did.rfind(':') + 1))}};
}

// Collects the values of a repeated parameter such as uris=a&uris=b; a name that is absent gives
// an empty vector.
std::vector<std::string> values_of(const httplib::Request& request, const std::string& name) {
    std::vector<std::string> out;
    const auto [first, last] = request.params.equal_range(name);
    for (auto it = first; it != last; ++it) out.push_back(it->second);
    return out;
}

}  // namespace

// The handlers capture this object, so it has to outlive the server's calls. They hold the mutex
// while reading, and the helper that checks indexing depends on that.
Feeds::Feeds(Server& server, Sessions& sessions, Records& records) : records_(records) {
    auto& http = server.http();
    http.Get(xrpc_path("app.bsky.feed.getPosts"),
             sessions.authorized([this](const httplib::Request& req, httplib::Response& res, const std::string&) {
                 bj::array posts;
                 std::lock_guard lock(mutex_);
                 for (const auto& uri : values_of(req, "uris")) {
                     // Unknown posts are left out, as the service does.
                     if (const auto it = posts_.find(uri); it != posts_.end()) {
                         // A view added by a test wins over a stored record with the same URI.
                         posts.push_back(it->second);
                     } else if (auto record = indexed(uri) ? records_.get(uri) : std::nullopt) {
                         const std::string did = uri.substr(5, uri.find('/', 5) - 5);
                         posts.push_back(post_view(uri, std::string(stored_post_cid), did, std::move(*record)));
                     }
                 }
                 reply_json(res, bj::object{{"posts", std::move(posts)}});
             }));
    http.Get(xrpc_path("app.bsky.graph.getLists"),
             sessions.authorized([this](const httplib::Request& req, httplib::Response& res, const std::string&) {
                 if (!req.has_param("actor")) {
                     reply_error(res, 400, "InvalidRequest", "Error: Params must have the property \"actor\"");
                     return;
                 }
                 std::size_t start = 0;
                 if (req.has_param("cursor")) {
                     const auto cursor = req.get_param_value("cursor");
                     // Text that is not a number leaves start at 0, which answers the first page.
                     std::from_chars(cursor.data(), cursor.data() + cursor.size(), start);
                 }
                 std::lock_guard lock(mutex_);
                 // An actor without lists gets an empty entry here, and so an empty answer rather
                 // than an error.
                 const auto& all = lists_[req.get_param_value("actor")];
                 // A cursor past the end is pulled back to the size, which keeps the iterators
                 // below in range and yields an empty page.
                 start = std::min(start, all.size());
                 // Compared with the position in the list, not the page number. With pages of 2
                 // and a limit of 2, the first page succeeds and hands out cursor "2", and
                 // following it gives the 500.
                 if (start >= lists_fail_from_)
                     return reply_error(res, 500, "InternalServerError", "Internal Server Error");
                 const std::size_t end = std::min(start + list_page_size_, all.size());
                 bj::object answer{{"lists", bj::array(all.begin() + static_cast<std::ptrdiff_t>(start),
                                                       all.begin() + static_cast<std::ptrdiff_t>(end))}};
                 // The cursor is the index of the next list. Five lists in pages of 2 give "2",
                 // then "4", then a last page with no cursor, which tells the client to stop.
                 if (end < all.size()) answer["cursor"] = std::to_string(end);
                 reply_json(res, answer);
             }));
    http.Get(xrpc_path("app.bsky.actor.getPreferences"),
             sessions.authorized([this](const httplib::Request&, httplib::Response& res, const std::string&) {
                 std::lock_guard lock(mutex_);
                 reply_json(res, bj::object{{"preferences", preferences_}});
             }));
    http.Get(xrpc_path("app.bsky.feed.getFeedGenerators"),
             sessions.authorized([this](const httplib::Request& req, httplib::Response& res, const std::string&) {
                 bj::array feeds;
                 std::lock_guard lock(mutex_);
                 if (generators_fail_) return reply_error(res, 500, "InternalServerError", "Internal Server Error");
                 for (const auto& uri : values_of(req, "feeds")) {
                     // Unknown generators are skipped, so the answer can be shorter than the
                     // request; the rest keep the order asked for.
                     if (const auto it = generators_.find(uri); it != generators_.end()) feeds.push_back(it->second);
                 }
                 reply_json(res, bj::object{{"feeds", std::move(feeds)}});
             }));
}

void Feeds::add_post(bj::object view) {
    std::lock_guard lock(mutex_);
    // Copied out first, because the next line moves the view that holds the string. A view without
    // a "uri" throws here.
    std::string uri(view.at("uri").as_string());
    posts_.insert_or_assign(std::move(uri), std::move(view));
}

// Reads the switch and the delay without locking, so call it with the mutex held. A record stored
// 300 ms ago under a 500 ms delay is not indexed yet; an unknown URI never is.
bool Feeds::indexed(const std::string& uri) const {
    if (!index_records_) return false;
    const auto stored = records_.stored_at(uri);
    return stored && std::chrono::steady_clock::now() - *stored >= index_delay_;
}

void Feeds::set_index_delay(std::chrono::milliseconds delay) {
    std::lock_guard lock(mutex_);
    // The delay is compared at each lookup, so a new value also applies to records already stored.
    index_delay_ = delay;
}

// Turning this off hides stored records only; posts added as views are still answered.
void Feeds::set_index_records(bool index) {
    std::lock_guard lock(mutex_);
    index_records_ = index;
}

void Feeds::fail_lists_from(std::size_t start) {
    std::lock_guard lock(mutex_);
    lists_fail_from_ = start;
}

void Feeds::set_generators_fail(bool fail) {
    std::lock_guard lock(mutex_);
    generators_fail_ = fail;
}

void Feeds::set_lists(const std::string& did, std::vector<bj::object> lists) {
    std::lock_guard lock(mutex_);
    // Replaces the account's whole list, so cursors handed out before then index into the new one.
    lists_[did] = std::move(lists);
}

void Feeds::set_list_page_size(std::size_t size) {
    std::lock_guard lock(mutex_);
    // Should be at least 1: with 0, a list that is not empty would answer an empty page whose
    // cursor repeats the same start.
    list_page_size_ = size;
}

void Feeds::set_preferences(bj::array preferences) {
    std::lock_guard lock(mutex_);
    preferences_ = std::move(preferences);
}

void Feeds::add_generator(bj::object view) {
    std::lock_guard lock(mutex_);
    std::string uri(view.at("uri").as_string());
    generators_.insert_or_assign(std::move(uri), std::move(view));
}

// Builds a view without storing it; a test passes the result to add_post to have it served.
bj::object Feeds::post_view(const std::string& uri, const std::string& cid, const std::string& did, bj::value record) {
    return bj::object{{"uri", uri},
                      {"cid", cid},
                      {"author", profile(did)},
                      {"record", std::move(record)},
                      {"indexedAt", indexed_at},
                      {"likeCount", 0}};
}

bj::object Feeds::list_view(const std::string& uri, const std::string& name, const std::string& did) {
    return bj::object{{"uri", uri},
                      {"cid", stored_post_cid},
                      {"creator", profile(did)},
                      {"name", name},
                      {"purpose", "app.bsky.graph.defs#curatelist"},
                      {"indexedAt", indexed_at}};
}

// The generator's own DID is a fixed service DID, separate from the creator, whose profile comes
// from the did argument.
bj::object Feeds::generator_view(const std::string& uri, const std::string& name, const std::string& did) {
    return bj::object{
        {"uri", uri},          {"cid", stored_post_cid}, {"did", "did:web:feeds.test"}, {"creator", profile(did)},
        {"displayName", name}, {"indexedAt", indexed_at}};
}

}  // namespace fake_service
