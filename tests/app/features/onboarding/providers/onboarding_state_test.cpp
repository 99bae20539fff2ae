/*
 * Checks the plain values that onboarding works with: copying, comparing and hashing the state,
 * joining and splitting names, step positions and names, and turning a server reply into a kind of
 * user. The pieces meet in the reply test, where the name is split into first and last, and
 * fullName() later puts such parts together again. Each test builds its own values and needs no
 * service, event loop or shared state, so they can run in any order.
 */
#include "features/onboarding/data/repositories/onboarding_repository.h"
#include "features/onboarding/domain/models/onboarding_state.h"
#include "features/onboarding/domain/models/pin_reset_results.h"
#include "features/onboarding/domain/models/user_lookup_result.h"

#include <gtest/gtest.h>

namespace kivora {
namespace {

// Fields left out of the argument keep their value. An error text therefore needs its own
// clearError flag to be removed, and the flag wins even when a new text is given with it.
TEST(OnboardingState, CopyWithKeepsWhatIsNotGivenAndClearErrorWins)
{
    OnboardingState s;
    s.phone = QStringLiteral("0712345678");
    s.errorMessage = QStringLiteral("old");
    EXPECT_EQ(s.copyWith(), s);
    EXPECT_EQ(s.copyWith({ .isLoading = true }).errorMessage, QStringLiteral("old"));
    const OnboardingState cleared
        = s.copyWith({ .errorMessage = QStringLiteral("new"), .clearError = true });
    EXPECT_FALSE(cleared.errorMessage.has_value());
    EXPECT_EQ(cleared.phone, s.phone);
}

TEST(OnboardingState, EqualBusinessListsGiveEqualStatesAndHashes)
{
    OnboardingState a;
    OnboardingState b;
    a.ownedBusinesses = { BusinessSummary { QStringLiteral("b1"), QStringLiteral("Duka"),
        QStringLiteral("retail"), std::nullopt } };
    // Built from iterators, so the two lists do not share storage as a plain Qt copy would.
    // Equality and hash then have to come from the contents.
    b.ownedBusinesses = QList<BusinessSummary>(a.ownedBusinesses.begin(), a.ownedBusinesses.end());
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));
    b.ownedBusinesses[0].logoUrl = QString();
    EXPECT_NE(a, b); // an empty logo is not a missing one
}

// Both parts are trimmed before they are joined by one space: "  Asha " and " Mwinyi" give "Asha
// Mwinyi". With one part missing no stray space is left.
TEST(OnboardingState, FullNameTrimsAndDropsTheMissingPart)
{
    OnboardingState s;
    s.firstName = QStringLiteral("  Asha ");
    EXPECT_EQ(s.fullName(), QStringLiteral("Asha"));
    s.lastName = QStringLiteral(" Mwinyi");
    EXPECT_EQ(s.fullName(), QStringLiteral("Asha Mwinyi"));
    EXPECT_EQ(OnboardingState().fullName(), QString());
}

TEST(OnboardingStep, ProgressNamesAndTexts)
{
    // These three steps are alternative branches after the phone look-up, so they share position 3
    // and the progress display does not depend on the branch.
    EXPECT_EQ(progressIndex(OnboardingStep::pinLogin), 3);
    EXPECT_EQ(progressIndex(OnboardingStep::teamMemberSetup), 3);
    EXPECT_EQ(progressIndex(OnboardingStep::newUserInfo), 3);
    EXPECT_EQ(progressIndex(OnboardingStep::success), 6);
    EXPECT_EQ(onboardingStepFromName(QStringLiteral("pinSetup")), OnboardingStep::pinSetup);
    // Names are matched with their case; an unknown one gives no step instead of a default.
    EXPECT_EQ(onboardingStepFromName(QStringLiteral("PinSetup")), std::nullopt);
    // The printed form carries the type name in front, while onboardingStepFromName() reads the
    // bare name.
    EXPECT_EQ(toString(OnboardingStep::businessDetails),
        QStringLiteral("OnboardingStep.businessDetails"));
    EXPECT_EQ(toString(PinResetCodeConfirmStatus::wrongCode),
        QStringLiteral("PinResetCodeConfirmStatus.wrongCode"));
}

// The first word is the first name; the remaining words are joined by single spaces into the last
// name.
TEST(UserLookupResult, NamesSplitAtRunsOfSpace)
{
    // Each row holds an input and the expected pair. Only the first half of the input pair is
    // used, the second is there to fit the array type.
    const std::pair<QString, QString> cases[][2] = {
        { { QStringLiteral("Asha"), {} }, { QStringLiteral("Asha"), QString() } },
        { { QStringLiteral("  Asha   Bakari   Juma "), {} },
            { QStringLiteral("Asha"), QStringLiteral("Bakari Juma") } },
        { { QString(), {} }, { QString(), QString() } },
    };
    for (const auto& c : cases)
        EXPECT_EQ(splitPersonName(c[0].first), c[1]) << c[0].first.toStdString();
}

TEST(UserLookupResult, ServerRepliesBecomeTheirKinds)
{
    // The reply has no businessId, businessName or logoUrl at its top level, so those of the
    // result have to come from the entry in businesses.
    const QVariantMap returning {
        { QStringLiteral("kind"), QStringLiteral("returningUser") },
        { QStringLiteral("userId"), QStringLiteral("u1") },
        { QStringLiteral("name"), QStringLiteral("Asha  Bakari") },
        { QStringLiteral("phoneVerified"), QStringLiteral("true") }, // text: not verified
        { QStringLiteral("businesses"),
            QVariantList { QVariantMap { { QStringLiteral("id"), QStringLiteral("b1") },
                { QStringLiteral("businessName"), QStringLiteral("Duka") },
                { QStringLiteral("logoUrl"), QStringLiteral(" https://x/l.png ") } } } },
    };
    // std::get throws if the reply became another kind, so this line also checks the kind.
    const auto r = std::get<ReturningUser>(OnboardingRepository::lookupResultFrom(returning));
    // The full name keeps its double space; only the split parts are tidied.
    EXPECT_EQ(r.name, QStringLiteral("Asha  Bakari"));
    EXPECT_EQ(r.lastName, QStringLiteral("Bakari"));
    EXPECT_FALSE(r.phoneVerified);
    EXPECT_EQ(r.businessId, QStringLiteral("b1"));
    // The spaces around the address are trimmed off.
    EXPECT_EQ(r.logoUrl, QStringLiteral("https://x/l.png"));
    EXPECT_EQ(toString(r), QStringLiteral("ReturningUser(userId: u1, name: Asha  Bakari, "
                                          "businessName: Duka)"));

    // Without any business the id is empty and the logo is missing, not an empty text.
    const auto none = std::get<ReturningUser>(OnboardingRepository::lookupResultFrom(
        { { QStringLiteral("kind"), QStringLiteral("returningUser") } }));
    EXPECT_TRUE(none.businessId.isEmpty());
    EXPECT_FALSE(none.logoUrl.has_value());

    EXPECT_TRUE(std::holds_alternative<NewUser>(OnboardingRepository::lookupResultFrom(
        { { QStringLiteral("kind"), QStringLiteral("newUser") } })));
    // A reply without a kind is refused and not taken for a new user, which would send an existing
    // owner to registration.
    EXPECT_THROW(OnboardingRepository::lookupResultFrom({}), std::invalid_argument);
}

} // namespace
} // namespace kivora
