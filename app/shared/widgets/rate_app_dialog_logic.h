#pragma once

#include "shared/theme/app_theme.h"

#include <QString>
#include <QtGlobal>

namespace kivora {

// The state and texts of the rate-app dialog, without widgets: the chosen rating, the rating
// previewed under the pointer and whether the thank-you view is shown.
class RateAppDialogLogic {
public:
    enum class ButtonStyle { disabled, improve, store };
    enum class SubmitAction { none, showThankYou, closeAndReview };

    int chosen() const { return chosen_; }
    int preview() const { return preview_; }
    bool thankYouShown() const { return thankYou_; }
    // The preview while there is one, else the chosen rating (0 = none).
    int shownRating() const { return preview_ >= 1 ? preview_ : chosen_; }

    void hover(int star);
    void unhover() { preview_ = 0; }
    void choose(int star);
    // The main button: nothing without a rating, the thank-you view for 1 to 3 stars, close
    // and go to the review for 4 or 5.
    SubmitAction submit();

    QString emoji() const;
    // The shown rating's mood, or "Tap a star" (drawn in grey: isPlaceholder) without one.
    QString moodText() const;
    bool moodIsPlaceholder() const { return shownRating() == 0; }
    // The badge's colour (drawn at 14 % opacity), 0xAARRGGBB.
    quint32 badgeColor() const;
    bool starFilled(int star) const { return star <= shownRating(); }
    // 1.22 for the filled star equal to the rating, 1.08 for the other filled ones.
    double starScale(int star) const;

    // The main button follows the chosen rating, never the preview.
    ButtonStyle mainButtonStyle() const;
    QString mainButtonText() const;
    bool mainButtonEnabled() const { return chosen_ > 0; }

    static QString title();
    static QString subtitle();
    static QString maybeLaterText();
    static QString thankYouTitle();
    static QString thankYouText();
    static QString okText();

    static constexpr quint32 red = AppColors::error;
    static constexpr quint32 teal = AppColors::tertiary;
    static constexpr quint32 amber = AppColors::primary;

private:
    static int clampStar(int star) { return star < 1 ? 1 : (star > 5 ? 5 : star); }

    int chosen_ = 0;
    int preview_ = 0;
    bool thankYou_ = false;
};

} // namespace kivora
