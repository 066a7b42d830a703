#pragma once
// Posts, lists, preferences and feed generators of the fake service:
// app.bsky.feed.getPosts, app.bsky.graph.getLists,
// app.bsky.actor.getPreferences and app.bsky.feed.getFeedGenerators. Every
// handler wants a signed-on caller.

#include "fake_service/records.hpp"

#include <boost/json/array.hpp>
#include <boost/json/value.hpp>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace fake_service {

class Feeds {
public:
    Feeds(Server& server, Sessions& sessions, Records& records);
    Feeds(const Feeds&) = delete;
    Feeds& operator=(const Feeds&) = delete;

    // A post view that getPosts answers for its uri. Posts stored in the
    // records (created through the service) are answered too, as views
    // of the stored record.
    void add_post(boost::json::object view);
    // With false, posts stored in the records are not answered, as when the
    // service has not indexed them yet.
    void set_index_records(bool index);
    // Posts stored in the records are answered only this long after they
    // were stored, as the service indexes them a moment after creating them.
    void set_index_delay(std::chrono::milliseconds delay);
    // The lists of an account, in the order getLists pages through them.
    void set_lists(const std::string& did, std::vector<boost::json::object> lists);
    // getLists answers pages of this many lists (the service's default: 50).
    void set_list_page_size(std::size_t size);
    // getLists pages that start at list `start` or later answer a 500.
    void fail_lists_from(std::size_t start);
    void set_preferences(boost::json::array preferences);
    // A generator view that getFeedGenerators answers for its uri.
    void add_generator(boost::json::object view);
    // With true, getFeedGenerators answers a 500.
    void set_generators_fail(bool fail);

    // Views as the service writes them.
    static boost::json::object post_view(const std::string& uri, const std::string& cid, const std::string& did,
                                         boost::json::value record);
    static boost::json::object list_view(const std::string& uri, const std::string& name, const std::string& did);
    static boost::json::object generator_view(const std::string& uri, const std::string& name, const std::string& did);

private:
    // Whether getPosts answers the stored record at `uri` now; under mutex_.
    bool indexed(const std::string& uri) const;

    Records& records_;
    mutable std::mutex mutex_;
    bool index_records_ = true;
    std::chrono::milliseconds index_delay_{0};
    std::map<std::string, boost::json::object> posts_;
    std::map<std::string, std::vector<boost::json::object>> lists_;
    std::size_t list_page_size_ = 50;
    std::size_t lists_fail_from_ = SIZE_MAX;
    bool generators_fail_ = false;
    boost::json::array preferences_;
    std::map<std::string, boost::json::object> generators_;
};

}  // namespace fake_service
