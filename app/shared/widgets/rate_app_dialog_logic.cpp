/*
 * Derives everything the rating dialog displays from two numbers, the chosen star and the
 * previewed one. Emoji, mood, badge colour and star sizes follow the preview while there is one,
 * whereas the main button and submit() look at the chosen star alone. Nothing here announces a
 * change, so the caller reads the values again after hover(), unhover(), choose() or submit().
 */
#include "shared/widgets/rate_app_dialog_logic.h"

#include "core/services/localization_service.h"

namespace kivora {

namespace {

struct Mood {
    const char* emoji;
    const char* english;
    const char* swahili;
};

constexpr Mood moods[] = {
    { "\U0001F61E", "Not satisfied", "Sijaridhika" },
    { "\U0001F615", "Could be better", "Inaweza kuwa bora" },
    { "\U0001F610", "It's okay", "Ni sawa tu" },
    { "\U0001F60A", "I like it!", "Naipenda!" },
    { "\U0001F929", "I love it!", "Naipenda sana!" },
};

} // namespace

void RateAppDialogLogic::hover(int star)
{
    // hover(0) would preview star 1, so a preview is ended with unhover() instead.
    preview_ = clampStar(star);
}

void RateAppDialogLogic::choose(int star)
{
    chosen_ = clampStar(star);
}

RateAppDialogLogic::SubmitAction RateAppDialogLogic::submit()
{
    if (chosen_ == 0) {
        return SubmitAction::none;
    }
    // mainButtonStyle() splits at the same 3, and the two must change together, or the button's
    // text would promise another action than the press performs.
    if (chosen_ <= 3) {
        thankYou_ = true;
        return SubmitAction::showThankYou;
    }
    return SubmitAction::closeAndReview;
}

QString RateAppDialogLogic::emoji() const
{
    const int r = shownRating();
    // Zero is handled first because r - 1 would index before the table.
    return r == 0 ? QStringLiteral("\U0001F49B") : QString::fromUtf8(moods[r - 1].emoji);
}

QString RateAppDialogLogic::moodText() const
{
    const int r = shownRating();
    if (r == 0) {
        return tr2("Tap a star", "Gusa nyota");
    }
    return tr2(moods[r - 1].english, moods[r - 1].swahili);
}

quint32 RateAppDialogLogic::badgeColor() const
{
    const int r = shownRating();
    if (r == 1 || r == 2) {
        return red;
    }
    // Amber also covers 0, the state before any star is shown.
    return r == 3 ? teal : amber;
}

double RateAppDialogLogic::starScale(int star) const
{
    if (!starFilled(star)) {
        return 1.0;
    }
    // With a shown rating of 4, stars 1 to 3 get 1.08, star 4 gets 1.22 and star 5 stays at 1.0.
    return star == shownRating() ? 1.22 : 1.08;
}

RateAppDialogLogic::ButtonStyle RateAppDialogLogic::mainButtonStyle() const
{
    if (chosen_ == 0) {
        return ButtonStyle::disabled;
    }
    return chosen_ <= 3 ? ButtonStyle::improve : ButtonStyle::store;
}

QString RateAppDialogLogic::mainButtonText() const
{
    switch (mainButtonStyle()) {
    case ButtonStyle::disabled:
        return tr2("Choose your rating", "Chagua kiwango chako");
    case ButtonStyle::improve:
        return tr2("Tell us what to improve", "Tuambie tuboreshe nini");
    case ButtonStyle::store:
        return tr2("Share it on the store \U0001F389", "Tuandikie dukani \U0001F389");
    }
    return QString();
}

QString RateAppDialogLogic::title()
{
    return tr2("How is Kivora working for your business?", "Kivora inaisaidiaje biashara yako?");
}

QString RateAppDialogLogic::subtitle()
{
    return tr2("Your rating helps other businesses in Tanzania discover Kivora.",
        "Maoni yako yanasaidia wafanyabiashara wengine Tanzania kuigundua Kivora.");
}

QString RateAppDialogLogic::maybeLaterText()
{
    return tr2("Maybe later", "Baadaye");
}

QString RateAppDialogLogic::thankYouTitle()
{
    return tr2("Thank you for being honest", "Asante kwa ukweli wako");
}

QString RateAppDialogLogic::thankYouText()
{
    return tr2("We read every message and we'd love to fix what's bothering you. Reach us in "
              "Settings \u203A Help & Support.",
        "Tunasoma kila ujumbe na tungependa kurekebisha kinachokusumbua. Tupate kwenye "
        "Mipangilio \u203A Msaada.");
}

QString RateAppDialogLogic::okText()
{
    return tr2("OK", "Sawa");
}

} // namespace kivora
