// The region configuration answer.

#include <quev_client/region_features.hpp>

#include <cstddef>
#include <cstdint>
#include <string_view>

// The parse result is dropped: the target looks only for crashes and sanitizer reports on
// arbitrary bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    (void)quev_client::region_features::ConfigResponse::parse(
        std::string_view(reinterpret_cast<const char*>(data), size));
    return 0;
}
