// Identifiers and date-times as the service and the user give them: each
// parser accepts or refuses, and what it accepts reads back the same.

#include <atproto/datetime.hpp>
#include <atproto/syntax.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

template <typename T>
void round_trip(std::string_view text) {
    if (auto parsed = T::parse(text)) {
        if (!T::parse(parsed->str())) std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    round_trip<atproto::Did>(text);
    round_trip<atproto::Handle>(text);
    round_trip<atproto::Nsid>(text);
    round_trip<atproto::RecordKey>(text);
    round_trip<atproto::AtIdentifier>(text);
    round_trip<atproto::AtUri>(text);
    round_trip<atproto::Cid>(text);
    if (auto time = atproto::Datetime::parse(text)) {
        if (!atproto::Datetime::parse(time->to_record_string())) std::abort();
    }
    return 0;
}
