#pragma once

#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/remote_picture.h"

#include <QColor>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

class QVariantAnimation;

namespace kivora {

// A picture for an item that may have none: the picture at `imageUrl` scaled to cover the box,
// and in its place (no address, loading, failed) a pastel box with the name's initials.
class PosTileImage : public QWidget {
    Q_OBJECT
public:
    explicit PosTileImage(const QString& name, const QString& imageUrl = {},
        double initialsSize = 26, QWidget* parent = nullptr);

    // Before the address is set: which addresses, sizes and times the load may use.
    void setLoadPolicy(RemoteImagePolicy policy);
    void setImageUrl(const QString& imageUrl);
    bool showsPicture() const { return picture_->state() == RemotePicture::State::loaded; }
    RemotePicture* picture() const { return picture_; }

    // The pastel of a name: by its first UTF-16 code unit modulo 6 (the first for "").
    static QColor backgroundFor(const QString& name);
    // Draws the box (picture or pastel with initials) into `area`.
    static void paint(QPainter& painter, const QRectF& area, const QString& name,
        const QImage& picture, double initialsSize);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString name_;
    double initialsSize_;
    RemotePicture* picture_;
};

// One item of a wide-window grid: picture above, name and up to three lines below, with hover,
// selection, a pressed look and a single tap that waits out the double-click interval so a
// double tap never also runs it.
class PosTile : public QWidget {
    Q_OBJECT
public:
    struct Spec {
        QString name;
        QString imageUrl;
        std::optional<QString> subtitle; // given, even empty, keeps the name to two lines
        QString amount;
        QColor amountColor = QColor::fromRgba(AppColors::navy);
        bool monoAmount = false;
        QString footer;
        std::optional<QColor> footerColor;
        // Drawn over the picture with its top left 8 from the picture's; paints from (0, 0).
        std::function<void(QPainter&)> badge;
        bool selected = false;
        bool disabled = false;
    };

    explicit PosTile(Spec spec, QWidget* parent = nullptr,
        RemoteImagePolicy imagePolicy = RemoteImageLoader::defaultPolicy());

    std::function<void()> onTap;
    std::function<void()> onDoubleTap;

    const Spec& spec() const { return spec_; }
    bool isTappable() const { return !spec_.disabled && (onTap || onDoubleTap); }
    bool isHovered() const { return hovered_; }
    bool isPressed() const { return pressed_; }
    double scale() const { return scale_; }
    RemotePicture* picture() const { return picture_; }
    // The lines the name takes at the tile's width (after eliding).
    QStringList nameLines() const;

    // The pointer entered or left (also for tests).
    void setHovered(bool hovered);
    double hoverLook() const { return hover_; }

    // What a tile of `spec` draws into `box` (the whole tile, before the pressed scale), so a
    // painting delegate draws exactly what the widget draws. `hover` runs 0..1; the shadow is
    // the caller's.
    static void paintTile(QPainter& painter, const QRectF& box, const Spec& spec, const QImage& picture,
        double hover, double scale, bool focused);
    // The name's lines at a tile width.
    static QStringList nameLinesFor(const Spec& spec, double tileWidth);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool event(QEvent* event) override;

private:
    void setPressed(bool pressed);
    void applyHover(double hover);
    void updateCursor();
    void tap();

    Spec spec_;
    RemotePicture* picture_;
    bool hovered_ = false;
    bool pressed_ = false;
    bool doubleClicked_ = false;
    double scale_ = 1.0;
    double hover_ = 0; // 0 resting .. 1 hovered, animated
    QPointer<QVariantAnimation> hoverAnimation_;
    QPointer<QVariantAnimation> press_; // deletes itself when it stops
    QTimer tapTimer_;
};

// A scrolling grid of tiles at most 190 wide, 14 apart, each 0.78 as wide as high.
class PosTileGrid : public QScrollArea {
    Q_OBJECT
public:
    PosTileGrid(int itemCount, const std::function<QWidget*(int index)>& itemBuilder,
        QMargins margin, QWidget* parent = nullptr);

    static constexpr double maxTileWidth = 190;
    static constexpr double spacing = 14;
    static constexpr double aspectRatio = 0.78;
    // For the width inside the margins.
    static int columnsFor(double width);
    static QSizeF tileSizeFor(double width);

    int itemCount() const { return static_cast<int>(items_.size()); }
    QWidget* item(int index) const { return items_.at(static_cast<size_t>(index)); }
    int columns() const { return columns_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    QWidget* canvas_;
    std::vector<QWidget*> items_;
    QMargins margin_;
    int columns_ = 1;
};

} // namespace kivora
