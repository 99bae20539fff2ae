/*
 * Builds the parts a settings page is put together from: the top bar, section titles, tappable
 * rows stacked in cards, round link buttons and form fields. The free functions return plain
 * widgets styled through layouts and style sheets, while the classes paint their own backgrounds
 * and shapes. A row or a round button keeps the callback it was given and runs it from its mouse
 * or key handler. Widgets belong to their Qt parent, so pointers handed back last only as long as
 * that parent. Spacing is tuned by hand: the card's divider depends on the sizes used inside a
 * row.
 */
#include "features/settings/presentation/widgets/settings_widgets.h"

#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace kivora {

SettingsTopBar::SettingsTopBar(const QString& title, std::function<void()> onBack, QWidget* parent,
    QColor background, QColor foreground)
    : QWidget(parent)
    , background_(background)
{
    // The header's default foreground is an invalid QColor, which stands for navy here.
    const QColor ink = foreground.isValid() ? foreground : QColor::fromRgba(AppColors::navy);
    setFixedHeight(56);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(4, 0, 16, 0);
    row->setSpacing(4);
    back_ = new QToolButton(this);
    back_->setObjectName(QStringLiteral("backButton"));
    back_->setIcon(MaterialIcons::icon(QStringLiteral("arrow_back"), 24, ink));
    back_->setIconSize({ 24, 24 });
    back_->setFixedSize(48, 48);
    back_->setAutoRaise(true);
    back_->setCursor(Qt::PointingHandCursor);
    // The button shows only an icon, so this name is what a screen reader has to announce.
    back_->setAccessibleName(QStringLiteral("Back"));
    back_->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    // The callback is moved into the lambda, and an empty one makes the click do nothing. Passing
    // this as context ends the connection when the bar is destroyed.
    connect(back_, &QToolButton::clicked, this, [onBack = std::move(onBack)] {
        if (onBack)
            onBack();
    });
    row->addWidget(back_);
    QLabel* t = makeTextLabel(title, 18, QFont::Bold, ink, this);
    // The stretch of 1 gives the title all the width left over and keeps the arrow at the left
    // edge.
    row->addWidget(t, 1);
}

// Fills the bar first; the children are drawn on top, and the transparent arrow button lets this
// colour show through.
void SettingsTopBar::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), background_);
}

QLabel* makeSectionHeader(const QString& title, QWidget* parent)
{
    // The text itself is upper-cased, so text() on the returned label gives the capitals and not
    // the title passed in.
    QLabel* l = makeTextLabel(title.toUpper(), 11, QFont::Bold, QColor::fromRgba(AppColors::muted), parent);
    QFont f = l->font();
    // Absolute spacing adds 1.2 pixels after each letter whatever the font size. The font has to
    // be copied, changed and set again, because font() gives read-only access.
    f.setLetterSpacing(QFont::AbsoluteSpacing, 1.2);
    l->setFont(f);
    l->setContentsMargins(4, 0, 0, 0);
    return l;
}

SettingTile::SettingTile(const QString& icon, QColor tint, QColor iconColor, const QString& title,
    const QString& subtitle, QWidget* trailing, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , onTap_(std::move(onTap))
{
    setAttribute(Qt::WA_Hover);
    // Tests the member, not the onTap argument, which was already moved from in the initialiser
    // list. A tile without a callback gets neither the hand cursor nor keyboard focus.
    if (onTap_) {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }
    setAccessibleName(title);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(16);
    auto* square = new QLabel(this);
    square->setFixedSize(36, 36);
    square->setAlignment(Qt::AlignCenter);
    square->setPixmap(MaterialIcons::pixmap(icon, 18, iconColor, devicePixelRatioF()));
    // HexArgb keeps the alpha of the tint; the default colour name would drop it and turn a
    // translucent tint solid.
    square->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
                              .arg(tint.name(QColor::HexArgb)));
    row->addWidget(square, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    title_ = makeTextLabel(title, 15, QFont::DemiBold, QColor::fromRgba(AppColors::navy), this);
    subtitle_ = makeTextLabel(subtitle, 12, QFont::Normal, QColor::fromRgba(AppColors::muted), this);
    // A long subtitle wraps onto more lines and the tile grows in height, since no fixed height is
    // set.
    subtitle_->setWordWrap(true);
    texts->addWidget(title_);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    // The trailing view may be null. Adding it to the layout makes it a child of the tile, which
    // then owns it. The negative space offsets part of the row's 16-pixel spacing, so the view
    // sits closer to the texts than they do to the icon.
    if (trailing) {
        row->addSpacing(-8);
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    }
}

QString SettingTile::title() const
{
    return title_->text();
}

QString SettingTile::subtitle() const
{
    return subtitle_->text();
}

// Only a left-button release still inside the tile counts, so dragging off the tile before letting
// go cancels the tap.
void SettingTile::mouseReleaseEvent(QMouseEvent* event)
{
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Runs a copy, because the callback may destroy this tile, for example by rebuilding the
        // page, and onTap_ with it. For the same reason the handler returns without touching a
        // member afterwards.
        const auto tap = onTap_;
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

// Gives a focused tile the same tap as the mouse. Other keys go to the base class, so they can
// still reach the parent widgets.
void SettingTile::keyPressEvent(QKeyEvent* event)
{
    if (onTap_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter
                      || event->key() == Qt::Key_Space)) {
        const auto tap = onTap_;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

void SettingTile::paintEvent(QPaintEvent*)
{
    // Hovering needs the flag kept by enterEvent and leaveEvent, but focus does not: QWidget
    // already repaints a focusable widget when it gains or loses focus.
    if (!onTap_ || (!hovered_ && !hasFocus()))
        return;
    QPainter p(this);
    p.fillRect(rect(), AppColors::withAlpha(AppColors::navy, 10));
}

void SettingTile::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void SettingTile::leaveEvent(QEvent* event)
{
    hovered_ = false;
    update();
    QWidget::leaveEvent(event);
}

namespace {

// The line between two rows, indented to start under the texts. The 66 is the tile's left margin
// of 14, its 36-pixel icon square and the 16 of spacing, so it has to follow if one of those
// changes. In a row 400 wide the line covers the right 334 pixels.
class TileDivider : public QWidget {
public:
    explicit TileDivider(QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(QRect(66, 0, width() - 66, 1), QColor::fromRgba(AppColors::outline));
    }
};

class SettingCard : public QFrame {
public:
    explicit SettingCard(QWidget* parent)
        : QFrame(parent)
    {
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half-pixel inset puts the centre of the 1-pixel pen in the middle of the edge
        // pixels, so the outline stays sharp and is not clipped.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
        p.fillPath(path, QColor::fromRgba(AppColors::surface));
        p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p.drawPath(path);
    }
};

} // namespace

// Puts a divider before each row but the first, so three rows give five widgets and an empty list
// gives an empty card. The rows become children of the card, which deletes them with itself.
QWidget* makeSettingCard(const QList<QWidget*>& rows, QWidget* parent)
{
    auto* card = new SettingCard(parent);
    auto* column = new QVBoxLayout(card);
    // The 2 pixels above and below keep the first and last rows, with their hover fill, off the
    // card's outline.
    column->setContentsMargins(0, 2, 0, 2);
    column->setSpacing(0);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        if (i > 0)
            column->addWidget(new TileDivider(card));
        column->addWidget(rows[i]);
    }
    return card;
}

// The label is made without a parent, so the caller has to hand it to a layout, as SettingTile
// does with its trailing view, or delete it.
QLabel* makeTrailingIcon(const QString& icon, QColor color)
{
    auto* l = new QLabel;
    l->setPixmap(MaterialIcons::pixmap(icon, 20, color, l->devicePixelRatioF()));
    l->setFixedSize(20, 20);
    return l;
}

QString BrandCircle::brandFontFamily()
{
    // The lookup runs once, on the first call, and its result is kept for the life of the process,
    // even when it is empty. An installed font is preferred; the file is loaded only when none
    // matches.
    static const QString family = [] {
        const QStringList known = QFontDatabase::families();
        for (const QString& f : known) {
            // Ignores case but returns the name as the font database spells it.
            if (f.compare(QLatin1String("ForkAwesome"), Qt::CaseInsensitive) == 0)
                return f;
        }
        const int id = QFontDatabase::addApplicationFont(
            QStringLiteral("/usr/share/fonts/truetype/fork-awesome/forkawesome-webfont.ttf"));
        // addApplicationFont returns -1 when the file is missing or unreadable, which ends in an
        // empty family name.
        const QStringList loaded = id >= 0 ? QFontDatabase::applicationFontFamilies(id) : QStringList();
        return loaded.isEmpty() ? QString() : loaded.first();
    }();
    return family;
}

bool BrandCircle::brandFontHas(const QString& glyph)
{
    if (glyph.isEmpty() || brandFontFamily().isEmpty())
        return false;
    QFont font(brandFontFamily());
    font.setPixelSize(20);
    // Looks at the first code point only. Going through UCS-4 matters for characters above U+FFFF,
    // which take two QChars.
    return QFontMetrics(font).inFontUcs4(glyph.toUcs4().value(0));
}

BrandCircle::BrandCircle(Look look, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , look_(std::move(look))
    , onTap_(std::move(onTap))
{
    // Has to stay equal to the size returned by sizeHint in the header.
    setFixedSize(46, 46);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

// Draws the disc, then the focus ring, then one mark: the Material icon if one is named, else the
// brand glyph if the font holds it, else the initial.
void BrandCircle::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    if (look_.gradient) {
        // Works on a copy whose 0..1 points are scaled to the disc: an end point of (1, 1) becomes
        // (46, 46). Scaling the stored gradient would compound on the next repaint, taking 46 to
        // 2116.
        QLinearGradient g = *look_.gradient;
        g.setStart(box.left() + g.start().x() * box.width(), box.top() + g.start().y() * box.height());
        g.setFinalStop(box.left() + g.finalStop().x() * box.width(),
            box.top() + g.finalStop().y() * box.height());
        p.setBrush(g);
    } else {
        p.setBrush(look_.fill);
    }
    p.setPen(Qt::NoPen);
    p.drawEllipse(box);
    if (hasFocus()) {
        p.setPen(QPen(QColor::fromRgba(AppColors::primary), 2));
        p.setBrush(Qt::NoBrush);
        // Moved in by 1 so that the 2-pixel pen, centred on the path, stays inside the widget.
        p.drawEllipse(box.adjusted(1, 1, -1, -1));
    }
    if (!look_.materialIcon.isEmpty()) {
        MaterialIcons::paint(p, box, look_.materialIcon, Qt::white, 22);
        return;
    }
    p.setPen(Qt::white);
    if (brandFontHas(look_.glyph)) {
        QFont font(brandFontFamily());
        font.setPixelSize(20);
        p.setFont(font);
        p.drawText(box, Qt::AlignCenter, look_.glyph);
        return;
    }
    QFont font = this->font();
    font.setPixelSize(18);
    font.setWeight(QFont::Black);
    p.setFont(font);
    p.drawText(box, Qt::AlignCenter, look_.initial);
}

void BrandCircle::mouseReleaseEvent(QMouseEvent* event)
{
    if (onTap_ && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        // Copied for the same reason as in SettingTile: the callback may destroy this button.
        const auto tap = onTap_;
        tap();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void BrandCircle::keyPressEvent(QKeyEvent* event)
{
    if (onTap_ && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space)) {
        const auto tap = onTap_;
        tap();
        return;
    }
    QWidget::keyPressEvent(event);
}

namespace {

// Builds the sheet for either state. The border is 1px in both, so an error changes colour without
// shifting the text. With an error the focused border stays red too, so clicking into the field
// does not hide the fault.
QString fieldStyle(bool error)
{
    return QStringLiteral("QLineEdit { background: %1; border: %2 solid %3; border-radius: 14px; "
                          "padding: 12px 14px; font-size: 15px; color: %4; }"
                          "QLineEdit:focus { border: 1.5px solid %5; }")
        .arg(AppColors::css(AppColors::surface), error ? QStringLiteral("1px") : QStringLiteral("1px"),
            error ? AppColors::css(AppColors::error) : AppColors::css(AppColors::outline),
            AppColors::css(AppColors::navy),
            error ? AppColors::css(AppColors::error)
                  : AppColors::withAlpha(AppColors::navy, 128).name(QColor::HexArgb));
}

} // namespace

// The box owns the label, the edit and the error line; the returned struct holds bare pointers
// that must not be used once the box is gone.
FormField makeFormField(const QString& label, const QString& icon, const QString& objectName, QWidget* parent)
{
    FormField f;
    f.box = new QWidget(parent);
    auto* column = new QVBoxLayout(f.box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(makeTextLabel(label, 13, QFont::Normal, QColor::fromRgba(AppColors::muted), f.box));
    f.edit = new QLineEdit(f.box);
    f.edit->setObjectName(objectName);
    f.edit->setAccessibleName(label);
    if (!icon.isEmpty()) {
        f.edit->addAction(MaterialIcons::icon(icon, 18, QColor::fromRgba(AppColors::muted)),
            QLineEdit::LeadingPosition);
    }
    f.edit->setStyleSheet(fieldStyle(false));
    column->addWidget(f.edit);
    f.error = makeTextLabel(QString(), 12, QFont::Normal, QColor::fromRgba(AppColors::error), f.box);
    // An objectName of "email" gives "emailErrorLabel", by which the line can be looked up.
    f.error->setObjectName(objectName + QStringLiteral("ErrorLabel"));
    f.error->setContentsMargins(4, 0, 0, 0);
    f.error->setWordWrap(true);
    // A hidden label takes no room in the layout, so the form grows only when an error appears.
    f.error->hide();
    column->addWidget(f.error);
    return f;
}

// Presence decides, not the text: an empty string still shows the line and the red border, and
// only nullopt clears them. The field must come from makeFormField, since its pointers are used
// unchecked.
void setFieldError(const FormField& field, const std::optional<QString>& message)
{
    field.error->setText(message.value_or(QString()));
    field.error->setVisible(message.has_value());
    field.edit->setStyleSheet(fieldStyle(message.has_value()));
}

QPushButton* makePrimaryButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(objectName);
    b->setCursor(Qt::PointingHandCursor);
    b->setMinimumHeight(52);
    // The disabled colours are part of the sheet, so setEnabled(false) alone switches the look.
    b->setStyleSheet(QStringLiteral("QPushButton { background: %1; color: white; border: none; "
                                    "border-radius: 14px; font-size: 15px; font-weight: 700; }"
                                    "QPushButton:disabled { background: %2; color: %3; }")
                         .arg(AppColors::css(AppColors::navy), AppColors::css(AppColors::chipDisabled),
                             AppColors::css(AppColors::muted)));
    return b;
}

} // namespace kivora
