/*
 * Builds and runs the onboarding page on which an owner describes the business. The constructor
 * creates the widgets with empty texts, fills them from the stored onboarding state and ends with
 * refresh(), which supplies the wording in the current language. The chosen type lives in
 * selectedType_ and its refusal in typeError_; refresh() turns both into what the selector shows,
 * so code that changes either must call it afterwards. submit() validates, copies the form into
 * one input value, hands it to the logic class through a writer over the notifier, and only then
 * advances the flow and navigates.
 */
#include "features/onboarding/presentation/screens/business_details_screen.h"

#include "core/data/preferences_store.h"
#include "features/onboarding/domain/validators/onboarding_validator.h"
#include "features/onboarding/presentation/screens/bilingual.h"
#include "features/onboarding/presentation/screens/business_details_views.h"
#include "features/onboarding/presentation/screens/business_location_section.h"
#include "features/onboarding/presentation/screens/business_type_picker_sheet.h"
#include "features/onboarding/presentation/screens/tick_row.h"
#include "features/onboarding/presentation/widgets/country_picker_sheet.h"
#include "features/onboarding/presentation/widgets/onboarding_form_pieces.h"
#include "features/onboarding/providers/onboarding_notifier.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/sign_in/onboarding_controls.h"

#include <QLabel>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The onboarding notifier as the form's writer.
class NotifierWriter : public BusinessDetailsWriter {
public:
    // Keeps a reference, so the notifier must outlive the writer. submit() creates one on the
    // stack for a single write, which keeps that lifetime short.
    explicit NotifierWriter(OnboardingNotifier& n)
        : n_(n)
    {
    }
    void setBusinessName(const QString& v) override { n_.setBusinessName(v); }
    void setBusinessType(const QString& v) override { n_.setBusinessType(v); }
    void setBusinessCountry(const QString& v) override { n_.setBusinessCountry(v); }
    void setBusinessRegion(const QString& v) override { n_.setBusinessRegion(v); }
    void setBusinessDistrict(const QString& v) override { n_.setBusinessDistrict(v); }
    void setCity(const QString& v) override { n_.setCity(v); }
    void setWebsiteUrl(const QString& v) override { n_.setWebsiteUrl(v); }
    void setHasWebsite(bool v) override { n_.setHasWebsite(v); }
    void setWebsiteInterest(bool v) override { n_.setWebsiteInterest(v); }

private:
    OnboardingNotifier& n_;
};

// The text starts empty because refresh() sets it for the current language. Word wrap lets a long
// translation grow downwards instead of widening the page.
QLabel* greyLine(QWidget* parent)
{
    QLabel* label = onboardingText(
        QString(), 12, 400, AppColors::muted, Qt::AlignLeft | Qt::AlignVCenter, parent);
    label->setWordWrap(true);
    return label;
}

// Reduces the picked country to its code, the form in which the location section handles a choice.
// The text parameter is taken by value because a coroutine's reference parameter could dangle once
// it suspends.
QCoro::Task<std::optional<QString>> pickBusinessCountry(
    QWidget* context, QString current, bool swahili)
{
    const std::optional<Country> country
        = co_await CountryPickerSheet::pickBusinessCountry(context, current, swahili);
    // No country means that nothing was chosen; passing the empty result on lets the location
    // section keep its present country.
    if (!country) {
        co_return std::nullopt;
    }
    co_return country->code;
}

} // namespace

// The order of the addWidget calls is the order on the page. Stored values go in after all widgets
// exist, and refresh() comes last because it touches nearly every one of them.
BusinessDetailsScreen::BusinessDetailsScreen(
    ProviderContainer& container, GoFunction go, QWidget* parent)
    : RegistrationScreen(container, std::move(go), parent)
{
    setObjectName(QStringLiteral("businessDetailsScreen"));
    // The language comes in as an argument rather than being captured, so the help text follows
    // whichever language is passed at the time of the call.
    setUpPage([](bool sw) {
        return bilingual(sw, "Hello Kivora Help Desk, I need help with my business details.",
            "Habari Kivora Help Desk, nahitaji msaada wa maelezo ya biashara.");
    });
    QVBoxLayout* col = column();

    greeting_ = onboardingText(QString(), 26, 800, AppColors::navy, Qt::AlignCenter, this);
    greeting_->setObjectName(QStringLiteral("greetingLabel"));
    greeting_->setWordWrap(true);
    col->addWidget(greeting_);
    subtitle_ = onboardingText(QString(), 15, 400, AppColors::muted, Qt::AlignCenter, this);
    subtitle_->setWordWrap(true);
    col->addWidget(subtitle_);

    name_ = new OnboardingField(QStringLiteral("businessName"), QString(), QString(), this);
    name_->setPrefixIcon(QStringLiteral("storefront"));
    name_->setAutofocus(true);
    // Reads swahili() on each validation, so an error is worded in the language in force then, not
    // the one in force when the page was built.
    name_->setValidator([this](const QString& t) {
        return OnboardingValidator::validateBusinessName(t, swahili());
    });
    col->addWidget(name_);

    typeCaption_ = sectionLabel(QString(), this);
    col->addWidget(typeCaption_);
    type_ = new TapSelector(this);
    type_->setObjectName(QStringLiteral("businessTypeSelectorButton"));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on to its end
    // without its handle.
    connect(type_, &QAbstractButton::clicked, this, [this] { pickType(); });
    col->addWidget(type_);
    typeErrorLine_ = new FieldError(QString(), this);
    typeErrorLine_->setObjectName(QStringLiteral("businessTypeErrorWidget"));
    col->addWidget(typeErrorLine_);

    locationCaption_ = sectionLabel(QString(), this);
    col->addWidget(locationCaption_);
    locationNote_ = greyLine(this);
    col->addWidget(locationNote_);
    location_ = new BusinessLocationSection(
        BusinessLocationState::defaultFetchers(), &pickBusinessCountry, this);
    col->addWidget(location_);

    onlineCaption_ = sectionLabel(QString(), this);
    col->addWidget(onlineCaption_);
    onlineNote_ = greyLine(this);
    col->addWidget(onlineNote_);
    website_ = new OnboardingField(QStringLiteral("website"), QString(), QString(), this);
    website_->setPrefixIcon(QStringLiteral("public"));
    // These are hints for an on-screen keyboard, not a check; pasted or hardware-typed text can
    // still contain other characters.
    website_->lineEdit()->setInputMethodHints(Qt::ImhUrlCharactersOnly | Qt::ImhNoAutoUppercase);
    col->addWidget(website_);
    interest_ = new TickRow(QString(), QStringLiteral("websiteInterestCheckBox"), this);
    col->addWidget(interest_);

    error_ = new OnboardingErrorBanner(QString(), this);
    col->addWidget(error_);
    next_ = new OnboardingButton(OnboardingButton::Kind::amber, QString(), this);
    next_->setObjectName(QStringLiteral("businessNextButton"));
    connect(next_, &QPushButton::clicked, this, &BusinessDetailsScreen::submit);
    col->addWidget(next_);
    col->addStretch(1);

    // What the last "Next" stored (or the resumed draft).
    const OnboardingState& s = state();
    name_->lineEdit()->setText(s.businessName);
    website_->lineEdit()->setText(s.websiteUrl);
    // An empty stored type stays nullopt instead of becoming an empty choice. submit() tests only
    // whether selectedType_ holds a value, so an empty string in it would pass as a chosen type.
    if (!s.businessType.isEmpty()) {
        selectedType_ = s.businessType;
    }
    interest_->setTicked(s.websiteInterest);
    location_->state().open(s.businessCountry, s.businessRegion, s.businessDistrict);
    refresh();
}

// Rewrites labels, hints and error displays but leaves the typed name, website and tick alone, so
// it can run at any time without losing input.
void BusinessDetailsScreen::refresh()
{
    const bool sw = swahili();
    const OnboardingState& s = state();
    greeting_->setText(BusinessDetailsLogic::greeting(s.firstName, sw));
    subtitle_->setText(
        bilingual(sw, "What business are we managing today?", "Tunasimamia biashara gani leo?"));
    name_->setLabel(bilingual(sw, "Business name", "Jina la biashara"));
    name_->setHint(bilingual(sw, "e.g. Mama Amina Shop", "mfano Duka la Mama Amina"));
    typeCaption_->setText(bilingual(sw, "What type of business?", "Biashara ya aina gani?"));
    // Stays null until a type is chosen, so each use below tests it first; the selector then gets
    // the category icon and an empty value, which makes it show its placeholder.
    const BizType* shown = selectedType_ ? &BusinessTypeTable::shownFor(*selectedType_) : nullptr;
    type_->setView(shown ? shown->icon : QStringLiteral("category"),
        shown ? shown->label(sw) : QString(),
        bilingual(sw, "Select business type", "Chagua aina ya biashara"));
    type_->setError(typeError_);
    typeErrorLine_->setVisible(typeError_);
    typeErrorLine_->setMessage(
        bilingual(sw, "Please select a business type.", "Tafadhali chagua aina ya biashara."));
    locationCaption_->setText(bilingual(sw, "Business location", "Mahali pa biashara"));
    locationNote_->setText(
        bilingual(sw, "Helps customers and reports stay accurate.", "Saidia wateja kukupata."));
    location_->setSwahili(sw);
    onlineCaption_->setText(bilingual(sw, "Online Presence", "Mtandao wa Biashara"));
    onlineNote_->setText(bilingual(sw, "Add your website if you have one (optional).",
        "Ongeza tovuti yako kama una moja (si lazima)."));
    website_->setLabel(
        bilingual(sw, "Business Website (Optional)", "Tovuti ya Biashara (Si lazima)"));
    website_->setHint(QStringLiteral("https://www.mamaamina.co.tz"));
    interest_->setText(bilingual(sw, "Build me my website", "Nitengenezee tovuti yangu"));
    error_->setVisible(s.errorMessage.has_value());
    error_->setMessage(s.errorMessage.value_or(QString()));
    next_->setText(bilingual(sw, "Next", "Ifuatayo"));
}

// Opens the type sheet and waits for its result without blocking the event loop, so the screen may
// be destroyed in the meantime.
QCoro::Task<> BusinessDetailsScreen::pickType()
{
    QPointer<BusinessDetailsScreen> self(this);
    // The choice and the language are copied before the wait, so the sheet's builder needs nothing
    // from the screen itself.
    const std::optional<QString> selected = selectedType_;
    const bool sw = swahili();
    const std::optional<QVariant> picked
        = co_await showAppSheet(this, [selected, sw]() -> QWidget* {
              return new BizTypePickerSheet(BusinessTypeTable::all(), selected, sw);
          });
    // The guard must be tested before any member is touched. A sheet closed without a choice
    // leaves the earlier type and any error as they were.
    if (!self || !picked) {
        co_return;
    }
    selectedType_ = picked->toString();
    typeError_ = false;
    refresh();
}

BusinessDetailsInput BusinessDetailsScreen::input() const
{
    const BusinessLocationState& where = location_->state();
    // The values are matched to the struct's fields by position. Most are plain strings, so
    // swapping two of them, such as region and district, would still compile.
    return { name_->text(), selectedType_, where.countryCode(), where.effectiveRegion(),
        where.effectiveDistrict(), website_->text(), interest_->isTicked() };
}

void BusinessDetailsScreen::submit()
{
    // The name is validated before the type is looked at, and neither check returns early, so one
    // press can report both. With a good name and no type, typeError_ is set, the selector turns
    // red and nothing is stored.
    const bool nameBad = name_->validate().has_value();
    if (!selectedType_) {
        typeError_ = true;
        refresh();
    }
    if (nameBad || !selectedType_) {
        return;
    }
    // One snapshot feeds both the write and the website question, so the two cannot disagree.
    const BusinessDetailsInput values = input();
    NotifierWriter writer(notifier());
    BusinessDetailsLogic::write(values, writer);
    if (BusinessDetailsLogic::setsPendingWebsiteInterest(values)) {
        try {
            PreferencesStore::instance().setBool(
                BusinessDetailsLogic::pendingWebsiteInterestKey, true);
        } catch (const PreferencesWriteError&) {
            // Only an offer on the dashboard depends on it; registration goes on.
        }
    }
    // Must follow the write: advancing saves the draft, which has to contain the values just
    // entered.
    notifier().advanceFromBusinessDetails();
    go(QStringLiteral("/security"));
}

void BusinessDetailsScreen::back()
{
    go(QStringLiteral("/new-user"));
}

} // namespace kivora
