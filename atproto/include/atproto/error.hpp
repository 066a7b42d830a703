#pragma once
// The error value of every call into this layer: transport failures, error
// answers of the service, and data that does not decode.

#include <logging/error.hpp>

#include <fmt/format.h>

#include <expected>
#include <string>

namespace atproto {

struct Error {
    enum class Kind {
        Transport,  // no HTTP answer: connection refused, timeout, TLS...
        Http,       // an HTTP answer with an error status
        Decode,     // an answer (or a file) that does not decode into the expected shape
        Invalid,    // an argument rejected before any request was made
        NoSession,  // a call that needs a session, made without one
        Io,         // a local file could not be read or written
    };

    Kind kind = Kind::Transport;
    int status = 0;       // HTTP status when kind == Http
    std::string error;    // the service's `error` field ("ExpiredToken"), if any
    std::string message;  // the service's `message` field, or a description

    static Error transport(std::string message) { return {Kind::Transport, 0, {}, std::move(message)}; }
    static Error decode(std::string message) { return {Kind::Decode, 0, {}, std::move(message)}; }
    static Error invalid(std::string message) { return {Kind::Invalid, 0, {}, std::move(message)}; }
    static Error no_session() { return {Kind::NoSession, 0, {}, "no session"}; }
    static Error io(std::string message) { return {Kind::Io, 0, {}, std::move(message)}; }

    bool operator==(const Error&) const = default;
};

template <typename T>
using Result = std::expected<T, Error>;

// The display form: what a person is shown or reads in a log line.
std::string display_text(const Error& error);

}  // namespace atproto

// "{}" is the display form, a text for people: the service's own message
// where it gives one, else a plain description. "{:?}" is the debug form with
// every field, for trace lines and tests.
template <>
struct fmt::formatter<atproto::Error> : logging::TwoForms {
    auto format(const atproto::Error& e, fmt::format_context& ctx) const -> decltype(ctx.out()) {
        if (!debug) return fmt::format_to(ctx.out(), "{}", atproto::display_text(e));
        std::string_view kind;
        switch (e.kind) {
            case atproto::Error::Kind::Transport: kind = "Transport"; break;
            case atproto::Error::Kind::Http: kind = "Http"; break;
            case atproto::Error::Kind::Decode: kind = "Decode"; break;
            case atproto::Error::Kind::Invalid: kind = "Invalid"; break;
            case atproto::Error::Kind::NoSession: kind = "NoSession"; break;
            case atproto::Error::Kind::Io: kind = "Io"; break;
        }
        if (e.kind == atproto::Error::Kind::Http) {
            return fmt::format_to(ctx.out(), "{} {{ status: {}, error: {:?}, message: {:?} }}", kind, e.status, e.error,
                                  e.message);
        }
        return fmt::format_to(ctx.out(), "{}({:?})", kind, e.message);
    }
};
