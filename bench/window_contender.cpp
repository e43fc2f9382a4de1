/*
 * Drives the real window for one timed run: it puts the settings, directory and direction in
 * place, clicks the button, and takes exactly one plain message box as the sign of a completed
 * run.
 */
#include "window_contender.h"

#include "engine_contender.h"
#include "ui/app/message_box.h"
#include "ui/unit1.h"

#include <stdexcept>

namespace veltrano::bench {

Contender windowContender(Direction direction, TForm1& form)
{
    Contender contender;
    contender.name = "window";
    contender.direction = direction;
    contender.compareTo = "engine";
    contender.target = 1.2;
    // The lambda holds form by reference, so the form must outlive the contender.
    contender.run = [direction, &form](const std::string& root) {
        useBenchSettings();
        form.JvDirectoryListBox1->setDirectory(root);
        form.JvCheckBox2->setChecked(false);
        form.CheckBox1->setChecked(direction == Direction::TagToName);

        // Must exist before the click, as the run's closing message is read from it.
        MessageBoxRecorder boxes;
        form.JvSpeedButton1->click();
        if (boxes.shown.size() != 1 || boxes.shown[0].type != MessageBoxType::Plain)
            throw std::runtime_error("the window's run did not complete: " +
                                     (boxes.shown.empty() ? std::string("no message")
                                                          : boxes.shown[0].text.toStdString()));
    };
    return contender;
}

} // namespace veltrano::bench
