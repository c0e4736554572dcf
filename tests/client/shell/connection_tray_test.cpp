#include <gtest/gtest.h>

#include "client/shell/connection_tray.h"
#include "client/shell/shell_codes.h"
#include "tests/support/recording_ui.h"

using namespace orva;
using namespace orva::core;
using namespace orva::platform;
using namespace orva::shell;

namespace {

struct StateCase {
  const char* name;
  ConnectionState state;
  const char* detail;
  qint32 links;
  QList<TrayChange> changes;
};

void PrintTo(const StateCase& c, std::ostream* os) { *os << c.name; }

class ConnectionTrayTable : public ::testing::TestWithParam<StateCase> {};

TEST_P(ConnectionTrayTable, StateGivesPictureAndTip) {
  const StateCase& c = GetParam();
  EXPECT_EQ(ConnectionTrayChanges(c.state, QString::fromUtf8(c.detail), 321, c.links), c.changes);
}

const QString kConnecting = QStringLiteral("サーバーへ接続中です...");

INSTANTIATE_TEST_SUITE_P(
    States, ConnectionTrayTable,
    ::testing::Values(
        StateCase{"NotConnected", ConnectionState::NotConnected, "", 0, {{1, QStringLiteral("接続されていません。")}}},
        StateCase{"ServerUnreachable", ConnectionState::ServerUnreachable, "", 0,
                  {{1, QStringLiteral("サーバーへ接続出来ませんでした。")}}},
        StateCase{"Connecting", ConnectionState::Connecting, "", 0, {{2, kConnecting}}},
        StateCase{"ConnectingWhileJoinedKeepsThePicture", ConnectionState::ConnectingWhileJoined, "", 3,
                  {{kKeepPicture, kConnecting}}},
        StateCase{"ServerConnectedKeepsTheTip", ConnectionState::ServerConnected, "", 0, {{3, QString()}}},
        StateCase{"ExchangingShowsTheStep", ConnectionState::Exchanging, "切断処理中...", 0,
                  {{4, QStringLiteral("切断処理中...")}}},
        StateCase{"JoinStep", ConnectionState::JoinStep, "", 2, {{5, QString()}}},
        StateCase{"JoinedWithLinks", ConnectionState::Joined, "", 2, {{0, QStringLiteral("接続中 総参加:321 接続:2")}}},
        StateCase{"JoinedWithoutLinks", ConnectionState::Joined, "", 0,
                  {{0, QStringLiteral("接続中 総参加:321 接続:0")}, {7, QString()}}},
        StateCase{"EchoUnreachableWithALink", ConnectionState::EchoUnreachable, "", 1,
                  {{6, QStringLiteral("サーバーへ接続出来ません。 総参加:321 接続:1")}}},
        StateCase{"EchoUnreachableCutOff", ConnectionState::EchoUnreachable, "", 0,
                  {{6, QStringLiteral("サーバーへ接続出来ません。 総参加:321 接続:0")}, {8, QString()}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConnectionTray, PresenterDrivesTheTrayAndSkipsKeptPartsAndEmptyTips) {
  NodeContext ctx;
  test::RecordingTray tray;
  ctx.ShowConnection(ConnectionState::Connecting);  // nothing installed yet: nothing happens
  ctx.ui.tray = &tray;
  InstallConnectionTray(ctx);
  ctx.net.totalPeers = 5;
  ctx.net.connectedPeers = 0;
  ctx.ShowConnection(ConnectionState::ConnectingWhileJoined);
  ctx.ShowConnection(ConnectionState::Joined);
  EXPECT_EQ(tray.icons, (std::vector<int>{0, 7}));
  EXPECT_EQ(tray.tips, (QStringList{kConnecting, QStringLiteral("接続中 総参加:5 接続:0")}));
}

}  // namespace
