#pragma once
// The social graph and timelines of the fake service: profiles, follows
// (with the viewer's following/followedBy), posts with replies, and feeds
// made of posts and reposts. Answers app.bsky.graph.getFollows and
// app.bsky.feed.getTimeline, getFeed, getListFeed and getAuthorFeed, paging
// with offset cursors as the service pages with opaque ones.

#include "fake_service/sessions.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace fake_service {

struct Profile {
    std::string did;
    std::string handle;
    std::optional<std::string> display_name = {};
};

struct Post {
    std::string uri;  // at://<author>/app.bsky.feed.post/<rkey>
    std::string author;
    std::string text;
    std::string created_at;
    std::string indexed_at;
    std::optional<std::string> reply_root = {};  // URIs
    std::optional<std::string> reply_parent = {};
    bool blocked = false;  // shown as a blocked post where it is a reply's root or parent
};

// One item of a feed: a post, or a repost of it.
struct FeedItem {
    std::string post;                             // URI
    std::optional<std::string> reposted_by = {};  // DID
    std::string reposted_at = {};
};

class Social {
public:
    Social(Server& server, Sessions& sessions);
    Social(const Social&) = delete;
    Social& operator=(const Social&) = delete;

    void add_profile(Profile profile);
    void follow(const std::string& from, const std::string& to);
    void add_post(Post post);
    // The home timeline of `did`, newest first.
    void set_timeline(const std::string& did, std::vector<FeedItem> items);
    // A feed generator's or a list's feed, by URI.
    void set_feed(const std::string& uri, std::vector<FeedItem> items);
    // Pages of every feed answer carry a cursor even after the last item,
    // each one new (a service that repeats a cursor is not followed).
    void set_endless(bool endless);
    // {did, handle, [displayName]} without viewer state.
    boost::json::object profile(const std::string& did) const;

private:
    boost::json::object profile_json(const std::string& did, const std::string& viewer) const;
    boost::json::value post_json(const std::string& uri, const std::string& viewer) const;
    boost::json::value reply_post_json(const std::string& uri, const std::string& viewer) const;
    boost::json::object item_json(const FeedItem& item, const std::string& viewer) const;
    void answer_feed(const httplib::Request& req, httplib::Response& res, const std::string& viewer,
                     const std::vector<FeedItem>& items) const;

    mutable std::mutex mutex_;
    std::map<std::string, Profile> profiles_;
    std::map<std::string, std::vector<std::string>> follows_;  // follower -> followed, in order
    std::set<std::pair<std::string, std::string>> follow_set_;
    std::map<std::string, Post> posts_;
    std::map<std::string, std::vector<FeedItem>> timelines_;
    std::map<std::string, std::vector<FeedItem>> feeds_;
    bool endless_ = false;
};

// The page [offset, offset + limit) of `size` items by the request's
// "cursor" and "limit" (default 50); the next cursor when items remain.
struct Window {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::optional<std::string> cursor;
    std::size_t next = 0;  // the offset after this page, past the end too
};
std::optional<Window> page_window(const httplib::Request& req, httplib::Response& res, std::size_t size);

}  // namespace fake_service
