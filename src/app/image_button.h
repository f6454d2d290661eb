// A push button with its picture on the left and a caption that may take two lines beside it.
#pragma once

#include <QPushButton>

namespace kvo::app {

// The command buttons are narrow for their captions ("&Guardar en local" in 87 pixels with a 22-pixel
// picture): the caption wraps at word boundaries instead of being cut.
class ImageButton : public QPushButton {
    Q_OBJECT
public:
    ImageButton(const QIcon& icon, const QString& text, QWidget* parent = nullptr);

    // Where the picture and the caption are drawn for the current size.
    QRect iconRect() const;
    QRect captionRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace kvo::app
