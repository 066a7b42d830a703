#pragma once
// The moderation service behind the fake service: reports
// (com.atproto.moderation.createReport, accepted only through the proxy
// header naming the moderation service) and the labeler's description
// (app.bsky.labeler.getServices).

#include "fake_service/sessions.hpp"

#include <boost/json/object.hpp>
#include <boost/json/value.hpp>

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace fake_service {

class Moderation {
public:
    // `proxy` is the "atproto-proxy" header a report must carry.
    Moderation(Server& server, Sessions& sessions, std::string proxy);
    Moderation(const Moderation&) = delete;
    Moderation& operator=(const Moderation&) = delete;

    // The labeler of `did`; `view` holds its policies. With `detailed` false
    // the service only ever answers the plain view.
    void set_labeler(const std::string& did, boost::json::object view, bool detailed = true);
    // The bodies of the reports accepted so far.
    std::vector<boost::json::object> reports() const;
    // Accepted reports are answered with `answer` instead of the report view.
    void answer_reports_with(boost::json::value answer);

    // A labeler view with these label value definitions.
    static boost::json::object labeler_view(const std::string& did, boost::json::array definitions);

private:
    struct Labeler {
        boost::json::object view;
        bool detailed;
    };
    std::string proxy_;
    mutable std::mutex mutex_;
    std::map<std::string, Labeler> labelers_;
    std::vector<boost::json::object> reports_;
    std::optional<boost::json::value> report_answer_;
};

}  // namespace fake_service
