#pragma once

// Check boxes and radio buttons whose click handler runs whenever their state changes: on a
// click or key press of the user, and also when the state is set from code with setChecked().
// A handler that a user's click runs goes through the general error handler (runGuarded); one
// that setChecked() runs raises into the code that called setChecked().
//
// setChecked() hides QAbstractButton::setChecked: it must be called on these types, not
// through a pointer to a Qt base class, for the handler to run.

#include <QCheckBox>
#include <QRadioButton>

#include <functional>

namespace veltrano {

using ClickHandler = std::function<void()>;

class TCheckBox : public QCheckBox {
public:
    explicit TCheckBox(QWidget* parent = nullptr);

    void setOnClick(ClickHandler handler) { m_onClick = std::move(handler); }
    // Sets the state; the click handler runs when the state changes.
    void setChecked(bool checked);

private:
    ClickHandler m_onClick;
    bool m_settingFromCode = false;
};

// The check box of the extended control set: in these windows it behaves as TCheckBox.
class TJvCheckBox : public TCheckBox {
public:
    using TCheckBox::TCheckBox;
};

// A radio button; those with the same parent exclude each other. Its click handler runs when it
// becomes checked (by the user or from code); unchecking it from code runs no handler and
// leaves its siblings as they are.
class TRadioButton : public QRadioButton {
public:
    explicit TRadioButton(QWidget* parent = nullptr);

    void setOnClick(ClickHandler handler) { m_onClick = std::move(handler); }
    void setChecked(bool checked);

private:
    ClickHandler m_onClick;
    bool m_settingFromCode = false;
};

} // namespace veltrano
