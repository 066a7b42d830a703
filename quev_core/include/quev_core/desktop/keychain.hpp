#pragma once
// The user's keychain: the Secret Service (libsecret). Items are found by two
// attributes, the service and the account, so `secret-tool lookup service
// quev_client account __password__` finds what the program stored.
//
// Every call blocks the calling thread for at most `timeout`: a locked
// keyring may answer with a prompt that nobody can see, and a call waiting
// for it must not hold anything up. Never call from the user-interface thread.

#include <logging/error.hpp>

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace quev_core::desktop {

class Keychain {
public:
    static constexpr std::string_view default_service = "quev_client";
    static constexpr std::chrono::milliseconds default_timeout{5000};

    explicit Keychain(std::string service = std::string(default_service),
                      std::chrono::milliseconds timeout = default_timeout);

    const std::string& service() const { return service_; }

    // Stores `secret` as the password of `account`, replacing an older one.
    std::expected<void, logging::Error> set_password(std::string_view account, std::string_view secret) const;
    // The stored password of `account`; none when there is no such item.
    std::expected<std::optional<std::string>, logging::Error> password(std::string_view account) const;
    // Removes the item of `account`; a missing item is no error.
    std::expected<void, logging::Error> delete_password(std::string_view account) const;

private:
    std::string service_;
    std::chrono::milliseconds timeout_;
};

}  // namespace quev_core::desktop
