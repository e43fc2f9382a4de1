#pragma once

// The one-line edit of the windows.

#include <QLineEdit>

namespace veltrano {

// A one-line edit without a frame (the flat look), its text kept kLeftPadding pixels off the
// left edge; its hint is shown as a tool tip. A text set from code (setText) is shown from its
// start, the cursor before its first character; what the user types moves the cursor as usual.
class TEdit : public QLineEdit {
public:
    static constexpr int kLeftPadding = 2;

    explicit TEdit(QWidget* parent = nullptr);
    void setHint(const QString& hint) { setToolTip(hint); }
};

} // namespace veltrano
