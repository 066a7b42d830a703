#pragma once
// com.atproto.moderation: reports.

#include <atproto/datetime.hpp>
#include <atproto/error.hpp>
#include <atproto/lexicon/call.hpp>
#include <atproto/lexicon/repo.hpp>

#include <boost/json/value.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace atproto::lexicon::moderation {

struct CreateReportOutput {
    std::int64_t id = 0;
    std::string reason_type;
    std::optional<std::string> reason;
    boost::json::value subject;  // the reported subject as the service echoes it
    std::string reported_by;
    Datetime created_at;

    static Result<CreateReportOutput> from_json(const boost::json::value& v);
    bool operator==(const CreateReportOutput&) const = default;
};

// A report about one record. Send it through the moderation service's
// proxy ("<did>#atproto_labeler").
struct CreateReport {
    static constexpr std::string_view nsid = "com.atproto.moderation.createReport";
    using Output = CreateReportOutput;

    std::string reason_type;  // a com.atproto.moderation.defs#reason... token
    std::optional<std::string> reason = {};
    repo::StrongRef subject;

    // {reasonType, [reason], subject: {$type: com.atproto.repo.strongRef, uri, cid}}
    boost::json::value to_json() const;
};

}  // namespace atproto::lexicon::moderation
