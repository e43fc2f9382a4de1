#pragma once

// Radio buttons; those with the same parent exclude each other. The click handler runs when a
// button becomes checked, by the user (through the general error handler, runGuarded) or from
// code with setChecked() (raising into the code that called it). Unchecking one from code runs
// no handler and leaves its siblings as they are.
//
// setChecked() hides QAbstractButton::setChecked: it must be called on this type, not through
// a pointer to a Qt base class, for the handler to run.
//
// Tab reaches only the checked button of a set (each of them while none is checked); a click
// or an arrow key reaches the others.

#include <QRadioButton>

#include <functional>

namespace veltrano {

class TRadioButton : public QRadioButton {
public:
    explicit TRadioButton(QWidget* parent = nullptr);

    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    void setChecked(bool checked);

protected:
    void focusInEvent(QFocusEvent* event) override;

private:
    void followTabStop();

    std::function<void()> m_onClick;
    bool m_settingFromCode = false;
};

} // namespace veltrano
