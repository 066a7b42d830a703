/*
 * Checks the text forms of AT Protocol identifiers and builds the typed values from them. Each
 * check function returns null for valid text or a fixed phrase saying what is wrong. The is_valid
 * functions for these forms only test for null, while the parse functions put the phrase into an
 * error or wrap the text in its type. AT-URIs are split here and their parts handed to the same
 * parsers. Accessors cut their answers out of the stored text and rely on its having passed the
 * check.
 */
#include <atproto/syntax.hpp>

#include "syntax_checks.hpp"

#include <algorithm>

namespace atproto {
namespace {

// Plain ASCII ranges: the standard isalpha depends on the locale and must not be given a negative
// char.
bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_alnum(char c) { return is_alpha(c) || is_digit(c); }

// One label of a domain name: 1 to 63 of [A-Za-z0-9-], no hyphen at either end.
const char* check_domain_label(std::string_view label) {
    // Must come first: front and back below need at least one character.
    if (label.empty()) return "empty label";
    if (label.size() > 63) return "label longer than 63 characters";
    if (!std::all_of(label.begin(), label.end(), [](char c) { return is_alnum(c) || c == '-'; }))
        return "label with a character other than letters, digits and hyphens";
    if (label.front() == '-' || label.back() == '-') return "label starts or ends with a hyphen";
    return nullptr;
}

// The one path from text to typed value: the value is made only after the check has returned null,
// and it gets its own copy of the text.
template <typename T>
Result<T> checked(std::string_view what, std::string_view text, const char* (*check)(std::string_view)) {
    if (const char* why = check(text)) {
        return std::unexpected(Error::invalid(fmt::format("invalid {} {:?}: {}", what, text, why)));
    }
    return detail::SyntaxAccess::make<T>(std::string(text));
}

}  // namespace

namespace syntax {

const char* check_did(std::string_view text) {
    if (text.size() > 2048) return "longer than 2048 characters";
    if (!text.starts_with("did:")) return "does not start with \"did:\"";
    const auto rest = text.substr(4);
    const auto colon = rest.find(':');
    if (colon == std::string_view::npos) return "no method-specific identifier";
    // For "did:web:example.com" the method is "web" and the identifier "example.com". Only the
    // first colon splits them; the identifier may hold more.
    const auto method = rest.substr(0, colon);
    if (method.empty() || !std::all_of(method.begin(), method.end(), [](char c) { return c >= 'a' && c <= 'z'; }))
        return "method is not lower-case letters";
    const auto id = rest.substr(colon + 1);
    if (id.empty()) return "empty method-specific identifier";
    if (!std::all_of(id.begin(), id.end(),
                     [](char c) { return is_alnum(c) || c == '.' || c == '_' || c == ':' || c == '%' || c == '-'; }))
        return "character not allowed in a DID";
    if (id.back() == ':' || id.back() == '%') return "ends with \":\" or \"%\"";
    return nullptr;
}

const char* check_handle(std::string_view text) {
    if (text.size() > 253) return "longer than 253 characters";
    std::size_t labels = 0;
    std::string_view last;
    // Runs once per label, including an empty one after a trailing dot, so "example.com." fails as
    // an empty label.
    for (std::size_t start = 0;;) {
        const auto dot = text.find('.', start);
        last = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (const char* why = check_domain_label(last)) return why;
        ++labels;
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (labels < 2) return "fewer than two labels";
    if (!is_alpha(last.front())) return "top-level label does not start with a letter";
    return nullptr;
}

const char* check_nsid(std::string_view text) {
    // 253 for the domain authority, 1 for the dot and 63 for the name.
    if (text.size() > 253 + 1 + 63) return "longer than 317 characters";
    const auto last_dot = text.rfind('.');
    if (last_dot == std::string_view::npos) return "fewer than three segments";
    const auto authority = text.substr(0, last_dot);
    const auto name = text.substr(last_dot + 1);
    if (authority.size() > 253) return "domain authority longer than 253 characters";
    // The name is already split off, so one dot in the authority means three segments in all:
    // "com.example.thing" has the authority "com.example".
    if (std::count(authority.begin(), authority.end(), '.') < 1) return "fewer than three segments";
    for (std::size_t start = 0;;) {
        const auto dot = authority.find('.', start);
        const auto label =
            authority.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (const char* why = check_domain_label(label)) return why;
        // start is 0 only for the first segment, as each later one begins after a dot. The label
        // check has already refused an empty label, so front is valid.
        if (start == 0 && !is_alpha(label.front())) return "first segment does not start with a letter";
        if (dot == std::string_view::npos) break;
        start = dot + 1;
    }
    if (name.empty()) return "empty name";
    if (name.size() > 63) return "name longer than 63 characters";
    if (!is_alpha(name.front())) return "name does not start with a letter";
    // Stricter than the segments before it: no hyphens in the name.
    if (!std::all_of(name.begin(), name.end(), is_alnum)) return "name with a character other than letters and digits";
    return nullptr;
}

const char* check_record_key(std::string_view text) {
    if (text.empty()) return "empty";
    if (text.size() > 512) return "longer than 512 characters";
    if (text == "." || text == "..") return "\".\" and \"..\" are not record keys";
    if (!std::all_of(text.begin(), text.end(),
                     [](char c) { return is_alnum(c) || c == '.' || c == '_' || c == ':' || c == '~' || c == '-'; }))
        return "character not allowed in a record key";
    return nullptr;
}

const char* check_at_identifier(std::string_view text) {
    // The prefix decides: text that starts with "did:" is judged as a DID only, so its error is
    // the precise one. It could not be a handle, whose labels allow no colon.
    if (text.starts_with("did:")) return check_did(text);
    if (check_handle(text) == nullptr) return nullptr;
    return "neither a DID nor a handle";
}

}  // namespace syntax

bool is_valid_did(std::string_view text) { return syntax::check_did(text) == nullptr; }
bool is_valid_handle(std::string_view text) { return syntax::check_handle(text) == nullptr; }
bool is_valid_nsid(std::string_view text) { return syntax::check_nsid(text) == nullptr; }
bool is_valid_record_key(std::string_view text) { return syntax::check_record_key(text) == nullptr; }
bool is_valid_at_identifier(std::string_view text) { return syntax::check_at_identifier(text) == nullptr; }
bool is_valid_at_uri(std::string_view text) { return AtUri::parse(text).has_value(); }
bool is_valid_cid(std::string_view text) { return Cid::parse(text).has_value(); }

bool is_http_url(std::string_view text) {
    std::string_view rest;
    if (text.starts_with("https://")) {
        rest = text.substr(8);
    } else if (text.starts_with("http://")) {
        rest = text.substr(7);
    } else {
        return false;
    }
    const std::string_view host = rest.substr(0, rest.find_first_of("/?#"));
    if (host.empty() || host.starts_with(':')) return false;
    for (const char c : text) {
        // The cast matters where char is signed: without it, bytes from 0x80 up would be negative
        // and be refused as control characters.
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return false;
    }
    return true;
}

Result<Did> Did::parse(std::string_view text) { return checked<Did>("DID", text, syntax::check_did); }
Result<Handle> Handle::parse(std::string_view text) { return checked<Handle>("handle", text, syntax::check_handle); }
Result<Nsid> Nsid::parse(std::string_view text) { return checked<Nsid>("NSID", text, syntax::check_nsid); }
Result<RecordKey> RecordKey::parse(std::string_view text) {
    return checked<RecordKey>("record key", text, syntax::check_record_key);
}
Result<AtIdentifier> AtIdentifier::parse(std::string_view text) {
    return checked<AtIdentifier>("AT identifier", text, syntax::check_at_identifier);
}

std::string_view Did::method() const {
    const std::string_view text = str();
    // Counts on the "did:" prefix and a second colon, both ensured by the check. In "did:plc:abc"
    // that colon is at 7, so 3 characters from 4 are taken: "plc". The view points into this
    // object's text and must not outlive it.
    return text.substr(4, text.find(':', 4) - 4);
}

std::string_view Nsid::authority() const {
    const std::string_view text = str();
    // For "com.example.thing" this is "com.example", in the order written, not turned round into a
    // domain name.
    return text.substr(0, text.rfind('.'));
}

std::string_view Nsid::name() const {
    const std::string_view text = str();
    return text.substr(text.rfind('.') + 1);
}

// Takes the fragment off first, then splits the rest at slashes and checks each part by its own
// parser. The errors quote the whole URI, with a reason that names the part at fault.
Result<AtUri> AtUri::parse(std::string_view text) {
    const auto fail = [&](std::string_view why) {
        return std::unexpected(Error::invalid(fmt::format("invalid AT-URI {:?}: {}", text, why)));
    };
    if (text.size() > 8 * 1024) return fail("longer than 8 KiB");
    if (!text.starts_with("at://")) return fail("does not start with \"at://\"");

    auto rest = text.substr(5);
    std::optional<std::string> fragment;
    // Cut off before the path is split, because a fragment may itself contain slashes. A second
    // "#" is refused, as it is not among the characters allowed below.
    if (const auto hash = rest.find('#'); hash != std::string_view::npos) {
        const auto f = rest.substr(hash + 1);
        if (!f.starts_with('/')) return fail("fragment does not start with \"/\"");
        if (!std::all_of(f.begin(), f.end(), [](char c) {
                return is_alnum(c) || std::string_view("._~:@!$&%')(*+,;=-[]/\\").find(c) != std::string_view::npos;
            }))
            return fail("character not allowed in the fragment");
        fragment = std::string(f);
        rest = rest.substr(0, hash);
    }

    // authority [ "/" collection [ "/" rkey ] ]
    std::string_view parts[3];
    std::size_t count = 0;
    for (std::size_t start = 0;;) {
        if (count == 3) return fail("more than three path parts");
        const auto slash = rest.find('/', start);
        parts[count++] = rest.substr(start, slash == std::string_view::npos ? std::string_view::npos : slash - start);
        if (slash == std::string_view::npos) break;
        start = slash + 1;
    }

    auto authority = AtIdentifier::parse(parts[0]);
    if (!authority) return fail("authority is neither a DID nor a handle");
    // The URI keeps the full text as given, fragment included, beside its parsed parts.
    AtUri uri(std::string(text), std::move(*authority));
    uri.fragment_ = std::move(fragment);
    if (count >= 2) {
        auto collection = Nsid::parse(parts[1]);
        if (!collection) return fail("collection is not an NSID");
        uri.collection_ = std::move(*collection);
    }
    if (count == 3) {
        auto rkey = RecordKey::parse(parts[2]);
        if (!rkey) return fail("record key is not valid");
        uri.rkey_ = std::move(*rkey);
    }
    return uri;
}

}  // namespace atproto
