#pragma once

// The group box of the windows: an etched frame whose top line runs through the middle of the
// caption's height, interrupted by the caption. The caption is drawn as it stands, so leading
// and trailing spaces show as gaps in the line. Disabling the box disables its contents and
// greys its caption. Children are placed by absolute position, inside the frame.

#include <QGroupBox>

namespace veltrano {

class TGroupBox : public QGroupBox {
public:
    // Where the caption starts, from the box's left edge.
    static constexpr int kCaptionOffset = 8;

    explicit TGroupBox(QWidget* parent = nullptr);

    // The row of the frame's top line: the box's top plus half the caption's height.
    int frameTop() const;
    // The caption's box, spaces included; the frame line passes through its vertical centre.
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace veltrano
