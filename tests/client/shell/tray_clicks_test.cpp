#include <vector>
#include <gtest/gtest.h>

#include <QStringList>

#include "client/shell/shell_codes.h"
#include "client/shell/tray_clicks.h"
#include "client/shell/tray_icon.h"

using namespace orva;
using namespace orva::core;
using namespace orva::platform;
using namespace orva::shell;

namespace {

struct Recorder {
  QStringList calls;
  TrayClickActions Actions() {
    return {[this] { calls << QStringLiteral("report"); }, [this] { calls << QStringLiteral("show"); },
            [this] { calls << QStringLiteral("menu"); }, [this] { calls << QStringLiteral("close"); },
            [this] { calls << QStringLiteral("events"); }};
  }
};

Settings With(const std::vector<quint8 Settings::*>& on) {
  Settings s;
  s.UQuake_TrayLeftC = s.UQuake_TrayLeftDC = s.UQuake_TrayCenterC = s.UQuake_TrayCenterDC = s.UQuake_TrayRightDC = 0;
  for (auto field : on) s.*field = 1;
  return s;
}

struct ClickCase {
  const char* name;
  std::vector<quint8 Settings::*> on;
  std::vector<int> messages;
  QStringList calls;
};

TEST(TrayClicks, TableActsOnTheSixMessagesAsTheSettingsSay) {
  const QStringList none;
  const QStringList report{QStringLiteral("report")};
  const std::vector<ClickCase> cases = {
      {"all off, left click: nothing", {}, {kTrayLeftDown}, none},
      {"all off, left double click: window, no report", {}, {kTrayLeftDown, kTrayLeftDouble},
       {QStringLiteral("show")}},
      {"left click on", {&Settings::UQuake_TrayLeftC}, {kTrayLeftDown}, report},
      // The double click's first button-down sent the report; the double
      // click neither sends again nor shows the window.
      {"left click on, double click", {&Settings::UQuake_TrayLeftC}, {kTrayLeftDown, kTrayLeftDouble}, report},
      {"left double click on", {&Settings::UQuake_TrayLeftDC}, {kTrayLeftDown, kTrayLeftDouble}, report},
      {"both left on: two reports, the sending checks its own interval",
       {&Settings::UQuake_TrayLeftC, &Settings::UQuake_TrayLeftDC}, {kTrayLeftDown, kTrayLeftDouble},
       {QStringLiteral("report"), QStringLiteral("report")}},
      {"middle click on", {&Settings::UQuake_TrayCenterC}, {kTrayMiddleDown, kTrayMiddleDouble}, report},
      {"middle double click on", {&Settings::UQuake_TrayCenterDC}, {kTrayMiddleDown, kTrayMiddleDouble}, report},
      {"middle settings off", {&Settings::UQuake_TrayLeftC}, {kTrayMiddleDown, kTrayMiddleDouble}, none},
      {"right click: menu", {}, {kTrayRightDown}, {QStringLiteral("menu")}},
      {"right double click off: menu closed, no report", {}, {kTrayRightDown, kTrayRightDouble},
       {QStringLiteral("menu"), QStringLiteral("close"), QStringLiteral("events")}},
      {"right double click on: menu closed, then the report", {&Settings::UQuake_TrayRightDC},
       {kTrayRightDown, kTrayRightDouble},
       {QStringLiteral("menu"), QStringLiteral("close"), QStringLiteral("events"), QStringLiteral("report")}},
      {"other messages are ignored",
       {&Settings::UQuake_TrayLeftC, &Settings::UQuake_TrayLeftDC, &Settings::UQuake_TrayCenterC,
        &Settings::UQuake_TrayCenterDC, &Settings::UQuake_TrayRightDC},
       {0x200, 0x202, 0x205, 0x208, 0}, none},
  };
  for (const ClickCase& c : cases) {
    SCOPED_TRACE(c.name);
    Recorder r;
    const Settings s = With(c.on);
    for (int m : c.messages) HandleTrayMessage(m, s, r.Actions());
    EXPECT_EQ(r.calls, c.calls);
  }
}

TEST(TrayTip, TitleLineThenTextCutAt128Characters) {
  const QString title = QStringLiteral("Orvalis Beta3(Rev11)");
  EXPECT_EQ(TrayTipText(title, QStringLiteral("接続されていません。")),
            QStringLiteral("Orvalis Beta3(Rev11)\r\n接続されていません。"));
  const QString tip = TrayTipText(title, QString(200, QChar(u'揺')));
  EXPECT_EQ(tip.size(), 128);
  EXPECT_EQ(tip, (title + QStringLiteral("\r\n") + QString(200, QChar(u'揺'))).left(128));
  const QString exact(128 - 22, QChar(u'x'));
  EXPECT_EQ(TrayTipText(title, exact).size(), 128);
  EXPECT_TRUE(TrayTipText(title, exact).endsWith(exact));
}

TEST(TrayIconState, IndexMinusOneKeepsThePictureAndAnEmptyTextKeepsTheTip) {
  // No tray on the offscreen platform: the icon is refused, but what it
  // would show is kept for the next registration.
  TrayIcon icon(QStringLiteral("Orvalis Beta3(Rev11)"));
  icon.retryMs = 1;
  icon.AddIcon(1, QStringLiteral("接続されていません。"));
  icon.SetIcon(-1);
  icon.SetToolTip(QString());
  EXPECT_EQ(icon.PictureIndex(), 1);
  EXPECT_EQ(icon.ToolTip(), QStringLiteral("Orvalis Beta3(Rev11)\r\n接続されていません。"));
  icon.SetIcon(4);
  icon.SetToolTip(QStringLiteral("サーバーと通信中です..."));
  EXPECT_EQ(icon.PictureIndex(), 4);
  EXPECT_EQ(icon.ToolTip(), QStringLiteral("Orvalis Beta3(Rev11)\r\nサーバーと通信中です..."));
  icon.RemoveIcon();
}

}  // namespace
