#pragma once
// The development options of the programs (the client and the chat
// plugin): --headless, --log-stdout, --no-plugin-port, --no-upnp,
// --folder DIR, --servers HOST[:PORT][,HOST...] and --bind ADDR.
#include <QString>
#include <QStringList>

namespace orva::platform {

struct DevOptions {
  bool headless = false;
  bool logStdout = false;
  bool noPluginPort = false;
  bool noUpnp = false;     // no router is asked to map a port
  QString folder;
  QStringList servers;     // host names, without ports
  quint16 serverPort = 0;  // a port given with a host (the last one given); 0: none
  QString bind;
  QString error;           // not empty: the command line is wrong
};

// Reads `args` (args[0] is the program). An unknown option, a missing
// value, a bad port or a --bind that is not an IP address sets `error`.
DevOptions ParseDevOptions(const QStringList& args);

// True when --headless is among the raw arguments (before any application
// object exists, to choose one).
bool WantsHeadless(int argc, char** argv);

// Prints a line to standard output in UTF-8 and flushes it at once.
void PrintLine(const QString& line);

}  // namespace orva::platform
