/*
 * Builds the legal page: a banner, regulator tiles that open in place, bullet cards on data
 * protection and tax, and a card of actions. The constructor reads the language once and takes the
 * long texts from LegalTexts, so the page keeps the language it was built in. Privacy and terms go
 * through openSheet(), which shows the text in a sheet over the page; data export and account
 * deletion are handed to the caller's openPage with a page key. The tiles handle their clicks
 * themselves, without signals, and the action callbacks guard against a screen that is gone.
 */
#include "features/settings/presentation/screens/legal_compliance_screen.h"

#include "core/constants/deployment_links.h"
#include "core/services/localization_service.h"
#include "features/settings/presentation/screens/legal_texts.h"
#include "features/settings/presentation/widgets/settings_widgets.h"
#include "shared/theme/app_scroll_behavior.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace kivora {

namespace {

QColor navy()
{
    return QColor::fromRgba(AppColors::navy);
}

// Renders the icon at the display's pixel ratio so it stays sharp, and fixes the label to the
// icon's size so a layout can't stretch it. A caller that wants room around the icon sets a larger
// size afterwards, as the banner's shield does.
QLabel* iconLabel(const QString& icon, int size, QColor color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(MaterialIcons::pixmap(icon, size, color, l->devicePixelRatioF()));
    l->setFixedSize(size, size);
    return l;
}

// A box with 14 px corners that paints its own fill and border. Painting instead of a style sheet
// keeps the colours away from child widgets and lets RegTile swap them at run time through
// setColors().
class RoundedBox : public QWidget {
public:
    RoundedBox(QColor fill, QColor border, QWidget* parent = nullptr)
        : QWidget(parent)
        , fill_(fill)
        , border_(border)
    {
    }
    void setColors(QColor fill, QColor border)
    {
        fill_ = fill;
        border_ = border;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // The half pixel inset centres the 1 px pen inside the widget: in a box 100 wide the
        // outline runs from 0.5 to 99.5, so its sides cover pixels 0 and 99 in full instead of
        // being half cut off.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, fill_);
        p.setPen(QPen(border_, 1));
        p.drawPath(path);
    }

private:
    QColor fill_;
    QColor border_;
};

// One regulator: the header toggles its explanation; tiles open independently.
class RegTile : public RoundedBox {
public:
    RegTile(const LegalTexts::Regulator& item, QWidget* parent)
        : RoundedBox(QColor::fromRgba(AppColors::surface), QColor::fromRgba(AppColors::outline), parent)
    {
        setObjectName(QStringLiteral("regulatorTile_") + QString(item.code).remove(u'-'));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(10);
        header_ = new QWidget(this);
        header_->setCursor(Qt::PointingHandCursor);
        auto* row = new QHBoxLayout(header_);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        auto* square = new QLabel(header_);
        square->setFixedSize(36, 36);
        square->setAlignment(Qt::AlignCenter);
        square->setPixmap(MaterialIcons::pixmap(item.icon, 18, navy(), devicePixelRatioF()));
        square->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 10px; }")
                                  .arg(AppColors::withAlpha(AppColors::navy, 18).name(QColor::HexArgb)));
        row->addWidget(square);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(3);
        QLabel* code = makeTextLabel(item.code, 11, QFont::Bold, QColor::fromRgba(AppColors::onPrimaryContainer), header_);
        code->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 6px; padding: 1px 6px; }")
                                .arg(AppColors::css(AppColors::primaryContainer)));
        code->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
        texts->addWidget(code, 0, Qt::AlignLeft);
        QLabel* name = makeTextLabel(item.name, 14, QFont::DemiBold, navy(), header_);
        name->setWordWrap(true);
        texts->addWidget(name);
        row->addLayout(texts, 1);
        chevron_ = iconLabel(QStringLiteral("expand_more"), 22, QColor::fromRgba(AppColors::muted), header_);
        row->addWidget(chevron_);
        column->addWidget(header_);
        body_ = makeTextLabel(item.text, 13, QFont::Normal, QColor::fromRgba(AppColors::body), this);
        body_->setObjectName(QStringLiteral("regulatorText"));
        body_->setWordWrap(true);
        // Matches open_ = false and the expand_more icon set above; a hidden widget takes no room
        // in the layout, so the closed tile is just its header.
        body_->hide();
        column->addWidget(body_);
    }
    bool isOpen() const { return open_; }
    // Flips open_ and brings text, chevron and colours into line with it. They must change
    // together, as open_ is the one record of the state. Opening tints the tile with navy at alpha
    // 10 and its border at alpha 40 of 255.
    void toggle()
    {
        open_ = !open_;
        body_->setVisible(open_);
        chevron_->setPixmap(MaterialIcons::pixmap(open_ ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
            22, QColor::fromRgba(AppColors::muted), devicePixelRatioF()));
        setColors(open_ ? AppColors::withAlpha(AppColors::navy, 10) : QColor::fromRgba(AppColors::surface),
            open_ ? AppColors::withAlpha(AppColors::navy, 40) : QColor::fromRgba(AppColors::outline));
    }

protected:
    // A click anywhere on the header, its texts included, reaches here.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The header's geometry and the event position are both in the tile's coordinates. The
        // test leaves out the explanation below, so a click on the open text doesn't close the
        // tile.
        if (event->button() == Qt::LeftButton && header_->geometry().contains(event->position().toPoint())) {
            toggle();
            return;
        }
        RoundedBox::mouseReleaseEvent(event);
    }
    // Accepting the press ends it here; the default handler would pass it on to the parent
    // widgets.
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }

private:
    QWidget* header_;
    QLabel* chevron_;
    QLabel* body_;
    bool open_ = false;
};

// Builds a card with a row for each bullet, in the order given. The icon is aligned to the top so
// that it stays beside the first line when the text wraps. An empty list yields a card with
// nothing but its margins.
QWidget* bulletCard(const std::vector<LegalTexts::Bullet>& bullets, QWidget* parent)
{
    auto* card = new RoundedBox(QColor::fromRgba(AppColors::surface), QColor::fromRgba(AppColors::outline), parent);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(12);
    for (const auto& b : bullets) {
        auto* row = new QHBoxLayout;
        row->setSpacing(12);
        row->addWidget(iconLabel(b.icon, 18, QColor::fromRgba(AppColors::tertiary), card), 0, Qt::AlignTop);
        QLabel* text = makeTextLabel(b.text, 13, QFont::Normal, QColor::fromRgba(AppColors::body), card);
        text->setWordWrap(true);
        row->addWidget(text, 1);
        column->addLayout(row);
    }
    return card;
}

// The sheet of a long legal text: opens at three quarters of the window.
class LegalTextSheet : public QWidget {
public:
    LegalTextSheet(const QString& title, const QString& body, int height, QWidget* parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("legalTextSheet"));
        setAttribute(Qt::WA_StyledBackground);
        setStyleSheet(QStringLiteral("#legalTextSheet { background: white; }"));
        // A height of 0 means no minimum: the sheet then takes the size its layout asks for.
        if (height > 0)
            setMinimumHeight(height);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 8, 0, 0);
        column->addWidget(new SheetHandle(this), 0, Qt::AlignHCenter);
        auto* scroll = new QScrollArea(this);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        AppScrollBehavior::apply(scroll);
        // Created without a parent because setWidget() below hands it to the scroll area, which
        // then owns it.
        auto* inner = new QWidget;
        inner->setObjectName(QStringLiteral("legalTextBody"));
        inner->setAttribute(Qt::WA_StyledBackground);
        inner->setStyleSheet(QStringLiteral("#legalTextBody { background: white; }"));
        auto* texts = new QVBoxLayout(inner);
        texts->setContentsMargins(20, 8, 20, 24);
        texts->setSpacing(16);
        QLabel* t = makeTextLabel(title, 18, QFont::Bold, navy(), inner);
        t->setObjectName(QStringLiteral("legalTextTitleLabel"));
        texts->addWidget(t);
        QLabel* b = makeTextLabel(body, 14, QFont::Normal, QColor::fromRgba(AppColors::body), inner);
        b->setObjectName(QStringLiteral("legalTextBodyLabel"));
        b->setWordWrap(true);
        b->setTextInteractionFlags(Qt::TextSelectableByMouse);
        texts->addWidget(b);
        texts->addStretch(1);
        scroll->setWidget(inner);
        column->addWidget(scroll, 1);
    }
};

// A row with icon, label and arrow that runs onTap_ on a left click or on Return or Space. onTap_
// is called without a test, so it must not be empty: an empty std::function would throw.
class ActionTile : public QWidget {
public:
    ActionTile(const QString& icon, const QString& label, std::optional<QColor> color,
        std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // Key events arrive only with focus, so keyPressEvent() depends on this policy.
        setFocusPolicy(Qt::StrongFocus);
        setAccessibleName(label);
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(16, 14, 16, 14);
        row->setSpacing(14);
        // Without a colour the icon and label are navy and the arrow is muted. With one, as for
        // the delete action, all three take it.
        const QColor ink = color.value_or(navy());
        row->addWidget(iconLabel(icon, 20, ink, this));
        row->addWidget(makeTextLabel(label, 14, QFont::DemiBold, ink, this), 1);
        row->addWidget(makeTrailingIcon(QStringLiteral("chevron_right"), color.value_or(QColor::fromRgba(AppColors::muted))));
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // A release outside the tile does nothing, so the user can back out by dragging away.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap_();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Space) {
            onTap_();
            return;
        }
        QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> onTap_;
};

} // namespace

LegalComplianceScreen::LegalComplianceScreen(
    std::function<void()> onBack, std::function<void(const QString& page)> openPage, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("legalComplianceScreen"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#legalComplianceScreen { background: white; }"));
    const bool sw = LocalizationService::isSwahili();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(new SettingsTopBar(tr2("Legal & Compliance", "Kisheria na Uzingatiaji"), std::move(onBack), this));
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("legalScrollArea"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    AppScrollBehavior::apply(scroll);
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("legalContent"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(QStringLiteral("#legalContent { background: white; }"));
    auto* c = new QVBoxLayout(page);
    c->setContentsMargins(20, 8, 20, 32);
    // Gaps are added by hand, since section() needs 22 px above a header but 8 below it.
    c->setSpacing(0);

    auto* banner = new RoundedBox(AppColors::withAlpha(AppColors::navy, 12), AppColors::withAlpha(AppColors::navy, 30), page);
    auto* bannerRow = new QHBoxLayout(banner);
    bannerRow->setContentsMargins(16, 16, 16, 16);
    bannerRow->setSpacing(14);
    QLabel* shield = iconLabel(QStringLiteral("shield"), 22, Qt::white, banner);
    // Replaces the 22 px size set by iconLabel(); the radius of 20 is half of 40 and makes the
    // square a circle.
    shield->setFixedSize(40, 40);
    shield->setAlignment(Qt::AlignCenter);
    shield->setStyleSheet(QStringLiteral("QLabel { background: %1; border-radius: 20px; }").arg(AppColors::css(AppColors::navy)));
    bannerRow->addWidget(shield, 0, Qt::AlignTop);
    auto* bannerTexts = new QVBoxLayout;
    bannerTexts->setSpacing(6);
    QLabel* bt = makeTextLabel(tr2("Kivora is a business record-keeping platform", "Kivora ni jukwaa la kuhifadhi rekodi za biashara"),
        15, QFont::Bold, navy(), banner);
    bt->setWordWrap(true);
    QLabel* bb = makeTextLabel(tr2("Kivora records and organises your financial transactions. We do not hold, transfer, or process funds. We are not a payment institution or bank.",
                                   "Kivora inarekodia na kupanga miamala ya fedha yako. Hatushiki, kuhamisha, wala kusindika fedha. Sisi si taasisi ya malipo au benki."),
        13, QFont::Normal, QColor::fromRgba(AppColors::body), banner);
    bb->setWordWrap(true);
    bannerTexts->addWidget(bt);
    bannerTexts->addWidget(bb);
    bannerRow->addLayout(bannerTexts, 1);
    c->addWidget(banner);

    // Adds a titled block to the page. It captures c and page by reference, so it may be used only
    // within this constructor.
    auto section = [&](const QString& title, QWidget* body) {
        c->addSpacing(22);
        QLabel* h = makeSectionHeader(title, page);
        h->setObjectName(QStringLiteral("legalSectionHeader"));
        c->addWidget(h);
        c->addSpacing(8);
        c->addWidget(body);
    };
    auto* regs = new QWidget(page);
    auto* regColumn = new QVBoxLayout(regs);
    regColumn->setContentsMargins(0, 0, 0, 0);
    regColumn->setSpacing(8);
    for (const auto& r : LegalTexts::regulators(sw))
        regColumn->addWidget(new RegTile(r, regs));
    section(tr2("Regulatory Framework", "Mfumo wa Kisheria"), regs);
    section(tr2("Data Protection", "Ulinzi wa Data"), bulletCard(LegalTexts::dataProtection(sw), page));
    section(tr2("VAT & Tax Information", "Taarifa za VAT na Kodi"), bulletCard(LegalTexts::vatAndTax(sw), page));

    QPointer<LegalComplianceScreen> self(this);
    const QString support = DeploymentLinks::supportEmail();
    const QString deletion = DeploymentLinks::accountDeletionPage();
    // Returns the callback for a tile. Title and body are copied into it now, so the sheet shows
    // the text in the language the page was built with. Nothing awaits the task of openSheet(),
    // which runs on by itself.
    auto sheet = [self](QString title, QString body) {
        return [self, title, body] {
            if (self)
                self->openSheet(title, body);
        };
    };
    // The test of openPage belongs here: ActionTile gets a callable wrapper in either case, so on
    // a screen made without openPage these tiles do nothing when tapped instead of throwing.
    auto page_ = [self, openPage](QString which) {
        return [self, openPage, which] {
            if (self && openPage)
                openPage(which);
        };
    };
    QList<QWidget*> actions;
    auto* privacy = new ActionTile(QStringLiteral("privacy_tip"), tr2("Privacy Policy", "Sera ya Faragha"), std::nullopt,
        sheet(tr2("Privacy Policy", "Sera ya Faragha"), LegalTexts::privacySummary(sw, support, deletion)), nullptr);
    privacy->setObjectName(QStringLiteral("privacyPolicyButton"));
    auto* terms = new ActionTile(QStringLiteral("gavel"), tr2("Terms & Conditions", "Sheria na Masharti"), std::nullopt,
        sheet(tr2("Terms & Conditions", "Sheria na Masharti"), LegalTexts::termsSummary(sw, support)), nullptr);
    terms->setObjectName(QStringLiteral("termsButton"));
    auto* exportData = new ActionTile(QStringLiteral("download"), tr2("Export My Data", "Hamisha Data Yangu"), std::nullopt,
        page_(QStringLiteral("dataExport")), nullptr);
    exportData->setObjectName(QStringLiteral("exportMyDataButton"));
    auto* deleteAccount = new ActionTile(QStringLiteral("delete_forever"), tr2("Delete My Account", "Futa Akaunti Yangu"),
        QColor::fromRgba(AppColors::error), page_(QStringLiteral("deleteAccount")), nullptr);
    deleteAccount->setObjectName(QStringLiteral("deleteMyAccountActionButton"));
    actions << privacy << terms << exportData << deleteAccount;
    section(tr2("Your Rights", "Haki Zako"), makeSettingCard(actions, page));

    c->addSpacing(28);
    QLabel* footer = makeTextLabel(tr2("Kivora — Built for Tanzanian businesses", "Kivora — Imejengwa kwa biashara za Tanzania"),
        12, QFont::Normal, QColor::fromRgba(AppColors::muted), page);
    footer->setAlignment(Qt::AlignCenter);
    c->addWidget(footer);
    c->addStretch(1);
    scroll->setWidget(page);
    column->addWidget(scroll, 1);
}

// Title and body are taken by value so that the coroutine has its own copies across the wait,
// whatever happens to the caller's.
QCoro::Task<void> LegalComplianceScreen::openSheet(QString title, QString body)
{
    const OverlayHost* host = OverlayHost::of(this);
    // Three quarters of the host's height, cut to whole pixels: 801 gives 600. When isWideFor()
    // holds or no host is found it is 0, which LegalTextSheet reads as no minimum.
    const int height = host && !OverlayHost::isWideFor(this) ? int(host->height() * 0.75) : 0;
    AppSheetOptions options;
    options.backgroundColor = Qt::white;
    // The factory copies its values too, and nothing in this method uses `this` after the wait.
    co_await showAppSheet(this, [title, body, height] { return new LegalTextSheet(title, body, height); }, options);
}

} // namespace kivora
