#pragma once
// Desktop services for tests: keychain items under a service name of their
// own (removed afterwards) in the test's own unlocked keyring, and a stand-in `xdg-open` first on PATH that
// records its arguments and descriptors and exits with a given status.

#include "../scoped_env.hpp"
#include "../secret_service.hpp"

#include <quev_core/desktop/keychain.hpp>

#include <fmt/format.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>

namespace desktop_test {

using test_support::ScopedEnv;

inline std::string unique_name(const std::string& prefix) {
    static std::atomic<int> serial{0};
    return fmt::format("{}_{}_{}", prefix, ::getpid(), serial++);
}

struct UniqueKeychain {
    quev_core::desktop::Keychain keychain{unique_name("quev_test")};
    UniqueKeychain() {
        if (!test_support::use_secret_service(test_support::SecretService::Unlocked)) {
            throw std::runtime_error("this process already uses a keychain of another kind");
        }
    }
    UniqueKeychain(const UniqueKeychain&) = delete;
    ~UniqueKeychain() {
        (void)keychain.delete_password("__username__");
        (void)keychain.delete_password("__password__");
    }
};

class FakeOpener {
public:
    explicit FakeOpener(int status)
        : dir_(std::filesystem::temp_directory_path() / unique_name("quev-opener")),
          path_env_("PATH", (dir_.string() + ":" + std::getenv("PATH")).c_str()) {
        std::filesystem::create_directories(dir_);
        const auto script = dir_ / "xdg-open";
        std::ofstream(script) << "#!/bin/sh\nls /proc/$$/fd > '" << (dir_ / "fds").string()
                              << "'\nprintf '%s\\n' \"$@\" >> '" << (dir_ / "calls").string() << "'\nexit " << status
                              << "\n";
        std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    }
    ~FakeOpener() { std::filesystem::remove_all(dir_); }
    FakeOpener(const FakeOpener&) = delete;

    // One line per argument of every call.
    std::vector<std::string> calls() const {
        std::vector<std::string> lines;
        std::ifstream in(dir_ / "calls");
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // The descriptors the last call was started with.
    std::vector<int> descriptors() const {
        std::vector<int> fds;
        std::ifstream in(dir_ / "fds");
        for (int fd = 0; in >> fd;) fds.push_back(fd);
        return fds;
    }

private:
    std::filesystem::path dir_;
    ScopedEnv path_env_;
};

}  // namespace desktop_test
