// The whole update of a running client: the checker closes the real
// Orva_Client through its control endpoint, the updater replaces it, and
// the checker starts the new one.
#include <gtest/gtest.h>

#include "platform/control_endpoint.h"
#include "platform/cp932.h"
#include "update_site.h"

namespace orva::checker::test {
namespace {

namespace cp932 = orva::platform::cp932;
using orva::platform::ControlWindowExists;
using orva::platform::SendControlRequest;

bool ClientWindow() { return ControlWindowExists(kClientWindowClass, kClientWindowTitle, 300); }

TEST(RunningClient, IsClosedThroughItsEndpointAndTheNewOneStarted) {
  UpdateSetup s;
  ASSERT_TRUE(s.StartSite());
  ASSERT_FALSE(ClientWindow()) << "another client answers in this test's runtime folder";
  s.InstallProgram(kUpdaterProgram, kUpdaterProgram);
  const QByteArray build = ReadBytes(BuiltProgram(kClientProgram));
  ASSERT_GT(build.size(), 1000);
  // The installed client is an older build: the same program with other bytes
  // at its end, which the loader ignores.
  s.InstallExecutable(kClientProgram, build + "older build");
  // Not joining anything, no check of its own at start.
  s.Install(kClientSettingsName,
            cp932::fromUnicode(QStringLiteral("[Version/バージョン]\r\nSoftware_Version=3.1011\r\n"
                                              "[Connection/接続]\r\nAuto_Connect=0\r\n"
                                              "[AutoUpdate/自動更新]\r\nSoftwareStart_Check=0\r\n")));
  s.Publish(kClientProgram, build);
  s.PublishList({UpdateSetup::Entry(kClientProgram, build)});

  QProcess old;
  old.setProcessChannelMode(QProcess::MergedChannels);
  old.setWorkingDirectory(s.prog);
  old.start(s.prog + kClientProgram, {});
  ASSERT_TRUE(old.waitForStarted());
  ASSERT_TRUE(WaitUntil(ClientWindow, 30000)) << old.readAll().toStdString();

  const ProgramRun run = s.Checker({});
  EXPECT_TRUE(run.output.contains(QStringLiteral("[file] Orvalisを終了しています..."))) << run.output.toStdString();
  EXPECT_TRUE(run.output.contains(QStringLiteral("[message] アップデートが完了しました。"))) << run.output.toStdString();
  EXPECT_TRUE(old.waitForFinished(15000));
  EXPECT_EQ(old.exitStatus(), QProcess::NormalExit);
  EXPECT_TRUE(ReadBytes(s.prog + kClientProgram) == build);

  // The new client comes up from the program folder and is closed again.
  EXPECT_TRUE(WaitUntil(ClientWindow, 30000));
  SendControlRequest(kClientWindowClass, kClientWindowTitle, QStringLiteral("close"));
  EXPECT_TRUE(WaitUntil([] { return !ClientWindow(); }, 20000));
  EXPECT_TRUE(s.TempEntries().isEmpty());
}

}  // namespace
}  // namespace orva::checker::test
