/*
 * Turns the text form of a CID into its version, codec, hash code and digest size, or into an
 * error naming the first check that failed. The opening characters choose the base, the text is
 * decoded into a local byte vector, and varints are then read off the front of a span over it.
 * Each successful read moves the span forward, so the order of the reads is the byte layout
 * itself. Whatever is left after the last read has to be the digest.
 */
#include <atproto/syntax.hpp>

#include "syntax_checks.hpp"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace atproto {
namespace {

// RFC 4648 base32, lower case, no padding (multibase "b"). Trailing bits
// must be zero, so every byte string has exactly one text form.
bool decode_base32(std::string_view text, std::vector<std::uint8_t>& out) {
    // Eight characters carry five whole bytes. A tail of 3 characters would be 15 bits, one byte
    // and 7 spare bits, though 2 characters already hold one byte.
    switch (text.size() % 8) {
        case 1:
        case 3:
        case 6: return false;  // no byte count gives these lengths
        default: break;
    }
    std::uint32_t buffer = 0;
    int bits = 0;
    for (char c : text) {
        std::uint32_t v;
        if (c >= 'a' && c <= 'z') v = static_cast<std::uint32_t>(c - 'a');
        else if (c >= '2' && c <= '7') v = static_cast<std::uint32_t>(c - '2' + 26);
        else return false;
        // At most 7 bits are pending here, so the buffer never holds more than 12.
        buffer = (buffer << 5) | v;
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.push_back(static_cast<std::uint8_t>(buffer >> bits));
            buffer &= (1u << bits) - 1;
        }
    }
    // Only the unused tail bits remain: "aa" gives one zero byte, while "ab" leaves a 1 behind and
    // is refused.
    return buffer == 0;
}

// Bitcoin's base58 alphabet (multibase "z", and the bare form of CIDv0).
bool decode_base58(std::string_view text, std::vector<std::uint8_t>& out) {
    static constexpr std::string_view alphabet = "123456789ABCDEFGHJKLMNPQRSTUVWXYZabcdefghijkmnopqrstuvwxyz";
    std::vector<std::uint8_t> bytes;  // big-endian
    for (char c : text) {
        const auto digit = alphabet.find(c);
        if (digit == std::string_view::npos) return false;
        std::uint32_t carry = static_cast<std::uint32_t>(digit);
        // Multiplies the number so far by 58 and adds the digit, lowest byte first. "5R" is 4 * 58
        // + 24 = 256: the byte 4 becomes 0 and the carry of 1 is inserted in front.
        for (auto it = bytes.rbegin(); it != bytes.rend(); ++it) {
            carry += static_cast<std::uint32_t>(*it) * 58;
            *it = static_cast<std::uint8_t>(carry & 0xff);
            carry >>= 8;
        }
        while (carry > 0) {
            bytes.insert(bytes.begin(), static_cast<std::uint8_t>(carry & 0xff));
            carry >>= 8;
        }
    }
    // A leading "1" is digit 0 and adds no byte above, so each one is put back as a zero byte.
    std::size_t zeros = 0;
    while (zeros < text.size() && text[zeros] == '1') ++zeros;
    out.assign(zeros, 0);
    out.insert(out.end(), bytes.begin(), bytes.end());
    return true;
}

// Unsigned LEB128 as multiformats uses it: at most 9 bytes, minimal form.
bool read_varint(std::span<const std::uint8_t>& in, std::uint64_t& value) {
    value = 0;
    // Nine groups of 7 bits make 63, so the shift stays within 64 bits.
    for (std::size_t i = 0; i < in.size() && i < 9; ++i) {
        const std::uint8_t byte = in[i];
        value |= static_cast<std::uint64_t>(byte & 0x7f) << (7 * i);
        if ((byte & 0x80) == 0) {
            if (byte == 0 && i > 0) return false;  // padded, not minimal
            in = in.subspan(i + 1);
            return true;
        }
    }
    return false;
}

}  // namespace

Result<Cid> Cid::parse(std::string_view text) {
    const auto fail = [&](std::string_view why) {
        return std::unexpected(Error::invalid(fmt::format("invalid CID {:?}: {}", text, why)));
    };
    std::vector<std::uint8_t> bytes;
    std::uint64_t version = 0;
    std::span<const std::uint8_t> in;

    if (text.size() == 46 && text.starts_with("Qm")) {
        if (!decode_base58(text, bytes)) return fail("not base58btc");
        if (bytes.size() != 34 || bytes[0] != 0x12 || bytes[1] != 0x20) return fail("not a sha2-256 multihash");
        in = bytes;
        version = 0;
    } else if (text.starts_with('b')) {
        if (!decode_base32(text.substr(1), bytes)) return fail("not base32");
        in = bytes;
        if (!read_varint(in, version)) return fail("bad version");
        if (version != 1) return fail("version is not 1");
    } else {
        return fail("neither a base32 CIDv1 nor a CIDv0");
    }

    std::uint64_t codec = 0x70;  // CIDv0 is implicitly dag-pb
    if (version == 1 && !read_varint(in, codec)) return fail("bad codec");
    std::uint64_t hash_code = 0;
    std::uint64_t digest_size = 0;
    if (!read_varint(in, hash_code) || !read_varint(in, digest_size)) return fail("bad multihash");
    // Catches both a cut-off digest and bytes trailing after it.
    if (digest_size != in.size()) return fail("digest length does not match the multihash");

    Cid cid = detail::SyntaxAccess::make<Cid>(std::string(text));
    cid.version_ = version;
    cid.codec_ = codec;
    cid.hash_code_ = hash_code;
    cid.digest_size_ = static_cast<std::size_t>(digest_size);
    return cid;
}

}  // namespace atproto
