// The service of the idle benchmark (bench/idle.py): the tests' fake service
// on 127.0.0.1 with Alice, who signs on, and five conversations of two
// messages each. Prints its address on the first line, then answers each
// line read from standard input: "count <path>" with how many calls that path
// had so far. Ends at the end of its input.

#include <fake_service/program_services.hpp>

#include <httplib.h>

#include <iostream>
#include <string>

int main() {
    fake_service::ProgramServices service;
    // Connections stay open across requests as the service's do (the HTTP
    // library's own default closes one after five requests).
    service.server.http().set_keep_alive_max_count(1'000'000);
    // Nor after a few seconds at rest (the library's default is 5 s, which a
    // connection outlasts when a tick's five polls spread over several): the
    // client's polls keep reusing their connections, as on the service.
    service.server.http().set_keep_alive_timeout(120);

    const std::string alice = "did:plc:alice";
    service.sessions.add_account({alice, "alice.test", "app-pass-1234"});
    service.social.add_profile({alice, "alice.test", "Alice"});
    for (const std::string name : {"Carol", "Dave", "Erin", "Frank", "Grace"}) {
        std::string lower = name;
        lower[0] = static_cast<char>(lower[0] - 'A' + 'a');
        const std::string did = "did:plc:" + lower, convo = "convo-" + lower;
        service.sessions.add_account({did, lower + ".test", lower + "-pass-1234"});
        service.social.add_profile({did, lower + ".test", name});
        service.chat.add_convo({convo, {alice, did}, {}, 0});
        service.chat.add_message(convo, did, "Hello from " + name);
        service.chat.add_message(convo, alice, "Hello " + name);
    }

    std::cout << service.server.url() << std::endl;
    for (std::string line; std::getline(std::cin, line);) {
        if (line.starts_with("count ")) std::cout << service.server.count(line.substr(6)) << std::endl;
    }
    return 0;
}
