// The pickers of the business details screen driven through the overlay host: the type sheet,
// the region and district sheets and the location rows' switch to typed fields.
#include "core/services/motion_service.h"
#include "features/onboarding/presentation/screens/business_location_section.h"
#include "features/onboarding/presentation/screens/business_type_picker_sheet.h"
#include "shared/theme/app_fonts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/material_icons.h"
#include "shared/widgets/overlay/app_sheet.h"
#include "shared/widgets/overlay/overlay_host.h"

#include "../../../../core/services/wait_for_task.h"

#include <QApplication>
#include <QLineEdit>
#include <QListView>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace kivora {
namespace {

// Puts a widget on the page of a real OverlayHost, so that sheets opened from it can be found
// through the host's topOverlay and driven with mouse and keys.
class PickersTest : public ::testing::Test {
protected:
    // Fonts and theme belong to the whole application, so they are set up once, before the suite's
    // first widget.
    static void SetUpTestSuite()
    {
        AppFonts::ensureLoaded();
        AppTheme::applyToApplication(*qApp);
    }
    // Reduced motion is a process-wide setting, so TearDown resets it for the tests that follow.
    void SetUp() override { MotionService::reducedMotionNotifier().setValue(true); }
    void TearDown() override { MotionService::resetForTesting(); }

    // The layout makes `content` a child of the page, so tests pass a bare `new` widget and do not
    // delete it. The stretch below keeps it at the top at its own height.
    void showHost(QWidget* content, QSize size = { 420, 800 })
    {
        host = std::make_unique<OverlayHost>();
        AppTheme::applyToFrame(host.get());
        auto* page = new QWidget;
        auto* column = new QVBoxLayout(page);
        column->setContentsMargins(20, 20, 20, 20);
        column->addWidget(content);
        column->addStretch(1);
        host->setPage(page);
        host->resize(size);
        host->show();
        QCoreApplication::processEvents();
    }

    static void clickRow(QListView* list, int row)
    {
        // visualRect is in viewport coordinates, so the click goes to the viewport and not to the
        // list. There is no scrolling here: the row must already be in view.
        const QRect r = list->visualRect(list->model()->index(row, 0));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, r.center());
        QCoreApplication::processEvents();
    }

    // Reads the model as it stands, so after typing in the search field it gives just the rows
    // that passed the filter.
    static QStringList shown(QListView* list)
    {
        QStringList out;
        for (int i = 0; i < list->model()->rowCount(); ++i) {
            out << list->model()->index(i, 0).data().toString();
        }
        return out;
    }

    std::unique_ptr<OverlayHost> host;
};

TEST_F(PickersTest, TypeSheetSearchesAndClosesWithTheValue)
{
    showHost(new QWidget);
    // The sheet is built by a callback, which therefore captures `selected` by value rather than
    // by reference to this lambda's parameter. The final false asks for English labels.
    auto open = [this](std::optional<QString> selected) {
        return showAppSheet(host->page(), [selected]() -> QWidget* {
            return new BizTypePickerSheet(BusinessTypeTable::all(), selected, false);
        });
    };
    auto picking = open(QStringLiteral("pharmacy"));
    QCoreApplication::processEvents();
    // Looked up after a turn of the event loop and again for the next sheet, since each opened
    // sheet has its own list.
    auto* list = host->topOverlay()->content()->findChild<QListView*>("businessTypeListView");
    auto* search
        = host->topOverlay()->content()->findChild<QLineEdit*>("businessTypeSearchLineEdit");
    ASSERT_TRUE(list && search);
    EXPECT_EQ(list->model()->rowCount(), 30);
    // Row 5 is the pharmacy entry in the unfiltered table, marked because its value was passed as
    // selected.
    EXPECT_TRUE(list->model()->index(5, 0).data(BizTypeListModel::selectedRole).toBool());

    QTest::keyClicks(search, QStringLiteral("duka"));
    EXPECT_EQ(shown(list), QStringList({ "Retail Shop", "Pharmacy" }));
    // Row 1 counts within the filtered list: "duka" left Retail Shop at 0 and Pharmacy at 1. The
    // sheet returns the stored value, not the label.
    clickRow(list, 1);
    const std::optional<QVariant> picked = test::waitForTask(std::move(picking));
    ASSERT_TRUE(picked);
    EXPECT_EQ(picked->toString(), "pharmacy");

    // An unknown stored value marks no entry; dismissing gives nothing.
    auto again = open(QStringLiteral("bakery"));
    QCoreApplication::processEvents();
    list = host->topOverlay()->content()->findChild<QListView*>("businessTypeListView");
    for (int i = 0; i < list->model()->rowCount(); ++i) {
        EXPECT_FALSE(list->model()->index(i, 0).data(BizTypeListModel::selectedRole).toBool());
    }
    // Going back closes the sheet without a choice, so the task ends with no value instead of an
    // empty string.
    host->topOverlay()->back();
    EXPECT_FALSE(test::waitForTask(std::move(again)).has_value());
}

TEST_F(PickersTest, EveryIconNameIsInTheIconSet)
{
    // Names listed by hand must be extended when another fixed icon needs checking; the icons of
    // the business types are taken from the table and follow it by themselves.
    QStringList names { "public", "map", "location_city", "info_outline", "check_circle",
        "keyboard_arrow_down", "search", "category", "check" };
    for (const BizType& type : BusinessTypeTable::all()) {
        names << type.icon;
    }
    for (const QString& name : names) {
        EXPECT_TRUE(MaterialIcons::has(name)) << name.toStdString();
    }
}

// Regions of Kenya from a fixed answer; nothing for every other country.
BusinessLocationState::Fetchers places()
{
    // The fetchers answer without suspending, so a few turns of the event loop are enough and no
    // request is left waiting.
    return {
        []() -> QCoro::Task<DistrictTable> { co_return LookupService::builtInDistricts(); },
        [](QString country) -> QCoro::Task<QList<GeoDivision>> {
            if (country == QStringLiteral("KE")) {
                co_return QList<GeoDivision> { { QStringLiteral("Nairobi"),
                    QStringLiteral("30") } };
            }
            // An empty list is what makes the rows turn into typed fields, as the test with "BI"
            // uses it.
            co_return QList<GeoDivision> {};
        },
        [](QString, QString) -> QCoro::Task<QList<GeoDivision>> { co_return {}; },
    };
}

TEST_F(PickersTest, RegionAndDistrictSheetsFillTheRows)
{
    // The country picker is left empty because this test never presses the country row.
    auto* section = new BusinessLocationSection(places(), {});
    showHost(section);
    section->state().open(QStringLiteral("TZ"), QString(), QString());
    QCoreApplication::processEvents();
    auto* region = section->findChild<LocationRow*>("regionRowButton");
    auto* district = section->findChild<LocationRow*>("districtRowButton");
    ASSERT_TRUE(region && district);
    EXPECT_FALSE(district->isEnabled());

    QTest::mouseClick(region, Qt::LeftButton);
    QCoreApplication::processEvents();
    auto* list = host->topOverlay()->content()->findChild<QListView*>("searchPickerListView");
    auto* search = host->topOverlay()->content()->findChild<QLineEdit*>("searchPickerLineEdit");
    ASSERT_TRUE(list && search);
    EXPECT_EQ(list->model()->rowCount(), 31);
    // The search narrows 31 regions to one row, which puts it in view for clickRow.
    QTest::keyClicks(search, QStringLiteral("dar"));
    EXPECT_EQ(shown(list), QStringList({ "Dar es Salaam" }));
    clickRow(list, 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(region->value(), "Dar es Salaam");
    EXPECT_TRUE(district->isEnabled());

    QTest::mouseClick(district, Qt::LeftButton);
    QCoreApplication::processEvents();
    // The earlier pointer belonged to the region sheet, so the list must be found anew.
    list = host->topOverlay()->content()->findChild<QListView*>("searchPickerListView");
    ASSERT_TRUE(list);
    EXPECT_EQ(shown(list), QStringList({ "Ilala", "Kinondoni", "Kigamboni", "Temeke", "Ubungo" }));
    // Counting from 0, Ilala, Kinondoni and Kigamboni come first, so row 3 is Temeke.
    clickRow(list, 3);
    QCoreApplication::processEvents();
    EXPECT_EQ(district->value(), "Temeke");
    EXPECT_EQ(section->state().effectiveDistrict(), "Temeke");
}

TEST_F(PickersTest, ACountryWithoutListsTurnsBothRowsIntoTypedFields)
{
    // The second argument takes the place of the country sheet and answers "BI" at once, a country
    // for which places() has no regions.
    auto* section = new BusinessLocationSection(
        places(), [](QWidget*, QString, bool) -> QCoro::Task<std::optional<QString>> {
            co_return QStringLiteral("BI");
        });
    showHost(section);
    section->state().open(QStringLiteral("TZ"), QString(), QString());
    QTest::mouseClick(section->findChild<LocationRow*>("countryRowButton"), Qt::LeftButton);
    // Pressing the row starts a chain, from the picker's answer to the region answer and the
    // switch of the rows, so the loop is given two turns.
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
    auto* regionEdit = section->findChild<QLineEdit*>("regionLineEdit");
    auto* districtEdit = section->findChild<QLineEdit*>("districtLineEdit");
    ASSERT_TRUE(regionEdit && districtEdit);
    // isVisibleTo asks about visibility within the section, so the result does not depend on
    // whether the window itself is shown.
    EXPECT_TRUE(regionEdit->isVisibleTo(section));
    EXPECT_FALSE(section->findChild<LocationRow*>("regionRowButton")->isVisibleTo(section));
    EXPECT_FALSE(districtEdit->isEnabled());
    QTest::keyClicks(regionEdit, QStringLiteral(" Gitega "));
    // Typing in the region field enables the district at once. The field keeps the blanks as
    // typed, while effectiveRegion gives them trimmed.
    EXPECT_TRUE(districtEdit->isEnabled());
    EXPECT_EQ(districtEdit->placeholderText(), "Type your district");
    EXPECT_EQ(section->state().effectiveRegion(), "Gitega");
}

} // namespace
} // namespace kivora
