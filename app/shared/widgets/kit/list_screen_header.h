#pragma once

#include "shared/widgets/kit/kit_elements.h"

#include <QList>
#include <QString>

class QLabel;

namespace kivora {

// The dark header of a list screen: its title, a search toggle and a filter button, the search
// field that slides in under them, and the stats pill. A screen with its own row in place of the
// two buttons gives it as `trailing` and has no search.
// The parts are named after the screen: `<name>SearchButton`, `<name>FilterButton`,
// `<name>SearchLineEdit` and `<name>StatsPill`.
class ListScreenHeader : public DarkHeaderShell {
    Q_OBJECT
public:
    struct Options {
        QString name;
        QString title;
        // Stretched also spans the pill across the header.
        HeaderPillLayout pillLayout = HeaderPillLayout::centered;
        QList<HeaderPillStat> stats; // the figures it starts with
        QString searchHint;
        QString filterName; // the filter button's accessible name
        QWidget* trailing = nullptr;
    };

    explicit ListScreenHeader(const Options& options, QWidget* parent = nullptr);

    QLabel* titleLabel() const { return titleLabel_; }
    // Null in a header with its own trailing row.
    HeaderIconButton* searchButton() const { return searchButton_; }
    HeaderIconButton* filterButton() const { return filterButton_; }
    HeaderSearchField* searchField() const { return searchField_; }

    // The toggle's look and the field's slot; closing empties the field without telling
    // `queryEdited`. The focus is the screen's to move.
    void setSearchOpen(bool open);

signals:
    void searchTapped();
    void filterTapped();
    void queryEdited(const QString& text);

private:
    struct Parts {
        QLabel* title;
        QWidget* trailing;
        HeaderIconButton* searchButton;
        HeaderIconButton* filterButton;
        HeaderSearchField* searchField;
        HeaderStatsPill* pill;
    };
    static Parts makeParts(const Options& options);
    ListScreenHeader(const Parts& parts, bool stretchPill, QWidget* parent);

    QLabel* titleLabel_;
    HeaderIconButton* searchButton_;
    HeaderIconButton* filterButton_;
    HeaderSearchField* searchField_;
};

} // namespace kivora
