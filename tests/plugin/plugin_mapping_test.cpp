// The plugin's start-up port mapping: each outcome of the one attempt, what
// the node logs and shows of it, and the removal of a mapping made (and only
// of one made) at shutdown and when the client goes away.
#include <gtest/gtest.h>

#include "plugin_test_support.h"

namespace orva::plugin::test {
namespace {

struct MapperCalls {
  QList<quint16> mapped;
  QList<quint16> removed;
};

class RecordingMapper : public PortMapper {
 public:
  RecordingMapper(int outcome, MapperCalls& calls) : outcome_(outcome), calls_(calls) {}
  int MapOnce(quint16 port) override {
    calls_.mapped << port;
    return outcome_;
  }
  void Remove(quint16 port) override { calls_.removed << port; }

 private:
  int outcome_;
  MapperCalls& calls_;
};

struct Case {
  int outcome;
  const char* logLine;
  bool routerFound;
  bool removedAtEnd;
};

TEST(PluginPortMapping, OneAttemptAtStartUpAndItsRemoval) {
  const Case cases[] = {
      {PortMapper::kMapped, "UPnPデバイスのポートを開放しました。", true, true},
      {PortMapper::kMappingFailed, "UPnPデバイスのポート開放に失敗しました。", true, false},
      {PortMapper::kNoRouter, "UPnPデバイスが見つかりませんでした。", false, false},
  };
  for (const Case& c : cases) {
    for (const bool clientGone : {false, true}) {
      SCOPED_TRACE(testing::Message() << "outcome " << c.outcome << (clientGone ? ", client gone" : ", shutdown"));
      TestPlugin plugin(QStringLiteral("127.0.19.21"), {QStringLiteral("127.0.19.99")}, 1,
                        {QStringLiteral("[Connection/接続]"), QStringLiteral("Auto_Connect=0"),
                         QStringLiteral("Listen_Port=5977")});
      MapperCalls calls;
      plugin.node->SetPortMapper(std::make_unique<RecordingMapper>(c.outcome, calls));
      RecordingScreen screen;
      plugin.node->SetScreen(&screen);
      plugin.node->Startup();
      EXPECT_EQ(calls.mapped, QList<quint16>{5977});
      EXPECT_TRUE(plugin.Logged(QString::fromUtf8(c.logLine))) << plugin.log.join(" | ").toStdString();
      EXPECT_EQ(screen.upnp, std::vector<bool>{c.routerFound});
      EXPECT_TRUE(calls.removed.isEmpty());  // nothing is removed while it runs

      if (clientGone) plugin.node->ClientGone();
      else plugin.node->Shutdown();
      EXPECT_TRUE(plugin.node->Ended());
      EXPECT_EQ(calls.removed, c.removedAtEnd ? QList<quint16>{5977} : QList<quint16>{});
      EXPECT_EQ(calls.mapped.size(), 1);
    }
  }
}

}  // namespace
}  // namespace orva::plugin::test
