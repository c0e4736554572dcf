// The crypto module against an independent implementation: the `openssl`
// command-line tool, run in a temporary folder.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include "client/signed/crypto.h"
#include "platform/cp932.h"

namespace orva::signing::crypto {

namespace cp932 = orva::platform::cp932;

namespace {

struct ToolRun {
  int exitCode = -1;
  QByteArray out;
  QByteArray err;
};

class OpensslCli : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    if (Openssl({"version"}).exitCode != 0) GTEST_SKIP() << "openssl command not available";
  }

  QString Path(const QString& name) const { return dir_.filePath(name); }

  ToolRun Openssl(const QStringList& args) { return Run(QStringLiteral("openssl"), args); }

  ToolRun Run(const QString& program, const QStringList& args) {
    QProcess process;
    process.setWorkingDirectory(dir_.path());
    process.start(program, args);
    ToolRun run;
    if (!process.waitForStarted(10000)) return run;
    process.closeWriteChannel();
    if (!process.waitForFinished(30000)) {
      process.kill();
      process.waitForFinished(5000);
      return run;
    }
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
  }

  void Write(const QString& name, const QByteArray& bytes) {
    QFile file(Path(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
  }
  QByteArray Read(const QString& name) {
    QFile file(Path(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    return file.readAll();
  }

  // The DER private key in k.der is a PKCS#1 RSAPrivateKey (not PKCS#8):
  // openssl writes it back unchanged in that form.
  void ExpectPkcs1PrivateKey() {
    const ToolRun again = Openssl(
        {"rsa", "-inform", "DER", "-in", "k.der", "-traditional", "-outform", "DER", "-out", "t.der"});
    ASSERT_EQ(again.exitCode, 0) << again.err.constData();
    EXPECT_EQ(Read("t.der"), Read("k.der"));
  }

  // openssl signs `message` with the DER private key file; our module verifies.
  // Our module signs; openssl verifies. Both over the network's message form.
  void CheckBothWays(const QByteArray& privateKeyText, const QByteArray& publicKeyText,
                     int signatureBytes) {
    Write("key.der", *Base64Decode(privateKeyText));
    Write("pub.der", *Base64Decode(publicKeyText));
    const QByteArray message =
        ConcatBytes(cp932::fromUnicode(QStringLiteral("2026/12/11 12-01-00")),
                    Md5(cp932::fromUnicode(QStringLiteral("震度５弱,東京都２３区,ｶﾅ～"))));
    Write("msg.bin", message);

    ToolRun sign = Openssl({"dgst", "-sha1", "-sign", "key.der", "-keyform", "DER", "-out",
                        "theirs.sig", "msg.bin"});
    ASSERT_EQ(sign.exitCode, 0) << sign.err.constData();
    const QByteArray theirs = Read("theirs.sig");
    EXPECT_EQ(theirs.size(), signatureBytes);
    EXPECT_TRUE(Verify(theirs, message, publicKeyText));
    EXPECT_FALSE(Verify(theirs, message + "x", publicKeyText));

    const QByteArray ours = Sign(message, privateKeyText);
    EXPECT_EQ(ours, theirs);  // PKCS#1 v1.5 is deterministic
    Write("ours.sig", ours);
    ToolRun verify = Openssl({"dgst", "-sha1", "-verify", "pub.der", "-keyform", "DER",
                          "-signature", "ours.sig", "msg.bin"});
    EXPECT_EQ(verify.exitCode, 0) << verify.err.constData();
    EXPECT_TRUE(verify.out.contains("Verified OK")) << verify.out.constData();

    Write("other.bin", message + "x");
    ToolRun refuse = Openssl({"dgst", "-sha1", "-verify", "pub.der", "-keyform", "DER",
                          "-signature", "ours.sig", "other.bin"});
    EXPECT_NE(refuse.exitCode, 0);
  }

  QTemporaryDir dir_;
};

TEST_F(OpensslCli, ServerKeyMadeByOpenssl) {
  ToolRun gen = Openssl({"genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024", "-pkeyopt",
                     "rsa_keygen_pubexp:17", "-out", "k.pem"});
  ASSERT_EQ(gen.exitCode, 0) << gen.err.constData();
  ASSERT_EQ(Openssl({"rsa", "-in", "k.pem", "-traditional", "-outform", "DER", "-out", "k1.der"})
                .exitCode, 0);
  ASSERT_EQ(Openssl({"pkey", "-in", "k.pem", "-pubout", "-outform", "DER", "-out", "p1.der"})
                .exitCode, 0);
  const QByteArray privateText = Base64Encode(Read("k1.der"));
  const QByteArray publicText = Base64Encode(Read("p1.der"));
  EXPECT_EQ(publicText.size(), 216);
  const auto key = PrivateKey::FromText(privateText);
  ASSERT_TRUE(key);
  EXPECT_EQ(key->PublicKeyText(), publicText);
  CheckBothWays(privateText, publicText, kServerSignatureBytes);
}

TEST_F(OpensslCli, ServerKeyMadeByUs) {
  const auto pair = GenerateServerKey();
  ASSERT_TRUE(pair);
  Write("p.der", *Base64Decode(pair->publicKeyText));
  ToolRun text = Openssl({"pkey", "-pubin", "-inform", "DER", "-in", "p.der", "-text", "-noout"});
  ASSERT_EQ(text.exitCode, 0);
  EXPECT_TRUE(text.out.contains("1024 bit")) << text.out.constData();
  EXPECT_TRUE(text.out.contains("Exponent: 17 (0x11)")) << text.out.constData();
  CheckBothWays(pair->privateKeyText, pair->publicKeyText, kServerSignatureBytes);
}

TEST_F(OpensslCli, PeerKeyMadeByUs) {
  const auto pair = GeneratePeerKey();
  ASSERT_TRUE(pair);
  Write("k.der", *Base64Decode(pair->privateKeyText));
  ToolRun check = Openssl({"rsa", "-inform", "DER", "-in", "k.der", "-check", "-noout", "-text"});
  EXPECT_EQ(check.exitCode, 0) << check.err.constData();
  EXPECT_TRUE(check.out.contains("RSA key ok")) << check.out.constData();
  EXPECT_TRUE(check.out.contains("384 bit")) << check.out.constData();
  ExpectPkcs1PrivateKey();
  CheckBothWays(pair->privateKeyText, pair->publicKeyText, kPeerSignatureBytes);
}

// The development network's keys and a set made by the key tool, read by
// openssl: 1024-bit RSA, exponent 17, public halves that belong to the
// private ones.
TEST_F(OpensslCli, NetworkKeyFiles) {
  const QString tool = QStringLiteral(ORVA_PROGRAM_DIR "/orva_keys");
  if (!QFileInfo(tool).isExecutable()) GTEST_SKIP() << "orva_keys not built";
  const ToolRun made = Run(tool, {"generate", "made"});
  ASSERT_EQ(made.exitCode, 0) << made.err.constData();
  // An existing set is kept unless --force is given.
  const QByteArray before = Read("made/server_data.key");
  EXPECT_NE(Run(tool, {"generate", "made"}).exitCode, 0);
  EXPECT_EQ(Read("made/server_data.key"), before);
  EXPECT_NE(Run(tool, {"generate", "made", "other"}).exitCode, 0);
  ASSERT_EQ(Run(tool, {"generate", "made", "--force"}).exitCode, 0);
  EXPECT_NE(Read("made/server_data.key"), before);

  QStringList publicTexts;
  for (const QString& folder : {QStringLiteral(ORVA_SOURCE_DIR "/devnet/keys"), Path("made")}) {
    for (const char* name : {"server_data", "server_peerkey", "chat_peerkey"}) {
      const QString base = folder + QLatin1Char('/') + QLatin1String(name);
      SCOPED_TRACE(base.toStdString());
      QFile pub(base + ".pub");
      QFile key(base + ".key");
      ASSERT_TRUE(pub.open(QIODevice::ReadOnly) && key.open(QIODevice::ReadOnly));
      const QByteArray pubText = pub.readAll();
      EXPECT_EQ(pubText.size(), 216);  // one line, no line break
      publicTexts << QString::fromLatin1(pubText);
      Write("k.der", *Base64Decode(key.readAll()));
      Write("p.der", *Base64Decode(pubText));
      const ToolRun check = Openssl({"rsa", "-inform", "DER", "-in", "k.der", "-check", "-noout", "-text"});
      EXPECT_EQ(check.exitCode, 0) << check.err.constData();
      EXPECT_TRUE(check.out.contains("RSA key ok")) << check.out.constData();
      EXPECT_TRUE(check.out.contains("1024 bit")) << check.out.constData();
      EXPECT_TRUE(check.out.contains("publicExponent: 17 (0x11)")) << check.out.constData();
      ExpectPkcs1PrivateKey();
      const ToolRun derived =
          Openssl({"rsa", "-inform", "DER", "-in", "k.der", "-pubout", "-outform", "DER", "-out", "d.der"});
      ASSERT_EQ(derived.exitCode, 0) << derived.err.constData();
      EXPECT_EQ(Read("d.der"), Read("p.der"));
      if (base.startsWith(Path("made"))) {
        // Private halves of a new set are for their owner's eyes only.
        EXPECT_EQ(QFile::permissions(base + ".key") &
                      (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                       QFileDevice::WriteOther),
                  QFileDevice::Permissions());
      }
    }
  }
  EXPECT_EQ(publicTexts.removeDuplicates(), 0);

  // A fresh peer key: private text, then public text, 384 bits.
  const ToolRun peer = Run(tool, {"peerkey"});
  ASSERT_EQ(peer.exitCode, 0);
  const QList<QByteArray> lines = peer.out.trimmed().split('\n');
  ASSERT_EQ(lines.size(), 2);
  const auto priv = PrivateKey::FromText(lines[0]);
  ASSERT_TRUE(priv);
  EXPECT_EQ(priv->Bits(), kPeerKeyBits);
  EXPECT_EQ(priv->PublicKeyText(), lines[1]);
}

TEST_F(OpensslCli, Md5AndBase64OnCodePage932Text) {
  const QString texts[] = {
      QStringLiteral("震度３以上の地震が発生しました。～ソ表能①"),
      QStringLiteral("ｱｲｳ半角カナ,と:記号\r\n改行"),
      QStringLiteral("x"),
      QStringLiteral("ab"),
  };
  for (const QString& text : texts) {
    SCOPED_TRACE(text.toStdString());
    const QByteArray bytes = cp932::fromUnicode(text);
    Write("in.txt", bytes);
    ToolRun md5 = Openssl({"md5", "-binary", "-out", "md5.bin", "in.txt"});
    ASSERT_EQ(md5.exitCode, 0);
    EXPECT_EQ(Read("md5.bin"), Md5(bytes));

    ToolRun encode = Openssl({"base64", "-A", "-in", "in.txt"});
    ASSERT_EQ(encode.exitCode, 0);
    EXPECT_EQ(encode.out.trimmed(), Base64Encode(bytes));
    EXPECT_EQ(Base64Decode(encode.out.trimmed()), bytes);
    // openssl's wrapped output (64 columns) decodes too.
    ToolRun wrapped = Openssl({"base64", "-in", "in.txt"});
    EXPECT_EQ(Base64Decode(wrapped.out), bytes);
  }
}

}  // namespace
}  // namespace orva::signing::crypto
