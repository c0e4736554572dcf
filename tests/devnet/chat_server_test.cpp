// The development server serving the chat network: the chat program's
// identity and version floor, peer keys signed with the chat network's
// peer-key key, no region peer counts.
#include <gtest/gtest.h>

#include "client/signed/crypto.h"
#include "devnet/server/network_server.h"
#include "devnet_test_support.h"

namespace orva::devnet::test {

namespace crypto = orva::signing::crypto;
namespace {

class ChatServer : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerConfig config = TestConfig();
    config.chat = true;
    server_ = std::make_unique<NetworkServer>(config);
    QString error;
    ASSERT_TRUE(server_->Start(&error)) << error.toStdString();
  }
  quint16 Port() const { return server_->Port(); }
  std::unique_ptr<NetworkServer> server_;
};

TEST_F(ChatServer, VersionAndIdentityOfTheChatProgram) {
  struct Case {
    const char* identity;
    const char* answer;  // nullptr: the server ends the conversation with 292
  } cases[] = {
      {"0.21:Pelion_Client:Beta1_Rev1004", "212 1 0.32"},
      {"0.2:Pelion_Client:Beta1_Rev1000", "212 1 0.32"},
      {"0.19:Pelion_Client:Beta1_Rev1000", "292 1"},
      {"0.32:Orva_Client:Beta3_Rev1011", "292 1"},  // the client belongs to the other network
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.identity);
    ScriptedClient client;
    ASSERT_TRUE(client.Connect(Port(), QStringLiteral("127.0.0.2")));
    EXPECT_EQ(client.Line(), u"211 1");
    EXPECT_EQ(client.Ask(QStringLiteral("131 1 ") + QLatin1String(c.identity)), QLatin1String(c.answer));
    if (QLatin1String(c.answer) == QLatin1String("292 1")) {
      EXPECT_TRUE(client.WaitClosed());
    }
  }
}

TEST_F(ChatServer, KeysAreSignedWithTheChatKeyAndThereAreNoRegionCounts) {
  ScriptedClient c;
  ASSERT_TRUE(c.Connect(Port(), QStringLiteral("127.0.0.2")));
  EXPECT_EQ(c.Line(), u"211 1");
  EXPECT_EQ(c.Ask(QStringLiteral("131 1 0.21:Pelion_Client:Beta1_Rev1004")), u"212 1 0.32");
  const QString r233 = c.Ask(QStringLiteral("113 1"));
  ASSERT_TRUE(r233.startsWith(u"233 1 ")) << r233.toStdString();
  const QString id = r233.mid(6);
  EXPECT_EQ(c.Ask(QStringLiteral("115 1 ") + id), u"235 1");
  c.Send(QStringLiteral("155 1\r\n116 1 %1:5911:250:0:10").arg(id));
  EXPECT_EQ(c.Line(), u"236 1 1");
  const QString r237 = c.Ask(QStringLiteral("117 1 ") + id);
  ASSERT_TRUE(r237.startsWith(u"237 1 ")) << r237.toStdString();
  const QStringList key = r237.mid(6).split(u':');
  ASSERT_EQ(key.size(), 4);
  const QByteArray signature = *crypto::Base64Decode(key[3].toLatin1());
  const QByteArray message = *crypto::Base64Decode(key[1].toLatin1()) + cp932::fromUnicode(key[2]);
  const auto chatKey = crypto::PublicKey::FromText(ReadKeyText(QStringLiteral("chat_peerkey.pub")));
  const auto mainKey = crypto::PublicKey::FromText(ReadKeyText(QStringLiteral("server_peerkey.pub")));
  ASSERT_TRUE(chatKey && mainKey);
  EXPECT_TRUE(chatKey->Verify(signature, message));
  EXPECT_FALSE(mainKey->Verify(signature, message));
  // The chat join goes from the key straight to the protocol time.
  EXPECT_EQ(c.Ask(QStringLiteral("127 1")), u"293 1");
  EXPECT_TRUE(c.Ask(QStringLiteral("118 1")).startsWith(u"238 1 "));
  EXPECT_EQ(c.Ask(QStringLiteral("119 1")), u"239 1");
}

}  // namespace
}  // namespace orva::devnet::test
