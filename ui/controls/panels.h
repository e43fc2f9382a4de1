#pragma once

// Containers and plain controls of the windows, laid out by absolute position.

#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace veltrano {

// A panel filled with its palette's Window colour, with an optional inner and outer bevel of
// one pixel each.
class TPanel : public QFrame {
public:
    enum class Bevel { None, Raised, Lowered };

    explicit TPanel(QWidget* parent = nullptr);
    void setBevels(Bevel inner, Bevel outer);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Bevel m_inner = Bevel::None;
    Bevel m_outer = Bevel::None;
};

// The panel of the extended control set; in these windows it behaves as TPanel.
class TJvPanel : public TPanel {
public:
    using TPanel::TPanel;
};

// A group box; disabling it disables everything inside it.
class TGroupBox : public QGroupBox {
public:
    explicit TGroupBox(QWidget* parent = nullptr);
};

// A one-line edit without a frame (the flat look); its hint is shown as a tool tip.
class TEdit : public QLineEdit {
public:
    explicit TEdit(QWidget* parent = nullptr);
    void setHint(const QString& hint) { setToolTip(hint); }
};

// A label that shows its caption as plain text, line breaks included.
class TLabel : public QLabel {
public:
    explicit TLabel(QWidget* parent = nullptr);
};

} // namespace veltrano
