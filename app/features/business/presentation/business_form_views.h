#pragma once

#include <QAbstractButton>
#include <QAbstractListModel>
#include <QImage>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QVariantAnimation;

namespace kivora {

class BusinessLogoView;
class PickerSheetFrame;

// The caption over a group of the business form: navy, 13, semi-bold.
QLabel* formSectionLabel(const QString& text, QWidget* parent = nullptr);

// A tappable selector of the form: leading icon, the value or the placeholder, and a green
// check (with a value) or a grey down arrow (without); dimmed and inert while disabled.
class FormTapSelector : public QAbstractButton {
    Q_OBJECT
public:
    explicit FormTapSelector(QWidget* parent = nullptr);
    void setView(const QString& icon, const QString& value, const QString& placeholder, bool hasValue);
    QString shownText() const { return hasValue_ ? value_ : placeholder_; }
    QString icon() const { return icon_; }
    bool hasValue() const { return hasValue_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString icon_;
    QString value_;
    QString placeholder_;
    bool hasValue_ = false;
};

// The logo of the form: a 90 amber circle with, in this order, the picked picture, the
// picture at the logo address or the initial letter, and a navy camera badge; a tap picks a
// picture.
class LogoPickerButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit LogoPickerButton(QWidget* parent = nullptr);
    void setPicture(std::optional<QImage> picture);
    void setBusiness(const QString& name, const QString& logoUrl);
    bool showsPicture() const { return picture_.has_value(); }
    QString initial() const;
    BusinessLogoView* logoView() const { return view_; }
    QSize sizeHint() const override { return { 96, 96 }; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<QImage> picture_;
    BusinessLogoView* view_;
    QWidget* badge_;
    QString url_;
    bool urlFailed_ = false; // the address did not load: letters only from now on
    bool loading_ = false;
};

// An 18-point turning ring shown in a button while it works.
class ProgressRing : public QWidget {
    Q_OBJECT
public:
    explicit ProgressRing(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 18, 18 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    QVariantAnimation* turn_;
};

// One choice of a picker sheet.
struct FormPickItem {
    QString value; // what the sheet closes with
    QString label; // what the row shows
    QStringList searchTexts; // what the search looks in
    QString icon; // a box with this icon before the label; empty = no box
};

class FormPickModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { valueRole = Qt::UserRole + 1, iconRole, markedRole };
    FormPickModel(QString current, QObject* parent = nullptr);
    void setItems(QList<FormPickItem> items);
    const QList<FormPickItem>& items() const { return items_; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<FormPickItem> items_;
    QString current_;
};

// A searchable pick-one sheet of the form (types, cities, districts): it closes its overlay
// with the tapped item's value; dismissed, it gives nothing.
class FormPickerSheet : public QWidget {
    Q_OBJECT
public:
    FormPickerSheet(const QString& role, const QString& title, const QString& searchHint,
        QList<FormPickItem> items, QString current, QWidget* parent = nullptr);
    FormPickModel* model() const { return model_; }
    PickerSheetFrame* frame() const { return frame_; }
    // Called on every change of the search text.
    void onSearch(const QString& text);
    // Closes with the value of a shown row.
    void pick(int row);
    // At most this share of the window's height (the district sheet: 0.7).
    void setMaxHeightShare(double share) { maxShare_ = share; }
    QSize sizeHint() const override;

private:
    QList<FormPickItem> all_;
    PickerSheetFrame* frame_;
    FormPickModel* model_;
    double maxShare_ = 0;
};

} // namespace kivora
