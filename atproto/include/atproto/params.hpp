#pragma once
// Query parameters of an XRPC call, in the order they are sent. An array
// parameter is one pair per element under the same name; an absent optional
// parameter has no pair at all.

#include <string>
#include <utility>
#include <vector>

namespace atproto {

using Params = std::vector<std::pair<std::string, std::string>>;

}  // namespace atproto
