// The router conversation against a scripted router in network namespaces
// of the test's own: the client on one side of a veth pair, the router on
// the other, a multicast route only inside the client's namespace.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUdpSocket>

#include <memory>

#include "client/core/node_context.h"
#include "client/upnp/port_mapping.h"
#include "client/upnp/upnp_codes.h"
#include "client/upnp/upnp_device.h"
#include "scripted_router.h"
#include "test_netns.h"

namespace orva::upnp {
namespace {

using test::DescriptionXml;
using test::HttpAnswer;
using test::Mapping;
using test::ScriptedRouter;
using test::TestNamespace;

constexpr char kClientAddress[] = "10.79.0.1";
constexpr char kRouterAddress[] = "10.79.0.2";
constexpr quint16 kRouterHttpPort = 5000;

class ScriptedRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString why = TestNamespace::Unusable();
    if (!why.isEmpty()) GTEST_SKIP() << "skipped: " << why.toStdString();
    lan_ = std::make_unique<TestNamespace>(QStringLiteral("L"));
    dev_ = std::make_unique<TestNamespace>(QStringLiteral("D"));
    ASSERT_TRUE(lan_->Ok() && dev_->Ok()) << lan_->Error().toStdString() << dev_->Error().toStdString();
    lan_->Ip({"link", "add", "v0", "type", "veth", "peer", "name", "v1", "netns", dev_->Name()});
    lan_->Ip({"addr", "add", "10.79.0.1/24", "dev", "v0"});
    lan_->Ip({"link", "set", "v0", "up"});
    lan_->Ip({"route", "add", "239.0.0.0/8", "dev", "v0"});
    dev_->Ip({"addr", "add", "10.79.0.2/24", "dev", "v1"});
    dev_->Ip({"link", "set", "v1", "up"});
    lan_->WaitLinkUp(QStringLiteral("v0"));
    dev_->WaitLinkUp(QStringLiteral("v1"));
    ASSERT_TRUE(lan_->Ok() && dev_->Ok()) << lan_->Error().toStdString() << dev_->Error().toStdString();

    // The router's sockets (and a port-80 host to learn the local address
    // from) are made inside the router's namespace, the client's inside
    // the client's.
    ASSERT_TRUE(dev_->Enter()) << dev_->Error().toStdString();
    router_ = std::make_unique<ScriptedRouter>(QHostAddress(kRouterAddress), kRouterHttpPort, QStringLiteral("v1"));
    web_ = std::make_unique<QTcpServer>();
    const bool webOk = web_->listen(QHostAddress(kRouterAddress), 80);
    dev_->Leave();
    ASSERT_TRUE(router_->ssdpOk && router_->httpOk && webOk);
    ASSERT_TRUE(lan_->Enter()) << lan_->Error().toStdString();
    NewDevice();
  }

  // A router conversation with sockets of its own, as a new run has.
  void NewDevice() {
    device_.reset();
    tcp_ = std::make_unique<QTcpSocket>();
    udp_ = std::make_unique<QUdpSocket>();
    device_ = std::make_unique<clUPnP>(QStringList{QString::fromLatin1(kRouterAddress)});
    ASSERT_EQ(device_->SET_SockObject(tcp_.get(), udp_.get()), 0);
  }

  void TearDown() override {
    device_.reset();
    tcp_.reset();
    udp_.reset();
    web_.reset();
    router_.reset();
    lan_.reset();
    dev_.reset();
  }

  // Detect with the client's address given, timed.
  int Detect(qint64* elapsedMs = nullptr) {
    QElapsedTimer timer;
    timer.start();
    const int result = device_->Detect(QString::fromLatin1(kClientAddress));
    if (elapsedMs) *elapsedMs = timer.elapsed();
    return result;
  }

  std::unique_ptr<TestNamespace> lan_, dev_;
  std::unique_ptr<ScriptedRouter> router_;
  std::unique_ptr<QTcpServer> web_;
  std::unique_ptr<QTcpSocket> tcp_;
  std::unique_ptr<QUdpSocket> udp_;
  std::unique_ptr<clUPnP> device_;
};

TEST_F(ScriptedRouterTest, MapsAndUnmapsThroughARouterThatAnswersOnlyTheIpSearch) {
  router_->searchAnswer = [this](const QByteArray& st) {
    return st.contains("WANIPConnection") ? QList<QByteArray>{router_->StandardSearchAnswer(st)} : QList<QByteArray>{};
  };
  // No address given: it is learnt from a connection to the network's host.
  ASSERT_EQ(device_->Detect(QString()), kOk);
  EXPECT_EQ(device_->LocalAddress(), QString::fromLatin1(kClientAddress));
  EXPECT_TRUE(device_->Ready());
  ASSERT_EQ(router_->searches.size(), 2);
  EXPECT_EQ(router_->searches[0], SearchRequest("WANPPPConnection"));
  EXPECT_EQ(router_->searches[1], SearchRequest("WANIPConnection"));
  EXPECT_EQ(device_->DeviceType(), kDeviceWanIp);
  EXPECT_EQ(device_->URL_Desc(), QString::fromLatin1(router_->Location()));
  EXPECT_EQ(device_->URL_Control(), QStringLiteral("/ctl/IPConn"));
  EXPECT_EQ(device_->DeviceName(), QStringLiteral("Scripted Router"));
  EXPECT_EQ(device_->ModelName(), QStringLiteral("SR-1"));
  EXPECT_EQ(router_->httpRequests.value(0), QByteArray("GET /rootDesc.xml HTTP/1.1\r\nHost: 10.79.0.2:5000\r\n\r\n"));

  ASSERT_EQ(device_->OpenPort(6911, -1, QString(), QStringLiteral("Orva_Client")), kOk);
  ASSERT_EQ(router_->mappings.size(), 1);
  EXPECT_EQ(router_->mappings[0].client, QByteArray(kClientAddress));
  EXPECT_EQ(router_->httpRequests.last(),
            SoapRequest(SplitUrl(router_->Location()), "/ctl/IPConn", "WANIPConnection", "AddPortMapping",
                        AddPortMappingArguments(6911, 6911, kClientAddress, "Orva_Client")));

  EXPECT_EQ(device_->ClosePort(6911, QStringLiteral("Orva_Client")), kOk);
  EXPECT_TRUE(router_->mappings.isEmpty());
  EXPECT_EQ(device_->ClosePort(6911, QStringLiteral("Orva_Client")), kNoMappingToDelete);
}

TEST_F(ScriptedRouterTest, FirstAnswerWithALocationDecidesTheService) {
  struct Case {
    const char* what;
    QByteArray extraLine;  // in the answer to the PPP search, the only one answered
    int type;
    QByteArray service;
  };
  for (const Case& c : {Case{"WANIP anywhere", "X-Note: has a WANIPConnection too\r\n", kDeviceWanIp, "WANIPConnection"},
                        Case{"no WANIP", "X-Note: plain\r\n", kDeviceWanPpp, "WANPPPConnection"}}) {
    SCOPED_TRACE(c.what);
    router_->searchAnswer = [&](const QByteArray& st) {
      QList<QByteArray> out;
      if (st.contains("WANPPP")) out << router_->StandardSearchAnswer(st).replace("EXT:\r\n", c.extraLine);
      return out;
    };
    router_->service = c.service;
    router_->controlUrl = "/ctl/" + c.service;
    NewDevice();
    clUPnP& fresh = *device_;
    ASSERT_EQ(fresh.Detect(QString::fromLatin1(kClientAddress)), kOk);
    EXPECT_EQ(fresh.DeviceType(), c.type);
    // The control URL is the one after the chosen service's name.
    EXPECT_EQ(fresh.URL_Control(), QString::fromLatin1("/ctl/" + c.service));
    EXPECT_EQ(fresh.OpenPort(7000, -1, QString(), QStringLiteral("Orva_Client")), kOk);
    EXPECT_TRUE(router_->httpRequests.last().contains("urn:schemas-upnp-org:service:" + c.service + ":1#AddPortMapping"));
    router_->mappings.clear();
  }
}

// Routers (miniupnpd among them) answer the search for the PPP service
// although their description offers only the IP one; the description
// decides then.
TEST_F(ScriptedRouterTest, ServiceMissingFromTheDescriptionGivesWayToTheOneItNames) {
  router_->searchAnswer = [this](const QByteArray& st) { return QList<QByteArray>{router_->StandardSearchAnswer(st)}; };
  ASSERT_EQ(Detect(), kOk);
  EXPECT_EQ(device_->DeviceType(), kDeviceWanIp);
  EXPECT_EQ(device_->URL_Control(), QStringLiteral("/ctl/IPConn"));
  EXPECT_EQ(device_->OpenPort(6911, -1, QString(), QStringLiteral("Orva_Client")), kOk);
  EXPECT_EQ(router_->mappings.size(), 1);
}

TEST_F(ScriptedRouterTest, DeviceWithoutFriendlyNameIsNamedByItsModel) {
  for (const QByteArray& element : {QByteArray("<friendlyName></friendlyName>"), QByteArray()}) {
    SCOPED_TRACE(element.constData());
    router_->descriptionAnswer = [&] {
      return HttpAnswer("200 OK", DescriptionXml(router_->service, router_->controlUrl)
                                      .replace("<friendlyName>Scripted Router</friendlyName>", element));
    };
    NewDevice();
    ASSERT_EQ(Detect(), kOk);
    EXPECT_EQ(device_->DeviceName(), QStringLiteral("SR-1"));
  }
}

TEST_F(ScriptedRouterTest, AnswersWithoutContentLengthAreCompleteWithTheirHeader) {
  router_->descriptionAnswer = [this] {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\n\r\n" + DescriptionXml(router_->service, router_->controlUrl);
  };
  ASSERT_EQ(Detect(), kOk);
  EXPECT_EQ(device_->URL_Control(), QStringLiteral("/ctl/IPConn"));
}

TEST_F(ScriptedRouterTest, OwnEarlierMappingIsReplacedAndAForeignOneLeftAlone) {
  ASSERT_EQ(Detect(), kOk);
  router_->mappings = {{80, "web", "10.79.0.9"}, {6911, "Orva_Client", "10.79.0.7"}};
  ASSERT_EQ(device_->OpenPort(6911, -1, QString(), QStringLiteral("Orva_Client")), kOk);
  // Every entry up to the first failing index is looked at, then the
  // old mapping goes and the new one comes.
  EXPECT_EQ(router_->actions,
            (QStringList{"GetGenericPortMappingEntry", "GetGenericPortMappingEntry", "GetGenericPortMappingEntry",
                         "DeletePortMapping", "AddPortMapping"}));
  ASSERT_EQ(router_->mappings.size(), 2);
  EXPECT_EQ(router_->mappings[1].client, QByteArray(kClientAddress));

  router_->actions.clear();
  router_->mappings = {{6911, "Someone_Else", "10.79.0.7"}};
  EXPECT_EQ(device_->OpenPort(6911, -1, QString(), QStringLiteral("Orva_Client")), kSoapFailed);
  EXPECT_FALSE(router_->actions.contains(QStringLiteral("DeletePortMapping")));
  EXPECT_EQ(router_->actions.last(), QStringLiteral("AddPortMapping"));
  EXPECT_EQ(router_->mappings[0].description, QByteArray("Someone_Else"));
  EXPECT_EQ(device_->ClosePort(6911, QStringLiteral("Orva_Client")), kNoMappingToDelete);
  EXPECT_EQ(router_->mappings.size(), 1);
}

TEST_F(ScriptedRouterTest, SoapErrorFailsTheCallAndKeepsTheRouterReady) {
  ASSERT_EQ(Detect(), kOk);
  router_->failingActions = {QStringLiteral("AddPortMapping")};
  EXPECT_EQ(device_->OpenPort(6911, -1, QString(), QStringLiteral("Orva_Client")), kSoapFailed);
  EXPECT_TRUE(device_->Ready());
  router_->failingActions.clear();
  EXPECT_EQ(device_->OpenPort(6911, -1, QString(), QStringLiteral("Orva_Client")), kOk);
}

TEST_F(ScriptedRouterTest, AnswerWithoutLocationEndsTheSearchAfterItsTime) {
  router_->searchAnswer = [](const QByteArray& st) {
    return QList<QByteArray>{"HTTP/1.1 200 OK\r\nST: " + st + "\r\nEXT:\r\n\r\n"};
  };
  qint64 ms = 0;
  EXPECT_EQ(Detect(&ms), kDiscoveryFailed);
  EXPECT_EQ(device_->State(), kStateSearching);
  EXPECT_GE(ms, 2900);
  EXPECT_LT(ms, 6000);
  EXPECT_FALSE(device_->Ready());
}

// Answers that would crash or hold a careless reader end as a result code
// within one step's time.
TEST_F(ScriptedRouterTest, BadDescriptionAnswersFailWithinTheStepTime) {
  const QByteArray xml = DescriptionXml("WANIPConnection", "/ctl/IPConn");
  const QByteArray noControl = DescriptionXml("WANIPConnection", "x").replace("<controlURL>x</controlURL>", "");
  struct Case {
    const char* what;
    QByteArray answer;
  };
  for (const Case& c :
       {Case{"header without blank line", "HTTP/1.1 200 OK\r\nContent-Length: 10\r\n"},
        Case{"length larger than the body", "HTTP/1.1 200 OK\r\nContent-Length: 100000\r\n\r\n" + xml},
        Case{"huge length", "HTTP/1.1 200 OK\r\nContent-Length: 99999999999999999999999999\r\n\r\n" + xml},
        Case{"no control URL", HttpAnswer("200 OK", noControl)},
        Case{"control URL of another service only",
             HttpAnswer("200 OK", DescriptionXml("WANPPPConnection", "/ctl/PPP").replace("WANPPPConnection", "Other"))},
        Case{"nothing at all", ""}}) {
    SCOPED_TRACE(c.what);
    router_->descriptionAnswer = [&] { return c.answer; };
    NewDevice();
    clUPnP& fresh = *device_;
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(fresh.Detect(QString::fromLatin1(kClientAddress)), kDescriptionNotRead);
    EXPECT_LT(timer.elapsed(), 6000);
    EXPECT_FALSE(fresh.Ready());
  }
}

TEST_F(ScriptedRouterTest, NegativeLengthReadsTheBodyThatCameWithTheHeader) {
  router_->descriptionAnswer = [this] {
    return "HTTP/1.1 200 OK\r\nContent-Length: -5\r\n\r\n" + DescriptionXml(router_->service, router_->controlUrl);
  };
  EXPECT_EQ(Detect(), kOk);
}

TEST_F(ScriptedRouterTest, EndlessDescriptionBodyIsCutOffAndBounded) {
  router_->endlessDescription = true;
  qint64 ms = 0;
  EXPECT_EQ(Detect(&ms), kDescriptionNotRead);
  EXPECT_LT(ms, 6000);
}

TEST_F(ScriptedRouterTest, FloodOfAnswersNeitherHangsNorHidesTheRouter) {
  struct Case {
    int count;
    int size;
  };
  for (const Case& c : {Case{3000, 200}, Case{40, 60000}}) {
    SCOPED_TRACE(c.size);
    router_->floodBeforeAnswer = c.count;
    router_->floodDatagramSize = c.size;
    NewDevice();
    clUPnP& fresh = *device_;
    QElapsedTimer timer;
    timer.start();
    const int result = fresh.Detect(QString::fromLatin1(kClientAddress));
    EXPECT_LT(timer.elapsed(), 6000);
    // Junk without a header end is dropped once the buffer is full; the
    // answer after it may be lost with it, or found.
    EXPECT_TRUE(result == kOk || result == kDiscoveryFailed) << result;
  }
}

TEST_F(ScriptedRouterTest, ClientLayerLogsEachOutcome) {
  NodeContext ctx;
  ctx.log.SetLevel(0);
  QStringList lines;
  ctx.log.SetEcho([&](const QString& line) { lines << line.section(QLatin1Char('|'), 1); });
  mUPnPBoost boost(ctx, QStringList{QString::fromLatin1(kRouterAddress)});
  boost.OpenListenPort(6911);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("UPnPデバイス(Scripted Router)が見つかりました。"),
                                QStringLiteral("デバイスのポートを開放しました。")}));
  ASSERT_EQ(router_->mappings.size(), 1);
  EXPECT_EQ(router_->mappings[0].description, QByteArray("Orva_Client"));
  lines.clear();
  boost.CloseListenPort(6911);
  boost.CloseListenPort(6911);
  EXPECT_EQ(lines, (QStringList{QStringLiteral("デバイスのポートを閉鎖しました。"),
                                QStringLiteral("デバイスのポートを閉鎖できませんでした。")}));
  EXPECT_TRUE(router_->mappings.isEmpty());
  lines.clear();
  router_->failingActions = {QStringLiteral("AddPortMapping")};
  boost.OpenListenPort(6911);
  EXPECT_EQ(lines.value(1), QStringLiteral("デバイスのポートを開放できませんでした。"));
  // One search (its two requests) for the whole run.
  EXPECT_EQ(router_->searches.size(), 2);
}

TEST_F(ScriptedRouterTest, ClientLayerWithoutRouterSaysSoAndSearchesAgainNextTime) {
  router_->searchAnswer = [](const QByteArray&) { return QList<QByteArray>{}; };
  NodeContext ctx;
  QStringList lines;
  ctx.log.SetEcho([&](const QString& line) { lines << line.section(QLatin1Char('|'), 1); });
  mUPnPBoost boost(ctx, QStringList{QString::fromLatin1(kRouterAddress)});
  boost.OpenListenPort(6911);
  EXPECT_EQ(lines, QStringList{QStringLiteral("UPnPデバイスが見つかりませんでした。")});
  lines.clear();
  boost.CloseListenPort(6911);  // no router: nothing to say
  EXPECT_TRUE(lines.isEmpty());
  EXPECT_EQ(router_->searches.size(), 4);  // two searches of two requests
  // Once the router answers, the next call finds it.
  router_->searchAnswer = [this](const QByteArray& st) { return QList<QByteArray>{router_->StandardSearchAnswer(st)}; };
  boost.OpenListenPort(6911);
  EXPECT_EQ(lines.value(1), QStringLiteral("デバイスのポートを開放しました。"));
}

}  // namespace
}  // namespace orva::upnp
