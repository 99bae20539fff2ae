/*
 * Holds two separate widgets, a round cell for one PIN digit and a country flag. In the cell a
 * line edit does the typing: its validator cuts the text to one digit, its textEdited signal moves
 * the focus forward, and an event filter on it handles going back. The flag resolves its code to a
 * key once, at construction, and painting then chooses by that key between a question mark, a
 * drawing made here and an SVG from the system's flag folder. The code table and the SVG renderers
 * are built on first use and shared by all flags.
 */
#include "shared/widgets/kit/pin_and_flag.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"

#include <QFile>
#include <QHash>
#include <QSet>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QSvgRenderer>
#include <QTimer>
#include <QValidator>
#include <QVBoxLayout>

#include <cmath>

namespace kivora {

namespace {

// Keeps ASCII digits only and of them the first: a paste of "a9" gives "9", typing into a cell
// that already holds a digit (not selected) changes nothing.
class OneDigitValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Rewrites the input instead of rejecting it, so the answer is Acceptable even when nothing is
    // left: "12" becomes "1" and "a" becomes empty. The cursor is moved too, since its old place
    // may lie beyond the shortened text.
    State validate(QString& input, int& pos) const override
    {
        QString digits;
        for (const QChar c : std::as_const(input)) {
            // A plain range check, because QChar::isDigit() also accepts digits of other scripts.
            if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
                digits = c;
                break;
            }
        }
        input = digits;
        pos = static_cast<int>(input.size());
        return Acceptable;
    }
};

const QString kFlagFolder = QStringLiteral("/usr/share/iso-flags-svg/country-4x3/");

// Maps three-letter codes to two-letter ones, "TZA" to "TZ", read once from the iso-codes package.
// If the file cannot be opened, the table holds only the entry added by hand below.
const QHash<QString, QString>& alpha3ToAlpha2()
{
    static const QHash<QString, QString> table = [] {
        QHash<QString, QString> t;
        QFile file(QStringLiteral("/usr/share/iso-codes/json/iso_3166-1.json"));
        if (file.open(QIODevice::ReadOnly)) {
            const QJsonArray list = QJsonDocument::fromJson(file.readAll())
                                        .object()
                                        .value(QStringLiteral("3166-1"))
                                        .toArray();
            for (const QJsonValue& v : list) {
                const QJsonObject o = v.toObject();
                t.insert(o.value(QStringLiteral("alpha_3")).toString(),
                    o.value(QStringLiteral("alpha_2")).toString());
            }
        }
        // Kosovo's code is in common use but not assigned by ISO 3166-1, so it is added here.
        t.insert(QStringLiteral("XKX"), QStringLiteral("XK"));
        return t;
    }();
    return table;
}

// The flags' own colours.
constexpr QRgb kFlagRed = 0xFFC8102E;
constexpr QRgb kKosovoBlue = 0xFF244AA5;
constexpr QRgb kKosovoGold = 0xFFD0A650;

// The drawings the flag set lacks, drawn here.
bool drawOwn(QPainter& p, const QString& key, const QRectF& r)
{
    // Returns true when the key was drawn here; false leaves it to the SVG in paintEvent.
    const QColor red = QColor::fromRgba(kFlagRed);
    if (key == QLatin1String("GB-ENG")) {
        p.fillRect(r, Qt::white);
        // Both bars are a fifth of the height thick and centred: 4.8 on a flag 24 high.
        const double bar = r.height() / 5;
        p.fillRect(QRectF(r.center().x() - bar / 2, r.top(), bar, r.height()), red);
        p.fillRect(QRectF(r.left(), r.center().y() - bar / 2, r.width(), bar), red);
        return true;
    }
    if (key == QLatin1String("GB-NIR")) {
        // Saint Patrick's saltire.
        p.fillRect(r, Qt::white);
        p.setPen(QPen(red, r.height() / 6, Qt::SolidLine, Qt::FlatCap));
        p.drawLine(r.topLeft(), r.bottomRight());
        p.drawLine(r.topRight(), r.bottomLeft());
        return true;
    }
    if (key == QLatin1String("XK")) {
        p.fillRect(r, QColor::fromRgba(kKosovoBlue));
        // The outline is given in fractions of the flag and ends where it began, at 0.36 of the
        // width and 0.40 of the height, so it scales with any size.
        QPainterPath land;
        const double w = r.width();
        const double h = r.height();
        land.moveTo(r.left() + 0.36 * w, r.top() + 0.40 * h);
        land.cubicTo(r.left() + 0.45 * w, r.top() + 0.30 * h, r.left() + 0.60 * w,
            r.top() + 0.33 * h, r.left() + 0.64 * w, r.top() + 0.45 * h);
        land.cubicTo(r.left() + 0.66 * w, r.top() + 0.62 * h, r.left() + 0.55 * w,
            r.top() + 0.80 * h, r.left() + 0.47 * w, r.top() + 0.78 * h);
        land.cubicTo(r.left() + 0.38 * w, r.top() + 0.72 * h, r.left() + 0.33 * w,
            r.top() + 0.55 * h, r.left() + 0.36 * w, r.top() + 0.40 * h);
        p.fillPath(land, QColor::fromRgba(kKosovoGold));
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        // Six dots from 0.30 to 0.70 of the width, even about the middle. The sine lifts the inner
        // ones into an arc: the first sits at about 0.23 of the height, the third at about 0.20.
        for (int i = 0; i < 6; ++i) {
            const double x = r.left() + w * (0.30 + 0.08 * i);
            const double y = r.top() + h * (0.24 - 0.04 * std::sin(M_PI * (i + 0.5) / 6));
            p.drawEllipse(QPointF(x, y), h * 0.03, h * 0.03);
        }
        return true;
    }
    return false;
}

} // namespace

// ---- PinDigitBox

PinDigitBox::PinDigitBox(QWidget* parent, int size)
    : QWidget(parent)
    , size_(size)
{
    setObjectName(QStringLiteral("pinDigitBox"));
    setFixedSize(size_, size_);
    edit_ = new QLineEdit(this);
    edit_->setObjectName(QStringLiteral("pinDigitLineEdit"));
    edit_->setEchoMode(QLineEdit::Password);
    edit_->setValidator(new OneDigitValidator(edit_));
    edit_->setAlignment(Qt::AlignCenter);
    edit_->setInputMethodHints(Qt::ImhDigitsOnly | Qt::ImhNoPredictiveText | Qt::ImhSensitiveData);
    edit_->setContextMenuPolicy(Qt::NoContextMenu);
    // A masked cell shows nothing a screen reader could name it by.
    edit_->setAccessibleName(LocalizationService::tr(QStringLiteral("PIN digit"), QStringLiteral("Tarakimu ya PIN")));
    // "•" as the mask, through the style's password character.
    edit_->setStyleSheet(QStringLiteral(
        "QLineEdit { background: transparent; border: none; padding: 0; min-height: 0;"
        " color: %1; font-size: 24px; font-weight: 800; lineedit-password-character: 8226; }")
                             .arg(AppColors::css(AppColors::navy)));
    QFont f = AppTheme::font(TextStyle::displaySmall);
    f.setWeight(QFont::ExtraBold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    edit_->setFont(f);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(edit_);
    // Focus given to the cell lands in its line edit.
    setFocusProxy(edit_);
    edit_->installEventFilter(this);
    // textEdited fires for the user's edits only, so the clear() that a neighbour calls on
    // Backspace does not set off onEdited.
    connect(edit_, &QLineEdit::textEdited, this, &PinDigitBox::onEdited);
}

// The focus policy changes as well, so a read-only cell is passed over by Tab and clicks.
void PinDigitBox::setReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    edit_->setReadOnly(readOnly);
    edit_->setFocusPolicy(readOnly ? Qt::NoFocus : Qt::StrongFocus);
}

void PinDigitBox::onEdited(const QString& text)
{
    // Deleting the digit also arrives here, with empty text, and must not move on.
    if (readOnly_ || text.isEmpty())
        return;
    if (next_)
        next_->lineEdit()->setFocus(Qt::TabFocusReason);
    else if (!last_)
        focusNextChild();
    // Reports only that the last cell received a digit; whether the earlier ones are filled is for
    // the receiver to check.
    if (last_ && onCompleted)
        onCompleted();
}

// Sees the line edit's events before it does. Returning false lets the edit handle them as usual;
// true, at the end, means the key is used up.
bool PinDigitBox::eventFilter(QObject* watched, QEvent* event)
{
    // The ring is painted by this widget, not by the edit that holds the focus, so it needs its
    // own repaint.
    if (watched == edit_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut))
        update();
    if (watched != edit_ || event->type() != QEvent::KeyPress || readOnly_)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Backspace && key->key() != Qt::Key_Delete)
        return false;
    // A filled cell deletes its own digit. A held key stops at the first empty cell instead of
    // wiping the whole PIN.
    if (key->isAutoRepeat() || !edit_->text().isEmpty())
        return false;
    // With 4, 7 and an empty third cell, Backspace in the third clears the 7 and moves there; the
    // next one clears the 4.
    if (previous_ && !previous_->digit().isEmpty())
        previous_->lineEdit()->clear();
    if (previous_)
        previous_->lineEdit()->setFocus(Qt::BacktabFocusReason);
    else
        focusPreviousChild();
    return true;
}

void PinDigitBox::showEvent(QShowEvent*)
{
    // Runs for the first show only, so showing the cell again does not pull the focus back. The
    // zero timer waits until the current show has been dealt with.
    if (autofocus_ && !autofocused_) {
        autofocused_ = true;
        QPointer<PinDigitBox> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->isVisible())
                self->edit_->setFocus(Qt::OtherFocusReason);
        });
    }
}

void PinDigitBox::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool focused = edit_->hasFocus();
    // The inset of 1.5 keeps the 2 wide focus ring, which reaches 1 beyond its path, inside the
    // widget.
    const QRectF circle = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
    if (focused) {
        p.setBrush(AppColors::withAlpha(AppColors::primary, qRound(255 * 0.08)));
        p.setPen(QPen(QColor::fromRgba(AppColors::primary), 2));
    } else {
        p.setBrush(QColor::fromRgba(AppColors::surface));
        QColor border = QColor::fromRgba(AppColors::outline);
        border.setAlphaF(0.6);
        p.setPen(QPen(border, 1.5));
    }
    p.drawEllipse(circle);
}

// ---- FlagIcon

FlagIcon::FlagIcon(const QString& countryCode, int size, QWidget* parent)
    : QWidget(parent)
    , key_(keyFor(countryCode))
    , size_(size)
{
    setObjectName(QStringLiteral("flagIcon"));
    setFixedSize(sizeHint());
    setAccessibleName(countryCode.toUpper());
}

// Gives the key that paintEvent draws by, empty for an unknown code. Keys starting with an
// underscore are file names in the flag folder as they stand.
QString FlagIcon::keyFor(const QString& countryCode)
{
    QString code = countryCode.trimmed().toUpper();
    if (code == QLatin1String("GB-ENG") || code == QLatin1String("GB-NIR"))
        return code;
    if (code == QLatin1String("GB-SCT"))
        return QStringLiteral("_scotland");
    if (code == QLatin1String("GB-WLS"))
        return QStringLiteral("_wales");
    // An unknown three-letter code yields an empty string, which the length check below turns away
    // before at() is called.
    if (code.size() == 3)
        code = alpha3ToAlpha2().value(code);
    if (code.size() != 2 || !code.at(0).isLetter() || !code.at(1).isLetter())
        return {};
    // Returned before the table and file checks because drawOwn paints it; "XKX" arrives here as
    // "XK" too.
    if (code == QLatin1String("XK"))
        return code;
    // Only assigned codes: the drawing set also holds placeholders such as "ZZ".
    static const QSet<QString> assigned(alpha3ToAlpha2().cbegin(), alpha3ToAlpha2().cend());
    // The set comes from the iso-codes table, so without that file the remaining two-letter codes
    // end here and show the question mark.
    if (!assigned.contains(code))
        return {};
    // Codes are checked to be two letters before they name a file.
    if (!QFile::exists(kFlagFolder + code.toLower() + QStringLiteral(".svg")))
        return {};
    return code;
}

QSize FlagIcon::sizeHint() const
{
    // A size of 24 gives 32 by 24; 20 gives 26.67, rounded to 27.
    return { static_cast<int>(std::round(size_ * 4.0 / 3.0)), size_ };
}

void FlagIcon::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = rect();
    const double radius = size_ / 6.0;
    QPainterPath clip;
    clip.addRoundedRect(r, radius, radius);
    p.setClipPath(clip);
    if (key_.isEmpty()) {
        p.fillRect(r, Qt::white);
        // The clip is lifted so that it does not shave the border, whose half-pixel inset puts the
        // line on whole pixels.
        p.setClipping(false);
        p.setPen(QPen(QColor::fromRgba(AppColors::outline), 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        MaterialIcons::paint(p, r, QStringLiteral("question_mark"), QColor::fromRgba(AppColors::muted),
            size_ * 0.6);
        return;
    }
    if (drawOwn(p, key_, r))
        return;
    // One renderer for each key, kept until the program ends, so a list repeating a flag parses
    // its SVG once. The reference points into the hash, and assigning to it stores the new
    // renderer.
    static QHash<QString, QSvgRenderer*> renderers;
    QSvgRenderer*& renderer = renderers[key_];
    if (!renderer)
        renderer = new QSvgRenderer(kFlagFolder + (key_.startsWith(QLatin1Char('_')) ? key_ : key_.toLower())
            + QStringLiteral(".svg"));
    renderer->render(&p, r);
}

} // namespace kivora
