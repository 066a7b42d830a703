#pragma once
// The service's region check: the plain region-configuration endpoint at
// "/config" and app.bsky.unspecced.getAgeAssuranceState. What they answer can
// be changed at any time.

#include "fake_service/sessions.hpp"

#include <mutex>
#include <string>

namespace fake_service {

class Region {
public:
    // Installs both handlers. At first the configuration is "{}" and the
    // age-assurance status "unknown".
    Region(Server& server, Sessions& sessions);
    Region(const Region&) = delete;
    Region& operator=(const Region&) = delete;

    // GET /config answers `body` as it stands, with this status and type.
    void set_config(std::string body, int status = 200, std::string content_type = "application/json; charset=utf-8");
    // getAgeAssuranceState answers {"status": status} to a signed-on caller
    // (anyone else gets the service's auth error).
    void set_age_assurance(std::string status);

private:
    mutable std::mutex mutex_;
    std::string body_ = "{}";
    int status_ = 200;
    std::string content_type_ = "application/json; charset=utf-8";
    std::string age_assurance_ = "unknown";
};

}  // namespace fake_service
