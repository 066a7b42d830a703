#include "fake_service/records.hpp"

#include "fake_service/xrpc.hpp"

#include <httplib.h>

#include <fmt/format.h>

namespace fake_service {

namespace bj = boost::json;

namespace {

// Returns null for a missing key as well as for a value of another type, so callers need one check
// for both. The pointer refers into the object and is valid only while that is alive and
// unchanged.
const bj::string* string_of(const bj::object& o, std::string_view key) {
    const bj::value* v = o.if_contains(key);
    return v && v->is_string() ? &v->get_string() : nullptr;
}

}  // namespace

Records::Records(Server& server, Sessions& sessions) {
    auto& http = server.http();
    http.Post(xrpc_path("com.atproto.repo.createRecord"),
              sessions.authorized(
                  [this, &sessions](const httplib::Request& req, httplib::Response& res, const std::string& did) {
                      auto body = json_body(req, res);
                      if (!body) return;
                      const auto* repo = string_of(*body, "repo");
                      const auto* collection = string_of(*body, "collection");
                      const auto* record = body->if_contains("record");
                      if (!repo || !collection || !record || !record->is_object()) {
                          reply_error(res, 400, "InvalidRequest",
                                      "Input must have the properties \"repo\", \"collection\" and \"record\"");
                          return;
                      }
                      // The caller may name the repo by DID or by handle; the session supplies the
                      // handle to compare with. Anything else is refused before the serial number
                      // moves.
                      const auto session = sessions.session_json(did);
                      if (*repo != did && *repo != session.at("handle").get_string()) {
                          reply_error(res, 400, "InvalidRequest", "Invalid repo");
                          return;
                      }
                      std::lock_guard lock(mutex_);
                      const int n = ++serial_;
                      const auto* rkey = string_of(*body, "rkey");
                      // A key the client chose is used as it is; otherwise one is made from the
                      // serial, so n = 7 gives "3fake00000007". The zero padding keeps generated
                      // keys in creation order when sorted as text, up to eight digits.
                      const std::string key = rkey ? std::string(*rkey) : fmt::format("3fake{:08}", n);
                      // Built from the caller's DID even when the repo was given as a handle, so a
                      // record has one URI however it was addressed.
                      const std::string uri = fmt::format("at://{}/{}/{}", did, std::string_view(*collection), key);
                      // Creating again under the same key replaces the record and restarts its
                      // age.
                      records_.insert_or_assign(uri, *record);
                      // A steady clock, so that a change of the system time cannot distort the
                      // age.
                      stored_at_.insert_or_assign(uri, std::chrono::steady_clock::now());
                      const std::string cid = fmt::format("bafyreifake{:08}", n);
                      reply_json(res, bj::object{{"uri", uri},
                                                 {"cid", cid},
                                                 {"commit", bj::object{{"cid", cid}, {"rev", fmt::format("rev{}", n)}}},
                                                 {"validationStatus", "valid"}});
                  }));
    http.Post(
        xrpc_path("com.atproto.repo.deleteRecord"),
        sessions.authorized([this](const httplib::Request& req, httplib::Response& res, const std::string& did) {
            auto body = json_body(req, res);
            if (!body) return;
            const auto* repo = string_of(*body, "repo");
            const auto* collection = string_of(*body, "collection");
            const auto* rkey = string_of(*body, "rkey");
            if (!repo || !collection || !rkey) {
                reply_error(res, 400, "InvalidRequest",
                            "Input must have the properties \"repo\", \"collection\" and \"rkey\"");
                return;
            }
            std::lock_guard lock(mutex_);
            // Deleting a record that is not there succeeds, as in the service.
            records_.erase(fmt::format("at://{}/{}/{}", did, std::string_view(*collection), std::string_view(*rkey)));
            // A delete takes a serial number too, even when nothing was erased, so its rev differs
            // from that of every other commit answered here.
            const int n = ++serial_;
            reply_json(res, bj::object{{"commit", bj::object{{"cid", fmt::format("bafyreifake{:08}", n)},
                                                             {"rev", fmt::format("rev{}", n)}}}});
        }));
}

// Empty for a URI that was never stored, which callers must check before working out an age.
std::optional<std::chrono::steady_clock::time_point> Records::stored_at(const std::string& uri) const {
    std::lock_guard lock(mutex_);
    const auto it = stored_at_.find(uri);
    if (it == stored_at_.end()) return std::nullopt;
    return it->second;
}

std::optional<bj::value> Records::get(const std::string& uri) const {
    std::lock_guard lock(mutex_);
    const auto it = records_.find(uri);
    if (it == records_.end()) return std::nullopt;
    return it->second;
}

std::map<std::string, bj::value> Records::all() const {
    // The copy is made under the lock, so the caller gets a consistent snapshot that later
    // requests do not alter.
    std::lock_guard lock(mutex_);
    return records_;
}

// Stores a record without a request: no session is checked and the serial stays as it is, so
// generated keys are unaffected. An existing record at the same URI is replaced and its time
// renewed, as in createRecord.
std::string Records::put(const std::string& did, const std::string& collection, const std::string& rkey,
                         bj::value record) {
    std::lock_guard lock(mutex_);
    std::string uri = fmt::format("at://{}/{}/{}", did, collection, rkey);
    records_.insert_or_assign(uri, std::move(record));
    stored_at_.insert_or_assign(uri, std::chrono::steady_clock::now());
    return uri;
}

}  // namespace fake_service
