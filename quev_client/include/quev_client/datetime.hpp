#pragma once
// The date-time of every record: an instant with the UTC offset it was
// written with, compared as a point in time.

#include <atproto/datetime.hpp>

namespace quev_client {

using Datetime = atproto::Datetime;

}  // namespace quev_client
