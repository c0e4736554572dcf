// Chat items: posting with its limits, the intake with duplicates, rate
// check and signatures, and the hand-over to the view. Keys: the
// development chat network's peer-key key signs generated peer keys.
#include <gtest/gtest.h>

#include <QFile>
#include <QTextDocument>

#include "client/signed/signed_data.h"
#include "platform/cp932.h"
#include "plugin/chat_items.h"
#include "plugin/rtf_reader.h"
#include "plugin/rtf_writer.h"
#include "protocol/wire.h"

namespace orva::plugin {
namespace {

using orva::signing::ChatServerKeys;
using orva::protocol::WriteWireDate;
using orva::core::PeerKey;
namespace cp932 = orva::platform::cp932;
namespace crypto = orva::signing::crypto;

QByteArray Bytes(const QString& text) { return cp932::fromUnicode(text); }

const QDateTime kNoon(QDate(2026, 12, 11), QTime(12, 0, 0));

class Surface : public ChatSurface {
 public:
  bool hidden = false;
  int trayIcons = 0;
  int SelectedChannel() const override { return 0; }
  void ShowDocument(const QString&) override {}
  QString EmptyDocumentRtf() const override { return orva::plugin::EmptyDocumentRtf(QStringLiteral("Sans"), 9); }
  void MarkChannel(int) override {}
  bool WindowHidden() const override { return hidden; }
  void ShowNewMessageIcon() override { ++trayIcons; }
};

// One plugin's chat: node, signed data, board and items.
struct Plugin {
  explicit Plugin(const QDateTime* now) {
    node.log.SetLevel(0);
    node.log.SetEcho([this](const QString& line) { log << line.section(QLatin1Char('|'), 1); });
    node.clock.SetLocalClock([now] { return *now; });
    ChatBoard::Sources s;
    s.now = [this] { return node.ProtocolNow(); };
    s.denyList = [] { return QString(); };
    board = std::make_unique<ChatBoard>(surface, s);
    ChatItems::Hooks hooks;
    hooks.sendToAll = [this](const QString& line) { sent << line; };
    hooks.notice = [this](const QString& text) { notices << text; };
    hooks.areaCode = [] { return 250; };
    hooks.addChatLine = [this](const QString& c, const QString& r, const QString& k, const QString& t) {
      board->AddChatLine(c, r, k, t, kModeMessage);
    };
    items = std::make_unique<ChatItems>(node, signedData, hooks);
  }

  // Holds `pair` as its peer key, signed by the chat network's server.
  void HoldKey(const crypto::KeyPair& pair, const crypto::PrivateKey& server, const QDateTime& expiry) {
    node.net.key.privateKey = QString::fromLatin1(pair.privateKeyText);
    node.net.key.publicKey = QString::fromLatin1(pair.publicKeyText);
    node.net.key.expiry = expiry;
    node.net.key.expiryText = WriteWireDate(expiry);
    const QByteArray message =
        crypto::ConcatBytes(*crypto::Base64Decode(pair.publicKeyText), Bytes(WriteWireDate(expiry)));
    node.net.key.signature = QString::fromLatin1(crypto::Base64Encode(server.Sign(message)));
  }

  QString Shown(int channel = 0) const {
    QTextDocument d;
    ReadRtf(board->Document(channel), d);
    return d.toPlainText();
  }

  NodeContext node;
  SignedData signedData{node, ChatServerKeys()};
  Surface surface;
  std::unique_ptr<ChatBoard> board;
  std::unique_ptr<ChatItems> items;
  QStringList sent, notices, log;
};

class ChatItemsTest : public ::testing::Test {
 public:
  static void SetUpTestSuite() {
    QFile file(QStringLiteral(ORVA_SOURCE_DIR "/devnet/keys/chat_peerkey.key"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    server_ = new crypto::PrivateKey(*crypto::PrivateKey::FromText(file.readAll().trimmed()));
    keyA_ = new crypto::KeyPair(*crypto::GeneratePeerKey());
    keyB_ = new crypto::KeyPair(*crypto::GeneratePeerKey());
  }
  static void TearDownTestSuite() {
    delete server_;
    delete keyA_;
    delete keyB_;
  }

 protected:
  void SetUp() override {
    a.HoldKey(*keyA_, *server_, kNoon.addSecs(3600));
    b.HoldKey(*keyB_, *server_, kNoon.addSecs(3600));
  }

  // The six fields of a line "551 1 " + data.
  static QStringList Fields(const QString& line) {
    EXPECT_TRUE(line.startsWith(QStringLiteral("551 1 ")));
    return line.mid(6).split(QLatin1Char(':'));
  }

  // A's post as B takes it: accept, then show.
  bool Deliver(const QString& line) {
    const QStringList f = Fields(line);
    if (!b.items->AcceptChatItem(f)) return false;
    b.items->ShowChatItem(f);
    return true;
  }

  // A posts `text` to channel 0 at the current time; the item line.
  QString PostA(const QString& text) {
    a.sent.clear();
    EXPECT_TRUE(a.items->PostChat(text, 0)) << a.notices.join(QLatin1Char('/')).toStdString();
    EXPECT_EQ(a.sent.size(), 1);
    return a.sent.value(0);
  }

  void Advance(qint64 ms) { now_ = now_.addMSecs(ms); }

  static crypto::PrivateKey* server_;
  static crypto::KeyPair* keyA_;
  static crypto::KeyPair* keyB_;
  QDateTime now_ = kNoon;
  Plugin a{&now_};
  Plugin b{&now_};
};
crypto::PrivateKey* ChatItemsTest::server_ = nullptr;
crypto::KeyPair* ChatItemsTest::keyA_ = nullptr;
crypto::KeyPair* ChatItemsTest::keyB_ = nullptr;

// n lines of "x".
QString Lines(int n) { return QStringLiteral("x\r\n").repeated(n - 1) + QLatin1Char('x'); }

TEST_F(ChatItemsTest, RefusedPostsGiveTheirNoticeAndLeaveNothingSent) {
  struct Case {
    QString input;
    QString notice;
  } cases[] = {
      {QString(201, QChar(0x3042)), NoticeTooManyChars()},
      {Lines(11), NoticeTooManyLines()},
      {Lines(11) + QString(201, QLatin1Char('y')), NoticeTooManyChars()},
  };
  EXPECT_EQ(NoticeTooManyChars(), QStringLiteral("文字数は200字に制限されています。"));
  EXPECT_EQ(NoticeTooManyLines(), QStringLiteral("行数は10行に制限されています。"));
  for (const Case& c : cases) {
    a.notices.clear();
    EXPECT_FALSE(a.items->PostChat(c.input, 0));
    EXPECT_EQ(a.notices, QStringList{c.notice});
  }
  EXPECT_FALSE(a.items->PostChat(QString(), 0));
  EXPECT_TRUE(a.sent.isEmpty());
  // At the limits the posts go out (ten seconds apart).
  PostA(QString(200, QChar(0x3042)));
  Advance(11000);
  PostA(Lines(10));
}

TEST_F(ChatItemsTest, WithoutAKeyEveryPostIsRefused) {
  Plugin c(&now_);
  EXPECT_FALSE(c.items->PostChat(QStringLiteral("hello"), 0));
  EXPECT_EQ(c.notices, QStringList{QStringLiteral("発言できる権限がありません（30分～1時間ほどで回復します）。")});
  // An expired key likewise, before any limit is looked at.
  a.node.net.key.expiry = kNoon.addSecs(-60);
  a.notices.clear();
  EXPECT_FALSE(a.items->PostChat(QString(201, QLatin1Char('x')), 0));
  EXPECT_EQ(a.notices, QStringList{NoticeNoRight()});
}

TEST_F(ChatItemsTest, TenSecondsBetweenOwnPostsCountedInCalendarSeconds) {
  now_ = kNoon.addMSecs(900);
  PostA(QStringLiteral("first"));
  struct Step {
    qint64 advanceMs;
    const char* notice;  // nullptr: sent
  } steps[] = {
      {2100, "連続投稿は制限されています（あと7秒）。"},  // 12:00:03.000
      {7100, "連続投稿は制限されています（あと0秒）。"},  // 12:00:10.100, 9.2 s later
      {900, nullptr},                                        // 12:00:11.000
      {10000, "連続投稿は制限されています（あと0秒）。"},
  };
  for (const Step& s : steps) {
    Advance(s.advanceMs);
    a.notices.clear();
    a.sent.clear();
    const bool sent = a.items->PostChat(QStringLiteral("again"), 1);
    EXPECT_EQ(sent, s.notice == nullptr);
    EXPECT_EQ(a.notices.value(0), s.notice ? QString::fromUtf8(s.notice) : QString());
  }
}

TEST_F(ChatItemsTest, PostWithoutPeersIsShownLocallyAndTravelsEscaped) {
  ChatItems::Hooks hooks;
  hooks.areaCode = [] { return 250; };
  hooks.addChatLine = [this](const QString& c, const QString& r, const QString& k, const QString& t) {
    a.board->AddChatLine(c, r, k, t, kModeMessage);
  };
  a.items = std::make_unique<ChatItems>(a.node, a.signedData, hooks);
  EXPECT_TRUE(a.items->PostChat(QStringLiteral("a:b,c&d\r\n"), 2));
  EXPECT_TRUE(a.Shown(2).endsWith(QStringLiteral("ID：") + ChatId(a.node.net.key.publicKey) +
                                  QStringLiteral(" ：\na:b,c&d\n\n")));
}

TEST_F(ChatItemsTest, TwoPluginsExchangeASignedPost) {
  const QString line = PostA(QStringLiteral("a:b,c&d\r\n&colon;"));
  const QStringList f = Fields(line);
  ASSERT_EQ(f.size(), 6);
  EXPECT_EQ(f[0].size(), 64);
  EXPECT_EQ(f[1], WriteWireDate(kNoon.addSecs(60)));
  EXPECT_EQ(f[2], a.node.net.key.publicKey);
  EXPECT_EQ(f[4], WriteWireDate(kNoon.addSecs(3600)));
  EXPECT_EQ(f[5], QStringLiteral("地震津波,250,a&colon;b&comma;c&amp;d&newline;&amp;colon;"));
  EXPECT_TRUE(a.items->Remembered(f[0]));

  EXPECT_TRUE(Deliver(line));
  EXPECT_TRUE(b.Shown().endsWith(QStringLiteral("ID：") + ChatId(a.node.net.key.publicKey) +
                                 QStringLiteral(" ：\na:b,c&d\n&colon;\n")))
      << b.Shown().toStdString();
  EXPECT_TRUE(b.log.contains(QStringLiteral("BBS重複チェックは正常です")));
  // A second copy through another peer: refused without a log line.
  b.log.clear();
  EXPECT_FALSE(b.items->AcceptChatItem(f));
  EXPECT_TRUE(b.log.isEmpty());
  // The poster's own copy coming back is a duplicate too.
  EXPECT_FALSE(a.items->AcceptChatItem(f));
}

// An item of `poster`'s key with `body`, signed now; `dataExpiry` replaces
// the expiry text when given.
QStringList SignedItem(const Plugin& poster, const QString& body, const QString& dataExpiry = {}) {
  const PeerKey& key = poster.node.net.key;
  const QString expiry = dataExpiry.isEmpty() ? WriteWireDate(poster.node.ProtocolNow().addSecs(60)) : dataExpiry;
  const auto priv = crypto::PrivateKey::FromText(key.privateKey.toLatin1());
  const QByteArray message = crypto::ConcatBytes(Bytes(expiry), crypto::Md5(Bytes(body)));
  const QString signature = QString::fromLatin1(crypto::Base64Encode(priv->Sign(message)));
  return {signature, expiry, key.publicKey, key.signature, key.expiryText, body};
}

TEST_F(ChatItemsTest, OneKeyTooOftenIsRefusedAndShutOutAfterFive) {
  EXPECT_TRUE(b.items->AcceptChatItem(SignedItem(a, QStringLiteral("地震津波,250,one"))));
  const QString key = a.node.net.key.publicKey;
  Advance(3000);
  const QStringList second = SignedItem(a, QStringLiteral("地震津波,250,two"));
  EXPECT_FALSE(b.items->AcceptChatItem(second));
  EXPECT_EQ(b.items->RejectionCount(key), 1);
  EXPECT_TRUE(b.log.contains(QStringLiteral("3=連投されています")));
  EXPECT_FALSE(b.items->Remembered(second[0]));
  for (int i = 2; i <= 5; ++i) {
    Advance(1000);
    EXPECT_FALSE(b.items->AcceptChatItem(SignedItem(a, QStringLiteral("地震津波,250,n%1").arg(i))));
    EXPECT_EQ(b.items->RejectionCount(key), i);
  }
  Advance(5LL * 3600 * 1000);
  b.log.clear();
  EXPECT_FALSE(b.items->AcceptChatItem(SignedItem(a, QStringLiteral("地震津波,250,later"))));
  EXPECT_TRUE(b.log.contains(QStringLiteral("連投が規制値に達しています")));
  // Another key is not affected.
  b.items->AcceptChatItem(SignedItem(b, QStringLiteral("雑談,250,hi")));
  EXPECT_EQ(b.items->RejectionCount(b.node.net.key.publicKey), 0);
}

TEST_F(ChatItemsTest, EightSecondsAfterTheEntryAKeyPassesAgain) {
  EXPECT_TRUE(b.items->AcceptChatItem(SignedItem(a, QStringLiteral("地震津波,250,one"))));
  Advance(7999);
  EXPECT_FALSE(b.items->AcceptChatItem(SignedItem(a, QStringLiteral("地震津波,250,two"))));
  Advance(1);
  EXPECT_TRUE(b.items->AcceptChatItem(SignedItem(a, QStringLiteral("地震津波,250,three"))));
  EXPECT_EQ(b.items->RejectionCount(a.node.net.key.publicKey), 0);
}

TEST_F(ChatItemsTest, ExpiredKeyIsRefusedAndItsSignatureRemembered) {
  a.HoldKey(*keyA_, *server_, kNoon.addSecs(-120));
  const QStringList item = SignedItem(a, QStringLiteral("地震津波,250,old key"));
  b.node.log.SetLevel(2);
  EXPECT_FALSE(b.items->AcceptChatItem(item));
  EXPECT_EQ(b.log, QStringList{QStringLiteral("鍵の有効期限切れです")});
  EXPECT_TRUE(b.items->Remembered(item[0]));
  b.log.clear();
  EXPECT_FALSE(b.items->AcceptChatItem(item));
  EXPECT_TRUE(b.log.isEmpty());
}

TEST_F(ChatItemsTest, ReceivedLimitsAndErrorsAfterAcceptance) {
  struct Case {
    QString body;
    bool shown;
    QString error;
  } cases[] = {
      {QStringLiteral("地震津波,250,") + QString(260, QLatin1Char('x')), true, {}},
      {QStringLiteral("地震津波,250,") + QString(261, QLatin1Char('x')), false, {}},
      {QStringLiteral("地震津波,250,") + QStringLiteral("l&newline;").repeated(12), false, {}},
      {QStringLiteral("地震津波,250,raw,commas"), true, {}},
      {QStringLiteral("地震津波,1000,x"), false, QStringLiteral("ピアデータ処理中エラー：9 Subscript out of range")},
      {QStringLiteral("地震津波,abc,x"), false, QStringLiteral("ピアデータ処理中エラー：13 Type mismatch")},
      {QStringLiteral("地震津波"), false, QStringLiteral("ピアデータ処理中エラー：9 Subscript out of range")},
      {QStringLiteral("別の,250,x"), false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body.left(30).toStdString());
    Advance(9000);
    Plugin receiver(&now_);
    const QStringList item = SignedItem(a, c.body);
    ASSERT_TRUE(receiver.items->AcceptChatItem(item));
    receiver.log.clear();
    receiver.items->ShowChatItem(item);
    EXPECT_EQ(receiver.board->History(0).Size(), c.shown ? 1 : 0);
    EXPECT_EQ(receiver.log.value(0), c.error);
  }
}

TEST_F(ChatItemsTest, DataExpiryThatIsNoDateIsAPeerDataError) {
  const QStringList item = SignedItem(a, QStringLiteral("地震津波,250,x"), QStringLiteral("tomorrow"));
  EXPECT_FALSE(b.items->AcceptChatItem(item));
  EXPECT_TRUE(b.log.last().startsWith(QStringLiteral("ピアデータ処理中エラー：13 "))) << b.log.last().toStdString();
}

}  // namespace
}  // namespace orva::plugin
