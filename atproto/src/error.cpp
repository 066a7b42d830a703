#include <atproto/error.hpp>

namespace atproto {

std::string display_text(const Error& error) {
    switch (error.kind) {
        case Error::Kind::Http:
            // Only an error answer of the service's own form (an `error`
            // name) carries a message meant for people; any other body may be
            // a proxy's HTML page.
            if (!error.error.empty() && !error.message.empty()) return error.message;
            if (!error.error.empty()) return fmt::format("The service refused the request ({})", error.error);
            return fmt::format("The service answered with HTTP status {}", error.status);
        case Error::Kind::NoSession: return "Not signed in";
        case Error::Kind::Transport:
        case Error::Kind::Decode:
        case Error::Kind::Invalid:
        case Error::Kind::Io: break;
    }
    return error.message;
}

}  // namespace atproto
