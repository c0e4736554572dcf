#!/usr/bin/env bash
# What the client's shared libraries cost a process by themselves: one tiny
# program (a QCoreApplication that prints its resident size after 1.5 s)
# linked against ever more of the libraries Orva_Client links, each
# library loaded at start whether used or not, as in the client.
#
#   bash bench/memory/library_cost.sh
set -euo pipefail
work="$(mktemp -d /tmp/orva_libcost.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cat >"$work/idle.cpp" <<'CPP'
#include <QCoreApplication>
#include <QFile>
#include <QTimer>
#include <cstdio>
int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTimer::singleShot(1500, [] {
    QFile f(QStringLiteral("/proc/self/status"));
    f.open(QIODevice::ReadOnly);
    for (const QByteArray& line : f.readAll().split('\n'))
      if (line.startsWith("VmRSS") || line.startsWith("RssAnon")) std::printf("  %s", line.simplified().constData());
    std::printf("\n");
    QCoreApplication::quit();
  });
  return app.exec();
}
CPP
sets=("Qt6Core Qt6Network" "Qt6Core Qt6Network SDL2_mixer" "Qt6Core Qt6Network SDL2_mixer Qt6Gui"
      "Qt6Core Qt6Network SDL2_mixer Qt6Gui Qt6Widgets")
for i in "${!sets[@]}"; do
  # shellcheck disable=SC2086
  g++ -O1 -fPIC $(pkg-config --cflags Qt6Core) "$work/idle.cpp" -o "$work/idle$i" -Wl,--no-as-needed \
    $(pkg-config --libs ${sets[i]}) -lcrypto
  printf '%-56s %3d libraries' "${sets[i]} crypto" "$(ldd "$work/idle$i" | wc -l)"
  "$work/idle$i"
done
