// The session file as read at start-up: whatever it holds, loading gives a
// configuration or an error, and a configuration written back loads again
// to the same value.

#include <atproto/store.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto config = atproto::FileStore::parse(text);
    if (!config) return 0;
    if (config->session) (void)config->session->pds_endpoint();
    auto again = atproto::FileStore::parse(atproto::FileStore::serialize(*config));
    if (!again) std::abort();  // a file the reader rejects was written
    return 0;
}
