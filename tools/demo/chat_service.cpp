// The local demo's chat service: the fake chat service as the PDS reaches it
// through its proxy, holding the conversations of the demo's world file. It
// also answers the two plain pages the client reaches outside the service's
// API, so that nothing leaves the machine: the region configuration
// ("/config") and the web page on app passwords.
//
//   demo_chat_service <plc-url> <world.json> <ready-file>
//
// Once it answers, it writes {"did": ..., "url": ...} to <ready-file>
// (atomically); it runs until SIGINT or SIGTERM.

#include "fake_service/proxied_chat.hpp"
#include "fake_service/xrpc.hpp"

#include <httplib.h>

#include <boost/json/array.hpp>
#include <boost/json/parse.hpp>
#include <boost/json/serialize.hpp>
#include <fmt/format.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace bj = boost::json;

namespace {

std::string text_at(const bj::object& o, std::string_view key) {
    const auto* v = o.if_contains(key);
    if (!v || !v->is_string()) throw std::runtime_error(fmt::format("world file: \"{}\" is not a string", key));
    return std::string(v->get_string());
}

// {"profiles": [{did, handle, displayName}], "convos": [{id, members: [did], unread,
//   messages: [{id, sender, text, sentAt}] (oldest first)}]}
void seed(fake_service::ProxiedChat& chat, const bj::value& world) {
    for (const auto& p : world.at("profiles").as_array()) {
        const auto& profile = p.as_object();
        chat.add_profile({.did = text_at(profile, "did"),
                          .handle = text_at(profile, "handle"),
                          .display_name = text_at(profile, "displayName")});
    }
    for (const auto& c : world.at("convos").as_array()) {
        const auto& object = c.as_object();
        fake_service::Convo convo{.id = text_at(object, "id"),
                                  .members = {},
                                  .messages = {},
                                  .unread_count = object.at("unread").to_number<std::int64_t>()};
        for (const auto& member : object.at("members").as_array()) convo.members.emplace_back(member.as_string());
        for (const auto& m : object.at("messages").as_array()) {
            const auto& message = m.as_object();
            convo.messages.push_back({.id = text_at(message, "id"),
                                      .sender = text_at(message, "sender"),
                                      .text = text_at(message, "text"),
                                      .sent_at = text_at(message, "sentAt")});
        }
        chat.add_convo(std::move(convo));
    }
}

void serve_pages(httplib::Server& http) {
    http.Get("/config", [](const httplib::Request&, httplib::Response& res) {
        fake_service::reply_json(res, bj::object{{"countryCode", "NL"},
                                                 {"regionCode", "NH"},
                                                 {"ageRestrictedGeos", bj::array{}},
                                                 {"ageBlockedGeos", bj::array{}},
                                                 {"isAgeRestrictedGeo", false},
                                                 {"isAgeBlockedGeo", false}});
    });
    http.Get("/settings/app-passwords", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(
            "<!doctype html><title>App passwords</title>"
            "<p>This is the local demo. Its app password was printed where the demo was started.</p>",
            "text/html; charset=utf-8");
    });
}

void write_atomically(const std::filesystem::path& path, const std::string& text) {
    auto partial = path;
    partial += ".tmp";
    std::ofstream(partial) << text << '\n';
    std::filesystem::rename(partial, path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s <plc-url> <world.json> <ready-file>\n", argv[0]);
        return 2;
    }
    // Signals are taken by sigwait below, never by the server's threads.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    try {
        std::ostringstream world;
        world << std::ifstream(argv[2]).rdbuf();
        fake_service::ProxiedChat chat(argv[1]);
        seed(chat, bj::parse(world.str()));
        serve_pages(chat.server().http());
        write_atomically(argv[3], bj::serialize(bj::object{{"did", chat.did()}, {"url", chat.url()}}));

        int signal = 0;
        sigwait(&stop, &signal);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "demo_chat_service: %s\n", e.what());
        return 1;
    }
    return 0;
}
