#pragma once
// Identifiers of the AT Protocol: DIDs, handles, NSIDs, record keys,
// AT-URIs, AT identifiers (a DID or a handle) and CIDs in their text form.
//
// Each has a validator (`is_valid_*`) and a small value type whose `parse`
// either gives a value that is known to be valid or an `Error::Kind::Invalid`
// that says why. Values keep the text exactly as given (handles are not
// lower-cased), compare as text and print as text.

#include <atproto/error.hpp>

#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace atproto {

bool is_valid_did(std::string_view text);
bool is_valid_handle(std::string_view text);
bool is_valid_nsid(std::string_view text);
bool is_valid_record_key(std::string_view text);
bool is_valid_at_identifier(std::string_view text);
bool is_valid_at_uri(std::string_view text);
bool is_valid_cid(std::string_view text);
// An absolute http or https URL with a host.
bool is_http_url(std::string_view text);

namespace detail {

struct SyntaxAccess;

// Text known to satisfy `Check` (a function giving nullptr for valid text or
// the reason it is not).
template <typename Tag>
class CheckedText {
public:
    const std::string& str() const noexcept { return text_; }
    operator std::string_view() const noexcept { return text_; }

    friend bool operator==(const CheckedText&, const CheckedText&) = default;
    friend auto operator<=>(const CheckedText&, const CheckedText&) = default;

protected:
    explicit CheckedText(std::string text) : text_(std::move(text)) {}

private:
    std::string text_;
};

}  // namespace detail

// did:<method>:<identifier>, e.g. "did:plc:gs2zlpvk4go3levyavdpnkby".
class Did : public detail::CheckedText<Did> {
    friend struct detail::SyntaxAccess;

public:
    static Result<Did> parse(std::string_view text);
    std::string_view method() const;  // "plc", "web", ...

private:
    explicit Did(std::string text) : CheckedText(std::move(text)) {}
};

// A domain name of two or more labels, e.g. "alice.test".
class Handle : public detail::CheckedText<Handle> {
    friend struct detail::SyntaxAccess;

public:
    static Result<Handle> parse(std::string_view text);

private:
    explicit Handle(std::string text) : CheckedText(std::move(text)) {}
};

// A reversed domain authority and a name, e.g. "app.bsky.feed.post".
class Nsid : public detail::CheckedText<Nsid> {
    friend struct detail::SyntaxAccess;

public:
    static Result<Nsid> parse(std::string_view text);
    std::string_view authority() const;  // "app.bsky.feed"
    std::string_view name() const;       // "post"

private:
    explicit Nsid(std::string text) : CheckedText(std::move(text)) {}
};

// 1 to 512 of [A-Za-z0-9._:~-], neither "." nor "..".
class RecordKey : public detail::CheckedText<RecordKey> {
    friend struct detail::SyntaxAccess;

public:
    static Result<RecordKey> parse(std::string_view text);

private:
    explicit RecordKey(std::string text) : CheckedText(std::move(text)) {}
};

// A DID or a handle, as accepted where an account is named.
class AtIdentifier : public detail::CheckedText<AtIdentifier> {
    friend struct detail::SyntaxAccess;

public:
    static Result<AtIdentifier> parse(std::string_view text);
    bool is_did() const noexcept { return str().starts_with("did:"); }
    bool is_handle() const noexcept { return !is_did(); }

private:
    explicit AtIdentifier(std::string text) : CheckedText(std::move(text)) {}
};

// at://<authority>[/<collection>[/<rkey>]][#<fragment>]: the restricted form
// that records and views use (no query part; the fragment starts with "/").
class AtUri {
public:
    static Result<AtUri> parse(std::string_view text);

    const std::string& str() const noexcept { return text_; }
    operator std::string_view() const noexcept { return text_; }
    const AtIdentifier& authority() const noexcept { return authority_; }
    const std::optional<Nsid>& collection() const noexcept { return collection_; }
    const std::optional<RecordKey>& rkey() const noexcept { return rkey_; }
    // Without the leading "#"; absent when there is none.
    const std::optional<std::string>& fragment() const noexcept { return fragment_; }

    friend bool operator==(const AtUri& a, const AtUri& b) { return a.text_ == b.text_; }
    friend auto operator<=>(const AtUri& a, const AtUri& b) { return a.text_ <=> b.text_; }

private:
    AtUri(std::string text, AtIdentifier authority) : text_(std::move(text)), authority_(std::move(authority)) {}

    std::string text_;
    AtIdentifier authority_;
    std::optional<Nsid> collection_;
    std::optional<RecordKey> rkey_;
    std::optional<std::string> fragment_;
};

// A content identifier in its text form: CIDv1 in multibase base32 ("b...")
// or CIDv0 in base58btc ("Qm...", a sha2-256 multihash). The binary form is
// checked: version, codec and multihash varints, and a digest of exactly the
// length the multihash declares.
class Cid : public detail::CheckedText<Cid> {
    friend struct detail::SyntaxAccess;

public:
    static Result<Cid> parse(std::string_view text);

    std::uint64_t version() const noexcept { return version_; }
    std::uint64_t codec() const noexcept { return codec_; }          // 0x71 dag-cbor, 0x55 raw, 0x70 dag-pb
    std::uint64_t hash_code() const noexcept { return hash_code_; }  // 0x12 sha2-256
    std::size_t digest_size() const noexcept { return digest_size_; }

    friend bool operator==(const Cid& a, const Cid& b) { return a.str() == b.str(); }
    friend auto operator<=>(const Cid& a, const Cid& b) { return a.str() <=> b.str(); }

private:
    explicit Cid(std::string text) : CheckedText(std::move(text)) {}

    std::uint64_t version_ = 0;
    std::uint64_t codec_ = 0;
    std::uint64_t hash_code_ = 0;
    std::size_t digest_size_ = 0;
};

}  // namespace atproto

// The syntax types print as their text.
template <typename T>
    requires std::is_base_of_v<atproto::detail::CheckedText<T>, T> || std::is_same_v<T, atproto::AtUri>
struct fmt::formatter<T> : fmt::formatter<std::string_view> {
    auto format(const T& value, fmt::format_context& ctx) const -> decltype(ctx.out()) {
        return fmt::formatter<std::string_view>::format(value.str(), ctx);
    }
};
