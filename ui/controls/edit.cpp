#include "ui/controls/edit.h"

namespace veltrano {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setTextMargins(kLeftPadding, 0, 0, 0);
    // setText leaves the cursor at the end, which scrolls a long text to its end; the start of
    // a program's path says more. A text from code is the one that is not modified.
    connect(this, &QLineEdit::textChanged, this, [this] {
        if (!isModified())
            setCursorPosition(0);
    });
}

} // namespace veltrano
