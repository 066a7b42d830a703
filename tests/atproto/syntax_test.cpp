/*
 * Checks the identifier types against tables of accepted and rejected texts. Each test hands its
 * table and the matching free validator to check_table, which puts every row through both the
 * validator and the type's own parse, so the two cannot drift apart. Accepted texts must come back
 * unchanged, and rejected ones must give an error that quotes them. Tests for types with readable
 * parts then take a known good text and check its accessors. The tests share no state and can run
 * in any order.
 */
#include <atproto/syntax.hpp>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using namespace atproto;

struct Case {
    std::string text;
    bool valid;
};

// Runs one validator over a table and checks that `parse` agrees with it,
// giving an Invalid error that quotes the text.
template <typename T>
void check_table(bool (*is_valid)(std::string_view), const std::vector<Case>& cases) {
    // T appears only in the body and cannot be deduced, so each call names it, as in
    // check_table<Did>(is_valid_did, cases).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(is_valid(c.text), c.valid);
        const auto parsed = T::parse(c.text);
        // A mismatch returns from this helper only: the remaining rows are skipped, but the
        // calling test carries on with its accessor checks.
        ASSERT_EQ(parsed.has_value(), c.valid);
        if (parsed) {
            // Parsing does not normalise: "A.ISI.EDU" keeps its capitals.
            EXPECT_EQ(parsed->str(), c.text);
            EXPECT_EQ(fmt::format("{}", *parsed), c.text);
        } else {
            EXPECT_EQ(parsed.error().kind, Error::Kind::Invalid);
            // The debug format adds quotes and escapes. Without the quotes, the empty text would
            // be found in any message and its row would prove nothing.
            EXPECT_NE(parsed.error().message.find(fmt::format("{:?}", c.text)), std::string::npos)
                << parsed.error().message;
        }
    }
}

TEST(Syntax, Did) {
    // The length limit counts the whole text: the 8 characters of "did:plc:" plus 2040 make 2048,
    // which passes, and one more fails. The method takes lower-case letters only, while the rest
    // may hold colons and percent signs but not end with either.
    const std::vector<Case> cases = {
        {"did:plc:gs2zlpvk4go3levyavdpnkby", true},
        {"did:web:example.com", true},
        {"did:web:localhost%3A1234", true},
        {"did:key:zQ3shZc2QzApp2oymGvQbzP8eKheVshBHbU4ZYjeXqwSKEn6N", true},
        {"did:method:val:two", true},
        {"did:m:v", true},
        {"did:method::::val", true},
        {"did:method:-:_:.", true},
        {"did:onion:2gzyxa5ihm7nsggfxnu52rck2vv4rvmdlkiu3zzui5du4xyclen53wid", true},
        {"did:plc:" + std::string(2040, 'a'), true},
        {"did:plc:" + std::string(2041, 'a'), false},
        {"", false},
        {"did", false},
        {"did:", false},
        {"did:plc", false},
        {"didmethod:val", false},
        {"did::val", false},
        {"did:method:", false},
        {"did:method:val:", false},
        {"did:method:val%", false},
        {"DID:method:val", false},
        {"did:METHOD:val", false},
        {"did:m123:val", false},
        {"did:method:val/two", false},
        {"did:method:val?two", false},
        {"did:method:val#two", false},
        {"did:method:va l", false},
        {" did:plc:abc", false},
    };
    check_table<Did>(is_valid_did, cases);
    // The method is the text between the first two colons.
    EXPECT_EQ(Did::parse("did:web:example.com")->method(), "web");
}

TEST(Syntax, Handle) {
    // The longest label allowed. Three of them with their dots take 3 * 64 = 192 characters, so a
    // last label of 61 reaches the limit of 253 and one of 62 exceeds it.
    const std::string label63(63, 'a');
    // Only the last label is barred from starting with a digit: "8.cn" and "john.t0" pass, "cn.8"
    // and "john.0" do not. Names such as "handle.invalid" pass because this checks form, not
    // whether the name can be resolved.
    const std::vector<Case> cases = {
        {"alice.test", true},
        {"A.ISI.EDU", true},
        {"XX.LCS.MIT.EDU", true},
        {"a.co", true},
        {"8.cn", true},
        {"xn--ls8h.test", true},
        {"a-b.example.com", true},
        {"laptop.local", true},
        {"handle.invalid", true},
        {"john.t0", true},
        {label63 + ".test", true},
        {label63 + "." + label63 + "." + label63 + "." + std::string(61, 'a'), true},   // 253
        {label63 + "." + label63 + "." + label63 + "." + std::string(62, 'a'), false},  // 254
        {std::string(64, 'a') + ".test", false},
        {"", false},
        {"org", false},
        {"jo@hn.test", false},
        {"💩.test", false},
        {"john..test", false},
        {".name", false},
        {"name.org.", false},
        {"-a.test", false},
        {"a-.test", false},
        {"xn--bcher-.tld", false},
        {"john.0", false},
        {"cn.8", false},
        {"alice.test ", false},
        {"alice_bob.test", false},
    };
    check_table<Handle>(is_valid_handle, cases);
}

TEST(Syntax, Nsid) {
    // At least three segments are needed, each up to 63 characters. The first and the last may not
    // start with a digit, though a middle one may: "cn.8.lex.stuff" passes, "8.cn.stuff" fails.
    // Hyphens are allowed inside the leading segments but not in the final name.
    const std::vector<Case> cases = {
        {"app.bsky.feed.post", true},
        {"com.atproto.server.createSession", true},
        {"com.example.fooBar", true},
        {"com.example.fooBarV2", true},
        {"net.users.bob.ping", true},
        {"a.b.c", true},
        {"a-0.b-1.c", true},
        {"cn.8.lex.stuff", true},
        {"m.xn--masekowski-d0b.pl", true},
        {"com." + std::string(63, 'a') + ".x", true},
        {"com." + std::string(64, 'a') + ".x", false},
        {"com.example." + std::string(64, 'a'), false},
        {"", false},
        {"com.example", false},
        {"com", false},
        {"com.example.foo-bar", false},
        {"com.example.3", false},
        {"com.example.3foo", false},
        {"8.cn.stuff", false},
        {"com..example.foo", false},
        {"com.example.foo.", false},
        {".com.example.foo", false},
        {"com.-example.foo", false},
        {"com.example-.foo", false},
        {"com.example.*", false},
        {"com.exa💩ple.thing", false},
        {"com.example.foo_bar", false},
    };
    check_table<Nsid>(is_valid_nsid, cases);
    const auto nsid = Nsid::parse("app.bsky.feed.post");
    // The authority is everything before the last dot, in the order written; it is not reversed
    // into a domain name.
    EXPECT_EQ(nsid->authority(), "app.bsky.feed");
    EXPECT_EQ(nsid->name(), "post");
}

TEST(Syntax, RecordKey) {
    // "." and ".." are refused as whole keys, while "..." and dots among other characters are
    // fine. The percent sign is not allowed, so a key cannot hold escaped characters.
    const std::vector<Case> cases = {
        {"3n4tkybzof22u", true},
        {"self", true},
        {"example.com", true},
        {"~1.2-3_", true},
        {"pre:fix", true},
        {"_", true},
        {"...", true},
        {std::string(512, 'a'), true},
        {std::string(513, 'a'), false},
        {"", false},
        {".", false},
        {"..", false},
        {"alpha/beta", false},
        {"@handle", false},
        {"any space", false},
        {"#extra", false},
        {"%32", false},
        {"self?", false},
    };
    check_table<RecordKey>(is_valid_record_key, cases);
}

TEST(Syntax, AtIdentifier) {
    const std::vector<Case> cases = {
        {"did:plc:gs2zlpvk4go3levyavdpnkby", true},
        {"alice.test", true},
        {"did:plc:", false},
        {"alice", false},
        {"at://alice.test", false},
        {"", false},
    };
    // A text passes if it is a valid DID or a valid handle. "did:plc:" is neither, as its last
    // part is empty and a handle cannot contain colons.
    check_table<AtIdentifier>(is_valid_at_identifier, cases);
    EXPECT_TRUE(AtIdentifier::parse("did:plc:abc")->is_did());
    EXPECT_TRUE(AtIdentifier::parse("alice.test")->is_handle());
    // A handle-like text that starts like a DID must be a valid DID.
    EXPECT_FALSE(is_valid_at_identifier("did:x"));
}

TEST(Syntax, AtUri) {
    // Every part follows the rules of its own type, so ".." fails as a record key here too. A
    // slash must be followed by a part, and nothing may come after the record key but a fragment.
    // The fragment is refused directly after the authority.
    const std::vector<Case> cases = {
        {"at://did:plc:gs2zlpvk4go3levyavdpnkby/app.bsky.feed.post/3n4tkybzof22u", true},
        {"at://alice.test", true},
        {"at://did:plc:gs2zlpvk4go3levyavdpnkby", true},
        {"at://alice.test/app.bsky.graph.list", true},
        {"at://did:web:localhost%3A1234/com.example.thing/self", true},
        {"at://alice.test/com.example.thing/self#/path/to", true},
        {"", false},
        {"at://", false},
        {"at:/alice.test", false},
        {"AT://alice.test", false},
        {"https://alice.test", false},
        {"at://alice.test/", false},
        {"at://alice.test/app.bsky.feed.post/", false},
        {"at://alice.test/app.bsky.feed.post/a/b", false},
        {"at://alice.test/not-an-nsid/rkey", false},
        {"at://alice.test/app.bsky.feed.post/bad rkey", false},
        {"at://alice.test/app.bsky.feed.post/..", false},
        {"at://alice/app.bsky.feed.post/x", false},
        {"at://did:plc:/app.bsky.feed.post/x", false},
        {"at://alice.test?x=1", false},
        {"at://alice.test#frag", false},
        {"at://alice.test/app.bsky.feed.post/x#/a b", false},
    };
    check_table<AtUri>(is_valid_at_uri, cases);

    const auto uri = AtUri::parse("at://did:plc:gs2zlpvk4go3levyavdpnkby/app.bsky.feed.like/3n4tkz#/f");
    ASSERT_TRUE(uri);
    EXPECT_EQ(uri->authority().str(), "did:plc:gs2zlpvk4go3levyavdpnkby");
    EXPECT_EQ(uri->collection()->str(), "app.bsky.feed.like");
    EXPECT_EQ(uri->rkey()->str(), "3n4tkz");
    // The fragment comes without its leading '#'.
    EXPECT_EQ(uri->fragment(), "/f");

    // Parts that are not in the text are empty optionals rather than empty strings, so callers
    // must test them before use.
    const auto bare = AtUri::parse("at://alice.test");
    EXPECT_FALSE(bare->collection());
    EXPECT_FALSE(bare->rkey());
    EXPECT_FALSE(bare->fragment());
}

TEST(Syntax, Cid) {
    // The text must decode completely: spare bits, a missing digest byte or an extra one all make
    // it invalid. The digest length is not fixed for every hash, as the short identity row shows.
    const std::vector<Case> cases = {
        {"bafyreia23neczo6vauigm23rown3rrbh76fs3exzxs6owwuipbb6guqsya", true},
        {"bafyreibnoelefnzgwbcacyt4vh52ymxvzbjq7mmqhtcnwarfq4lzegsiqe", true},
        {"bafkreibnoelefnzgwbcacyt4vh52ymxvzbjq7mmqhtcnwarfq4lzegsiqe", true},  // raw
        {"bafkqaa3bmjrq", true},                                                // identity hash of "abc"
        {"QmYwAPJzv5CZsnA625s3Xf2nemtYgPpHdWEz79ojWnPbdG", true},
        {"", false},
        {"b", false},
        {"bafyrei", false},
        {"BAFYREIBNOELEFNZGWBCACYT4VH52YMXVZBJQ7MMQHTCNWARFQ4LZEGSIQE", false},    // upper-case base32
        {"bafyreibnoelefnzgwbcacyt4vh52ymxvzbjq7mmqhtcnwarfq4lzegsiqf", false},    // bits after the last byte
        {"bafyreibnoelefnzgwbcacyt4vh52ymxvzbjq7mmqhtcnwarfq4lzegsi", false},      // digest one byte short
        {"bafyreibnoelefnzgwbcacyt4vh52ymxvzbjq7mmqhtcnwarfq4lzegsiqeaa", false},  // one byte too many
        {"bafyreibnoelefnzgwbcacyt4vh52ymxvzbjq7mmqhtcnwarfq4lzegsiq1", false},    // not base32
        {"bajyreibnoelefnzgwbcacyt4vh52ymxvzbjq7mmqhtcnwarfq4lzegsiqe", false},    // version 2
        {"bciqc24iwik3snmceafrhzkp3vqzplsctb6yzapge3mbclbyxsinerai", false},       // a v0 multihash with a multibase
        {"bahyqaerafvyrmqvxe2yeialcpsu7xlbs6xefgd5rsa6mjwycewdrpeq2jcaq", false},  // padded codec varint
        {"zQmYwAPJzv5CZsnA625s3Xf2nemtYgPpHdWEz79ojWnPbdG", false},                // base58 multibase
        {"QmYwAPJzv5CZsnA625s3Xf2nemtYgPpHdWEz79ojWnPbd0", false},                 // '0' is not base58
        {"QmYwAPJzv5CZsnA625s3Xf2nemtYgPpHdWEz79ojWnPbdGG", false},                // 47 characters
        {"at://did:plc:abc/app.bsky.feed.post/3k", false},
    };
    check_table<Cid>(is_valid_cid, cases);

    // This text and the v0 one below are also rows of the table, so their validity is checked
    // before the results are dereferenced.
    const auto cbor = Cid::parse("bafyreia23neczo6vauigm23rown3rrbh76fs3exzxs6owwuipbb6guqsya");
    EXPECT_EQ(cbor->version(), 1u);
    EXPECT_EQ(cbor->codec(), 0x71u);
    EXPECT_EQ(cbor->hash_code(), 0x12u);
    EXPECT_EQ(cbor->digest_size(), 32u);
    const auto v0 = Cid::parse("QmYwAPJzv5CZsnA625s3Xf2nemtYgPpHdWEz79ojWnPbdG");
    // A v0 text is a bare base58 multihash with no version or codec field. Both values follow from
    // the form itself, unlike in the v1 text above, which spells them out.
    EXPECT_EQ(v0->version(), 0u);
    EXPECT_EQ(v0->codec(), 0x70u);
    EXPECT_EQ(v0->digest_size(), 32u);
}

}  // namespace
