#pragma once
// Repository records of the fake service: com.atproto.repo.createRecord and
// deleteRecord, for the signed-on account's own repository.

#include "fake_service/sessions.hpp"

#include <boost/json/value.hpp>

#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>

namespace fake_service {

class Records {
public:
    Records(Server& server, Sessions& sessions);
    Records(const Records&) = delete;
    Records& operator=(const Records&) = delete;

    // The stored record at an AT-URI ("at://<did>/<collection>/<rkey>").
    std::optional<boost::json::value> get(const std::string& uri) const;
    // When the record at an AT-URI was stored (created or put).
    std::optional<std::chrono::steady_clock::time_point> stored_at(const std::string& uri) const;
    // Every stored record by AT-URI.
    std::map<std::string, boost::json::value> all() const;
    // Stores a record directly (as if created earlier) and gives its AT-URI.
    std::string put(const std::string& did, const std::string& collection, const std::string& rkey,
                    boost::json::value record);

private:
    mutable std::mutex mutex_;
    std::map<std::string, boost::json::value> records_;
    std::map<std::string, std::chrono::steady_clock::time_point> stored_at_;
    int serial_ = 0;
};

}  // namespace fake_service
