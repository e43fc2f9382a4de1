/*
 * Makes a label show markup characters in its caption literally.
 */
#include "ui/controls/label.h"

namespace veltrano {

TLabel::TLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

} // namespace veltrano
