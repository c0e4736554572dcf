#pragma once
// The thin bar between the chat view and the input box. Dragging it with the
// left button moves the view's bottom and the input box's top together; the
// bar itself stays where it was until the button is let go, and is then put
// directly above the input box by the window's layout.
#include <QWidget>

#include <functional>
#include <optional>

namespace orva::plugin {

// Where a drag started: the pointer's vertical position, the view's height
// and the input box's top.
struct SplitStart {
  int y0 = 0;
  int viewHeight = 0;
  int inputTop = 0;
};

// View height, input box top and input box height after a drag step.
struct SplitPlace {
  int viewHeight = 0;
  int inputTop = 0;
  int inputHeight = 0;
};

// One step of a drag to pointer position `y`: with d = y - y0, the step is
// taken only while the input box's new top stays above `innerBottom` (the
// bottom of the window's inner area) and the view's new height exceeds
// `viewTop`; the input box then takes the rest of the inner area below its
// top. nullopt: the step is ignored and the last places stay.
std::optional<SplitPlace> DragSplit(const SplitStart& start, int y, int viewTop, int innerBottom);

class SplitterBar : public QWidget {
  Q_OBJECT
 public:
  struct Parts {
    QWidget* view = nullptr;
    QWidget* input = nullptr;
    QWidget* follower = nullptr;  // takes the input box's top and height
    std::function<int()> innerBottom;
  };
  SplitterBar(Parts parts, QWidget* parent);

  bool Dragging() const { return dragging_; }

 signals:
  // An accepted drag step: the input box's new height.
  void inputHeightChanged(int height);
  // The button went up; the bar belongs directly above the input box again.
  void dragFinished();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  int PointerY(QMouseEvent* event) const;

  Parts parts_;
  SplitStart start_;
  bool dragging_ = false;
};

}  // namespace orva::plugin
