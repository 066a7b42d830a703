#pragma once
// Every part of the fake service the real program calls from its start:
// sign-on, the region check, profiles and follows, chat and the moderation
// service's labeler.

#include "fake_service/chat.hpp"
#include "fake_service/fake_service.hpp"
#include "fake_service/moderation.hpp"
#include "fake_service/region.hpp"
#include "fake_service/sessions.hpp"
#include "fake_service/social.hpp"

namespace fake_service {

struct ProgramServices {
    Server server;
    Sessions sessions{server};
    Region region{server, sessions};
    Social social{server, sessions};
    Chat chat{server, sessions, social};
    Moderation moderation{server, sessions, "did:plc:ar7c4by46qjdydhdevvrndac#atproto_labeler"};

    ProgramServices() = default;
    // The parts go after the server: no call under way meets one gone.
    ~ProgramServices() { server.stop(); }
    ProgramServices(const ProgramServices&) = delete;
    ProgramServices& operator=(const ProgramServices&) = delete;
};

}  // namespace fake_service
