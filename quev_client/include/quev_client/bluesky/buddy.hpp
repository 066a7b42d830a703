#pragma once
// Accounts: a user, the buddy-list group or log a record belongs to, and a
// followed account.

#include <logging/debug_form.hpp>
#include <quev_client/datetime.hpp>

#include <atproto/lexicon/actor.hpp>

#include <optional>
#include <string>

namespace quev_client::bluesky::buddy {

struct User {
    std::string id;  // the DID
    std::string handle;
    std::optional<std::string> display_name;

    bool operator==(const User&) const = default;
};

struct List {
    std::string account;  // the signed-on account's DID
    std::string title;    // the group's name, or the feed or list id

    bool operator==(const List&) const = default;
};

struct Buddy {
    List list;
    bool mutual = false;  // the account also follows the user
    Datetime sort_at;     // its last known activity
    User user;

    bool operator==(const Buddy&) const = default;
};

void debug_fmt(logging::debug_form::Out& out, const User& value);
void debug_fmt(logging::debug_form::Out& out, const List& value);
void debug_fmt(logging::debug_form::Out& out, const Buddy& value);

}  // namespace quev_client::bluesky::buddy

namespace quev_client::bluesky {
using buddy::Buddy;
using buddy::User;
}  // namespace quev_client::bluesky
