#pragma once

#include "features/reports/presentation/widgets/report_view_logic.h"

#include <QColor>
#include <QFrame>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

namespace kivora {

class ProviderContainer;
class Router;

// Report colours: green for revenue, inflows and figures of zero or more, red for expenses,
// outflows and figures below zero, navy for neutral figures.
QColor reportToneColor(ReportTone tone);
QColor reportSignColor(double value);

// The page every report shares: a white title bar with a back button, the title and an
// optional trailing text, optionally the period chips under it; then one scrolling column with
// 16 around it that ends with 100 of empty space.
class ReportPage : public QWidget {
    Q_OBJECT
public:
    ReportPage(const QString& objectName, const QString& title, QWidget* rangeBar, Router* router,
        QWidget* parent = nullptr);
    // Where the screen adds its sections, in order.
    QVBoxLayout* body() const { return body_; }
    void setTrailingText(const QString& text);
    QScrollArea* scrollArea() const { return scroll_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QVBoxLayout* body_ = nullptr;
    QLabel* trailing_ = nullptr;
    QScrollArea* scroll_ = nullptr;
};

// The period chips; they read and set the one selected report period.
class ReportDateRangeBar : public QWidget {
    Q_OBJECT
public:
    explicit ReportDateRangeBar(ProviderContainer& container, QWidget* parent = nullptr);
    QPushButton* chipFor(ReportPeriod period) const;

private:
    void render();
    QCoro::Task<> pickCustomRange();

    ProviderContainer& container_;
    QList<QPushButton*> chips_;
    QList<ReportPeriod> periods_;
};

// A figure tile: icon and small grey caption, the figure large and bold under it.
class ReportStatCard : public QFrame {
    Q_OBJECT
public:
    ReportStatCard(const QString& label, const QString& icon, QWidget* parent = nullptr);
    void setValue(const QString& value, std::optional<QColor> color = std::nullopt);
    QString value() const;
    QColor valueColor() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* value_ = nullptr;
    QColor color_;
};

// The bold navy first line of a report card.
class ReportSectionTitle : public QWidget {
    Q_OBJECT
public:
    explicit ReportSectionTitle(const QString& title, QWidget* parent = nullptr);
};

// A white card with a thin grey border (or a tinted one) and a column inside.
class ReportCard : public QFrame {
    Q_OBJECT
public:
    explicit ReportCard(QWidget* parent = nullptr, std::optional<QColor> border = std::nullopt,
        std::optional<QColor> fill = std::nullopt);
    QVBoxLayout* column() const { return column_; }
    // Removes every widget after the first `keep` ones.
    void truncate(int keep);
    void setColors(std::optional<QColor> border, std::optional<QColor> fill, double borderWidth = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QVBoxLayout* column_ = nullptr;
    QColor border_;
    QColor fill_;
    double borderWidth_ = 1;
};

// One label and value row of a card.
class ReportLine : public QWidget {
    Q_OBJECT
public:
    struct Style {
        bool bold = false;
        std::optional<QColor> valueColor;
        QColor labelColor = QColor(0x37, 0x41, 0x51);
        int pixelSize = 14;
    };
    ReportLine(const QString& label, const QString& value, Style style, QWidget* parent = nullptr);
    ReportLine(const QString& label, const QString& value, bool bold = false, QWidget* parent = nullptr)
        : ReportLine(label, value, Style { bold, std::nullopt, QColor(0x37, 0x41, 0x51), 14 }, parent)
    {
    }
    void setValue(const QString& value, std::optional<QColor> color = std::nullopt);
    QString label() const;
    QString value() const;

private:
    QLabel* label_ = nullptr;
    QLabel* value_ = nullptr;
    Style style_;
};

// The two export buttons: "PDF" (red) and "CSV" (green), always enabled.
class ReportExportRow : public QWidget {
    Q_OBJECT
public:
    ReportExportRow(std::function<void()> pdf, std::function<void()> csv, QWidget* parent = nullptr);
};

// A short bar in the accent colour and the title in extra-bold letter-spaced accent type.
QWidget* reportAccentHeader(const QString& title, const QColor& accent, QWidget* parent = nullptr);
// A rounded box of small text (notes under a report), outside text as plain text.
QWidget* reportNoteBox(const QString& text, const QColor& fill, const QColor& border,
    const QColor& ink, QWidget* parent = nullptr);
// A colour at an opacity.
QColor reportAlpha(const QColor& color, double alpha);
// Puts `fresh` in place of `old` at the top of the page's body (the old one is deleted).
void replaceReportContent(ReportPage* page, QWidget*& old, QWidget* fresh);

// Runs a PDF export; when it fails and the context still exists, the error toast. Never throws.
QCoro::Task<> exportReportPdf(QPointer<QWidget> context, std::function<QCoro::Task<>()> action);
// Copies the text and then, while the context exists, shows the confirmation.
QCoro::Task<> copyReportCsv(QPointer<QWidget> context, QString text, QString confirmation);

} // namespace kivora
