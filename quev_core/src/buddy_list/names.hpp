#pragma once
// The short names the Buddy List's model files use for the messages they
// make and the records they file.

#include <quev_core/buddy_list/message.hpp>
#include <quev_core/message.hpp>

#include <quev_client/bluesky/message.hpp>

namespace quev_core::buddy_list {

namespace bsky = quev_client::bluesky;
namespace am = quev_core::message;
namespace bm = buddy_list::message;
using AppMessage = quev_core::Message;

}  // namespace quev_core::buddy_list
