/*
 * Answers follow lists and post feeds from profiles, follows and posts that were put in
 * beforehand. Each handler runs after the session check, takes the mutex, finds its list, cuts one
 * page out of it and turns the entries into JSON as seen by the signed-on viewer. The JSON helpers
 * read the shared maps without locking, so they must be called with the mutex held, and the mutex
 * is not to be taken again inside them. Feed items name posts by URI, and those posts have to be
 * stored before a page showing them is requested.
 */
#include "fake_service/social.hpp"

#include "fake_service/xrpc.hpp"

#include <httplib.h>

#include <boost/json/array.hpp>
#include <boost/json/object.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <charconv>

namespace fake_service {

namespace bj = boost::json;

// Turns the cursor, which is simply an offset in decimal, and the limit into a range of a list.
// With 120 entries and no parameters the page is 0 to 50 with cursor "50"; cursor 100 and limit 50
// give 100 to 120 without a cursor. On nullopt the error has already been written to the response,
// so callers just return.
std::optional<Window> page_window(const httplib::Request& req, httplib::Response& res, std::size_t size) {
    std::size_t offset = 0;
    std::size_t limit = 50;
    // An absent parameter keeps its default. A present one must be a number to its last character,
    // so "10x", "-1" and an empty value are refused.
    auto number = [&](const char* name, std::size_t& out) {
        if (!req.has_param(name)) return true;
        const std::string text = req.get_param_value(name);
        auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
        return ec == std::errc{} && end == text.data() + text.size();
    };
    if (!number("cursor", offset) || !number("limit", limit) || limit == 0 || limit > 100) {
        reply_error(res, 400, "InvalidRequest", "bad cursor or limit");
        return std::nullopt;
    }
    Window window;
    // A cursor past the end is clamped and gives an empty page, not an error.
    window.begin = std::min(offset, size);
    window.end = std::min(offset + limit, size);
    if (window.end < size) window.cursor = std::to_string(window.end);
    // Unlike the end, this is not clamped to the list, so it keeps growing from page to page even
    // beyond the last entry.
    window.next = offset + limit;
    return window;
}

Social::Social(Server& server, Sessions& sessions) {
    auto& http = server.http();
    http.Get(
        xrpc_path("app.bsky.graph.getFollows"),
        sessions.authorized([this](const httplib::Request& req, httplib::Response& res, const std::string& viewer) {
            const std::string actor = req.get_param_value("actor");
            std::lock_guard lock(mutex_);
            if (!profiles_.contains(actor)) return reply_error(res, 400, "InvalidRequest", "Profile not found");
            const auto found = follows_.find(actor);
            // A known profile that follows nobody has no entry in the map; the named empty list
            // gives the reference below something to bind to without copying a stored list.
            const std::vector<std::string> none;
            const auto& followed = found == follows_.end() ? none : found->second;
            auto window = page_window(req, res, followed.size());
            if (!window) return;
            bj::array follows;
            for (std::size_t i = window->begin; i < window->end; ++i)
                follows.push_back(profile_json(followed[i], viewer));
            bj::object body{{"subject", profile_json(actor, viewer)}, {"follows", std::move(follows)}};
            if (window->cursor) body["cursor"] = *window->cursor;
            reply_json(res, body);
        }));
    http.Get(
        xrpc_path("app.bsky.feed.getTimeline"),
        sessions.authorized([this](const httplib::Request& req, httplib::Response& res, const std::string& viewer) {
            std::lock_guard lock(mutex_);
            // A viewer without a timeline gets an empty feed, whereas an unknown feed or list URI
            // is an error.
            const auto found = timelines_.find(viewer);
            answer_feed(req, res, viewer, found == timelines_.end() ? std::vector<FeedItem>{} : found->second);
        }));
    // Feeds and lists share one map and differ only in the name of the query parameter. The
    // sessions reference is used just while the constructor runs; the stored handler keeps only
    // this object and the parameter name, a string literal.
    auto by_uri = [this, &sessions](const char* param) {
        return sessions.authorized(
            [this, param](const httplib::Request& req, httplib::Response& res, const std::string& viewer) {
                std::lock_guard lock(mutex_);
                const auto found = feeds_.find(req.get_param_value(param));
                if (found == feeds_.end()) return reply_error(res, 400, "UnknownFeed", "Unknown feed");
                answer_feed(req, res, viewer, found->second);
            });
    };
    http.Get(xrpc_path("app.bsky.feed.getFeed"), by_uri("feed"));
    http.Get(xrpc_path("app.bsky.feed.getListFeed"), by_uri("list"));
    http.Get(
        xrpc_path("app.bsky.feed.getAuthorFeed"),
        sessions.authorized([this](const httplib::Request& req, httplib::Response& res, const std::string& viewer) {
            const std::string actor = req.get_param_value("actor");
            // Only this one filter value lets replies in; any other value, or none, leaves them
            // out.
            const bool replies = req.get_param_value("filter") == "posts_with_replies";
            std::lock_guard lock(mutex_);
            std::vector<FeedItem> items;
            for (const auto& [uri, post] : posts_) {
                if (post.author == actor && (replies || !post.reply_parent)) items.push_back({uri});
            }
            answer_feed(req, res, viewer, items);
        }));
}

void Social::add_profile(Profile profile) {
    std::lock_guard lock(mutex_);
    profiles_.insert_or_assign(profile.did, std::move(profile));
}

void Social::follow(const std::string& from, const std::string& to) {
    std::lock_guard lock(mutex_);
    // The set tells whether the pair is new, so following twice adds no second entry to the list.
    // The set serves the viewer-state lookups and the list serves the paging, so both must change
    // together.
    if (follow_set_.emplace(from, to).second) follows_[from].push_back(to);
}

void Social::add_post(Post post) {
    std::lock_guard lock(mutex_);
    posts_.insert_or_assign(post.uri, std::move(post));
}

void Social::set_timeline(const std::string& did, std::vector<FeedItem> items) {
    std::lock_guard lock(mutex_);
    timelines_.insert_or_assign(did, std::move(items));
}

void Social::set_feed(const std::string& uri, std::vector<FeedItem> items) {
    std::lock_guard lock(mutex_);
    feeds_.insert_or_assign(uri, std::move(items));
}

void Social::set_endless(bool endless) {
    std::lock_guard lock(mutex_);
    endless_ = endless;
}

bj::object Social::profile(const std::string& did) const {
    // The account is passed as its own viewer, so the result carries no viewer state.
    std::lock_guard lock(mutex_);
    auto out = profile_json(did, did);
    return out;
}

// The viewer sees no viewer state on its own profile, as the service answers.
bj::object Social::profile_json(const std::string& did, const std::string& viewer) const {
    const auto found = profiles_.find(did);
    // An unknown DID still yields a profile, with a placeholder handle, so a list may name
    // accounts that were never added.
    bj::object profile{{"did", did}, {"handle", found == profiles_.end() ? "handle.invalid" : found->second.handle}};
    if (found != profiles_.end() && found->second.display_name) profile["displayName"] = *found->second.display_name;
    if (did != viewer) {
        bj::object state{{"muted", false}, {"blockedBy", false}};
        // The record key is the other DID without its first 8 characters, the length of
        // "did:plc:", so "did:plc:abc" gives "abc". A DID shorter than that would make substr
        // throw.
        if (follow_set_.contains({viewer, did}))
            state["following"] = fmt::format("at://{}/app.bsky.graph.follow/{}", viewer, did.substr(8));
        if (follow_set_.contains({did, viewer}))
            state["followedBy"] = fmt::format("at://{}/app.bsky.graph.follow/{}", did, viewer.substr(8));
        profile["viewer"] = std::move(state);
    }
    return profile;
}

bj::value Social::post_json(const std::string& uri, const std::string& viewer) const {
    // Throws std::out_of_range when the post is not stored, so the URI must be known;
    // reply_post_json looks it up first for this reason.
    const Post& post = posts_.at(uri);
    bj::object record{{"$type", "app.bsky.feed.post"}, {"text", post.text}, {"createdAt", post.created_at}};
    // The root is read whenever a parent is set, so a reply must carry both URIs.
    if (post.reply_parent) {
        record["reply"] = bj::object{
            {"root", bj::object{{"uri", *post.reply_root}, {"cid", "bafyreiroot"}}},
            {"parent", bj::object{{"uri", *post.reply_parent}, {"cid", "bafyreiparent"}}},
        };
    }
    return bj::object{{"$type", "app.bsky.feed.defs#postView"},
                      {"uri", uri},
                      {"cid", "bafyreipost"},
                      {"author", profile_json(post.author, viewer)},
                      {"record", std::move(record)},
                      {"replyCount", 0},
                      {"repostCount", 0},
                      {"likeCount", 0},
                      {"quoteCount", 0},
                      {"indexedAt", post.indexed_at},
                      {"labels", bj::array{}}};
}

bj::value Social::reply_post_json(const std::string& uri, const std::string& viewer) const {
    const auto found = posts_.find(uri);
    if (found == posts_.end()) {
        return bj::object{{"$type", "app.bsky.feed.defs#notFoundPost"}, {"uri", uri}, {"notFound", true}};
    }
    if (found->second.blocked) {
        return bj::object{{"$type", "app.bsky.feed.defs#blockedPost"},
                          {"uri", uri},
                          {"blocked", true},
                          {"author", bj::object{{"did", found->second.author}}}};
    }
    return post_json(uri, viewer);
}

bj::object Social::item_json(const FeedItem& item, const std::string& viewer) const {
    bj::object out{{"post", post_json(item.post, viewer)}};
    const Post& post = posts_.at(item.post);
    if (post.reply_parent) {
        out["reply"] = bj::object{{"root", reply_post_json(*post.reply_root, viewer)},
                                  {"parent", reply_post_json(*post.reply_parent, viewer)}};
    }
    // The reason marks the item as a repost and names who made it, while the post inside keeps its
    // own author.
    if (item.reposted_by) {
        out["reason"] = bj::object{{"$type", "app.bsky.feed.defs#reasonRepost"},
                                   {"by", profile_json(*item.reposted_by, viewer)},
                                   {"indexedAt", item.reposted_at}};
    }
    return out;
}

void Social::answer_feed(const httplib::Request& req, httplib::Response& res, const std::string& viewer,
                         const std::vector<FeedItem>& items) const {
    auto window = page_window(req, res, items.size());
    if (!window) return;
    bj::array feed;
    for (std::size_t i = window->begin; i < window->end; ++i) feed.push_back(item_json(items[i], viewer));
    bj::object body{{"feed", std::move(feed)}};
    // In endless mode a cursor is given even after the last entry. With 3 items and limit 2 the
    // cursors run "2", "4", "6" and so on, with empty pages from offset 4, so a client that stops
    // only on a missing cursor never stops.
    if (window->cursor) {
        body["cursor"] = *window->cursor;
    } else if (endless_) {
        body["cursor"] = std::to_string(window->next);
    }
    reply_json(res, body);
}

}  // namespace fake_service
