#pragma once

// The label of the windows.

#include <QLabel>

namespace veltrano {

// A label that shows its caption as plain text, line breaks included.
class TLabel : public QLabel {
public:
    explicit TLabel(QWidget* parent = nullptr);
};

} // namespace veltrano
