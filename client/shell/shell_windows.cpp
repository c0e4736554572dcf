#include "client/shell/shell_windows.h"

#include "client/core/client_node.h"
#include "client/shell/first_run_wizard.h"
#include "client/shell/options_dialog.h"
#include "client/shell/tips_window.h"

namespace orva::shell {

ShellWindows::ShellWindows(ClientNode& node, ShellServices services) : node_(node), services_(std::move(services)) {}

ShellWindows::~ShellWindows() { CloseAll(); }

namespace {
template <typename W>
void Raise(W* window) {
  window->show();
  window->raise();
  window->activateWindow();
}
template <typename W>
void Drop(QPointer<W>& window) {
  delete window.data();
  window = nullptr;
}
}  // namespace

void ShellWindows::ShowOptions() {
  if (options_ && options_->isVisible()) {
    Raise(options_.data());
    return;
  }
  // A fresh dialog each time: it copies the settings when it opens.
  Drop(options_);
  options_ = new OptionsDialog(node_.Context(), node_.Hooks(), services_);
  options_->setModal(false);
  Raise(options_.data());
}

bool ShellWindows::ShowWizard() {
  Drop(wizard_);
  wizard_ = new FirstRunWizard(node_.Context(), services_);
  // Both ends carry on the start-up on the next turn, so that the wizard is
  // out of its handler first.
  wizard_->finished = [this] { QMetaObject::invokeMethod(this, [this] { node_.ContinueStartupAfterWizard(); }, Qt::QueuedConnection); };
  wizard_->abandoned = wizard_->finished;
  Raise(wizard_.data());
  return true;
}

void ShellWindows::ShowTips(int frame) {
  if (!tips_) {
    tips_ = new TipsWindow;
    if (services_.windowIcon) tips_->setWindowIcon(services_.windowIcon());
  }
  tips_->ShowTips(frame);
  Raise(tips_.data());
}

void ShellWindows::ShowUpdateNotice() {
  if (!notice_) {
    notice_ = new UpdateNotice;
    if (services_.windowIcon) notice_->setWindowIcon(services_.windowIcon());
  }
  Raise(notice_.data());
}

void ShellWindows::CloseAll() {
  Drop(options_);
  Drop(wizard_);
  Drop(tips_);
  Drop(notice_);
}

}  // namespace orva::shell
