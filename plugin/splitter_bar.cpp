#include "plugin/splitter_bar.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace orva::plugin {

std::optional<SplitPlace> DragSplit(const SplitStart& start, int y, int viewTop, int innerBottom) {
  const int d = y - start.y0;
  const int top = start.inputTop + d;
  const int viewHeight = start.viewHeight + d;
  if (top >= innerBottom || viewHeight <= viewTop) return std::nullopt;
  return SplitPlace{viewHeight, top, innerBottom - top};
}

SplitterBar::SplitterBar(Parts parts, QWidget* parent) : QWidget(parent), parts_(std::move(parts)) {
  setCursor(Qt::SizeVerCursor);
}

int SplitterBar::PointerY(QMouseEvent* event) const {
  // Measured in the window, so that the distance stays right should the
  // window lay the bar out anew during a drag.
  return mapToParent(event->position().toPoint()).y();
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
  start_ = {PointerY(event), parts_.view->height(), parts_.input->y()};
  dragging_ = true;
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
  if (!dragging_ || !(event->buttons() & Qt::LeftButton)) return QWidget::mouseMoveEvent(event);
  const auto place = DragSplit(start_, PointerY(event), parts_.view->y(), parts_.innerBottom());
  if (!place) return;
  parts_.view->resize(parts_.view->width(), place->viewHeight);
  parts_.input->setGeometry(parts_.input->x(), place->inputTop, parts_.input->width(), place->inputHeight);
  if (parts_.follower) {
    parts_.follower->setGeometry(parts_.follower->x(), place->inputTop, parts_.follower->width(),
                                 place->inputHeight);
  }
  emit inputHeightChanged(place->inputHeight);
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event) {
  if (!dragging_ || event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  dragging_ = false;
  emit dragFinished();
}

void SplitterBar::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QStyleOption option;
  option.initFrom(this);
  style()->drawControl(QStyle::CE_Splitter, &option, &p, this);
}

}  // namespace orva::plugin
