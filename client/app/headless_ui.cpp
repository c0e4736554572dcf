#include "headless_ui.h"

#include <QCoreApplication>

#include <cstdio>

namespace orva::app {

using orva::core::BoxAnswer;
using orva::core::BoxButtons;
using orva::core::BoxIcon;
using orva::core::ClientNode;
using orva::core::NodeUi;

HeadlessUi::HeadlessUi(ClientNode& node) : node_(node) {}

void HeadlessUi::Attach() {
  NodeUi& ui = node_.Context().ui;
  ui.boxes = this;
  ui.windows = this;
  ui.tray = this;
  ui.menus = this;
}

BoxAnswer HeadlessUi::Show(const QString& text, BoxIcon, BoxButtons, BoxAnswer defaultAnswer) {
  QString flat = text;
  flat.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
  const char* answer = defaultAnswer == BoxAnswer::Yes ? "Yes" : defaultAnswer == BoxAnswer::No ? "No"
                       : defaultAnswer == BoxAnswer::Cancel ? "Cancel" : "OK";
  PrintLine(QStringLiteral("[message] ") + flat + QStringLiteral(" -> ") + QLatin1String(answer));
  return defaultAnswer;
}

void HeadlessUi::EndProgram(int exitCode) { QCoreApplication::exit(exitCode); }

}  // namespace orva::app
