#pragma once

#include <QPainterPath>
#include <QWidget>

class QLabel;
class QLineEdit;
class QListView;

namespace kivora {

// The body of the searchable pick-one sheets of registration: a handle, a title, a search
// field and a list, on a white card with rounded top corners. The sheet that uses it sets the
// list's model and delegate, names the field and the list, and reacts to the field's edits.
class PickerSheetFrame : public QWidget {
    Q_OBJECT
public:
    PickerSheetFrame(const QString& title, const QString& searchHint, const QString& role,
        QWidget* parent = nullptr);

    QLineEdit* searchField() const { return search_; }
    QListView* listView() const { return list_; }
    // Room for the title and search plus `rows` rows of `rowHeight`, for the sheet's height.
    void setPreferredRows(int rows, int rowHeight);
    QSize sizeHint() const override;
    // A sheet's white card: rounded top corners, square bottom ones.
    static QPainterPath cardPath(const QRectF& rect, double radius);

signals:
    // A row was clicked or chosen with the keyboard.
    void picked(const QModelIndex& index);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* title_;
    QLineEdit* search_;
    QListView* list_;
    int rows_ = 8;
    int rowHeight_ = 52;
};

} // namespace kivora
