// Signing keys as DID documents publish them, checked against signatures
// made here with keys of both curves: the newer "Multikey" form (with its
// multicodec prefix) and the older typed form, which the network's PLC
// directory still serves.

#include <fake_service/service_auth.hpp>

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/ecdsa.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

namespace {

using fake_service::SigningKey;

// Treats the bytes as one big-endian number and keeps its base-58 digits, lowest first. Each new
// byte multiplies the digits so far by 256 and adds itself: for bytes 01 00 the digits go from {1}
// to {24, 4}, since 256 = 4 * 58 + 24, and the text is "5R".
std::string base58btc(const std::string& bytes) {
    static constexpr char alphabet[] = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::string digits;  // little-endian base-58 digits
    for (const unsigned char byte : bytes) {
        unsigned carry = byte;
        for (char& d : digits) {
            carry += static_cast<unsigned>(d) << 8;
            d = static_cast<char>(carry % 58);
            carry /= 58;
        }
        for (; carry; carry /= 58) digits.push_back(static_cast<char>(carry % 58));
    }
    // Leading zero bytes add nothing to the number, so each is written as a '1' ahead of the
    // digits. Input of zero bytes alone gives that many '1's, and empty input gives an empty
    // string.
    std::string out(bytes.find_first_not_of('\0') == std::string::npos ? bytes.size() : bytes.find_first_not_of('\0'),
                    '1');
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) out.push_back(alphabet[static_cast<int>(*it)]);
    return out;
}

struct Keypair {
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key{nullptr, EVP_PKEY_free};

    explicit Keypair(const char* curve) : key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", curve), EVP_PKEY_free) {}

    // Sets the point format on the key before reading it, because the public key is exported in
    // whatever form the key is set to. The compressed form is one byte for the parity of Y and 32
    // for X, hence 33.
    std::string compressed_point() const {
        EVP_PKEY_set_utf8_string_param(key.get(), OSSL_PKEY_PARAM_EC_POINT_CONVERSION_FORMAT, "compressed");
        unsigned char point[33];
        std::size_t size = 0;
        EVP_PKEY_get_octet_string_param(key.get(), OSSL_PKEY_PARAM_PUB_KEY, point, sizeof point, &size);
        return std::string(reinterpret_cast<char*>(point), size);
    }

    // r || s, as a JWT carries it.
    std::string sign(const std::string& data) const {
        EVP_MD_CTX* ctx = EVP_MD_CTX_new();
        unsigned char der[80];
        // Goes in as the room in the buffer and comes back as the length written. A DER signature
        // over a 256-bit curve takes at most 72 bytes, so 80 is enough.
        std::size_t size = sizeof der;
        EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key.get());
        EVP_DigestSign(ctx, der, &size, reinterpret_cast<const unsigned char*>(data.data()), data.size());
        EVP_MD_CTX_free(ctx);
        // d2i_ECDSA_SIG moves the pointer it is given past what it read, so it gets a copy.
        const unsigned char* p = der;
        ECDSA_SIG* sig = d2i_ECDSA_SIG(nullptr, &p, static_cast<long>(size));
        std::string raw(64, '\0');
        // DER drops leading zeros, so r and s are padded back to 32 bytes each; otherwise a short
        // r would shift s. Both numbers belong to sig and are read before it is freed.
        BN_bn2binpad(ECDSA_SIG_get0_r(sig), reinterpret_cast<unsigned char*>(raw.data()), 32);
        BN_bn2binpad(ECDSA_SIG_get0_s(sig), reinterpret_cast<unsigned char*>(raw.data()) + 32, 32);
        ECDSA_SIG_free(sig);
        return raw;
    }
};

TEST(SigningKey, VerifiesSignaturesOfTheKeyItWasReadFrom) {
    struct Case {
        const char* curve;
        const char* type;
        std::string prefix;
        const char* alg;
    };
    // Multikey names the curve in the prefix bytes, while the older types name it in the type and
    // take the bare point.
    const Case cases[] = {
        {"secp256k1", "Multikey", "\xe7\x01", "ES256K"},
        {"prime256v1", "Multikey", "\x80\x24", "ES256"},
        {"secp256k1", "EcdsaSecp256k1VerificationKey2019", "", "ES256K"},
        {"prime256v1", "EcdsaSecp256r1VerificationKey2019", "", "ES256"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.curve) + " " + c.type);
        const Keypair pair(c.curve);
        const auto key = SigningKey::from_multibase(c.type, "z" + base58btc(c.prefix + pair.compressed_point()));
        ASSERT_TRUE(key) << key.error();
        EXPECT_EQ(key->jwt_alg(), c.alg);

        const std::string data = "header.payload";
        std::string signature = pair.sign(data);
        EXPECT_TRUE(key->verifies(data, signature));
        EXPECT_FALSE(key->verifies("header.payloaD", signature));
        EXPECT_FALSE(key->verifies(data, Keypair(c.curve).sign(data)));  // another key's
        EXPECT_FALSE(key->verifies(data, signature.substr(0, 63)));
        // Byte 40 lies in s, which fills bytes 32 to 63. The flip comes last because the checks
        // above need the signature intact.
        signature[40] ^= 1;
        EXPECT_FALSE(key->verifies(data, signature));
    }
}

TEST(SigningKey, RefusesKeysOfOtherKindsOrForms) {
    const std::string point = Keypair("secp256k1").compressed_point();
    struct Case {
        const char* name;
        const char* type;
        std::string multibase;
    };
    // Each case breaks one thing. The "m" case holds the same digits as a good key under another
    // multibase letter, and the last has a well-formed length and lead byte but an X above the
    // field prime.
    const Case cases[] = {
        {"ed25519", "Multikey", "z" + base58btc("\xed\x01" + std::string(32, '\x07'))},
        {"no multicodec prefix", "Multikey", "z" + base58btc(point)},
        {"an unknown type", "JsonWebKey2020", "z" + base58btc(point)},
        {"not base58btc", "EcdsaSecp256k1VerificationKey2019", "m" + base58btc(point)},
        {"not a point", "EcdsaSecp256k1VerificationKey2019", "z" + base58btc("\x02" + std::string(32, '\xff'))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(SigningKey::from_multibase(c.type, c.multibase));
    }
}

}  // namespace
