// Injection of signed items over real peer links, and the admin endpoint
// that asks for it.
#include <gtest/gtest.h>

#include <QRegularExpression>

#include "client/signed/crypto.h"
#include "devnet/server/admin_protocol.h"
#include "devnet_test_support.h"

namespace orva::devnet::test {

using orva::platform::WaitMs;

namespace crypto = orva::signing::crypto;

namespace cp932 = orva::platform::cp932;
namespace {

class Injection : public ::testing::Test {
 protected:
  void SetUp() override {
    ServerConfig config = TestConfig();
    config.fanout = 2;
    server_ = std::make_unique<NetworkServer>(config);
    QString error;
    ASSERT_TRUE(server_->Start(&error)) << error.toStdString();
  }
  // Sends one admin request from `from`; returns every answer line up to
  // the final OK/ERR (or what came before a close).
  QStringList Admin(const QString& request, const QString& from = QStringLiteral("127.0.0.1")) {
    ScriptedClient c;
    if (!c.Connect(server_->AdminPort(), from)) return {QStringLiteral("(no connection)")};
    c.Send(request);
    QStringList lines;
    while (auto line = c.Line(8000)) {
      lines.append(*line);
      if (line->startsWith(u"OK") || line->startsWith(u"ERR")) break;
    }
    return lines;
  }
  std::unique_ptr<NetworkServer> server_;
};

// Checks the signature of a relayed server item: bytes(expiry) || MD5(data).
void ExpectSignedByDataKey(const QString& signature, const QString& expiry, const QString& data) {
  const auto key = crypto::PublicKey::FromText(ReadKeyText(QStringLiteral("server_data.pub")));
  ASSERT_TRUE(key);
  const auto sig = crypto::Base64Decode(signature.toLatin1());
  ASSERT_TRUE(sig);
  EXPECT_EQ(sig->size(), 128);
  EXPECT_TRUE(key->Verify(*sig, cp932::fromUnicode(expiry) + crypto::Md5(cp932::fromUnicode(data))));
  // Any change to the data breaks it.
  EXPECT_FALSE(key->Verify(*sig, cp932::fromUnicode(expiry) +
                                     crypto::Md5(cp932::fromUnicode(data + QStringLiteral("x")))));
}

TEST_F(Injection, QuakeReachesPeersOverACompletedHandshakeAndVerifies) {
  FakePeer a(QStringLiteral("127.0.0.2")), b(QStringLiteral("127.0.0.3")), c(QStringLiteral("127.0.0.4"));
  ASSERT_TRUE(JoinAs(server_->Port(), QStringLiteral("127.0.0.2"), a.Port()));
  ASSERT_TRUE(JoinAs(server_->Port(), QStringLiteral("127.0.0.3"), b.Port()));
  ASSERT_TRUE(JoinAs(server_->Port(), QStringLiteral("127.0.0.4"), c.Port()));

  const QString header = QStringLiteral("12日05時17分,6強,1,4,宮城県沖,40km,7.4,0,北緯38.3度,東経141.9度,気象庁");
  const QString points = QStringLiteral("-宮城県,+6強,*栗原市築館,+6弱,*大崎市古川三日町");
  const QStringList answer = Admin(QStringLiteral("QUAKE ") + header + u':' + points);
  ASSERT_FALSE(answer.isEmpty());
  EXPECT_TRUE(answer.last().startsWith(u"OK delivered=2 ")) << answer.join(u'\n').toStdString();

  QStringList items;
  ASSERT_TRUE(WaitFor([&] {
    items = a.Items() + b.Items() + c.Items();
    return items.size() >= 2;
  }));
  WaitMs(200);
  items = a.Items() + b.Items() + c.Items();
  ASSERT_EQ(items.size(), 2);  // fanout 2: two of the three peers, once each
  EXPECT_EQ(items[0], items[1]);
  for (const FakePeer* p : {&a, &b, &c})
    for (const QString& childId : p->ChildIds()) EXPECT_EQ(childId.toInt(), server_->ServerPeerId());

  ASSERT_TRUE(items[0].startsWith(u"551 1 "));
  const QStringList f = items[0].mid(6).split(u':');
  ASSERT_EQ(f.size(), 4);
  EXPECT_EQ(f[2], header);
  EXPECT_EQ(f[3], points);
  const auto expiry = ParseExpiryText(f[1]);
  ASSERT_TRUE(expiry);
  const qint64 ahead = ProtocolTimeNow().secsTo(*expiry);
  EXPECT_GT(ahead, 60);
  EXPECT_LE(ahead, 600);
  // The signed data is header and point list with nothing between them.
  ExpectSignedByDataKey(f[0], f[1], header + points);
  EXPECT_TRUE(answer.contains(QStringLiteral("INFO line ") + items[0]));
}

TEST_F(Injection, TsunamiAndRegionCountsAreSignedToo) {
  FakePeer a(QStringLiteral("127.0.0.2"));
  ASSERT_TRUE(JoinAs(server_->Port(), QStringLiteral("127.0.0.2"), a.Port(), 120));

  const QString tsunami = QStringLiteral("-津波警報,*宮城県,+岩手県");
  EXPECT_TRUE(Admin(QStringLiteral("TSUNAMI ") + tsunami).last().startsWith(u"OK delivered=1 "));
  EXPECT_TRUE(Admin(QStringLiteral("REGIONS")).last().startsWith(u"OK delivered=1 "));
  ASSERT_TRUE(WaitFor([&] { return a.Items().size() == 2; }));

  const QStringList t = a.Items()[0].mid(6).split(u':');
  ASSERT_TRUE(a.Items()[0].startsWith(u"552 1 "));
  ASSERT_EQ(t.size(), 3);
  EXPECT_EQ(t[2], tsunami);
  ExpectSignedByDataKey(t[0], t[1], t[2]);

  const QStringList r = a.Items()[1].mid(6).split(u':');
  ASSERT_TRUE(a.Items()[1].startsWith(u"561 1 "));
  ASSERT_EQ(r.size(), 3);
  EXPECT_TRUE(r[2].startsWith(u"120,1;")) << r[2].toStdString();  // then a zero count of no region
  ExpectSignedByDataKey(r[0], r[1], r[2]);
}

// Peers refuse links from 127.0.0.1, so a server started with no options
// beside clients on 127.0.0.x must reach them from another loopback address.
TEST_F(Injection, PeersOnLoopbackAreReachedFromAnAddressTheyAccept) {
  FakePeer a(QStringLiteral("127.0.0.2"));
  ASSERT_TRUE(JoinAs(server_->Port(), QStringLiteral("127.0.0.2"), a.Port()));
  EXPECT_TRUE(Admin(QStringLiteral("TSUNAMI -津波警報,*宮城県")).last().startsWith(u"OK delivered=1 "));
  ASSERT_TRUE(WaitFor([&] { return a.Items().size() == 1; }));
  ASSERT_EQ(a.Sources().size(), 2);  // the port check, then the injection
  for (const QHostAddress& source : a.Sources()) {
    EXPECT_TRUE(source.isLoopback()) << source.toString().toStdString();
    EXPECT_NE(source, QHostAddress(QHostAddress::LocalHost)) << source.toString().toStdString();
    EXPECT_NE(source, QHostAddress(QStringLiteral("127.0.0.2")));
  }
}

TEST(SourceAddress, LoopbackPeersGetTheLoopbackSourceUnlessOneIsChosen) {
  struct Case {
    const char* bind;
    const char* source;  // "" : none given
    const char* target;
    const char* expected;  // "" : any (the system chooses)
  };
  const Case cases[] = {
      {"0.0.0.0", "", "127.0.0.2", kLoopbackSource},
      {"127.0.0.1", "", "127.0.0.2", kLoopbackSource},
      {"127.0.0.1", "", "127.3.4.5", kLoopbackSource},
      {"127.0.0.9", "", "127.0.0.2", "127.0.0.9"},
      {"127.0.0.1", "127.0.0.10", "127.0.0.2", "127.0.0.10"},
      {"0.0.0.0", "", "192.0.2.7", ""},
      {"192.0.2.1", "", "192.0.2.7", "192.0.2.1"},
  };
  for (const Case& c : cases) {
    ServerConfig config = TestConfig();
    config.bindAddress = QHostAddress(QString::fromLatin1(c.bind));
    if (*c.source) config.sourceAddress = QHostAddress(QString::fromLatin1(c.source));
    const NetworkServer server(config);
    const QHostAddress expected = *c.expected ? QHostAddress(QString::fromLatin1(c.expected)) : QHostAddress();
    EXPECT_EQ(server.SourceAddressFor(QHostAddress(QString::fromLatin1(c.target))), expected)
        << c.bind << " " << c.source << " " << c.target;
  }
  // A client seen through an IPv4-mapped address is on loopback all the same.
  const NetworkServer server(TestConfig());
  EXPECT_EQ(server.SourceAddressFor(QHostAddress(QStringLiteral("::ffff:127.0.0.2"))),
            QHostAddress(QString::fromLatin1(kLoopbackSource)));
}

TEST(PeriodicRegionCounts, GoOutWithoutBeingAskedOnceAPeerIsReachable) {
  ServerConfig config = TestConfig();
  config.regionIntervalMs = 300;
  NetworkServer server(config);
  QString error;
  ASSERT_TRUE(server.Start(&error)) << error.toStdString();
  FakePeer a(QStringLiteral("127.0.0.2"));
  ASSERT_TRUE(JoinAs(server.Port(), QStringLiteral("127.0.0.2"), a.Port(), 460));
  ASSERT_TRUE(WaitFor([&] { return a.Items().size() >= 2; }));
  for (const QString& item : a.Items()) {
    ASSERT_TRUE(item.startsWith(u"561 1 ")) << item.toStdString();
    const QStringList f = item.mid(6).split(u':');
    ASSERT_EQ(f.size(), 3);
    EXPECT_TRUE(f[2].startsWith(u"460,1;"));
    ExpectSignedByDataKey(f[0], f[1], f[2]);
  }
}

TEST_F(Injection, UnreachablePeerIsReplacedByAnother) {
  FakePeer a(QStringLiteral("127.0.0.2")), b(QStringLiteral("127.0.0.3"));
  ASSERT_TRUE(JoinAs(server_->Port(), QStringLiteral("127.0.0.2"), a.Port()));
  ASSERT_TRUE(JoinAs(server_->Port(), QStringLiteral("127.0.0.3"), b.Port()));
  // Greets for the port check, then goes away.
  auto gone = std::make_unique<FakePeer>(QStringLiteral("127.0.0.5"));
  ASSERT_TRUE(JoinAs(server_->Port(), QStringLiteral("127.0.0.5"), gone->Port()));
  gone.reset();

  for (int round = 0; round < 3; ++round) {
    const QStringList answer = Admin(QStringLiteral("TSUNAMI 解除"));
    EXPECT_TRUE(answer.last().startsWith(u"OK delivered=2 ")) << answer.join(u'\n').toStdString();
  }
  WaitFor([&] { return a.Items().size() + b.Items().size() == 6; });
  EXPECT_EQ(a.Items().size(), 3u);
  EXPECT_EQ(b.Items().size(), 3u);
}

TEST_F(Injection, WithoutReachablePeersNothingIsDeliveredAndTheAnswerSaysSo) {
  EXPECT_TRUE(Admin(QStringLiteral("TSUNAMI 解除")).last().startsWith(u"OK delivered=0 "));
}

TEST_F(Injection, AdminRefusesBadRequests) {
  const char* const bad[] = {"QUAKE only-a-header", "QUAKE a:b:c", "TSUNAMI ", "HELLO", "STATUS now"};
  for (const char* request : bad) EXPECT_TRUE(Admin(QString::fromUtf8(request)).last().startsWith(u"ERR")) << request;
  EXPECT_TRUE(Admin(QStringLiteral("STATUS")).last().startsWith(u"OK joined=0 reachable=0 signing=yes"));
}

TEST_F(Injection, AdminEndpointRefusesAnyAddressButLoopbackOne) {
  // 127.0.0.2 reaches the socket (it is bound to 127.0.0.1 on loopback),
  // but the endpoint closes without reading or answering.
  ScriptedClient c;
  ASSERT_TRUE(c.Connect(server_->AdminPort(), QStringLiteral("127.0.0.2")) ||
              c.Socket().state() == QAbstractSocket::UnconnectedState);
  c.Send(QStringLiteral("STATUS"));
  EXPECT_EQ(c.Line(2000), std::nullopt);
  EXPECT_TRUE(c.WaitClosed(100));
  // Not reachable on any other address at all.
  ScriptedClient d;
  EXPECT_FALSE(d.Connect(server_->AdminPort(), QStringLiteral("127.0.0.2"),
                         QHostAddress(QStringLiteral("127.0.0.2"))));
  EXPECT_TRUE(Admin(QStringLiteral("STATUS")).last().startsWith(u"OK "));
}

TEST_F(Injection, FeltSwarmComesFromFreshlyKeyedReportersAfterTheRegionCounts) {
  FakePeer a(QStringLiteral("127.0.0.2")), b(QStringLiteral("127.0.0.3"));
  ASSERT_TRUE(JoinAs(server_->Port(), QStringLiteral("127.0.0.2"), a.Port()));
  ASSERT_TRUE(JoinAs(server_->Port(), QStringLiteral("127.0.0.3"), b.Port(), 460));
  server_->feltLeadMs = 100;
  const QStringList answer = Admin(QStringLiteral("FELT 1 250:3/10,600:1"));
  ASSERT_FALSE(answer.isEmpty());
  EXPECT_TRUE(answer.last().startsWith(u"OK delivered=8 ")) << answer.join(u'\n').toStdString();
  ASSERT_TRUE(WaitFor([&] { return a.Items().size() == 5 && b.Items().size() == 5; }));

  // First the counts, with the reporters beside the joined peers.
  const QStringList counts = a.Items()[0].split(u':');
  ASSERT_TRUE(a.Items()[0].startsWith(u"561 1 "));
  EXPECT_TRUE(counts.value(2).startsWith(QStringLiteral("250,11;460,1;600,2;"))) << counts.value(2).toStdString();

  const auto peerKeyKey = crypto::PublicKey::FromText(ReadKeyText(QStringLiteral("server_peerkey.pub")));
  ASSERT_TRUE(peerKeyKey);
  QStringList keys, regions;
  for (int i = 1; i < 5; ++i) {
    const QString& item = a.Items()[i];
    ASSERT_TRUE(item.startsWith(u"555 1 ")) << item.toStdString();
    const QStringList f = item.mid(6).split(u':');
    ASSERT_EQ(f.size(), 6);
    // The reporter's key, signed by the peer-key key over DER || expiry.
    const auto der = crypto::Base64Decode(f[2].toLatin1());
    ASSERT_TRUE(der);
    EXPECT_TRUE(peerKeyKey->Verify(*crypto::Base64Decode(f[3].toLatin1()), *der + cp932::fromUnicode(f[4])));
    // The report, signed by the reporter's key over expiry || MD5(data).
    const auto reporterKey = crypto::PublicKey::FromText(f[2].toLatin1());
    ASSERT_TRUE(reporterKey);
    EXPECT_TRUE(reporterKey->Verify(*crypto::Base64Decode(f[0].toLatin1()),
                                    cp932::fromUnicode(f[1]) + crypto::Md5(cp932::fromUnicode(f[5]))));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+_\\d{6},\\d{3}$")).match(f[5]).hasMatch()) << f[5].toStdString();
    keys << f[2];
    regions << f[5].section(u',', 1);
  }
  keys.removeDuplicates();
  EXPECT_EQ(keys.size(), 4);
  regions.sort();
  EXPECT_EQ(regions, (QStringList{QStringLiteral("250"), QStringLiteral("250"), QStringLiteral("250"),
                                  QStringLiteral("600")}));
}

TEST_F(Injection, FeltSwarmsThatDoNotReadAreRefused) {
  for (const char* request : {"FELT 1 950:3", "FELT 1 250:3/2", "FELT 601 250:3", "FELT 1 250", "FELT 250:3",
                              "FELT 1 250:0", "FELT 1 250:5001"}) {
    EXPECT_EQ(Admin(QString::fromLatin1(request)).value(0), QStringLiteral("ERR unknown request")) << request;
  }
}

}  // namespace
}  // namespace orva::devnet::test
