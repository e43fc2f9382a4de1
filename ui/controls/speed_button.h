#pragma once

// Flat buttons: they take no keyboard focus, show a raised frame only while the mouse is over
// them, and draw their caption as it stands (an "&" is shown, never taken as a shortcut).
// A caption wider than the button is shortened in the middle, so its end stays visible.

#include <QAbstractButton>
#include <QPixmap>

#include <functional>

namespace veltrano {

class TSpeedButton : public QAbstractButton {
public:
    explicit TSpeedButton(QWidget* parent = nullptr);

    // Setting the caption only marks the button for repainting; it is cheap enough to be done
    // for every file of a run.
    void setCaption(const QString& caption);
    const QString& caption() const { return m_caption; }

    // A picture left of the caption, or centred when there is no caption.
    void setGlyph(const QPixmap& glyph);
    const QPixmap& glyph() const { return m_glyph; }

    // Runs on a click, through the general error handler (runGuarded).
    void setOnClick(std::function<void()> handler) { m_onClick = std::move(handler); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString m_caption;
    QPixmap m_glyph;
    std::function<void()> m_onClick;
    bool m_hovered = false;
};

// The flat button of the extended control set; in these windows it behaves as TSpeedButton.
class TJvSpeedButton : public TSpeedButton {
public:
    using TSpeedButton::TSpeedButton;
};

} // namespace veltrano
