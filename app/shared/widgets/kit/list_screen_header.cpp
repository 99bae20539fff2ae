/*
 * Builds the dark header of a list screen from its options and passes the clicks and typing of its
 * parts on as the header's own signals. The parts are made first, in a static function, because
 * the base class takes them in its constructor; the private constructor then keeps pointers to
 * them and connects them. When the screen supplies its own trailing row, the search and filter
 * pointers stay null, and the later code tests for that.
 */
#include "shared/widgets/kit/list_screen_header.h"

#include "core/services/localization_service.h"
#include "shared/theme/app_theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>

namespace kivora {

ListScreenHeader::Parts ListScreenHeader::makeParts(const Options& options)
{
    // Zeroed, so the search and filter pointers are null when the caller brings its own trailing
    // row.
    Parts parts {};
    parts.title = makeTextLabel(
        options.title, 30, QFont::ExtraBold, QColor::fromRgba(AppColors::white), nullptr);
    parts.trailing = options.trailing;
    if (!parts.trailing) {
        parts.trailing = new QWidget;
        auto* actions = new QHBoxLayout(parts.trailing);
        actions->setContentsMargins(0, 0, 0, 0);
        actions->setSpacing(8);
        parts.searchButton = new HeaderIconButton(
            QStringLiteral("search"), tr2("Search", "Tafuta"), parts.trailing);
        parts.searchButton->setObjectName(options.name + QStringLiteral("SearchButton"));
        parts.filterButton
            = new HeaderIconButton(QStringLiteral("tune"), options.filterName, parts.trailing);
        parts.filterButton->setObjectName(options.name + QStringLiteral("FilterButton"));
        actions->addWidget(parts.searchButton);
        actions->addWidget(parts.filterButton);
        parts.searchField = new HeaderSearchField(options.searchHint);
        parts.searchField->setObjectName(options.name + QStringLiteral("SearchLineEdit"));
    }
    parts.pill = new HeaderStatsPill(options.stats, options.pillLayout);
    parts.pill->setObjectName(options.name + QStringLiteral("StatsPill"));
    return parts;
}

ListScreenHeader::ListScreenHeader(const Options& options, QWidget* parent)
    : ListScreenHeader(
        makeParts(options), options.pillLayout == HeaderPillLayout::stretched, parent)
{
}

ListScreenHeader::ListScreenHeader(const Parts& parts, bool stretchPill, QWidget* parent)
    : DarkHeaderShell(
        parts.title, parts.trailing, parts.pill, parts.searchField, stretchPill, parent)
    , titleLabel_(parts.title)
    , searchButton_(parts.searchButton)
    , filterButton_(parts.filterButton)
    , searchField_(parts.searchField)
{
    // The two buttons and the field are made together or not at all, so this one test covers all
    // three.
    if (searchButton_) {
        connect(searchButton_, &HeaderIconButton::tapped, this, &ListScreenHeader::searchTapped);
        connect(filterButton_, &HeaderIconButton::tapped, this, &ListScreenHeader::filterTapped);
        connect(searchField_, &HeaderSearchField::changed, this, &ListScreenHeader::queryEdited);
    }
}

void ListScreenHeader::setSearchOpen(bool open)
{
    if (!searchButton_)
        return;
    searchButton_->setActive(open);
    searchButton_->setIcon(open ? QStringLiteral("close") : QStringLiteral("search"));
    setShowSearch(open);
    if (open)
        return;
    // Without the block, clear() could come out as `queryEdited` with an empty text. It ends with
    // the function, so later typing is reported again.
    const QSignalBlocker block(searchField_);
    searchField_->clear();
}

} // namespace kivora
