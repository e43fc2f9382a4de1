#pragma once

// Panels: containers of the windows, laid out by absolute position.

#include <QFrame>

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

} // namespace veltrano
