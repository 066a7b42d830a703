// Conversations the way the client reaches them against the real service:
// through the PDS, which proxies chat calls to the chat service that
// the client's settings name, signing each with a service token. The chat
// service here is the fixture's fake one behind a real PDS, which checks those
// tokens.

#include "network_fixture.hpp"

namespace quev_client::network {
namespace {

namespace action = bluesky::action;
namespace message = bluesky::message;

class NetworkChat : public NetworkTest {
protected:
    NetworkChat() {
        chat_service.add_convo(
            {.id = "convo-1",
             .members = {me.did(), friend_.did()},
             .messages = {{.id = "m1", .sender = friend_.did(), .text = "hi", .sent_at = "2024-06-01T10:00:00.000Z"}},
             .unread_count = 1});
    }

    // An app password allowed to use the chat, as the Sign On window asks for one.
    std::string chat_app_password() {
        const auto created = net_test::run(me.agent->procedure(
            "com.atproto.server.createAppPassword", boost::json::object{{"name", "chat"}, {"privileged", true}}));
        if (!created) throw std::runtime_error(fmt::format("createAppPassword: {}", created.error()));
        return std::string(created->at("password").as_string());
    }

    Person me = new_person();
    Person friend_ = new_person();
};

TEST_F(NetworkChat, ListsReadsAndAnswersAConversationThroughThePds) {
    const Client client = new_client();
    ASSERT_EQ(update(client, action::SignOn{me.handle(), chat_app_password()}),
              std::vector<bluesky::Message>{message::SignOnSuccess{me.did()}});

    const auto chats = only<message::ChatUpdated>(update(client, action::GetChats{}));
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].chat.id, "convo-1");
    EXPECT_EQ(chats[0].chat.unread_count, 1u);
    ASSERT_EQ(chats[0].chat.members.size(), 2u);
    EXPECT_EQ(chats[0].chat.members[1].handle, friend_.handle());

    const auto read = only<message::NewChatMessage>(update(client, action::FetchChat{"convo-1", std::nullopt}));
    ASSERT_EQ(read.size(), 1u);
    EXPECT_EQ(read[0].message.text, "hi");
    EXPECT_EQ(read[0].message.user_id, friend_.did());

    const auto replied = update(client, action::NewChatReply{"convo-1", "hello back"});
    EXPECT_EQ(only<message::NewChatReplySuccess>(replied).size(), 1u);
    EXPECT_EQ(chat_service.convo("convo-1")->messages.back().text, "hello back");
    EXPECT_EQ(chat_service.convo("convo-1")->messages.back().sender, me.did());
    EXPECT_TRUE(lines_at_least(logging::Level::Warn).empty());
}

}  // namespace
}  // namespace quev_client::network
