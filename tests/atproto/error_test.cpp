// The two text forms of an error: the display form for people, the debug
// form with every field for trace lines.

#include <atproto/error.hpp>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using atproto::Error;

// Runs a table of errors through both text forms. Four fields, or a factory such as
// `Error::transport`, build each error, and `fmt`'s `{}`, `display_text` and `{:?}` must then give
// the exact strings beside it. Http errors choose their display text by which fields are filled,
// while the debug form prints every field with quotes escaped.
TEST(ErrorForms, DisplayIsForPeopleAndDebugShowsEveryField) {
    struct Case {
        std::string name;
        Error error;
        std::string display;
        std::string debug;
    };
    // For Http errors the display text depends on the error name. With a name, the message is
    // shown, or the name in brackets if the message is empty; without a name, the body is taken as
    // foreign and only the status is shown, so the 502 page's HTML never reaches people.
    const std::vector<Case> cases = {
        {"the service's own message",
         {Error::Kind::Http, 401, "AuthenticationRequired", "Invalid identifier or password"},
         "Invalid identifier or password",
         R"(Http { status: 401, error: "AuthenticationRequired", message: "Invalid identifier or password" })"},
        {"an error name without a message",
         {Error::Kind::Http, 400, "InvalidRequest", ""},
         "The service refused the request (InvalidRequest)",
         R"(Http { status: 400, error: "InvalidRequest", message: "" })"},
        {"a body that is not the service's (a proxy's page)",
         {Error::Kind::Http, 502, "", "<html>Bad Gateway</html>"},
         "The service answered with HTTP status 502",
         R"(Http { status: 502, error: "", message: "<html>Bad Gateway</html>" })"},
        {"no answer", Error::transport("Failed to connect to 127.0.0.1 port 1: Connection refused"),
         "Failed to connect to 127.0.0.1 port 1: Connection refused",
         R"(Transport("Failed to connect to 127.0.0.1 port 1: Connection refused"))"},
        {"no session", Error::no_session(), "Not signed in", R"(NoSession("no session"))"},
        {"an answer that does not decode", Error::decode(R"(field "did": expected a string)"),
         R"(field "did": expected a string)", R"(Decode("field \"did\": expected a string"))"},
        {"a rejected argument", Error::invalid("invalid CID \"x\""), "invalid CID \"x\"",
         R"(Invalid("invalid CID \"x\""))"},
        {"a file", Error::io("no config dir"), "no config dir", R"(Io("no config dir"))"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fmt::format("{}", c.error), c.display);
        // `display_text` and the plain format must agree, so a change to one has to be made in the
        // other.
        EXPECT_EQ(atproto::display_text(c.error), c.display);
        EXPECT_EQ(fmt::format("{:?}", c.error), c.debug);
    }
}

}  // namespace
