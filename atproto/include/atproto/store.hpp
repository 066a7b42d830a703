#pragma once
// The session file: the agent's configuration as pretty-printed JSON. Load
// and save do blocking file IO; run them on a pool for blocking work.

#include <atproto/error.hpp>
#include <atproto/session.hpp>

#include <filesystem>
#include <string>

namespace atproto {

class FileStore {
public:
    explicit FileStore(std::filesystem::path path) : path_(std::move(path)) {}

    const std::filesystem::path& path() const { return path_; }

    // Reads and decodes the whole file. An empty file, bad JSON, a key given
    // twice, a missing required key, a wrong type or an invalid DID or handle
    // is an error.
    Result<Config> load() const;

    // Replaces the file's content at once: written to a temporary file in the
    // same directory, synced, then renamed over the file. It holds tokens, so
    // it gets mode 0600 whatever mode the file had before.
    Result<void> save(const Config& config) const;

    // The file's bytes for a configuration.
    static std::string serialize(const Config& config);
    static Result<Config> parse(std::string_view text);

private:
    std::filesystem::path path_;
};

}  // namespace atproto
