#include <quev_client/client.hpp>

#include <quev_client/async/blocking.hpp>
#include <quev_client/bluesky/handlers.hpp>

#include "bluesky/watch_sets.hpp"
#include "session_file.hpp"

#include <logging/log.hpp>

#include <fmt/format.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quev_client {

namespace fs = std::filesystem;
using atproto::Error;
using boost::asio::awaitable;

namespace {

constexpr std::string_view target = "quev_client::bluesky";

std::optional<std::string> env(const char* name) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return std::nullopt;
    return std::string(value);
}

// Guards every write and removal of a session file, and the count below.
std::mutex& file_mutex() {
    static std::mutex mutex;
    return mutex;
}

// Removals so far. A keeper set before a removal (log-out) saves nothing
// after it: a refresh that ends late must not bring the session file back.
std::uint64_t removals = 0;

// Makes `dir` and its missing parents, each new one 0700 whatever the umask.
std::error_code make_private_dirs(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return {};
    if (dir.has_parent_path() && dir.parent_path() != dir) {
        if (auto parent = make_private_dirs(dir.parent_path())) return parent;
    }
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
    if (::chmod(dir.c_str(), 0700) != 0) return {errno, std::generic_category()};
    return {};
}

// The session file's path, its directory made with its missing parents. The
// directory holds tokens: it is the owner's alone, also when it was not.
atproto::Result<fs::path> config_file(std::uint8_t config_id) {
    auto dir = config_dir();
    if (!dir) return std::unexpected(dir.error());
    const fs::path app_dir = *dir / "quevdesk";
    if (auto ec = make_private_dirs(app_dir)) {
        return std::unexpected(Error::io(fmt::format("create_dir_all({:?}) = {}", app_dir.string(), ec.message())));
    }
    if (::chmod(app_dir.c_str(), 0700) != 0) {
        return std::unexpected(
            Error::io(fmt::format("set_permissions({:?}) = {}", app_dir.string(), std::strerror(errno))));
    }
    return app_dir / config_file_name(config_id);
}

// Makes the file empty with mode 0600 unless it exists; an existing file is
// left as it is, permissions included.
atproto::Result<void> create_if_missing(const fs::path& path) {
    std::error_code ec;
    const bool exists = fs::exists(path, ec);
    if (ec) return std::unexpected(Error::io(fmt::format("fs::try_exists({:?}) = {}", path.string(), ec.message())));
    if (exists) return {};
    // O_EXCL: a file that appeared since the check is not truncated.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST) return {};
        return std::unexpected(Error::io(fmt::format("create({:?}) = {}", path.string(), std::strerror(errno))));
    }
    // The mode given to open is narrowed by the umask; the file must end up 0600 exactly.
    const int chmod_result = ::fchmod(fd, 0600);
    const int chmod_errno = errno;
    ::close(fd);
    if (chmod_result != 0) {
        return std::unexpected(
            Error::io(fmt::format("set_permissions({:?}) = {}", path.string(), std::strerror(chmod_errno))));
    }
    return {};
}

}  // namespace

atproto::Result<fs::path> config_dir() {
    if (auto xdg = env("XDG_CONFIG_HOME"); xdg && fs::path(*xdg).is_absolute()) return fs::path(*xdg);
    if (auto home = env("HOME")) return fs::path(*home) / ".config";
    return std::unexpected(Error::io("no config dir"));
}

std::string config_file_name(std::uint8_t config_id) {
    if (config_id == 0) return "config.json";
    return fmt::format("config.{}.json", config_id);
}

std::shared_ptr<atproto::Agent> default_agent(const Settings& settings) {
    return std::make_shared<atproto::Agent>(atproto::Config{.endpoint = settings.service_url});
}

awaitable<atproto::Result<atproto::FileStore>> Client::new_filestore(std::uint8_t config_id) {
    auto path = co_await spawn_blocking([config_id]() -> atproto::Result<fs::path> {
        auto path = config_file(config_id);
        if (!path) return path;
        if (auto created = create_if_missing(*path); !created) return std::unexpected(created.error());
        return path;
    });
    if (!path) co_return std::unexpected(std::move(path.error()));
    co_return atproto::FileStore(std::move(*path));
}

awaitable<atproto::Result<void>> Client::remove_config(std::uint8_t config_id) {
    co_return co_await spawn_blocking([config_id]() -> atproto::Result<void> {
        auto path = config_file(config_id);
        if (!path) return std::unexpected(path.error());
        std::error_code ec;
        std::lock_guard lock(file_mutex());
        ++removals;
        fs::remove(*path, ec);  // false without an error when there is no file
        if (ec) return std::unexpected(Error::io(fmt::format("remove_file({:?}) = {}", path->string(), ec.message())));
        return {};
    });
}

namespace {
awaitable<void> save_session(std::uint8_t config_id, atproto::Config config, std::optional<std::uint64_t> since) {
    // Named, not a temporary: g++ 12 mishandles temporaries inside co_await expressions.
    auto save = [config_id, config = std::move(config), since]() -> atproto::Result<void> {
        auto path = config_file(config_id);
        if (!path) return std::unexpected(path.error());
        std::lock_guard lock(file_mutex());
        if (since && *since != removals) return {};  // logged out meanwhile
        return atproto::FileStore(*path).save(config);
    };
    auto saved = co_await spawn_blocking(std::move(save));
    if (!saved) logging::error(target, "failed to save config = {}", saved.error());
}
}  // namespace

awaitable<void> save_session(std::uint8_t config_id, atproto::Config config) {
    return save_session(config_id, std::move(config), std::nullopt);
}

void keep_session_saved(atproto::Agent& agent, std::optional<std::uint8_t> config_id) {
    if (!config_id) {
        agent.set_session_keeper(nullptr);
        return;
    }
    std::uint64_t since = 0;
    {
        std::lock_guard lock(file_mutex());
        since = removals;
    }
    agent.set_session_keeper(
        [id = *config_id, since](atproto::Config config) { return save_session(id, std::move(config), since); });
}

awaitable<std::shared_ptr<atproto::Agent>> Client::agent(Settings settings, std::uint8_t config_id) {
    // One attempt that gives up at the first failure; the fallback is silent.
    auto resumed = [config_id]() -> awaitable<std::shared_ptr<atproto::Agent>> {
        auto store = co_await new_filestore(config_id);
        if (!store) co_return nullptr;
        auto config = co_await spawn_blocking([&store = *store] { return store.load(); });
        if (!config) co_return nullptr;
        auto agent = std::make_shared<atproto::Agent>(atproto::Config{.endpoint = config->endpoint});
        if (config->session) {
            if (!co_await agent->resume_session(*config->session)) co_return nullptr;
        }
        if (config->labelers_header) agent->set_labelers_header(config->labelers_header);
        if (config->proxy_header) agent->set_proxy_header(config->proxy_header);
        // Refreshed tokens, the DID document and the account's own server are kept.
        auto save = [&store = *store, config = agent->config()] {
            std::lock_guard lock(file_mutex());
            return store.save(config);
        };
        auto saved = co_await spawn_blocking(std::move(save));
        if (!saved) co_return nullptr;
        co_return agent;
    };
    if (auto agent = co_await resumed()) co_return agent;
    co_return default_agent(settings);
}

namespace {
awaitable<std::vector<std::string>> ids_of(WatchSet& set) {
    auto ids = co_await set.read();
    co_return std::vector<std::string>(ids->begin(), ids->end());
}
}  // namespace

awaitable<std::vector<bluesky::Action>> Client::three_seconds() const {
    std::vector<bluesky::Action> actions;
    // Named results: g++ 12 mishandles temporaries inside co_await expressions.
    auto chats = co_await ids_of(*watched_chats);
    for (auto& id : chats) {
        actions.emplace_back(bluesky::action::FetchNewChatMessages{std::move(id)});
    }
    co_return actions;
}

awaitable<std::vector<bluesky::Action>> Client::thirty_seconds() const {
    std::vector<bluesky::Action> actions{bluesky::action::GetChats{}};
    chats_polls_pending->fetch_add(1);
    // Each read lock is let go before the next is taken.
    auto lists = co_await ids_of(*watched_lists);
    for (auto& id : lists) {
        actions.emplace_back(bluesky::action::FetchNewListMessages{std::move(id)});
    }
    auto feeds = co_await ids_of(*watched_feeds);
    for (auto& id : feeds) {
        actions.emplace_back(bluesky::action::FetchNewFeedMessages{std::move(id)});
    }
    co_return actions;
}

awaitable<void> Client::update(Client client, MessageTx message_tx, bluesky::Action action) {
    co_await bluesky::apply_watch(client, action);
    co_await bluesky::run_handler(std::move(client), std::move(message_tx), std::move(action));
}

namespace bluesky {
awaitable<void> run_handler(Client client, MessageTx message_tx, Action action) {
    // The password must never reach a log line.
    if (!std::holds_alternative<action::SignOn>(action)) {
        logging::debug(target, "{}", action);
    }
    co_await std::visit([&](auto& request) { return handle(client, message_tx, std::move(request)); }, action);
}

void send(const MessageTx& message_tx, Message message, std::string_view fatal_text) {
    if (!message_tx.send(boxed(std::move(message)))) logging::fatal(fatal_text);
}

std::string reason_for_people(const Error& error) {
    switch (error.kind) {
        case Error::Kind::Transport: return "the service could not be reached";
        case Error::Kind::NoSession: return "not signed on";
        case Error::Kind::Decode: return "the service's answer could not be read";
        case Error::Kind::Http:
            // Only an answer of the service's own form carries words meant for people.
            if (!error.error.empty() && !error.message.empty()) return error.message;
            if (!error.error.empty()) return fmt::format("the service refused the request ({})", error.error);
            if (error.status >= 500) return fmt::format("the service is not available (HTTP status {})", error.status);
            return fmt::format("the service answered with HTTP status {}", error.status);
        case Error::Kind::Invalid:
        case Error::Kind::Io: break;
    }
    return error.message;
}

void send_failure(const MessageTx& message_tx, Action action, std::string reason) {
    send(message_tx, message::ActionFailed{std::move(action), std::move(reason)}, "message_tx closed!");
}
}  // namespace bluesky

}  // namespace quev_client
