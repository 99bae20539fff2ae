/*
 * Shows the signed-in user's businesses as rows or, on a wide window, as tiles, and lets them be
 * searched, added, edited, switched and deleted. Data runs one way: reload() fetches the profile
 * into `profile_` and `all_`, render() refreshes the frame, and renderBody() narrows `all_` to
 * `listed_`, then `shown_`, and builds a fresh body widget from it. Taps come back as coroutines
 * that check the connection, call BusinessSwitchService or the form, and end in another reload.
 * Since the screen can be destroyed while such a coroutine waits, they test a QPointer to it
 * before touching members again.
 */
#include "features/business/presentation/manage_businesses_screen.h"

#include "core/providers/client_providers.h"
#include "core/session/session_providers.h"
#include "core/services/localization_service.h"
#include "core/services/online_guard.h"
#include "core/sync/sync_providers.h"
#include "features/business/data/business_providers.h"
#include "features/business/data/business_switch_providers.h"
#include "features/business/domain/manage_businesses_logic.h"
#include "features/business/presentation/business_form_sheet.h"
#include "features/business/presentation/widgets/business_logo_view.h"
#include "features/onboarding/presentation/screens/business_type_table.h"
#include "core/utils/responsive.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/kit/nav_bar_lift.h"
#include "shared/widgets/kit/pos_tile.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/kit/double_tap_button.h"
#include "shared/widgets/skeleton/skeletons.h"
#include "shared/widgets/toast/app_notification.h"

#include <QGraphicsDropShadowEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kivora {

namespace {

// Colours as 0xAARRGGBB: 0xFF0D1B3E is alpha FF, red 0D, green 1B, blue 3E. They go through
// QColor::fromRgba, which keeps the alpha byte, whereas the plain QColor(QRgb) constructor ignores
// it.
constexpr QRgb kNavy = 0xFF0D1B3E;
constexpr QRgb kOrange = 0xFFD97706;
constexpr QRgb kRed = 0xFFDC2626;

// The kit's plain-text label; the colour also as a style rule, which the application's style
// sheet would otherwise override.
QLabel* textLabel(
    const QString& text, int pixelSize, const QString& color, bool bold, QWidget* parent)
{
    QLabel* label = makeTextLabel(
        text, pixelSize, bold ? QFont::Bold : QFont::Normal, QColor(color), parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    return label;
}

// One line of outside text, cut with an ellipsis to the width it gets.
class OneLineLabel : public QLabel {
public:
    OneLineLabel(const QString& text, int pixelSize, const QString& color, bool bold, QWidget* parent)
        : QLabel(parent)
        , full_(text)
    {
        // Names come from stored data. With QLabel's default automatic format, a name containing
        // tags would be rendered as rich text instead of shown as typed.
        setTextFormat(Qt::PlainText);
        QFont f = font();
        f.setPixelSize(pixelSize);
        f.setWeight(bold ? QFont::Bold : QFont::Normal);
        setFont(f);
        setStyleSheet(QStringLiteral("color: %1;").arg(color));
        setText(full_);
        // The text must not influence the width: with an ordinary policy a long name would ask for
        // its full length and push the row wider. Ignored makes the label take what the layout has
        // left, and the zero minimum width below lets it shrink past the text.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    }
    const QString& fullText() const { return full_; }
    QSize minimumSizeHint() const override { return { 0, QLabel::minimumSizeHint().height() }; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        // The cut is made from `full_`, not from the label's current text, so widening the window
        // brings the lost letters back. Calling setText() here does not set off a resize loop,
        // because the horizontal policy ignores the text's width.
        setText(fontMetrics().elidedText(full_, Qt::ElideRight, width()));
    }

private:
    QString full_;
};

// The 46-point logo circle: the picture at the business's address, else its initial letter.
// A stored business type as the current language reads it.
QString typeLabel(const QString& stored)
{
    // The language is read at the time of the call, so a label that is already built keeps its
    // wording until the body is rebuilt.
    return BusinessTypeTable::labelFor(stored, LocalizationService::isSwahili());
}

// Shared by the rows and the actions sheet. The disc colours are set before setBusiness(), and
// with `active` false the view keeps its own default colours.
BusinessLogoView* logoCircle(const ManagedBusiness& b, bool active, QWidget* parent)
{
    auto* logo = new BusinessLogoView(46, parent);
    logo->setObjectName(QStringLiteral("businessLogo_") + b.id);
    // On the navy disc of the active business the letter is amber, so that it shows.
    if (active)
        logo->setDiscColors(QColor(0x0D, 0x1B, 0x3E), QColor(0xFF, 0xC1, 0x07));
    logo->setBusiness(b.name, b.logoUrl);
    return logo;
}

// One listed business.
class BusinessRow : public DoubleTapButton {
public:
    // Lays the logo, the texts and a trailing icon inside the button itself. The row sets no
    // gestures: buildRows() fills in onTap and onDoubleTap through wireGestures(). `online` picks
    // only the icon, a chevron or a lock, and `last` drops the dividing line under the final row.
    BusinessRow(const ManagedBusiness& b, bool active, bool online, bool last, QWidget* parent)
        : DoubleTapButton(parent)
    {
        setObjectName(QStringLiteral("businessRow_") + b.id);
        setAccessibleName(b.name);
        setFlat(true);
        // The height goes in the sheet: the application's button rule would override setMinimumHeight.
        setStyleSheet(QStringLiteral("QPushButton { background: white; border: none; border-radius: 0;"
                                     " min-height: 74px; padding: 0;"
                                     " border-bottom: %1; text-align: left; }"
                                     " QPushButton:focus { background: #F8FAFC; }")
                          .arg(last ? QStringLiteral("none") : QStringLiteral("1px solid #EEF2F7")));
        auto* line = new QHBoxLayout(this);
        line->setContentsMargins(20, 14, 20, 14);
        line->setSpacing(12);
        line->addWidget(logoCircle(b, active, this));
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        texts->addWidget(new OneLineLabel(b.name, 14, QStringLiteral("#0D1B3E"), true, this));
        // The subtitle helper takes a whole business, so a copy is given the translated category.
        // `b` keeps the stored value.
        ManagedBusiness shownAs = b;
        shownAs.category = typeLabel(b.category);
        const QString subtitle = ManageBusinessesLogic::subtitle(shownAs);
        if (!subtitle.isEmpty())
            texts->addWidget(new OneLineLabel(subtitle, 12, QStringLiteral("#64748B"), false, this));
        line->addLayout(texts, 1);
        auto* trailing = new QLabel(this);
        trailing->setPixmap(MaterialIcons::pixmap(
            online ? QStringLiteral("chevron_right") : QStringLiteral("lock"), 20,
            QColor(0x94, 0xA3, 0xB8)));
        line->addWidget(trailing);
        // Child labels would otherwise receive the mouse presses meant for the button around them.
        // The search covers nested children but only those that exist by now, so a label added to
        // the row must be created above this loop.
        for (QLabel* l : findChildren<QLabel*>())
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
};

} // namespace

// The order matters: render() uses the pill, banner, skeleton, page and body slot without null
// checks, so these are built before the listeners are attached and before the first render. The
// first render() draws the state before any answer, then reload() starts the fetch. Its task is
// not awaited; a QCoro task starts at once and runs on after the returned object is dropped.
ManageBusinessesScreen::ManageBusinessesScreen(ProviderContainer& container, QWidget* parent)
    : QWidget(parent)
    , container_(container)
{
    setObjectName(QStringLiteral("manageBusinessesScreen"));
    // A QWidget subclass does not paint a style sheet background by itself; without this attribute
    // the white rule below would have no effect.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#manageBusinessesScreen { background: white; }"));

    // The page once a profile is there: header, offline banner, then the list or grid.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("manageBusinessesContent"));
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* title = textLabel(tr2("Businesses", "Biashara"), 30, QStringLiteral("white"), true, nullptr);
    QFont titleFont = title->font();
    titleFont.setWeight(QFont::ExtraBold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.5);
    title->setFont(titleFont);
    searchButton_ = new HeaderIconButton(QStringLiteral("search"), tr2("Search", "Tafuta"));
    searchButton_->setObjectName(QStringLiteral("businessSearchButton"));
    searchButton_->onTap = [this] { setSearchOpen(!searchOpen_); };
    searchField_ = new HeaderSearchField(
        tr2("Search by name or category…", "Tafuta kwa jina au kategoria…"));
    searchField_->setObjectName(QStringLiteral("businessSearchField"));
    // Typing rebuilds the body only. The count and the banner do not depend on the search text, so
    // the full render() is not needed.
    connect(searchField_, &HeaderSearchField::changed, this, [this](const QString& text) {
        searchField_->setShowClear(!text.isEmpty());
        renderBody();
    });
    // The zero is a placeholder; render() replaces it with the size of `all_`.
    pill_ = new HeaderStatsPill({ HeaderPillStat { tr2("Businesses", "Biashara"), QStringLiteral("0"),
        QColor::fromRgba(kNavy) } });
    pill_->setObjectName(QStringLiteral("businessCountPill"));
    header_ = new DarkHeaderShell(title, searchButton_, pill_, searchField_);
    column->addWidget(header_);
    column->addSpacing(4);

    banner_ = new QWidget;
    auto* pad = new QVBoxLayout(banner_);
    pad->setContentsMargins(16, 0, 16, 8);
    auto* box = new QWidget(banner_);
    box->setObjectName(QStringLiteral("offlineBusinessBanner"));
    box->setAttribute(Qt::WA_StyledBackground);
    box->setStyleSheet(QStringLiteral("#offlineBusinessBanner { background: rgba(217,119,6,0.10);"
                                      " border: 1px solid rgba(217,119,6,0.30); border-radius: 12px; }"));
    auto* line = new QHBoxLayout(box);
    auto* lock = new QLabel(box);
    lock->setPixmap(MaterialIcons::pixmap(QStringLiteral("lock"), 18, QColor::fromRgba(kOrange)));
    line->addWidget(lock, 0, Qt::AlignTop);
    auto* text = textLabel(
        tr2("Offline: only your active business is shown. Other businesses and changes are "
            "available once you reconnect.",
            "Nje ya mtandao: biashara yako inayotumika pekee ndiyo inaonyeshwa. Biashara "
            "nyingine na mabadiliko yatapatikana ukirudi mtandaoni."),
        13, QStringLiteral("#92400E"), false, box);
    text->setWordWrap(true);
    line->addWidget(text, 1);
    pad->addWidget(box);
    banner_->hide();
    column->addWidget(banner_);

    bodySlot_ = new QVBoxLayout;
    bodySlot_->setContentsMargins(0, 0, 0, 0);
    column->addLayout(bodySlot_, 1);

    page_ = page;
    // Hidden until render() finds that an answer is in and the skeleton is no longer on show.
    page->hide();
    skeleton_ = new SmartSkeleton(SkeletonBusinessList(), page, this, 250, 180);
    // The page with the floating "Add Business" button over its lower right corner.
    auto* outer = new QGridLayout(this);
    // Skeleton and button share grid cell (0, 0), which is what makes the button float. `corner`
    // is created later and so stacks above the page, and its alignment keeps it at its own size,
    // leaving the rest of the list free to receive clicks.
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(skeleton_, 0, 0);
    auto* add = new QPushButton(MaterialIcons::icon(QStringLiteral("add_business"), 20, QColor::fromRgba(kNavy)),
        tr2("Add Business", "Ongeza Biashara"));
    add->setObjectName(QStringLiteral("addBusinessButton"));
    auto* lift = new QGraphicsDropShadowEffect(add);
    lift->setBlurRadius(10);
    lift->setOffset(0, 3);
    lift->setColor(QColor(0, 0, 0, 60));
    add->setGraphicsEffect(lift);
    connect(add, &QPushButton::clicked, this, [this] { addBusiness(); });
    auto* fab = new NavAwareFab(add);
    auto* corner = new QWidget(this);
    auto* cornerPad = new QVBoxLayout(corner);
    cornerPad->setContentsMargins(0, 0, 16, 16);
    cornerPad->addWidget(fab);
    outer->addWidget(corner, 0, 0, Qt::AlignRight | Qt::AlignBottom);

    // The form does not touch the screen's data directly; it gets three callbacks: refresh the
    // list, ask whether a delete is allowed, and run the delete. They capture `this`.
    form_ = new BusinessFormFlow(container_, this,
        BusinessFormHooks { [this] { return reload(); }, [this] { return ensureCanDeleteBusiness(); },
            [this](QString id) { return deleteBusiness(std::move(id)); } });
    form_->loadLookups();

    // A change of connection redraws from the profile already held, without a new fetch: the list
    // is filtered again, the banner toggles and the icons change.
    container_.listen(isOnlineProvider, this, [this](const auto&, const auto&) { render(); });
    BusinessSwitchService* switches = container_.read(businessSwitchServiceProvider);
    // Rows and tiles take their enabled state when they are built, so both the start and the end
    // of a business change need a redraw.
    connect(switches, &BusinessSwitchService::busyChanged, this, [this] { render(); });
    render();
    reload();
}

bool ManageBusinessesScreen::online() const
{
    return container_.read(isOnlineProvider);
}

// Opens or closes the search field and keeps the icon, the header and the list in step. Opening
// needs no redraw, because closing has emptied the field and an empty search hides nothing.
void ManageBusinessesScreen::setSearchOpen(bool open)
{
    if (open == searchOpen_)
        return;
    // Set before the field is cleared below, so a redraw set off by the clearing already ignores
    // the search text.
    searchOpen_ = open;
    searchButton_->setIcon(open ? QStringLiteral("close") : QStringLiteral("search"));
    searchButton_->setActive(open);
    header_->setShowSearch(open);
    if (open) {
        searchField_->setFocus();
        return;
    }
    searchField_->clear();
    searchField_->setShowClear(false);
    // Called directly so that the full list returns whether or not clear() reports a change.
    renderBody();
}

// Rebuilds the body only when the width class flips. `wide_` holds the class the current body was
// built for and is updated in renderBody(), so resizing within one class keeps the widgets and
// their scroll position.
void ManageBusinessesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (Responsive::isWide(QSizeF(size())) != wide_)
        renderBody();
}

// Fetches the profile again and redraws. Calls may overlap, for instance the first load and the
// one after a switch; the newest call wins.
QCoro::Task<void> ManageBusinessesScreen::reload()
{
    QPointer<ManageBusinessesScreen> self(this);
    // Each call takes a number and keeps its answer only if no later call has begun. With two
    // reloads numbered 1 and 2, the answer to the first finds `generation_` at 2 and is dropped,
    // even if it arrives last. It is raised before the user check, so a call made with nobody
    // signed in also cancels a pending answer.
    const quint64 generation = ++generation_;
    const std::optional<QString> uid = container_.read(currentUserIdProvider);
    if (!uid) {
        loaded_ = true;
        render();
        co_return;
    }
    // The second argument says whether there is already something to show, which is true once an
    // earlier fetch has delivered a profile.
    skeleton_->setState(true, profile_.has_value());
    // Held by value in the coroutine's frame, so it stays alive through the await even if the
    // screen is destroyed meanwhile.
    const BusinessProfileRepository repository
        = container_.read(businessProfileRepositoryProvider);
    const std::optional<QVariantMap> profile = co_await repository.fetchForManaging(*uid);
    // `self` is tested first because `generation_` belongs to the screen and cannot be read once
    // that is gone.
    if (!self || generation != generation_)
        co_return;
    profile_ = profile;
    all_ = BusinessEntries::forManaging(profile_);
    loaded_ = true;
    render();
}

// Full refresh, for when the data, the connection or the busy state changed; renderBody() alone
// does for search and width.
void ManageBusinessesScreen::render()
{
    // Counts `all_`, so neither the offline filter nor a search alters the number: with three
    // businesses and a search matching one, the pill still reads 3.
    pill_->setStats({ HeaderPillStat { tr2("Businesses", "Biashara"), QString::number(all_.size()),
        QColor::fromRgba(kNavy) } });
    banner_->setVisible(!online());
    renderBody();
    // No profile and none coming (nobody signed in, or the read and the cache failed) still
    // shows the page, with its empty state. Until the first answer the page stays empty.
    skeleton_->setState(!loaded_, loaded_);
    if (loaded_ && !skeleton_->isSkeletonShown())
        page_->show();
}

// Derives everything the body needs from `all_`, `profile_`, the connection and the search, then
// replaces the old body. The results are kept in `listed_`, `shown_` and `wide_`, which the
// builders and resizeEvent() read.
void ManageBusinessesScreen::renderBody()
{
    const bool isOnline = online();
    const std::optional<QString> activeId = BusinessEntries::selectedBusinessId(profile_);
    listed_ = ManageBusinessesLogic::listed(all_, activeId, isOnline);
    // The field's text counts only while the search is open; otherwise an empty string is passed.
    shown_ = ManageBusinessesLogic::matching(listed_, searchOpen_ ? searchField_->text() : QString());
    wide_ = Responsive::isWide(QSizeF(size()));
    const bool busy = container_.read(businessSwitchServiceProvider)->isBusy();

    QWidget* body = nullptr;
    // The tests run from general to specific. Without the first, a screen still waiting would
    // claim there are no businesses. Testing `listed_` before `shown_` keeps "none at all" apart
    // from "none match": two listed businesses and a search for neither reach the third branch.
    if (!loaded_) {
        body = new QWidget;
    } else if (listed_.empty()) {
        body = new EmptyState(QStringLiteral("storefront"),
            tr2("No businesses yet", "Bado hakuna biashara"),
            tr2("Tap \"Add Business\" below to add your first business.",
                "Bonyeza \"Ongeza Biashara\" hapa chini kuongeza biashara yako ya kwanza."));
    } else if (shown_.empty()) {
        body = new EmptyState(QStringLiteral("search_off"),
            tr2("No businesses match your search", "Hakuna biashara inayolingana na utafutaji wako"),
            tr2("Try another name or category.", "Jaribu jina au kategoria nyingine."));
        body->setObjectName(QStringLiteral("businessSearchEmpty"));
    } else {
        body = wide_ ? buildTiles(activeId, isOnline, busy) : buildRows(activeId, isOnline, busy);
    }
    // Null on the first call. The delete is deferred because this can run inside a handler of a
    // widget in the old body, for example when a double tap starts a switch and the busy signal
    // triggers a redraw.
    if (body_) {
        // Hidden now: until the deferred delete runs it would still be painted under the new list.
        body_->hide();
        body_->deleteLater();
    }
    body_ = body;
    bodySlot_->addWidget(body_);
    // At once, not at the layout's queued show, so the new list is the one drawn next.
    body_->show();
}

// Fills the two callbacks of a row or tile. The connection is checked when the tap happens, not
// when the widget was built. `id` is copied into the closures, so they do not depend on `shown_`,
// which the next renderBody() replaces.
void ManageBusinessesScreen::wireGestures(
    std::function<void()>& onTap, std::function<void()>& onDoubleTap, const QString& id)
{
    // Rows and tiles alike: online a tap opens the actions, a double tap switches; offline nothing.
    QPointer<ManageBusinessesScreen> self(this);
    onTap = [self, id] {
        if (self && self->online())
            self->openActions(id);
    };
    onDoubleTap = [self, id] {
        if (self && self->online())
            self->switchToBusiness(id);
    };
}

QWidget* ManageBusinessesScreen::buildRows(const std::optional<QString>& activeId, bool isOnline, bool busy)
{
    auto* scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("businessRows"));
    // Makes the content follow the viewport's width, from which the one-line labels get the width
    // they are cut to.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("businessRowsContent"));
    content->setStyleSheet(QStringLiteral("#businessRowsContent { background: white; }"));
    auto* column = new QVBoxLayout(content);
    // Room under the last row so the floating button never covers it.
    column->setContentsMargins(0, 0, 0, 120);
    column->setSpacing(0);
    for (size_t i = 0; i < shown_.size(); ++i) {
        const ManagedBusiness& b = shown_[i];
        auto* row = new BusinessRow(b, activeId && *activeId == b.id, isOnline, i + 1 == shown_.size(), content);
        // While a change runs the rows accept no input, so a second switch or delete cannot be
        // started from them.
        row->setEnabled(!busy);
        wireGestures(row->onTap, row->onDoubleTap, b.id);
        column->addWidget(row);
    }
    // Takes up the spare height, so a short list stays at the top instead of spreading over the
    // page.
    column->addStretch(1);
    scroll->setWidget(content);
    return scroll;
}

QWidget* ManageBusinessesScreen::buildTiles(const std::optional<QString>& activeId, bool isOnline, bool busy)
{
    QPointer<ManageBusinessesScreen> self(this);
    // A copy for the builder below, which captures by value: the grid may call it after this
    // method has returned and `shown_` has changed. Index and count thus refer to the same list.
    const std::vector<ManagedBusiness> shown = shown_;
    return new PosTileGrid(
        static_cast<int>(shown.size()),
        [=](int index) -> QWidget* {
            const ManagedBusiness& b = shown[static_cast<size_t>(index)];
            const bool active = activeId && *activeId == b.id;
            PosTile::Spec spec;
            // A tile without a name falls back to the general word; the rows show the stored name
            // as it is.
            spec.name = b.name.isEmpty() ? tr2("Business", "Biashara") : b.name;
            spec.imageUrl = b.logoUrl;
            if (!b.category.isEmpty())
                spec.subtitle = typeLabel(b.category);
            // The tile's amount line carries the place of business here, in the body text colour.
            spec.amount = b.placeOfBusiness;
            spec.amountColor = QColor::fromRgba(AppColors::body);
            // The active business is marked even offline. For the others the footer says what a
            // double tap does, or that they can be reached online.
            if (active) {
                spec.footer = tr2("Active business", "Biashara inayotumika");
                spec.footerColor = QColor::fromRgba(KitColors::green);
            } else {
                spec.footer = isOnline ? tr2("Double-tap to switch", "Gusa mara mbili kubadili")
                                       : tr2("Available online", "Inapatikana mtandaoni");
            }
            spec.selected = active;
            // Only while a change runs, so that nothing starts a second one.
            spec.disabled = busy;
            auto* tile = new PosTile(spec, nullptr, BusinessLogoView::loadPolicy());
            tile->setObjectName(QStringLiteral("businessTile_") + b.id);
            // Offline a tile does nothing, so it does not look tappable either.
            if (self && isOnline)
                self->wireGestures(tile->onTap, tile->onDoubleTap, b.id);
            return tile;
        },
        QMargins(16, 4, 16, 120));
}

// Makes another business the active one. `id` is taken by value so that it lives in the
// coroutine's frame: the row whose closure supplied it may be deleted during an await.
QCoro::Task<void> ManageBusinessesScreen::switchToBusiness(QString id)
{
    QPointer<ManageBusinessesScreen> self(this);
    id = id.trimmed();
    const std::optional<QString> activeId = BusinessEntries::selectedBusinessId(profile_);
    // A blank id, or a double tap on the business that is already active, ends here without a
    // connection check or a message.
    if (id.isEmpty() || (activeId && *activeId == id))
        co_return;
    const bool isOnline = co_await OnlineGuard::ensureOnline(QPointer<QObject>(this));
    // Checked after the await, since the screen may have closed or the user signed out in the
    // meantime.
    if (!self || !isOnline || !container_.read(currentUserIdProvider))
        co_return;
    // Looked up before the switch for the success message, because the reload that follows
    // replaces `all_`. It stays empty if the id is not listed.
    QString name;
    for (const ManagedBusiness& b : all_) {
        if (b.id == id)
            name = b.name;
    }
    BusinessSwitchService* switches = container_.read(businessSwitchServiceProvider);
    auto change = switches->switchTo(id, activeId.value_or(QString()), std::nullopt);
    const BusinessChange outcome = co_await std::move(change);
    if (!self)
        co_return;
    if (outcome == BusinessChange::done) {
        // The list is refreshed first, so the new business is already marked when the message
        // appears. The reload is itself an await, hence the second test of `self`.
        co_await reload();
        if (self)
            AppNotification::success(this, BusinessSwitchService::switchedText(name));
    } else if (outcome == BusinessChange::failed || outcome == BusinessChange::timedOut) {
        // A timeout gets the same text as a failure. Outcomes other than these and success end
        // without a message from this screen.
        AppNotification::error(this, BusinessSwitchService::switchFailureText(BusinessChange::failed));
    }
}

// Opens the sheet with edit and delete for one business and carries out the choice after it has
// closed. The buttons only close the sheet with a word, "edit" or "delete"; dismissing it matches
// neither, so nothing happens.
QCoro::Task<void> ManageBusinessesScreen::openActions(QString id)
{
    QPointer<ManageBusinessesScreen> self(this);
    const bool isOnline = co_await OnlineGuard::ensureOnline(QPointer<QObject>(this));
    if (!self || !isOnline)
        co_return;
    // A copy rather than a pointer into `all_`, since a reload during the sheet may replace that
    // vector. The content builder takes its own copy as well.
    ManagedBusiness business;
    for (const ManagedBusiness& b : all_) {
        if (b.id == id)
            business = b;
    }
    const std::optional<QVariant> choice = co_await showAppSheet(
        this,
        [business]() -> QWidget* {
            auto* content = new QWidget;
            content->setObjectName(QStringLiteral("businessActionsSheet"));
            auto* column = new QVBoxLayout(content);
            column->setContentsMargins(20, 8, 20, 20);
            auto* top = new QHBoxLayout;
            top->addWidget(logoCircle(business, false, content));
            auto* names = new QVBoxLayout;
            names->addWidget(new OneLineLabel(business.name, 16, QStringLiteral("#0D1B3E"), true, content));
            if (!business.category.isEmpty())
                names->addWidget(textLabel(typeLabel(business.category), 12, QStringLiteral("#64748B"), false, content));
            top->addLayout(names, 1);
            column->addLayout(top);
            auto* edit = new QPushButton(
                MaterialIcons::icon(QStringLiteral("edit"), 20, QColor::fromRgba(AppColors::primary)),
                tr2("Edit business", "Hariri biashara"), content);
            edit->setObjectName(QStringLiteral("editBusinessButton"));
            edit->setAccessibleDescription(
                tr2("Update details, logo and contacts", "Sasisha maelezo, nembo na mawasiliano"));
            edit->setFlat(true);
            edit->setProperty("variant", QStringLiteral("text"));
            edit->setStyleSheet(QStringLiteral("QPushButton { color: #0D1B3E; text-align: left; font-weight: bold;"
                                               " min-height: 48px; padding: 0 4px; }"));
            // The button is passed to closeOf() to identify the overlay to close, and the string
            // becomes the sheet's result, read below as `choice`.
            QObject::connect(edit, &QPushButton::clicked, edit,
                [edit] { OverlayEntry::closeOf(edit, QStringLiteral("edit")); });
            column->addWidget(edit);
            auto* remove = new QPushButton(
                MaterialIcons::icon(QStringLiteral("delete"), 20, QColor::fromRgba(kRed)),
                tr2("Delete business", "Futa biashara"), content);
            remove->setObjectName(QStringLiteral("deleteBusinessButton"));
            remove->setAccessibleDescription(
                tr2("Permanently remove this business", "Futa biashara hii kudumu"));
            remove->setFlat(true);
            remove->setMinimumHeight(48);
            remove->setProperty("variant", QStringLiteral("text"));
            remove->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; text-align: left; font-weight: bold;"
                                                 " min-height: 48px; padding: 0 4px; }"));
            QObject::connect(remove, &QPushButton::clicked, remove,
                [remove] { OverlayEntry::closeOf(remove, QStringLiteral("delete")); });
            column->addWidget(remove);
            return content;
        },
        AppSheetOptions { Qt::white, true });
    // Both follow-ups get the id, not the copied business, so they look at `all_` as it stands
    // once the sheet has closed.
    if (self && choice && choice->toString() == QLatin1String("delete"))
        co_await deleteBusiness(id);
    else if (self && choice && choice->toString() == QLatin1String("edit"))
        co_await editBusiness(id);
}

// Opens the form without a business, unlike editBusiness(), which passes the one to change. The
// list is refreshed through the reload hook given to the form.
QCoro::Task<void> ManageBusinessesScreen::addBusiness()
{
    co_await form_->open(profile_);
}

QCoro::Task<void> ManageBusinessesScreen::editBusiness(QString id)
{
    for (const ManagedBusiness& b : all_) {
        if (b.id == id) {
            co_await form_->open(profile_, b);
            // Leaving straight after the await is required: the form can call reload() through its
            // hook, which replaces `all_`, and stepping the loop further would use an iterator
            // into the old contents. An unknown id simply runs off the end and opens nothing.
            co_return;
        }
    }
}

// Also reports the refusal itself, so callers just stop on false. It counts `all_`, not the
// filtered lists: a search or the offline view showing one of three businesses does not block a
// delete. The form asks through the same method as deleteBusiness().
bool ManageBusinessesScreen::ensureCanDeleteBusiness()
{
    if (all_.size() >= 2)
        return true;
    AppNotification::error(this,
        tr2("You cannot delete your only business. Add another business first.",
            "Huwezi kufuta biashara yako pekee. Ongeza biashara nyingine kwanza."));
    return false;
}

// Removes a business after confirmation, whether asked from the actions sheet or from the form.
// The count is tested first, so someone with a single business gets that message without a
// connection check or a dialog.
QCoro::Task<void> ManageBusinessesScreen::deleteBusiness(QString id)
{
    QPointer<ManageBusinessesScreen> self(this);
    if (!ensureCanDeleteBusiness())
        co_return;
    const bool isOnline = co_await OnlineGuard::ensureOnline(QPointer<QObject>(this));
    if (!self || !isOnline || !container_.read(currentUserIdProvider))
        co_return;
    // The confirmation: only "Delete" goes on.
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("deleteBusinessDialog"));
    dialog->setAttribute(Qt::WA_StyledBackground);
    dialog->setStyleSheet(QStringLiteral("#deleteBusinessDialog { background: white; border-radius: 16px; }"));
    dialog->setMaximumWidth(420);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(24, 20, 24, 16);
    column->addWidget(textLabel(tr2("Delete business?", "Futa biashara?"), 18, QStringLiteral("#0D1B3E"), true, dialog));
    auto* text = textLabel(
        tr2("This will remove the business from your profile. Any data stored under it will "
            "remain in Firestore unless cleaned up separately.",
            "Hii itaiondoa biashara kwenye wasifu wako. Taarifa zake zitaendelea kuwepo "
            "Firestore hadi zisafishwe tofauti."),
        14, QStringLiteral("#334155"), false, dialog);
    text->setWordWrap(true);
    column->addWidget(text);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cancel = new QPushButton(tr2("Cancel", "Ghairi"), dialog);
    cancel->setObjectName(QStringLiteral("cancelDeleteButton"));
    cancel->setProperty("variant", QStringLiteral("text"));
    auto* confirm = new QPushButton(tr2("Delete", "Futa"), dialog);
    confirm->setObjectName(QStringLiteral("confirmDeleteButton"));
    confirm->setProperty("variant", QStringLiteral("text"));
    confirm->setStyleSheet(QStringLiteral("QPushButton { color: #DC2626; font-weight: bold; }"));
    QObject::connect(cancel, &QPushButton::clicked, cancel, [cancel] { OverlayEntry::closeOf(cancel); });
    // Only this button passes true as the result. Cancel passes no value and a dismissal gives
    // none, and the test after the await treats both as a refusal.
    QObject::connect(confirm, &QPushButton::clicked, confirm,
        [confirm] { OverlayEntry::closeOf(confirm, true); });
    buttons->addWidget(cancel);
    buttons->addWidget(confirm);
    column->addLayout(buttons);
    const std::optional<QVariant> confirmed = co_await showOverlay(this, OverlayKind::dialog, dialog);
    if (!self || !confirmed || !confirmed->toBool())
        co_return;
    // Worked out after the dialog closes, so it uses the list and the active business as they are
    // then, not as they were when the dialog opened.
    const QString newActive = ManageBusinessesLogic::newActiveAfterDelete(
        all_, BusinessEntries::selectedBusinessId(profile_), id);
    BusinessSwitchService* switches = container_.read(businessSwitchServiceProvider);
    auto change = switches->deleteBusiness(id, newActive);
    const BusinessChange outcome = co_await std::move(change);
    if (!self)
        co_return;
    if (outcome == BusinessChange::done) {
        // As with a switch, the list is reloaded before the message, so the deleted business is
        // not still on show beside it.
        co_await reload();
        if (self)
            AppNotification::success(this, tr2("Business deleted.", "Biashara imefutwa."));
    } else if (outcome == BusinessChange::failed) {
        AppNotification::error(this, BusinessSwitchService::deleteFailureText());
    }
}

} // namespace kivora
