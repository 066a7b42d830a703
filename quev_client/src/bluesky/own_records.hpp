#pragma once
// Writing a record into the signed-on account's own repository.

#include <atproto/agent.hpp>

#include <boost/asio/awaitable.hpp>

#include <string>

namespace quev_client::bluesky {

// Without a session the repository name is empty and the service refuses the
// request for want of authentication, as it would any other.
template <typename Record>
boost::asio::awaitable<atproto::Result<atproto::CreatedRecord>> create_own_record(atproto::Agent& agent,
                                                                                   const Record& record) {
    co_return co_await agent.create_record(agent.did().value_or(""), std::string(Record::type_id), record.to_json());
}

}  // namespace quev_client::bluesky
