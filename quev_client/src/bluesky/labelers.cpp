// The moderation service's labeler description, for the user interface.

#include <quev_client/bluesky/handlers.hpp>
#include <quev_client/bluesky/labeler.hpp>

#include <atproto/calls.hpp>
#include <atproto/settings.hpp>
#include <logging/log.hpp>

#include <algorithm>
#include <cctype>
#include <string>
#include <utility>

namespace quev_client::bluesky {

namespace labeler {

namespace {

namespace lex = atproto::lexicon::labeler;

bool is_english(std::string_view lang) {
    return lang.size() == 2 && std::tolower(static_cast<unsigned char>(lang[0])) == 'e' &&
           std::tolower(static_cast<unsigned char>(lang[1])) == 'n';
}

// The English names when there are some, else the first; none without locales.
const lex::LabelValueStrings* chosen_locale(const std::vector<lex::LabelValueStrings>& locales) {
    if (locales.empty()) return nullptr;
    const auto english = std::ranges::find_if(locales, [](const auto& l) { return is_english(l.lang); });
    return english != locales.end() ? &*english : &locales.front();
}

std::optional<Blurs> blurs_of(std::string_view text) {
    if (text == "content") return Blurs::Content;
    if (text == "media") return Blurs::Media;
    return std::nullopt;
}

std::optional<Severity> severity_of(std::string_view text) {
    if (text == "alert") return Severity::Alert;
    if (text == "inform") return Severity::Inform;
    return std::nullopt;
}

LabelValue label_value_of(const lex::LabelValueDefinition& definition) {
    const auto* locale = chosen_locale(definition.locales);
    return LabelValue{
        .adult_only = definition.adult_only.value_or(false),
        .blurs = blurs_of(definition.blurs),
        .id = definition.identifier,
        .description = locale ? locale->description : std::string(),
        .name = locale ? locale->name : std::string(),
        .severity = severity_of(definition.severity),
    };
}

}  // namespace

Labeler labeler_from_view(const lex::LabelerViewDetailed& view) {
    Labeler out{.cid = view.cid, .uri = view.uri, .labels = {}, .label_values = {}};
    for (const auto& label : view.labels) out.labels.push_back(Label{.uri = label.uri, .cid = label.cid});
    for (const auto& definition : view.policies.label_value_definitions) {
        out.label_values.push_back(label_value_of(definition));
    }
    return out;
}

}  // namespace labeler

awaitable<void> handle(const Client& client, const MessageTx& message_tx, action::GetLabelers) {
    const auto settings = atproto::Settings::from_environment();
    if (!settings) {
        logging::error("quev_client::bluesky", "GetLabelers {}", settings.error());
        co_return;
    }
    atproto::lexicon::labeler::GetServices request{.dids = {settings->moderation_service_did}, .detailed = true};
    const auto services = co_await atproto::get_services(*client.service, std::move(request));
    if (!services) {
        logging::error("quev_client::bluesky", "GetLabelers {}", services.error());
        co_return;
    }
    for (const auto& view : services->views) {
        // Plain views carry no label definitions: nothing to show.
        if (const auto* detailed = std::get_if<atproto::lexicon::labeler::LabelerViewDetailed>(&view)) {
            send(message_tx, message::NewLabeler{labeler::labeler_from_view(*detailed)}, "logged out!");
        }
    }
}

}  // namespace quev_client::bluesky
