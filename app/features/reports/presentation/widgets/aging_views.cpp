/*
 * Draws an aging report for receivables or payables: a total card, a stacked distribution bar with
 * legend, and one collapsible card per bucket. The constructor builds the fixed structure for one
 * side, and setReport() then fills it as often as needed. The per-bucket widgets live in parallel
 * containers, so one index ties a bucket's labels, list, card and open state together. A tap on a
 * header goes through toggle() to show(), which setReport() also calls, so expanding a bucket
 * never reloads its data.
 */
#include "features/reports/presentation/widgets/aging_views.h"

#include "core/services/localization_service.h"
#include "features/reports/domain/report_format.h"
#include "features/reports/presentation/widgets/report_list_view.h"
#include "features/reports/presentation/widgets/report_views.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/kit_elements.h"
#include "shared/widgets/kit/material_icons.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace kivora {

namespace {

// The stacked bar: one segment per bucket by its whole-percent weight, rounded ends.
class DistributionBar : public QWidget {
public:
    explicit DistributionBar(QWidget* parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("agingDistributionBar"));
        setFixedHeight(16);
    }
    void setSegments(QList<std::pair<int, QColor>> segments)
    {
        // Takes the list by value and moves it in; update() merely schedules a repaint, so several
        // calls in a row cost one paint.
        segments_ = std::move(segments);
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        int sum = 0;
        for (const auto& s : segments_)
            sum += s.first;
        // With no weight there is nothing to divide the width by, so the bar stays blank.
        if (sum <= 0)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath clip;
        clip.addRoundedRect(QRectF(rect()), 8, 8);
        // Segments are plain rectangles; the clip rounds the outer ends. Its radius of 8 is half
        // the fixed height of 16, which gives full half circles.
        p.setClipPath(clip);
        double x = 0;
        for (const auto& [weight, color] : segments_) {
            if (weight <= 0)
                continue;
            // Divided by the actual sum rather than 100, because rounded percentages need not add
            // up to 100. Weights 33, 33 and 33 on a width of 300 give 300 * 33 / 99 = 100 each and
            // fill the bar, where dividing by 100 would leave 3 pixels empty. Positions stay
            // fractional, so rounding doesn't pile up along the bar.
            const double w = width() * double(weight) / sum;
            p.fillRect(QRectF(x, 0, w, height()), color);
            x += w;
        }
    }

private:
    QList<std::pair<int, QColor>> segments_;
};

// Clickable strip at the top of a bucket card, usable by mouse and keyboard. The callback is
// called without a check, so it must not be empty. Rows below the header are not part of it, so
// clicking them doesn't collapse the bucket.
class BucketHeader : public QWidget {
public:
    BucketHeader(const QString& name, std::function<void()> onTap, QWidget* parent)
        : QWidget(parent)
        , onTap_(std::move(onTap))
    {
        setObjectName(name);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        // Letting go outside the header cancels the tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
            onTap_();
    }
    void keyPressEvent(QKeyEvent* e) override
    {
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
            onTap_();
        else
            QWidget::keyPressEvent(e);
    }

private:
    std::function<void()> onTap_;
};

} // namespace

AgingBody::AgingBody(AgingLogic::Side side, QWidget* parent)
    : QWidget(parent)
    , side_(side)
{
    const bool ar = side == AgingLogic::Side::receivables;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    const QColor fill = QColor::fromRgba(ar ? AppColors::navy : AppColors::error);
    auto* totalCard = new ReportCard(this, fill, fill);
    totalCard->setObjectName(QStringLiteral("agingTotalCard"));
    totalCard->column()->addWidget(makeTextLabel(ar ? tr2("Total Outstanding Receivables", "Jumla ya Madai Yanayosubiri")
                                                    : tr2("Total Outstanding Payables", "Jumla ya Madeni Yanayosubiri"),
        12, QFont::Medium, reportAlpha(Qt::white, 0.8), totalCard));
    // Starts empty, like the other labels holding figures; setReport() supplies the text.
    total_ = makeTextLabel({}, 24, QFont::ExtraBold, Qt::white, totalCard);
    total_->setObjectName(QStringLiteral("totalOutstandingLabel"));
    totalCard->column()->addWidget(total_);
    if (!ar) {
        totalCard->column()->addWidget(makeTextLabel(
            tr2("Total cash required to clear all payables", "Jumla ya pesa inayohitajika kulipa madeni yote"), 11,
            QFont::Normal, reportAlpha(Qt::white, 0.75), totalCard));
    }
    column->addWidget(totalCard);

    auto* distribution = new ReportCard(this);
    distribution->column()->addWidget(new ReportSectionTitle(
        ar ? tr2("Aging Distribution", "Mgawanyo wa Umri") : tr2("Payable Distribution", "Mgawanyo wa Madeni"), distribution));
    bar_ = new DistributionBar(distribution);
    distribution->column()->addWidget(bar_);
    auto* legendRow = new QHBoxLayout;
    // Called with an empty temporary report just to get the fixed parts. The loops below read
    // names, labels, icons and accents from it, and never b.bucket, which belongs to a report's
    // data.
    const QList<AgingLogic::Bucket> defs = AgingLogic::buckets({}, side);
    for (const AgingLogic::Bucket& b : defs) {
        auto* entry = new QHBoxLayout;
        entry->setSpacing(5);
        auto* square = new QLabel(distribution);
        square->setFixedSize(10, 10);
        square->setStyleSheet(QStringLiteral("background: %1; border-radius: 2px;").arg(QColor::fromRgba(b.accent).name()));
        entry->addWidget(square);
        QLabel* text = makeTextLabel({}, 11, QFont::Medium, QColor::fromRgba(AppColors::body), distribution);
        text->setObjectName(QStringLiteral("agingLegendLabel"));
        entry->addWidget(text);
        // Appended in bucket order, because setReport() looks the labels up by bucket index.
        legend_ << text;
        legendRow->addLayout(entry);
        legendRow->addStretch(1);
    }
    distribution->column()->addLayout(legendRow);
    column->addWidget(distribution);

    // The index is shared by counts_, totals_, chevrons_, dividers_, lists_, cards_ and expanded_,
    // and setReport() runs over the same four. A change in the number of buckets has to reach both
    // loops and these containers.
    for (int i = 0; i < 4; ++i) {
        const AgingLogic::Bucket& b = defs.at(i);
        const QColor accent = QColor::fromRgba(b.accent);
        auto* card = new ReportCard(this, reportAlpha(accent, 0.35));
        card->setObjectName(QStringLiteral("agingBucketCard"));
        // i is captured by value, so each header keeps its own bucket number after the loop has
        // moved on.
        auto* header = new BucketHeader(b.objectName, [this, i] { toggle(i); }, card);
        header->setAccessibleName(b.cardLabel);
        auto* row = new QHBoxLayout(header);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(10);
        auto* badge = new QLabel(header);
        badge->setFixedSize(36, 36);
        badge->setAlignment(Qt::AlignCenter);
        badge->setPixmap(MaterialIcons::pixmap(b.icon, 20, accent));
        badge->setStyleSheet(QStringLiteral("background: %1; border-radius: 10px;").arg(reportAlpha(accent, 0.12).name(QColor::HexArgb)));
        row->addWidget(badge);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(1);
        texts->addWidget(makeTextLabel(b.cardLabel, 14, QFont::Bold, accent, header));
        counts_[i] = makeTextLabel({}, 11, QFont::Normal, QColor::fromRgba(AppColors::muted), header);
        texts->addWidget(counts_[i]);
        row->addLayout(texts, 1);
        totals_[i] = makeTextLabel({}, 14, QFont::ExtraBold, accent, header);
        row->addWidget(totals_[i]);
        chevrons_[i] = new QLabel(header);
        row->addWidget(chevrons_[i]);
        card->column()->addWidget(header);
        auto* line = new QFrame(card);
        line->setFixedHeight(1);
        line->setStyleSheet(QStringLiteral("background: %1;").arg(AppColors::css(AppColors::outline)));
        dividers_[i] = line;
        card->column()->addWidget(line);
        lists_[i] = new ReportListView(ReportListDelegate::Kind::aging, accent, {}, card);
        lists_[i]->setObjectName(QStringLiteral("agingRowsListView"));
        card->column()->addWidget(lists_[i]);
        cards_[i] = card;
        column->addWidget(card);
    }
    // Brings the new widgets into a defined state: every text is set, and the bucket cards are
    // hidden because an empty report has no items. It relies on all the containers above being
    // filled.
    setReport({});
}

// Can be called again at any time. The open or closed state of each bucket is not reset, so a
// bucket the user expanded stays expanded when new figures arrive.
void AgingBody::setReport(const AgingReport& report)
{
    report_ = report;
    total_->setText(formatCurrency(report.totalOutstanding));
    // Works on the stored copy, so the bucket data read in the loop does not depend on how long
    // the caller keeps its report.
    const QList<AgingLogic::Bucket> buckets = AgingLogic::buckets(report_, side_);
    QList<std::pair<int, QColor>> segments;
    for (int i = 0; i < 4; ++i) {
        const AgingLogic::Bucket& b = buckets.at(i);
        segments.append({ b.weight, QColor::fromRgba(b.accent) });
        legend_.at(i)->setText(b.legendLabel + u' ' + b.legendCount);
        counts_[i]->setText(b.countLine);
        totals_[i]->setText(formatCurrency(b.bucket->total));
        lists_[i]->setRows(AgingLogic::rows(*b.bucket, side_));
        // Buckets without items disappear as a card but keep their legend entry, so the legend
        // still lists all four.
        cards_[i]->setVisible(!b.bucket->items.isEmpty());
        // Reapplies the remembered state. On a hidden card this is harmless: the child settings
        // take effect when the card becomes visible again.
        show(i);
    }
    // bar_ is created as a DistributionBar in the constructor and must stay one, because this cast
    // is not checked at run time.
    static_cast<DistributionBar*>(bar_)->setSegments(segments);
    // A total of zero or less hides the bar; its legend remains.
    bar_->setVisible(report.totalOutstanding > 0);
}

void AgingBody::toggle(int bucket)
{
    expanded_[bucket] = !expanded_[bucket];
    show(bucket);
}

// Sole place where expanded_ is turned into widgets: the chevron points up when open, and divider
// and list appear or vanish together. Change expanded_ first, then call this.
void AgingBody::show(int bucket)
{
    const bool open = expanded_[bucket];
    chevrons_[bucket]->setPixmap(MaterialIcons::pixmap(open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"), 22,
        QColor::fromRgba(AppColors::muted)));
    dividers_[bucket]->setVisible(open);
    lists_[bucket]->setVisible(open);
}

} // namespace kivora
