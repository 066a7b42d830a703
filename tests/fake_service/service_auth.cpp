/*
 * Checks the signed tokens that callers present to a service and names the caller on success. The
 * token is split and decoded, its claims are compared with what this service expects, and only
 * then is the issuer's DID document consulted for the key that must have signed it. Documents come
 * over HTTP from the directory and are kept by DID in a map under a mutex, so later calls can skip
 * the request. A key that does not fit causes one more read of the document before the token is
 * refused. Failures travel as values in std::expected or std::optional.
 */
#include "fake_service/service_auth.hpp"

#include <httplib.h>

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>
#include <fmt/format.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <array>
#include <chrono>

namespace fake_service {

namespace bj = boost::json;

namespace {

// Treats the text as one big base-58 number and converts it to bytes by long multiplication: each
// digit multiplies the number so far by 58 and adds itself, working from the last byte to the
// first. For "5R" the digits are 4 and 24: the first leaves 04, the second gives 4 * 58 + 24 =
// 256, so the byte becomes 00 and a carry of 1 goes in front, giving 01 00.
std::optional<std::string> base58btc_decode(std::string_view text) {
    static constexpr std::string_view alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::string bytes;  // big-endian, grown as digits come in
    for (const char c : text) {
        const auto digit = alphabet.find(c);
        if (digit == std::string_view::npos) return std::nullopt;
        unsigned carry = static_cast<unsigned>(digit);
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
            carry += 58u * static_cast<unsigned char>(*it);
            *it = static_cast<char>(carry & 0xff);
            carry >>= 8;
        }
        // What is left of the carry becomes new leading bytes. A zero digit on an empty number
        // adds none, which is why leading zeros have to be restored after the loop.
        for (; carry; carry >>= 8) bytes.insert(bytes.begin(), static_cast<char>(carry & 0xff));
    }
    // Leading '1's stand for leading zero bytes.
    const auto zeros = text.find_first_not_of('1');
    // A text made only of '1's has no other character to find, so its whole length counts as
    // zeros: "11" gives two zero bytes, and an empty text gives none.
    bytes.insert(0, zeros == std::string_view::npos ? text.size() : zeros, '\0');
    return bytes;
}

// Parsing with an error code makes malformed text come back as nullopt instead of an exception;
// valid JSON that is not an object, such as an array, ends the same way.
std::optional<bj::object> json_object(std::string_view text) {
    bj::error_code ec;
    auto value = bj::parse(text, ec);
    if (ec || !value.is_object()) return std::nullopt;
    return std::move(value.get_object());
}

// An absent member and one of another type both read as an empty string, so callers can compare a
// claim directly without checking its type.
std::string string_at(const bj::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}

// The raw r || s of a JWT's ECDSA signature, in the DER form OpenSSL verifies.
std::optional<std::string> der_signature(std::string_view raw) {
    // Both supported curves have 32-byte r and s values, so the raw form is exactly 64 bytes, and
    // the split at 32 below relies on it.
    if (raw.size() != 64) return std::nullopt;
    auto* bytes = reinterpret_cast<const unsigned char*>(raw.data());
    ECDSA_SIG* sig = ECDSA_SIG_new();
    // The signature object takes ownership of both numbers here, so freeing it later frees them
    // too; they must not be freed separately.
    ECDSA_SIG_set0(sig, BN_bin2bn(bytes, 32, nullptr), BN_bin2bn(bytes + 32, 32, nullptr));
    unsigned char* der = nullptr;
    // Given a null pointer, OpenSSL allocates the output buffer itself. It is copied into the
    // string and then has to be released with OPENSSL_free.
    const int size = i2d_ECDSA_SIG(sig, &der);
    ECDSA_SIG_free(sig);
    if (size <= 0) return std::nullopt;
    std::string out(reinterpret_cast<char*>(der), static_cast<std::size_t>(size));
    OPENSSL_free(der);
    return out;
}

}  // namespace

// Collects 6 bits per character and emits a byte whenever at least 8 are waiting. "TWE" has the
// values 19, 22 and 4: after the second, 12 bits are held and 'M' goes out; after the third, 10
// are held and 'a' goes out, and the last 2 bits are dropped. A '=' is a foreign character here
// and gives nullopt.
std::optional<std::string> base64url_decode(std::string_view text) {
    std::string out;
    unsigned buffer = 0;
    int bits = 0;
    for (const char c : text) {
        unsigned v;
        if (c >= 'A' && c <= 'Z') v = static_cast<unsigned>(c - 'A');
        else if (c >= 'a' && c <= 'z') v = static_cast<unsigned>(c - 'a' + 26);
        else if (c >= '0' && c <= '9') v = static_cast<unsigned>(c - '0' + 52);
        else if (c == '-') v = 62;
        else if (c == '_') v = 63;
        else return std::nullopt;
        // Bits already emitted stay in the buffer and eventually shift out at the top; this is
        // harmless because the type is unsigned and each output is masked to 8 bits.
        buffer = (buffer << 6) | v;
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<char>((buffer >> bits) & 0xff));
        }
    }
    return out;
}

std::expected<SigningKey, std::string> SigningKey::from_multibase(std::string_view type, std::string_view multibase) {
    if (!multibase.starts_with('z')) return std::unexpected("the key is not base58btc");
    const auto bytes = base58btc_decode(multibase.substr(1));
    if (!bytes) return std::unexpected("the key is not base58btc");
    std::string_view point = *bytes;
    // A Multikey names its curve in the prefix, so below it is rewritten to the matching older
    // type name and stripped to the bare point. One later branch then chooses curve and algorithm
    // for both notations. A Multikey with another prefix keeps its type and ends in the error for
    // unsupported keys.
    SigningKey key;
    // Multicodec prefixes (varints) of the two curves atproto signs with.
    if (type == "Multikey" && point.starts_with("\xe7\x01")) {
        type = "EcdsaSecp256k1VerificationKey2019";
        point.remove_prefix(2);
    } else if (type == "Multikey" && point.starts_with("\x80\x24")) {
        type = "EcdsaSecp256r1VerificationKey2019";
        point.remove_prefix(2);
    }
    const char* group = nullptr;
    if (type == "EcdsaSecp256k1VerificationKey2019") {
        group = "secp256k1";
        key.jwt_alg_ = "ES256K";
    } else if (type == "EcdsaSecp256r1VerificationKey2019") {
        group = "prime256v1";
        key.jwt_alg_ = "ES256";
    } else {
        return std::unexpected(fmt::format("keys of type {} are neither secp256k1 nor P-256", type));
    }
    // The parameters only point into this string, so it has to live until the key has been built.
    std::string octets(point);  // OSSL_PARAM takes a mutable buffer
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_utf8_string(OSSL_PKEY_PARAM_GROUP_NAME, const_cast<char*>(group), 0),
        OSSL_PARAM_construct_octet_string(OSSL_PKEY_PARAM_PUB_KEY, octets.data(), octets.size()),
        OSSL_PARAM_construct_end(),
    };
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new_from_name(nullptr, "EC", nullptr);
    EVP_PKEY* pkey = nullptr;
    // The steps run left to right and stop at the first failure, so a context that could not be
    // created also ends as "not made". Freeing a null context is allowed.
    const bool made = ctx && EVP_PKEY_fromdata_init(ctx) == 1 &&
                      EVP_PKEY_fromdata(ctx, &pkey, EVP_PKEY_PUBLIC_KEY, const_cast<OSSL_PARAM*>(params)) == 1;
    EVP_PKEY_CTX_free(ctx);
    if (!made) return std::unexpected("the key is not a point of its curve");
    // Copies of a SigningKey share the one OpenSSL key, which is freed when the last copy goes.
    key.key_ = std::shared_ptr<evp_pkey_st>(pkey, EVP_PKEY_free);
    return key;
}

// A signature of the wrong length is refused before OpenSSL sees it. The result is compared with 1
// because EVP_DigestVerify can also report errors with negative values, which would count as true
// in a plain test.
bool SigningKey::verifies(std::string_view data, std::string_view signature) const {
    const auto der = der_signature(signature);
    if (!der) return false;
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    const bool ok = EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key_.get()) == 1 &&
                    EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(der->data()), der->size(),
                                     reinterpret_cast<const unsigned char*>(data.data()), data.size()) == 1;
    EVP_MD_CTX_free(ctx);
    return ok;
}

PlcDirectory::PlcDirectory(std::string url) : url_(std::move(url)) {}

// Every failure comes back as a message: a DID of another method, no usable HTTP answer, a body
// that is not a JSON object, or a document without a signing key. A missing handle is no failure
// and leaves the placeholder.
std::expected<Identity, std::string> PlcDirectory::resolve(const std::string& did) const {
    if (!did.starts_with("did:plc:")) return std::unexpected(fmt::format("{} is not a PLC DID", did));
    httplib::Client client(url_);
    client.set_connection_timeout(5);
    client.set_read_timeout(10);
    const auto answer = client.Get("/" + did);
    if (!answer || answer->status != 200) return std::unexpected(fmt::format("{} does not resolve", did));
    const auto doc = json_object(answer->body);
    if (!doc) return std::unexpected(fmt::format("the document of {} is not JSON", did));

    Identity identity{.did = did, .handle = "handle.invalid", .key_type = {}, .signing_key = {}};
    if (const auto* aka = doc->if_contains("alsoKnownAs"); aka && aka->is_array()) {
        for (const auto& name : aka->get_array()) {
            if (name.is_string() && name.get_string().starts_with("at://")) {
                identity.handle = std::string(name.get_string().subview(5));
                break;
            }
        }
    }
    if (const auto* methods = doc->if_contains("verificationMethod"); methods && methods->is_array()) {
        for (const auto& method : methods->get_array()) {
            if (!method.is_object()) continue;
            const std::string id = string_at(method.get_object(), "id");
            // The id may be relative to the document or carry the full DID. The loop goes on after
            // a match, so of several matching methods the last one stands.
            if (id == "#atproto" || id == did + "#atproto") {
                identity.key_type = string_at(method.get_object(), "type");
                identity.signing_key = string_at(method.get_object(), "publicKeyMultibase");
            }
        }
    }
    if (identity.signing_key.empty()) return std::unexpected(fmt::format("{} has no signing key", did));
    return identity;
}

std::int64_t ServiceAuth::system_clock() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

ServiceAuth::ServiceAuth(PlcDirectory directory, std::string service_did, std::string service_id, Clock clock)
    : directory_(std::move(directory)),
      service_did_(std::move(service_did)),
      service_id_(std::move(service_id)),
      clock_(std::move(clock)) {}

// The order of the checks decides which error a token with several problems gets: shape first,
// then type, expiry, audience, method and issuer, and the signature last. Claims are therefore
// compared before any document has to be fetched.
std::expected<std::string, AuthError> ServiceAuth::verify(std::string_view authorization, std::string_view lxm) {
    auto refuse = [](std::string error, std::string message) {
        return std::unexpected(AuthError{std::move(error), std::move(message)});
    };
    if (!authorization.starts_with("Bearer ")) return refuse("AuthMissing", "Authentication Required");
    const std::string_view jwt = authorization.substr(7);
    const auto dot1 = jwt.find('.');
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : jwt.find('.', dot1 + 1);
    // Exactly two dots are required; with no first dot, dot2 is npos as well and the token is
    // refused here.
    if (dot2 == std::string_view::npos || jwt.find('.', dot2 + 1) != std::string_view::npos) {
        return refuse("BadJwt", "poorly formatted jwt");
    }
    const auto header_text = base64url_decode(jwt.substr(0, dot1));
    const auto payload_text = base64url_decode(jwt.substr(dot1 + 1, dot2 - dot1 - 1));
    const auto signature = base64url_decode(jwt.substr(dot2 + 1));
    const auto header = header_text ? json_object(*header_text) : std::nullopt;
    const auto payload = payload_text ? json_object(*payload_text) : std::nullopt;
    // This points into the payload object, which has to stay alive while it is used.
    const bj::value* exp = payload ? payload->if_contains("exp") : nullptr;
    if (!signature || !header || !payload || !exp || !exp->is_number()) return refuse("BadJwt", "poorly formatted jwt");

    // Access and refresh tokens are the PDS's own; they never serve as service tokens.
    const std::string typ = string_at(*header, "typ");
    if (typ == "at+jwt" || typ == "refresh+jwt" || typ == "dpop+jwt") return refuse("BadJwtType", "Invalid jwt type");
    // A token is still accepted in the very second it names: with exp 100, a clock of 100 passes
    // and 101 is refused. Comparing as doubles also admits a fractional exp.
    if (static_cast<double>(clock_()) > exp->to_number<double>()) return refuse("JwtExpired", "jwt expired");
    const std::string aud = string_at(*payload, "aud");
    if (aud != service_did_ && aud != service_did_ + "#" + service_id_) {
        return refuse("BadJwtAudience", "jwt audience does not match service did");
    }
    // A token without this claim reads as "" and so fails for any non-empty method name.
    if (string_at(*payload, "lxm") != lxm) {
        return refuse("BadJwtLexiconMethod", fmt::format("bad jwt lexicon method (\"lxm\"). must match: {}", lxm));
    }
    const std::string iss = string_at(*payload, "iss");
    if (!iss.starts_with("did:")) return refuse("BadJwtIss", "jwt iss is not a valid did");

    // A key that fails may have been rotated since it was read: read the document once more.
    const std::string_view signed_part = jwt.substr(0, dot2);
    // The first round may use the stored identity, the second always asks the directory. A key
    // that cannot be parsed does not end the loop either, as the fresh document may hold a usable
    // one.
    for (const bool fresh : {false, true}) {
        const auto identity = identity_of(iss, fresh);
        if (!identity)
            return refuse("BadJwtSignature", fmt::format("could not verify jwt signature: {}", identity.error()));
        const auto key = SigningKey::from_multibase(identity->key_type, identity->signing_key);
        // The algorithm has to be the one belonging to the issuer's key, so the token's header
        // cannot choose another.
        if (key && key->jwt_alg() == string_at(*header, "alg") && key->verifies(signed_part, *signature)) return iss;
    }
    return refuse("BadJwtSignature", "jwt signature does not match jwt issuer");
}

std::optional<Identity> ServiceAuth::identity(const std::string& did) const {
    std::lock_guard lock(mutex_);
    const auto found = identities_.find(did);
    if (found == identities_.end()) return std::nullopt;
    return found->second;
}

// The mutex is not held during the HTTP request, so a slow directory does not block other callers;
// two of them may then read the same document, and the later result is stored. A failed read
// leaves an earlier entry in place.
std::expected<Identity, std::string> ServiceAuth::identity_of(const std::string& did, bool fresh) {
    if (!fresh) {
        if (auto known = identity(did)) return std::move(*known);
    }
    auto resolved = directory_.resolve(did);
    if (resolved) {
        std::lock_guard lock(mutex_);
        identities_.insert_or_assign(did, *resolved);
    }
    return resolved;
}

}  // namespace fake_service
