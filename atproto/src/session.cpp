/*
 * Turns the stored session and configuration into JSON and back, checking them on the way in.
 * Reading stops at the first fault and yields an error value, so a Session made by from_json has a
 * DID and a handle of valid form. Keys this code does not know are carried in the session's extra
 * object and written out again, so reading and then writing loses none of them. Updating a session
 * goes through the same path: it is written to JSON, overlaid with an answer and read again, which
 * repeats the checks.
 */
#include <atproto/session.hpp>

#include <atproto/json.hpp>
#include <atproto/syntax.hpp>

#include <fmt/format.h>

namespace atproto {

namespace bj = boost::json;

namespace {

// The known session keys, in the order they are written.
constexpr std::string_view known_keys[] = {"accessJwt",       "active",         "did",    "didDoc",     "email",
                                           "emailAuthFactor", "emailConfirmed", "handle", "refreshJwt", "status"};

// Decides what goes to extra. A session field added later needs its name in known_keys as well as
// lines in from_json and to_json; otherwise its key would also be stored as an extra.
bool is_known(std::string_view key) {
    for (const auto k : known_keys) {
        if (k == key) return true;
    }
    return false;
}

// An absent value writes no key at all, rather than a null.
template <typename T>
void put(bj::object& out, std::string_view key, const std::optional<T>& value) {
    if (value) out[key] = *value;
}

// "http://" to 127.0.0.1, [::1] or localhost, with or without a port.
bool is_loopback_http(std::string_view url) {
    // The match is on exact text: a scheme or host in upper case does not count as loopback.
    constexpr std::string_view scheme = "http://";
    if (!url.starts_with(scheme)) return false;
    url.remove_prefix(scheme.size());
    const std::string_view authority = url.substr(0, url.find_first_of("/?#"));
    if (authority.find('@') != std::string_view::npos) return false;
    for (const std::string_view host : {"127.0.0.1", "[::1]", "localhost"}) {
        // The character after the host must be a colon, so "localhost.example.com" does not match.
        // Indexing is in range because an authority that starts with the host but is not equal to
        // it is longer.
        if (authority == host || (authority.starts_with(host) && authority[host.size()] == ':')) return true;
    }
    return false;
}

}  // namespace

// All the typed fields are read first, then the DID and handle are checked for form, then didDoc
// and the unknown keys are taken. A fault at any step returns an error and no partial session.
Result<Session> Session::from_json(const bj::value& value) {
    auto object = json::object_of(value, "session");
    if (!object) return std::unexpected(object.error());
    const bj::object& o = **object;
    Session s;
    std::optional<Error> failure;  // the first one
    // Once a failure is held, later results are dropped, so the error reported is that of the
    // first bad field in the order of the calls below.
    const auto take = [&failure](auto result, auto& out) {
        if (failure) return;
        if (result) {
            out = std::move(*result);
        } else {
            failure = std::move(result.error());
        }
    };
    take(json::string_field(o, "accessJwt"), s.access_jwt);
    take(json::optional_bool_field(o, "active"), s.active);
    take(json::string_field(o, "did"), s.did);
    take(json::optional_string_field(o, "email"), s.email);
    take(json::optional_bool_field(o, "emailAuthFactor"), s.email_auth_factor);
    take(json::optional_bool_field(o, "emailConfirmed"), s.email_confirmed);
    take(json::string_field(o, "handle"), s.handle);
    take(json::string_field(o, "refreshJwt"), s.refresh_jwt);
    take(json::optional_string_field(o, "status"), s.status);
    if (failure) return std::unexpected(std::move(*failure));
    if (!is_valid_did(s.did))
        return std::unexpected(Error::decode(fmt::format("field \"did\": not a DID: {:?}", s.did)));
    if (!is_valid_handle(s.handle)) {
        return std::unexpected(Error::decode(fmt::format("field \"handle\": not a handle: {:?}", s.handle)));
    }
    // A null didDoc counts as absent; any other value that is not an object refuses the session.
    if (const bj::value* doc = o.if_contains("didDoc"); doc && !doc->is_null()) {
        if (!doc->is_object()) return std::unexpected(Error::decode("field \"didDoc\": expected an object"));
        s.did_doc = doc->get_object();
    }
    for (const auto& entry : o) {
        if (!is_known(entry.key())) {
            s.extra.emplace(entry.key(), entry.value());
        }
    }
    return s;
}

bj::object Session::to_json() const {
    bj::object out;
    out["accessJwt"] = access_jwt;
    put(out, "active", active);
    out["did"] = did;
    put(out, "didDoc", did_doc);
    put(out, "email", email);
    put(out, "emailAuthFactor", email_auth_factor);
    put(out, "emailConfirmed", email_confirmed);
    out["handle"] = handle;
    out["refreshJwt"] = refresh_jwt;
    put(out, "status", status);
    // emplace leaves an existing key alone, so an extra can never replace a field written above.
    for (const auto& entry : extra) {
        out.emplace(entry.key(), entry.value());
    }
    return out;
}

// Keys in the answer win and all others stay: an answer with only accessJwt and refreshJwt keeps
// the email and didDoc held before. A null in the answer replaces the old value too, so a null
// didDoc drops the document. This session is not changed, even when the merged one is refused.
Result<Session> Session::updated_by(const bj::object& answer) const {
    bj::object merged = to_json();
    for (const auto& entry : answer) {
        merged[entry.key()] = entry.value();
    }
    return from_json(merged);
}

// Walks the DID document's services and gives the first entry whose id, type and URL all fit. Odd
// entries are passed over rather than reported, so a document without a usable entry gives
// nothing, not an error.
std::optional<std::string> Session::pds_endpoint() const {
    if (!did_doc) return std::nullopt;
    const bj::value* services = did_doc->if_contains("service");
    if (!services || !services->is_array()) return std::nullopt;
    for (const bj::value& service : services->get_array()) {
        if (!service.is_object()) continue;
        const bj::object& s = service.get_object();
        const bj::value* id = s.if_contains("id");
        const bj::value* type = s.if_contains("type");
        const bj::value* endpoint = s.if_contains("serviceEndpoint");
        if (!id || !id->is_string() || !type || !type->is_string() || !endpoint || !endpoint->is_string()) continue;
        const std::string_view id_text = id->get_string();
        // The id is relative ("#atproto_pds") or the full DID URL.
        if (id_text != "#atproto_pds" && id_text != did + "#atproto_pds") continue;
        if (type->get_string() != "AtprotoPersonalDataServer") continue;
        const std::string_view url = endpoint->get_string();
        // Plain http is taken only for this machine; other hosts need https. A URL that fails here
        // does not end the search, as a later entry may still fit.
        if ((url.starts_with("https://") || is_loopback_http(url)) && is_http_url(url)) {
            return std::string(url);
        }
    }
    return std::nullopt;
}

Result<Config> Config::from_json(const bj::value& value) {
    auto object = json::object_of(value, "configuration");
    if (!object) return std::unexpected(object.error());
    const bj::object& o = **object;
    Config c;
    auto endpoint = json::string_field(o, "endpoint");
    if (!endpoint) return std::unexpected(endpoint.error());
    c.endpoint = std::move(*endpoint);
    if (const bj::value* s = o.if_contains("session"); s && !s->is_null()) {
        auto session = Session::from_json(*s);
        if (!session) return std::unexpected(session.error());
        c.session = std::move(*session);
    }
    // An absent or null list leaves labelers_header unset, while an empty array sets it to an
    // empty list. to_json writes null and [] for these two, so the difference survives a save.
    if (const bj::value* l = o.if_contains("labelers_header"); l && !l->is_null()) {
        if (!l->is_array()) return std::unexpected(Error::decode("field \"labelers_header\": expected an array"));
        std::vector<std::string> labelers;
        for (const bj::value& did : l->get_array()) {
            if (!did.is_string()) {
                return std::unexpected(Error::decode("field \"labelers_header\": expected strings"));
            }
            labelers.emplace_back(did.get_string());
        }
        c.labelers_header = std::move(labelers);
    }
    auto proxy = json::optional_string_field(o, "proxy_header");
    if (!proxy) return std::unexpected(proxy.error());
    c.proxy_header = std::move(*proxy);
    return c;
}

bj::object Config::to_json() const {
    bj::object out;
    out["endpoint"] = endpoint;
    // Both branches are made a bj::value because the conditional operator needs one common type.
    // Unset parts are written as null, which from_json reads as absent.
    out["session"] = session ? bj::value(session->to_json()) : bj::value(nullptr);
    if (labelers_header) {
        bj::array labelers;
        for (const auto& did : *labelers_header) labelers.emplace_back(did);
        out["labelers_header"] = std::move(labelers);
    } else {
        out["labelers_header"] = nullptr;
    }
    out["proxy_header"] = proxy_header ? bj::value(*proxy_header) : bj::value(nullptr);
    return out;
}

}  // namespace atproto
