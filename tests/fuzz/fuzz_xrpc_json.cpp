// Service answers before any view decodes them: the lenient and strict JSON
// parses, the session answers (sign-on, resumption, refresh) laid over a
// session, and the session written to the file and read back.

#include <atproto/json.hpp>
#include <atproto/session.hpp>
#include <atproto/store.hpp>

#include <boost/json/object.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)atproto::json::parse_strict(text);
    auto value = atproto::json::parse(text);
    if (!value) return 0;
    (void)atproto::json::write_pretty(*value);
    const atproto::Session base{
        .access_jwt = "a", .did = "did:plc:gs2zlpvk4go3levyavdpnkby", .handle = "alice.test", .refresh_jwt = "r"};
    auto session = atproto::Session::from_json(*value);
    if (value->is_object()) {
        if (auto updated = base.updated_by(value->get_object())) session = std::move(updated);
    }
    if (!session) return 0;
    (void)session->pds_endpoint();
    const atproto::Config config{.endpoint = "https://bsky.social", .session = *session};
    if (!atproto::FileStore::parse(atproto::FileStore::serialize(config))) std::abort();
    return 0;
}
