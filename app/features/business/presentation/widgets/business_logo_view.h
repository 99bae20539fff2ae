#pragma once

#include "shared/widgets/kit/remote_picture.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QWidget>

class QVariantAnimation;

namespace kivora {

// A business's logo in a circle: the picture at its address, cropped to fill, inside a thin grey
// border, with a small progress ring while it loads; the business's initial letter on a coloured
// disc when it has no address or the picture fails to load.
class BusinessLogoView : public QWidget {
    Q_OBJECT
public:
    enum class State { initial, loading, picture };

    explicit BusinessLogoView(int diameter = 46, QWidget* parent = nullptr);

    // Starts loading `logoUrl` (trimmed) unless it is empty or the one already shown.
    void setBusiness(const QString& name, const QString& logoUrl);
    void setDiscColors(const QColor& background, const QColor& letter);
    void setLetterPixelSize(int pixelSize);

    State state() const { return state_; }
    QString letter() const { return letter_; }
    // Fraction loaded, or -1 while the total is unknown.
    double progress() const { return picture_->progress(); }
    QImage picture() const { return picture_->image(); }

    // Logos come over https, or over http only from this machine or the configured stand-in
    // server (whose uploads answer so); at most 5,242,880 bytes in 15 seconds.
    static constexpr qint64 maxLogoBytes = 5242880;
    static bool mayLoad(const QUrl& url);
    static RemoteImagePolicy loadPolicy();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void stateChanged(BusinessLogoView::State state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void follow();

    int diameter_;
    QString letter_ = QStringLiteral("B");
    RemotePicture* picture_;
    QColor disc_ { 0xFF, 0xC1, 0x07 };
    QColor letterColor_ { 0x0D, 0x1B, 0x3E };
    int letterPixelSize_;
    State state_ = State::initial;
    QPixmap scaled_;
    QVariantAnimation* spin_ = nullptr;
};

} // namespace kivora
