/*
 * Keeps a region configuration and an age-assurance status in memory and serves them over HTTP,
 * with one mutex shared by handlers and setters so that a configuration answer never mixes an old
 * body with a new status or type.
 */
#include "fake_service/region.hpp"

#include "fake_service/xrpc.hpp"

#include <boost/json/object.hpp>
#include <httplib.h>

namespace fake_service {

Region::Region(Server& server, Sessions& sessions) {
    server.http().Get("/config", [this](const httplib::Request&, httplib::Response& response) {
        std::lock_guard lock(mutex_);
        response.status = status_;
        response.set_content(body_, content_type_.c_str());
    });
    // Wrapped by the session check, so the handler runs only for a valid access token; "/config"
    // needs none.
    server.http().Get(
        xrpc_path("app.bsky.unspecced.getAgeAssuranceState"),
        sessions.authorized([this](const httplib::Request&, httplib::Response& response, const std::string&) {
            std::lock_guard lock(mutex_);
            reply_json(response, boost::json::object{{"status", age_assurance_}});
        }));
}

void Region::set_config(std::string body, int status, std::string content_type) {
    std::lock_guard lock(mutex_);
    body_ = std::move(body);
    status_ = status;
    content_type_ = std::move(content_type);
}

void Region::set_age_assurance(std::string status) {
    std::lock_guard lock(mutex_);
    age_assurance_ = std::move(status);
}

}  // namespace fake_service
