#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include "platform/runtime_folder.h"

using namespace orva;

namespace {

using orva::platform::RuntimeFolder;
// Sets an environment variable for one test and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const QByteArray& value) : name_(name), had_(qEnvironmentVariableIsSet(name)) {
    old_ = qgetenv(name);
    if (value.isNull()) qunsetenv(name);
    else qputenv(name, value);
  }
  ~ScopedEnv() {
    if (had_) qputenv(name_, old_);
    else qunsetenv(name_);
  }

 private:
  const char* name_;
  bool had_;
  QByteArray old_;
};
}  // namespace

TEST(RuntimeFolder, WithoutSessionFolderUsesAPrivateFolderThatNobodyElseHolds) {
  QTemporaryDir tmp, home;
  ScopedEnv runtime("XDG_RUNTIME_DIR", QByteArray());
  ScopedEnv tmpdir("TMPDIR", QFile::encodeName(tmp.path()));
  ScopedEnv homeEnv("HOME", QFile::encodeName(home.path()));
  const QString shared = tmp.path() + QStringLiteral("/orva-runtime-%1").arg(::getuid());

  EXPECT_EQ(RuntimeFolder(), shared);
  struct stat st {};
  ASSERT_EQ(::stat(QFile::encodeName(shared).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 077, 0u);

  // Somebody else took the name first: a folder of our own elsewhere.
  ASSERT_TRUE(QDir(shared).removeRecursively());
  ASSERT_TRUE(QDir().mkpath(shared));
  if (::getuid() != 0 || ::chown(QFile::encodeName(shared).constData(), 4242, 4242) != 0)
    GTEST_SKIP() << "needs root to hand a folder to another user";
  const QString other = RuntimeFolder();
  EXPECT_NE(other, shared);
  EXPECT_TRUE(other.startsWith(home.path()));
  ASSERT_EQ(::stat(QFile::encodeName(other).constData(), &st), 0);
  EXPECT_EQ(st.st_uid, ::getuid());
  EXPECT_EQ(st.st_mode & 077, 0u);
}
