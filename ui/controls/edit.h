#pragma once

// The one-line edit of the windows.

#include <QLineEdit>

namespace veltrano {

// A one-line edit without a frame (the flat look); its hint is shown as a tool tip.
class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* parent = nullptr);
    void setHint(const QString& hint) { setToolTip(hint); }
};

} // namespace veltrano
