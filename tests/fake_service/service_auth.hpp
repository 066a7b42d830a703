#pragma once
// The check a service behind a PDS's proxy makes on every call. The PDS signs
// a short-lived token (a JWT, ES256K or ES256) with the caller's own signing
// key, the one the caller's DID document names "#atproto"; its claims name the
// caller (`iss`), this service (`aud`), the one method called (`lxm`) and an
// expiry (`exp`). The service trusts none of it before the signature checks
// out against that document.

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

struct evp_pkey_st;  // OpenSSL's EVP_PKEY

namespace fake_service {

// A public signing key of an account.
class SigningKey {
public:
    // From a DID document's verification method: its `type` and its
    // `publicKeyMultibase` ("z" and base58btc). A "Multikey" carries a
    // multicodec prefix and the compressed point; the older
    // "EcdsaSecp256k1VerificationKey2019" and "EcdsaSecp256r1VerificationKey2019"
    // carry the bare point.
    static std::expected<SigningKey, std::string> from_multibase(std::string_view type, std::string_view multibase);

    // Whether `signature` (raw r || s, as JWTs carry it) signs `data` with
    // SHA-256.
    bool verifies(std::string_view data, std::string_view signature) const;

    std::string_view jwt_alg() const { return jwt_alg_; }  // "ES256K" or "ES256"

private:
    std::shared_ptr<evp_pkey_st> key_;
    std::string jwt_alg_;
};

// What a DID document says of an account.
struct Identity {
    std::string did;
    std::string handle;       // from alsoKnownAs; "handle.invalid" without one
    std::string key_type;     // of the verification method "#atproto"
    std::string signing_key;  // its publicKeyMultibase
};

// DID documents read from a PLC directory over HTTP.
class PlcDirectory {
public:
    explicit PlcDirectory(std::string url);

    std::expected<Identity, std::string> resolve(const std::string& did) const;

private:
    std::string url_;
};

// An XRPC error answer: status 401, error name, message.
struct AuthError {
    std::string error;
    std::string message;
};

class ServiceAuth {
public:
    using Clock = std::function<std::int64_t()>;  // seconds since the epoch
    static std::int64_t system_clock();

    // `service_did` is this service's DID; tokens may name it with or without
    // the service id (`#bsky_chat`).
    ServiceAuth(PlcDirectory directory, std::string service_did, std::string service_id, Clock clock = system_clock);

    // The caller's DID when `authorization` ("Bearer <jwt>") allows calling
    // `lxm`.
    std::expected<std::string, AuthError> verify(std::string_view authorization, std::string_view lxm);

    // What the DID document of a caller said, once a call of it was checked.
    std::optional<Identity> identity(const std::string& did) const;

private:
    std::expected<Identity, std::string> identity_of(const std::string& did, bool fresh);

    PlcDirectory directory_;
    std::string service_did_;
    std::string service_id_;
    Clock clock_;
    mutable std::mutex mutex_;
    std::map<std::string, Identity> identities_;  // by DID
};

// base64url without padding, as JWTs use it; nullopt on a foreign character.
std::optional<std::string> base64url_decode(std::string_view text);

}  // namespace fake_service
