/*
 * Keeps reports and labeler views in memory behind one mutex and serves them through two HTTP
 * routes that the constructor registers. Tests set up the labelers and may replace the report
 * answer while the server runs; the handlers read that state for each request, and reports() hands
 * back what was accepted. The handlers capture this, so the object must stay alive for as long as
 * the server can still call them.
 */
#include "fake_service/moderation.hpp"

#include "fake_service/xrpc.hpp"

#include <boost/json/array.hpp>
#include <httplib.h>

#include <fmt/format.h>

namespace fake_service {

namespace bj = boost::json;

Moderation::Moderation(Server& server, Sessions& sessions, std::string proxy) : proxy_(std::move(proxy)) {
    auto& http = server.http();
    http.Post(xrpc_path("com.atproto.moderation.createReport"),
              sessions.authorized([this](const httplib::Request& req, httplib::Response& res, const std::string& did) {
                  // The header is compared as a whole and before the body is parsed, so a report
                  // without it, or naming another service, is refused and leaves no trace in
                  // reports().
                  if (req.get_header_value("atproto-proxy") != proxy_) {
                      reply_error(res, 400, "InvalidRequest", "reports go to the moderation service");
                      return;
                  }
                  auto body = json_body(req, res);
                  if (!body) return;
                  const auto* reason_type = body->if_contains("reasonType");
                  const auto* subject = body->if_contains("subject");
                  if (!reason_type || !reason_type->is_string() || !subject || !subject->is_object()) {
                      reply_error(res, 400, "InvalidRequest",
                                  "Input must have the properties \"reasonType\" and \"subject\"");
                      return;
                  }
                  // The lock covers the append and the reply, so the id, which is the list's size
                  // after the append, belongs to this report: 1 for the first, 2 for the second.
                  std::lock_guard lock(mutex_);
                  reports_.push_back(*body);
                  // The report is already stored at this point, so a replaced answer does not keep
                  // it out of reports().
                  if (report_answer_) return reply_json(res, *report_answer_);
                  reply_json(res, bj::object{{"id", static_cast<std::int64_t>(reports_.size())},
                                             {"reasonType", *reason_type},
                                             {"subject", *subject},
                                             {"reportedBy", did},
                                             {"createdAt", "2025-01-02T03:04:05.000Z"}});
              }));
    http.Get(xrpc_path("app.bsky.labeler.getServices"), [this](const httplib::Request& req, httplib::Response& res) {
        const bool want_detailed = req.get_param_value("detailed") == "true";
        bj::array views;
        std::lock_guard lock(mutex_);
        const auto [first, last] = req.params.equal_range("dids");
        for (auto it = first; it != last; ++it) {
            const auto found = labelers_.find(it->second);
            // A DID without a labeler is left out of the views instead of failing the call.
            if (found == labelers_.end()) continue;
            // Works on a copy: erasing the policies from the stored view would lose them for later
            // detailed requests.
            bj::object view = found->second.view;
            if (want_detailed && found->second.detailed) {
                view["$type"] = "app.bsky.labeler.defs#labelerViewDetailed";
            } else {
                view.erase("policies");
                view["$type"] = "app.bsky.labeler.defs#labelerView";
            }
            views.push_back(std::move(view));
        }
        reply_json(res, bj::object{{"views", std::move(views)}});
    });
}

void Moderation::set_labeler(const std::string& did, bj::object view, bool detailed) {
    std::lock_guard lock(mutex_);
    labelers_.insert_or_assign(did, Labeler{std::move(view), detailed});
}

std::vector<bj::object> Moderation::reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
}

void Moderation::answer_reports_with(bj::value answer) {
    std::lock_guard lock(mutex_);
    report_answer_ = std::move(answer);
}

bj::object Moderation::labeler_view(const std::string& did, bj::array definitions) {
    bj::array values;
    // The identifiers are copied out before the definitions are moved into the view below; at()
    // throws for a definition without one.
    for (const auto& d : definitions) values.push_back(d.at("identifier"));
    return bj::object{{"uri", fmt::format("at://{}/app.bsky.labeler.service/self", did)},
                      {"cid", "bafyreib6epubmabzlffdhckpmvsodmjuro6xuaei2qwevs3t52xnlhaatu"},
                      {"creator", bj::object{{"did", did}, {"handle", "moderation.test"}}},
                      {"indexedAt", "2025-01-02T03:04:05.000Z"},
                      {"policies", bj::object{{"labelValues", std::move(values)},
                                              {"labelValueDefinitions", std::move(definitions)}}}};
}

}  // namespace fake_service
