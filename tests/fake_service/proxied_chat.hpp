#pragma once
// The fake chat service as a PDS reaches it: a server of its own, named
// did:web:localhost%3A<port>, whose DID document (/.well-known/did.json)
// lists it as the service "#bsky_chat". A PDS that is asked to proxy a
// chat.bsky.* call resolves that document and forwards the call with a
// service-auth token signed for the caller; every call without a valid token
// for its method is refused with 401, as the real service does.
//
// Behind the check, the conversations are those of the fake service's chat
// (`Chat`), on a server of their own that only this front calls, with a
// session of the verified caller.

#include "fake_service/chat.hpp"
#include "fake_service/fake_service.hpp"
#include "fake_service/service_auth.hpp"
#include "fake_service/sessions.hpp"
#include "fake_service/social.hpp"

#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>

namespace fake_service {

class ProxiedChat {
public:
    // `plc_url`: the PLC directory that holds the callers' DID documents.
    explicit ProxiedChat(std::string plc_url, ServiceAuth::Clock clock = ServiceAuth::system_clock);
    ProxiedChat(const ProxiedChat&) = delete;
    ProxiedChat& operator=(const ProxiedChat&) = delete;

    // "did:web:localhost%3A<port>": what the client names in "atproto-proxy"
    // with "#bsky_chat".
    const std::string& did() const { return did_; }
    std::string url() const { return front_.url(); }
    Server& server() { return front_; }

    // A member's handle and display name, as conversations show them.
    // Members nobody added are shown with the handle their DID document
    // names, read when they first appear.
    void add_profile(Profile profile);
    void add_convo(Convo convo);
    std::optional<Convo> convo(const std::string& id) const { return chat_.convo(id); }

private:
    void forward(const httplib::Request& req, httplib::Response& res);
    // Gives a DID nobody added the handle its document names.
    void learn(const std::string& did);
    std::string session_of(const std::string& did);

    Server front_;
    std::string did_;
    Server back_;
    Sessions sessions_;
    Social social_;
    Chat chat_;
    PlcDirectory directory_;
    ServiceAuth auth_;
    std::mutex mutex_;
    std::map<std::string, std::string> tokens_;  // access tokens at `back_`, by DID
    std::set<std::string> profiled_;             // DIDs with a profile
};

}  // namespace fake_service
