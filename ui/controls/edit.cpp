#include "ui/controls/edit.h"

namespace veltrano {

TEdit::TEdit(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
}

} // namespace veltrano
