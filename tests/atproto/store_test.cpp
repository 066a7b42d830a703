// The session file: exact bytes, strict reading, safe replacement.

#include "net_run.hpp"

#include <atproto/json.hpp>
#include <atproto/store.hpp>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;
using atproto::Config;
using atproto::Error;
using atproto::FileStore;
using atproto::Session;

// Reads from the atproto fixture folder, while service_fixture reads captured answers from the
// service folder. A file that cannot be opened comes back as an empty string, so a missing fixture
// shows up as a failed comparison or parse.
std::string fixture(const std::string& name) {
    return net_test::read_file(std::string(QUEV_TEST_FIXTURES) + "/atproto/" + name);
}

// A fresh directory, removed with everything in it at the end.
struct TempDir {
    fs::path path;
    TempDir() {
        // mkdtemp overwrites the six X characters in place, so it needs a writable buffer rather
        // than a literal. The pointer it returns refers to that buffer, and `path` takes its own
        // copy before `pattern` goes away.
        std::string pattern = (fs::temp_directory_path() / "quev-store-XXXXXX").string();
        path = ::mkdtemp(pattern.data());
    }
    // Runs also when a failed ASSERT leaves the test early, so no directory outlives its test.
    ~TempDir() { fs::remove_all(path); }
    fs::path write(const std::string& name, const std::string& bytes) const {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // it, so the bytes are on file before the path is returned. Writing to an existing name
        // truncates the file and leaves its mode alone.
        std::ofstream(path / name, std::ios::binary) << bytes;
        return path / name;
    }
};

unsigned mode_of(const fs::path& path) {
    struct stat st{};
    ::stat(path.c_str(), &st);
    // Drops the file type bits and keeps the permission, setuid, setgid and sticky bits: 0100600
    // for a regular file becomes 0600. As `st` starts zeroed, a failed stat gives 0, which matches
    // no mode expected here.
    return st.st_mode & 07777;
}

TEST(SessionFile, TheServiceSessionIsWrittenInTheFileLayout) {
    // The captured answer has its keys in the service's order; the file has its own.
    auto answer = atproto::json::parse(net_test::service_fixture("createSession.json"));
    ASSERT_TRUE(answer);
    auto session = Session::from_json(*answer);
    ASSERT_TRUE(session) << fmt::format("{}", session.error());
    // An empty `extra` means that every key of the captured answer was recognised and landed in a
    // field of its own.
    EXPECT_TRUE(session->extra.empty());
    EXPECT_EQ(FileStore::serialize(Config{.endpoint = "http://localhost:2583", .session = *session}),
              fixture("session_file.json"));
}

TEST(SessionFile, LoadAndSaveGiveBackTheSameBytes) {
    TempDir dir;
    for (const std::string name : {"session_file.json", "session_file.full.json"}) {
        SCOPED_TRACE(name);
        // The original bytes are kept in memory because save replaces the very file they were
        // written to. Equality then covers key order, spacing and unknown session keys together.
        const std::string bytes = fixture(name);
        const FileStore store(dir.write("config.json", bytes));
        auto config = store.load();
        ASSERT_TRUE(config) << fmt::format("{}", config.error());
        ASSERT_TRUE(store.save(*config));
        EXPECT_EQ(net_test::read_file(store.path()), bytes);
    }
}

TEST(SessionFile, UnknownSessionKeysAreCarriedThroughInTheirOrder) {
    auto config = FileStore::parse(fixture("session_file.full.json"));
    ASSERT_TRUE(config);
    ASSERT_TRUE(config->session);
    std::vector<std::string> keys;
    for (const auto& entry : config->session->extra) keys.emplace_back(entry.key());
    // The expected order is not alphabetical, so a container that sorts its keys would fail here.
    EXPECT_EQ(keys, (std::vector<std::string>{"zeta", "alpha", "count"}));
    // The part after the semicolon in the second entry stays in the string; the entry is neither
    // split nor reduced to its DID.
    EXPECT_EQ(config->labelers_header,
              (std::vector<std::string>{"did:plc:ar7c4by46qjdydhdevvrndac", "did:plc:other;redact"}));
    EXPECT_EQ(config->proxy_header, "did:web:api.bsky.chat#bsky_chat");
}

// Missing and null read the same but are written by level: absent top-level keys come out as null,
// absent optional session keys are left out. An empty labeler list is a value of its own and stays
// [], distinct from null.
TEST(SessionFile, OptionalKeysMayBeMissingOrNull) {
    const std::string written_without_session =
        "{\n  \"endpoint\": \"https://bsky.social\",\n  \"session\": null,\n  \"labelers_header\": null,\n"
        "  \"proxy_header\": null\n}";
    // A fragment without the outer braces, so that its row can put the session before the endpoint
    // and show that the written order does not follow the order read.
    const std::string session = R"("session":{"accessJwt":"a","did":"did:plc:abc","handle":"a.test","refreshJwt":"r",)"
                                R"("active":null,"didDoc":null,"email":null,"status":null})";
    struct Case {
        std::string name;
        std::string text;
        std::string written;
    };
    // The "future" key disappears from the output: unknown keys are dropped at the top level,
    // whereas inside the session they are carried through.
    const std::vector<Case> cases = {
        {"only the endpoint", R"({"endpoint":"https://bsky.social"})", written_without_session},
        {"nulls and unknown keys",
         R"({"future":[1],"endpoint":"https://bsky.social","session":null,)"
         R"("labelers_header":null,"proxy_header":null})",
         written_without_session},
        {"null optional session keys are left out", "{" + session + R"(,"endpoint":"e"})",
         "{\n  \"endpoint\": \"e\",\n  \"session\": {\n    \"accessJwt\": \"a\",\n    \"did\": \"did:plc:abc\",\n"
         "    \"handle\": \"a.test\",\n    \"refreshJwt\": \"r\"\n  },\n  \"labelers_header\": null,\n"
         "  \"proxy_header\": null\n}"},
        {"whitespace around the document", " \n{\"endpoint\":\"e\",\"labelers_header\":[]}\n\n",
         "{\n  \"endpoint\": \"e\",\n  \"session\": null,\n  \"labelers_header\": [],\n  \"proxy_header\": null\n}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = FileStore::parse(c.text);
        ASSERT_TRUE(config) << fmt::format("{}", config.error());
        EXPECT_EQ(FileStore::serialize(*config), c.written);
    }
}

TEST(SessionFile, EveryBrokenFileIsAnErrorNamingTheFault) {
    // The four required session keys with valid values. Rows built from them can fail only through
    // what they append.
    const std::string ok_session = R"("accessJwt":"a","did":"did:plc:abc","handle":"a.test","refreshJwt":"r")";
    // `extra` must start with a comma, as it continues the member list: ,"active":"yes" gives
    // {"endpoint":"e","session":{...,"refreshJwt":"r","active":"yes"}}.
    const auto with_session = [&](const std::string& extra) {
        return R"({"endpoint":"e","session":{)" + ok_session + extra + "}}";
    };
    struct Case {
        std::string name;
        std::string text;
        std::string message_part;
    };
    // Duplicate keys are rejected at every depth tried here, even below keys that are otherwise
    // ignored, so no row depends on which of two values would win. The 10000 open brackets must
    // end in an ordinary parse error instead of exhausting the stack.
    const std::vector<Case> cases = {
        {"empty", "", "empty"},
        {"only whitespace", " \n", "empty"},
        {"not JSON", "endpoint = e", "invalid JSON"},
        {"cut short", R"({"endpoint":"e",)", "invalid JSON"},
        {"trailing data", R"({"endpoint":"e"} {})", "invalid JSON"},
        {"not UTF-8", "{\"endpoint\":\"\xc3\x28\"}", "invalid JSON"},
        {"an array", R"(["endpoint"])", "expected an object"},
        {"duplicate top-level key", R"({"endpoint":"a","endpoint":"b"})", "duplicate key \"endpoint\""},
        {"duplicate key of an ignored entry", R"({"endpoint":"a","x":1,"x":2})", "duplicate key \"x\""},
        {"duplicate session key", with_session(R"(,"did":"did:plc:other")"), "duplicate key \"did\""},
        {"duplicate key deep inside", with_session(R"(,"didDoc":{"service":[{"id":1,"id":2}]})"),
         "duplicate key \"id\""},
        {"missing endpoint", R"({"session":null})", "\"endpoint\""},
        {"missing accessJwt", R"({"endpoint":"e","session":{"did":"did:plc:abc","handle":"a.test","refreshJwt":"r"}})",
         "\"accessJwt\""},
        {"missing refreshJwt", R"({"endpoint":"e","session":{"accessJwt":"a","did":"did:plc:abc","handle":"a.test"}})",
         "\"refreshJwt\""},
        {"missing did", R"({"endpoint":"e","session":{"accessJwt":"a","handle":"a.test","refreshJwt":"r"}})",
         "\"did\""},
        {"missing handle", R"({"endpoint":"e","session":{"accessJwt":"a","did":"did:plc:abc","refreshJwt":"r"}})",
         "\"handle\""},
        {"endpoint of another type", R"({"endpoint":5})", "\"endpoint\""},
        {"null endpoint", R"({"endpoint":null})", "\"endpoint\""},
        {"session of another type", R"({"endpoint":"e","session":"s"})", "session"},
        {"labelers not an array", R"({"endpoint":"e","labelers_header":"did:plc:abc"})", "labelers_header"},
        {"labelers not strings", R"({"endpoint":"e","labelers_header":[1]})", "labelers_header"},
        {"proxy not a string", R"({"endpoint":"e","proxy_header":{}})", "proxy_header"},
        {"token of another type",
         R"({"endpoint":"e","session":{"accessJwt":1,"did":"did:plc:abc","handle":"a.test","refreshJwt":"r"}})",
         "\"accessJwt\""},
        {"active not a boolean", with_session(R"(,"active":"yes")"), "\"active\""},
        {"emailConfirmed not a boolean", with_session(R"(,"emailConfirmed":1)"), "\"emailConfirmed\""},
        {"email not a string", with_session(R"(,"email":false)"), "\"email\""},
        {"didDoc not an object", with_session(R"(,"didDoc":[])"), "\"didDoc\""},
        {"huge nesting", std::string(10000, '['), "invalid JSON"},
        {"invalid did",
         R"({"endpoint":"e","session":{"accessJwt":"a","did":"plc:abc","handle":"a.test","refreshJwt":"r"}})",
         "not a DID"},
        {"invalid handle",
         R"({"endpoint":"e","session":{"accessJwt":"a","did":"did:plc:abc","handle":"no_dots","refreshJwt":"r"}})",
         "not a handle"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto config = FileStore::parse(c.text);
        ASSERT_FALSE(config);
        // A bad DID or handle is also reported as Decode here, although the syntax types report
        // Invalid when parsing the same text directly: to the caller it is the file that cannot be
        // read.
        EXPECT_EQ(config.error().kind, Error::Kind::Decode);
        EXPECT_NE(config.error().message.find(c.message_part), std::string::npos) << config.error().message;
    }
}

TEST(SessionFile, SavingAlwaysLeavesAPrivateFile) {
    TempDir dir;
    const Config config{.endpoint = "https://bsky.social"};
    const mode_t old_umask = ::umask(0);  // a permissive umask must not widen a new file
    const FileStore fresh(dir.path / "config.json");
    // The umask belongs to the whole process, so the result is stored and the old mask put back
    // before any assertion can leave the test.
    const auto saved = fresh.save(config);
    ::umask(old_umask);
    ASSERT_TRUE(saved) << fmt::format("{}", saved.error());
    EXPECT_EQ(mode_of(fresh.path()), 0600u);
    EXPECT_EQ(fresh.load(), config);

    // 0400 denies writing even to the owner, yet save must succeed and leave 0600. The two wider
    // modes check that an existing file's permissions are not carried over to the new content.
    for (const unsigned mode : {0644u, 0640u, 0400u}) {
        SCOPED_TRACE(mode);
        // A second name keeps config.json from above intact. All three rounds reuse it, which is
        // why the directory must hold exactly two entries at the end.
        const FileStore existing(dir.write("config.7.json", "old content"));
        // Set after the write, because the mode of a newly created file depends on the umask and a
        // read-only file could not be filled.
        fs::permissions(existing.path(), static_cast<fs::perms>(mode));
        ASSERT_TRUE(existing.save(config));
        EXPECT_EQ(mode_of(existing.path()), 0600u);  // tokens are written into it
        EXPECT_EQ(net_test::read_file(existing.path()), FileStore::serialize(config));
        // EXPECT does not stop the loop, so after a failed save check the file might still be
        // read-only. Restoring owner access lets the next round's write open it.
        fs::permissions(existing.path(), fs::perms::owner_read | fs::perms::owner_write);
    }
    // Nothing but the two files is left behind: no temporary files.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

// Out-of-range numbers parse as infinity (and, in this Boost, 0e999 as NaN);
// a session answer holding them among its unknown keys or its DID document
// must still give a file that loads.
TEST(SessionFile, NumbersOutOfRangeInTheAnswerStillGiveAReadableFile) {
    auto answer = atproto::json::parse(
        R"({"accessJwt":"a","did":"did:plc:gs2zlpvk4go3levyavdpnkby","handle":"alice.test","refreshJwt":"r",)"
        R"("didDoc":{"id":"x","n":[1e999,-1e999,0e999,1.5]},"quota":1e999,"ratio":0e999})");
    ASSERT_TRUE(answer) << fmt::format("{}", answer.error());
    auto session = Session::from_json(*answer);
    ASSERT_TRUE(session) << fmt::format("{}", session.error());
    const Config config{.endpoint = "https://bsky.social", .session = *session};
    // JSON has no notation for infinity or NaN. Writing them as null keeps the text parseable, at
    // the price of the number itself.
    const std::string bytes = FileStore::serialize(config);
    auto loaded = FileStore::parse(bytes);
    ASSERT_TRUE(loaded) << fmt::format("{}\n{}", loaded.error(), bytes);
    // The key survives with a null value instead of vanishing; `at` would throw if it were gone.
    EXPECT_EQ(loaded->session->extra.at("quota"), nullptr);
    EXPECT_EQ(loaded->session->extra.at("ratio"), nullptr);
    // Each bad element is replaced in place, so 1.5 keeps its index 3.
    EXPECT_EQ(loaded->session->did_doc->at("n"), (boost::json::array{nullptr, nullptr, nullptr, 1.5}));
    EXPECT_EQ(loaded->session->access_jwt, "a");
}

TEST(SessionFile, FileSystemFailuresAreErrors) {
    TempDir dir;
    const FileStore missing(dir.path / "absent.json");
    auto loaded = missing.load();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, Error::Kind::Io);

    // Two levels of the path do not exist. Save reports that as an Io error and is not expected to
    // create the directories.
    const FileStore no_directory(dir.path / "no" / "such" / "config.json");
    auto saved = no_directory.save(Config{.endpoint = "e"});
    ASSERT_FALSE(saved);
    EXPECT_EQ(saved.error().kind, Error::Kind::Io);

    // This file opens and reads without trouble, so the fault lies in its content: Decode, not the
    // Io error of the absent file above.
    const FileStore empty(dir.write("config.json", ""));
    loaded = empty.load();
    ASSERT_FALSE(loaded);
    EXPECT_EQ(loaded.error().kind, Error::Kind::Decode);
}

}  // namespace
