#pragma once
// A labeling service's view, and the reasons a report can give.

#include <logging/debug_form.hpp>

#include <atproto/lexicon/labeler.hpp>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quev_client::bluesky::labeler {

enum class Blurs { Content, Media };
enum class Severity { Alert, Inform };

struct Label {
    std::string uri;
    std::optional<std::string> cid;

    bool operator==(const Label&) const = default;
};

// One label value the labeler defines.
struct LabelValue {
    bool adult_only = false;
    std::optional<Blurs> blurs;
    std::string id;  // the label value
    std::string description;
    std::string name;
    std::optional<Severity> severity;

    bool operator==(const LabelValue&) const = default;
};

struct Labeler {
    std::string cid;
    std::string uri;
    std::vector<Label> labels;
    std::vector<LabelValue> label_values;

    bool operator==(const Labeler&) const = default;
};

enum class ReportReason { Appeal, Misleading, Other, Rude, Sexual, Spam, Violation };

// The moderation reason type the service knows the reason by.
std::string_view token(ReportReason reason);

void debug_fmt(logging::debug_form::Out& out, Blurs value);
void debug_fmt(logging::debug_form::Out& out, Severity value);
void debug_fmt(logging::debug_form::Out& out, ReportReason value);
void debug_fmt(logging::debug_form::Out& out, const Label& value);
void debug_fmt(logging::debug_form::Out& out, const LabelValue& value);
void debug_fmt(logging::debug_form::Out& out, const Labeler& value);

}  // namespace quev_client::bluesky::labeler

namespace quev_client::bluesky {
using labeler::Blurs;
using labeler::Label;
using labeler::Labeler;
using labeler::LabelValue;
using labeler::ReportReason;
using labeler::Severity;
}  // namespace quev_client::bluesky
