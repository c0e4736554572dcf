#pragma once
// The connection states a node shows to the user (in the tray: picture and
// tip). The network code names the state; the desktop shell decides how it
// looks.
#include <QString>

namespace orva::core {

enum class ConnectionState {
  NotConnected,           // at start-up and after leaving
  ServerUnreachable,      // no server could be reached to join or to leave
  Connecting,             // connecting to a server to join or to leave
  ConnectingWhileJoined,  // connecting to a server for the periodic exchange
  ServerConnected,        // the connection for a join stands
  Exchanging,             // a join or leave message exchange; the detail is its text
  JoinStep,               // the peer links of a join are made
  Joined,                 // joined, with or without peer links
  EchoUnreachable,        // joined, but no server answered the periodic exchange
};

}  // namespace orva::core
