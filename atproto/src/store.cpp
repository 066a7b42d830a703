/*
 * Keeps the configuration in one file as JSON text. Loading reads the whole file and parses it;
 * saving writes a temporary file beside the target and renames it into place, so a reader finds
 * either the old content or the new, never half of one.
 */
#include <atproto/store.hpp>

#include <atproto/json.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace atproto {

namespace {

Error io_error(std::string_view what, const std::filesystem::path& path, int error) {
    return Error::io(fmt::format("{} {}: {}", what, path.string(), std::strerror(error)));
}

// Closes a descriptor on every way out.
struct Fd {
    // -1 means nothing to close; save sets it once it has closed the file itself.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

// write may take only part of the data, or be interrupted by a signal before taking any, so it is
// repeated until nothing is left. On false, errno still holds the cause.
bool write_all(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

std::string FileStore::serialize(const Config& config) { return json::write_pretty(config.to_json()); }

Result<Config> FileStore::parse(std::string_view text) {
    if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return std::unexpected(Error::decode("the file is empty"));
    }
    auto value = json::parse_strict(text);
    if (!value) return std::unexpected(std::move(value.error()));
    return Config::from_json(*value);
}

Result<Config> FileStore::load() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return std::unexpected(io_error("cannot open", path_, errno));
    std::ostringstream text;
    // An empty file puts no characters in the stream; parse then reports it as empty.
    text << in.rdbuf();
    if (in.bad()) return std::unexpected(io_error("cannot read", path_, errno));
    return parse(text.str());
}

Result<void> FileStore::save(const Config& config) const {
    const std::string bytes = serialize(config);
    const std::filesystem::path dir = path_.has_parent_path() ? path_.parent_path() : ".";
    // The temporary file is in the target's own directory because rename cannot cross file
    // systems. For "conf/a.json" the name is "conf/.a.json." plus six characters that mkstemp
    // fills in.
    std::string temp = (dir / ("." + path_.filename().string() + ".XXXXXX")).string();

    Fd file{::mkstemp(temp.data())};  // created with mode 0600
    if (file.fd < 0) return std::unexpected(io_error("cannot create a file in", dir, errno));
    const auto fail = [&](std::string_view what) -> Result<void> {
        // Saved first, as unlink may change errno.
        const int error = errno;
        ::unlink(temp.c_str());
        return std::unexpected(io_error(what, path_, error));
    };

    if (::fchmod(file.fd, 0600) != 0) return fail("cannot restrict the permissions of");
    if (!write_all(file.fd, bytes)) return fail("cannot write");
    // Syncing before the rename keeps a crash from leaving the new name on content that never
    // reached the disk.
    if (::fsync(file.fd) != 0) return fail("cannot sync");
    // The descriptor is given up before close is called, so the destructor cannot close it a
    // second time, even when close fails.
    if (::close(std::exchange(file.fd, -1)) != 0) return fail("cannot close");
    if (::rename(temp.c_str(), path_.c_str()) != 0) return fail("cannot replace");

    // Make the rename itself durable.
    Fd directory{::open(dir.c_str(), O_RDONLY | O_DIRECTORY)};
    if (directory.fd >= 0) ::fsync(directory.fd);
    return {};
}

}  // namespace atproto
