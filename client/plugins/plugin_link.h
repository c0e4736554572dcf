#pragma once
// The plugin's end of the plugin port, for plugin programs: connect to the
// client on 127.0.0.1, announce the plugin's name, cut what arrives into
// lines, and end with the client.
//
//   PluginLink link(QStringLiteral("My plugin"));
//   link.onOptions = [&] { window.show(); window.activateWindow(); };
//   if (!link.Attach()) return 0;   // no client: end at once
//   return app.exec();              // ends when the client closes the link
#include <QObject>
#include <QString>
#include <QTcpSocket>

#include <functional>

#include "client/plugins/plugin_codes.h"
#include "client/plugins/plugin_lines.h"

namespace orva::plugins {

class PluginLink : public QObject {
  Q_OBJECT

 public:
  explicit PluginLink(QString name, QObject* parent = nullptr);
  ~PluginLink() override;

  // Connects to the client, waiting in kConnectStepMs steps that process
  // events, at most kConnectLimitMs; then sends "JOIN " + name. False when
  // no connection came about: the program is expected to end at once.
  bool Attach(quint16 port = kPluginPort);
  // Sends `line` + CR LF while the link is connected; false otherwise.
  bool Send(const QString& line);
  bool Connected() const;
  const QString& Name() const { return name_; }

  // "OPTI": the user asked the client for this plugin's settings or window.
  std::function<void()> onOptions;
  // Every line from the client, "OPTI" included, in order.
  std::function<void(const QString& line)> onLine;
  // The client closed the link. Unset: the application's event loop ends
  // (QCoreApplication::quit, queued); a plugin that must tidy up first (leave
  // its own network, say) sets this and ends itself.
  std::function<void()> onClosed;

 private:
  void OnReadyRead();
  void OnClosed();

  QString name_;
  QTcpSocket* socket_ = nullptr;
  PluginLineBuffer buffer_;
  bool closed_ = false;
};

}  // namespace orva::plugins
