// Two windowed chat plugins on the development chat network: posts in all
// three channels are signed, relayed and shown on the other side; a denied
// ID's later posts are taken in and relayed but not shown.
#include <gtest/gtest.h>

#include <QDir>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>

#include "plugin/chat_view.h"
#include "plugin/plugin_window.h"
#include "plugin/rtf_writer.h"
#include "plugin_test_support.h"
#include "tests/client/network/peer_harness.h"

namespace orva::plugin::test {
namespace {

using orva::test::WaitUntil;

const QStringList kShown = {QStringLiteral("[Connection/接続]"), QStringLiteral("In_TaskTray=0")};

struct Side {
  Side(const QString& address, const QString& server, quint16 port)
      : plugin(address, {server}, port, kShown), window(*plugin.node) {
    window.Attach();
    // The own 10-second rule and the receivers' 8 seconds per key are
    // crossed by moving the chat's interval clocks on instead of waiting.
    plugin.node->Context().log.SetLevel(0);
    plugin.node->Chat().SetIntervalClock([this] { return QDateTime::currentDateTime().addSecs(offset); });
  }
  QRadioButton* Channel(int i) { return window.findChildren<QRadioButton*>().value(i); }
  void Post(int channel, const QString& text) {
    Channel(channel)->click();
    window.InputBox()->setPlainText(text);
    window.SendButton()->click();
  }
  const ChatHistory& History(int channel) { return window.ChatView()->Board().History(channel); }
  QString Id() const { return ChatId(plugin.node->Context().net.key.publicKey); }

  TestPlugin plugin;
  PluginWindow window;
  qint64 offset = 0;
};

TEST(ChatExchange, TwoPluginsChatInAllThreeChannels) {
  auto server = StartChatServer(QStringLiteral("127.0.87.1"));
  ASSERT_TRUE(server);
  Side a(QStringLiteral("127.0.87.2"), QStringLiteral("127.0.87.1"), server->Port());
  a.plugin.node->Startup();
  ASSERT_TRUE(WaitUntil([&] { return a.plugin.node->Joined() && a.plugin.Idle(); }, 15000));
  Side b(QStringLiteral("127.0.87.3"), QStringLiteral("127.0.87.1"), server->Port());
  b.plugin.node->Startup();
  // Joined, and the link between them complete at both ends.
  const auto linked = [](const Side& s) {
    return s.plugin.log.filter(QStringLiteral("としての接続処理が完了")).size() == 1;
  };
  ASSERT_TRUE(WaitUntil([&] { return b.plugin.node->Joined() && b.plugin.Idle() && linked(a) && linked(b); }, 15000))
      << b.plugin.log.join(" | ").toStdString();
  ASSERT_NE(a.Id(), b.Id());
  // The tray shows the join with a peer: icon 0 and the counts.
  EXPECT_EQ(b.window.TrayIconIndex(), 0);
  EXPECT_EQ(b.window.TrayToolTip(), IdentityHead() + QStringLiteral("\r\n接続中 総参加:2 接続:1"));
  b.Channel(0)->click();

  struct Post {
    Side* from;
    Side* to;
    int channel;
    QString typed;  // as the input box holds it
    QString shown;  // the text lines as the other side's view shows them
  } posts[] = {
      {&a, &b, 2, QStringLiteral("揺れた！震度４くらい\nshaking: a,b & c"), QStringLiteral("揺れた！震度４くらい\nshaking: a,b & c")},
      {&b, &a, 0, QStringLiteral("{ASCII} \\ only"), QStringLiteral("{ASCII} \\ only")},
      {&a, &b, 1, QStringLiteral("&colon; typed"), QStringLiteral("&colon; typed")},
  };
  for (Post& p : posts) {
    SCOPED_TRACE(p.typed.toStdString());
    a.offset += 11;
    b.offset += 11;
    const int before = p.to->History(p.channel).Size();
    p.from->Post(p.channel, p.typed);
    EXPECT_TRUE(p.from->window.InputBox()->toPlainText().isEmpty()) << p.from->window.Notice()->text().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return p.to->History(p.channel).Size() == before + 1; }, 10000))
        << "to: " << p.to->plugin.log.join(" | ").toStdString() << "\nfrom: " << p.from->plugin.log.join(" | ").toStdString();
    const bool selected = p.to->Channel(p.channel)->isChecked();
    EXPECT_EQ(p.to->Channel(p.channel)->font().bold(), !selected);
    p.to->Channel(p.channel)->click();
    EXPECT_FALSE(p.to->Channel(p.channel)->font().bold());
    const QString text = p.to->window.ChatView()->toPlainText();
    EXPECT_TRUE(text.endsWith(QStringLiteral("ID：") + p.from->Id() + QStringLiteral(" ") +
                              p.from->plugin.node->RegionNames().value(901) + QStringLiteral("：\n") + p.shown +
                              QStringLiteral("\n")))
        << text.toStdString();
  }
  QDir().mkpath(QStringLiteral(ORVA_RENDER_DIR));
  b.Channel(2)->click();
  b.window.grab().save(QStringLiteral(ORVA_RENDER_DIR "/chat_exchange_b.png"));

  // B denies A's ID: A's next post reaches B and is not shown there.
  DenyDialog* deny = b.window.ChatView()->OpenDenyDialog(a.Id());
  deny->AddButton()->click();
  deny->OkButton()->click();
  EXPECT_EQ(b.plugin.node->Settings().Deny_ID, a.Id());
  a.offset += 11;
  b.offset += 11;
  const int checks = b.plugin.LogCount(QStringLiteral("BBS重複チェックは正常です"));
  a.Post(2, QStringLiteral("denied now"));
  ASSERT_TRUE(WaitUntil([&] { return b.plugin.LogCount(QStringLiteral("BBS重複チェックは正常です")) > checks; }, 10000));
  orva::test::Pump(300);
  EXPECT_FALSE(b.window.ChatView()->toPlainText().contains(QStringLiteral("denied now")));
  EXPECT_TRUE(a.window.ChatView()->toPlainText().contains(QStringLiteral("denied now")));
  b.plugin.node->Context().life.quitState = 1;
  a.plugin.node->Context().life.quitState = 1;
}

}  // namespace
}  // namespace orva::plugin::test
