#pragma once

// Check boxes whose click handler runs whenever their state changes: on a click or key press of
// the user, and also when the state is set from code with setChecked(). A handler that a user's
// click runs goes through the general error handler (runGuarded); one that setChecked() runs
// raises into the code that called setChecked().
//
// The focus is a dotted frame around the caption in the caption's own colour, as the desktop
// draws it, so that it shows on any window colour.
//
// setChecked() hides QAbstractButton::setChecked: it must be called on these types, not
// through a pointer to a Qt base class, for the handler to run.

#include <QCheckBox>

#include <functional>

namespace veltrano {

class TCheckBox : public QCheckBox {
public:
    explicit TCheckBox(QWidget* parent = nullptr);

    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }
    // Sets the state; the click handler runs when the state changes.
    void setChecked(bool checked);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void()> m_onClick;
    bool m_settingFromCode = false;
};

// The check box of the extended control set: in these windows it behaves as TCheckBox.
class TJvCheckBox : public TCheckBox {
public:
    using TCheckBox::TCheckBox;
};

} // namespace veltrano
