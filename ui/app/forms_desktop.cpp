// The windows' desktop (ui/forms/desktop.h) on Qt: the message-box seam of message_box.h, the
// launcher of program_launch.h, and the locale's 8-bit text of ansi_text.h.

#include "ui/forms/desktop.h"

#include "ui/app/ansi_text.h"
#include "ui/app/message_box.h"
#include "ui/app/program_launch.h"

namespace veltrano {

void messageBox(MessageBoxType type, const std::string& text)
{
    showMessageBox(type, QString::fromStdString(text));
}

void startProgram(const std::string& program, const std::string& parameters)
{
    launchProgram(program, parameters);
}

std::string textFromAnsi(const std::string& bytes)
{
    return fromAnsi(bytes).toStdString();
}

std::optional<std::string> ansiFromText(const std::string& text)
{
    // The locale's 8-bit encoding is UTF-8 on every current Linux desktop: it holds any text.
    return toAnsi(QString::fromStdString(text));
}

} // namespace veltrano
