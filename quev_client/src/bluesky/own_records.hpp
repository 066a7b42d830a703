#pragma once
// Writing a record into the signed-on account's own repository.

#include <atproto/agent.hpp>

#include <boost/asio/awaitable.hpp>

#include <string>
#include <utility>

namespace quev_client::bluesky {

// Without a session the repository name is empty and the service refuses the
// request for want of authentication, as it would any other.
template <typename Record>
boost::asio::awaitable<atproto::Result<atproto::CreatedRecord>> create_own_record(atproto::Agent& agent,
                                                                                  const Record& record) {
    // Named: g++ 12 mishandles temporaries inside co_await expressions.
    std::string repo = agent.did().value_or("");
    std::string collection(Record::type_id);
    boost::json::value json = record.to_json();
    co_return co_await agent.create_record(std::move(repo), std::move(collection), std::move(json));
}

}  // namespace quev_client::bluesky
