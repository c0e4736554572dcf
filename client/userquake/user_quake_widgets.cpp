#include "client/userquake/user_quake_widgets.h"

namespace orva::userquake {

using orva::core::BoxAnswer;
using orva::core::BoxButtons;
using orva::core::BoxIcon;

UserQuakeWidgets::UserQuakeWidgets(const RegionTable& regions) : regions_(regions) {}

UserQuakeWidgets::~UserQuakeWidgets() { Unload(); }

void UserQuakeWidgets::OpenUserQuakeWindow(const std::vector<RegionPaint>& paints, bool noFocus, bool topMost) {
  if (!window_) {
    window_ = std::make_unique<UserQuakeWindow>(regions_);
    window_->stillReceiving = [this] { return !stillReceiving || stillReceiving(); };
    window_->confirmClose = [this] {
      const auto frame = release_.Enter();
      return ConfirmClose();
    };
    window_->closed = [this] {
      const auto frame = release_.Enter();
      Discard();
    };
  }
  window_->Open(paints, noFocus, topMost);
}

void UserQuakeWidgets::PaintRegion(const RegionPaint& paint) {
  if (window_) window_->Paint(paint);
}

void UserQuakeWidgets::SetStartText(const QString& text) {
  if (window_) window_->SetStartText(text);
}

void UserQuakeWidgets::UpdateUserQuakeTexts(const EventTexts& texts) {
  if (window_) window_->SetTexts(texts);
}

bool UserQuakeWidgets::ConfirmClose() {
  const QString text = QStringLiteral("地震感知情報を受信中です。閉じてもよろしいですか？\r\n"
                                      "（閉じるとこの地震感知情報は再表示できません）");
  if (askClose) return askClose(text);
  if (boxes) return boxes->Show(text, BoxIcon::Question, BoxButtons::YesNo, BoxAnswer::No) == BoxAnswer::Yes;
  return true;
}

void UserQuakeWidgets::Discard() {
  if (!window_) return;
  // Its handlers may be running further down the stack: the window stays
  // alive, hidden, until they have returned.
  window_->hide();
  release_.Release(window_.release());
}

void UserQuakeWidgets::ShowPeerMap(const PeerMapContent& content) {
  if (!peerMap_) peerMap_ = std::make_unique<PeerMapWindow>(regions_);
  peerMap_->Present(content.regions, content.totalText);
}

void UserQuakeWidgets::Unload() {
  peerMap_.reset();
  if (!window_) return;
  if (release_.Busy()) {
    // The close question is open further down the stack; the window goes
    // once it has returned.
    Discard();
    return;
  }
  window_->closed = nullptr;
  window_.reset();
}

}  // namespace orva::userquake
