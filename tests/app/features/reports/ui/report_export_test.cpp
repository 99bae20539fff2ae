/*
 * Checks the report exports end to end: the exact CSV text, the PDF files as external tools read
 * them, the file names and the clipboard. The CSV tests compare whole strings and often parse them
 * back with readCsv. The PDF tests go through share, which lets the service write a file, catches
 * the URL it opens, inspects the file and returns its text for checks of order and content. The
 * PDF fixture installs a links client that is static in the service, so it has to be set before a
 * share and cleared afterwards. Copies of many outputs are kept in the test output directory.
 */
#include "csv_reader.h"
#include "fake_platform.h"
#include "links_plugin.h"
#include "wait_for_task.h"

#include "core/platform/links_client.h"
#include "core/services/pdf_export_service.h"
#include "core/utils/csv_writer.h"
#include "features/reports/presentation/export/report_export_service.h"
#include "features/reports/presentation/export/report_export_service.h"

#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivora;
using namespace kivora::testing;

namespace {

// Returns what the program printed, or an empty string if it could not start or took over 20
// seconds. Callers look for text in the result, so a missing tool shows up as a failed
// expectation.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(20000))
        return {};
    return QString::fromUtf8(p.readAllStandardOutput());
}

// Leaves a copy of an output to look at after the run. It makes no expectation of its own, so a
// copy that cannot be written does not fail a test.
void keep(const QString& folder, const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(QStringLiteral(KIVORA_TEST_OUTPUT_DIR "/") + folder);
    QFile f(QStringLiteral(KIVORA_TEST_OUTPUT_DIR "/") + folder + u'/' + name);
    if (f.open(QIODevice::WriteOnly))
        f.write(bytes);
}

// A text cell that starts with =, +, -, @, a tab or a carriage return gets an apostrophe in front,
// because a spreadsheet could take it for a formula. Amounts, counts and numbers keep a leading
// minus as it is, or they would stop being numbers.
TEST(CsvCell, TextIsNeutralisedAndQuotedNumbersNever)
{
    struct Case {
        CsvCell cell;
        const char* written;
    };
    // The apostrophe comes first and the quoting second: =HYPERLINK("x","y") gets its prefix, then
    // the quotes and comma in it cause the whole cell to be wrapped and the inner quotes doubled.
    // A tab needs no wrapping, a carriage return does.
    const Case cases[] = {
        { CsvCell::text(QStringLiteral("=1+1")), "'=1+1" },
        { CsvCell::text(QStringLiteral("+255712345678")), "'+255712345678" },
        { CsvCell::text(QStringLiteral("-x")), "'-x" },
        { CsvCell::text(QStringLiteral("@SUM(A1)")), "'@SUM(A1)" },
        { CsvCell::text(QStringLiteral("\tTab")), "'\tTab" },
        { CsvCell::text(QStringLiteral("\rcr")), "\"'\rcr\"" },
        { CsvCell::text(QStringLiteral("a\rb")), "\"a\rb\"" },
        { CsvCell::text(QStringLiteral("Rent, shop")), "\"Rent, shop\"" },
        { CsvCell::text(QStringLiteral("Say \"hi\"")), "\"Say \"\"hi\"\"\"" },
        { CsvCell::text(QStringLiteral("=HYPERLINK(\"x\",\"y\")")), "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\"" },
        { CsvCell::text(QStringLiteral("plain")), "plain" },
        { CsvCell::amount(-5000), "-5000.00" },
        { CsvCell::amount(1234.5), "1234.50" },
        { CsvCell::count(-3), "-3" },
        { CsvCell::number(QStringLiteral("-12.5%")), "-12.5%" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.cell.encoded(), QString::fromUtf8(c.written)) << c.written;
    // An empty cell still has its comma, a blank row is a lone comma, and the last row ends
    // without a newline.
    CsvWriter w;
    w.row({ QStringLiteral("a"), {} });
    w.blank();
    w.row({ QStringLiteral("b"), CsvCell::amount(1) });
    EXPECT_EQ(w.text(), QStringLiteral("a,\n,\nb,1.00"));
}

// A loss whose figures agree: 100,000 - 40,000 = 60,000 gross, expenses of 2,000 + 100,000 + 3,000
// = 105,000, so net is -45,000 and the margin -45% of revenue. The category names carry formula
// signs and a comma to test the escaping.
PnlReport hostilePnl()
{
    PnlReport r;
    r.totalRevenue = 100000;
    r.vatCollected = 15254.24;
    r.costOfGoodsSold = 40000;
    r.grossProfit = 60000;
    r.expensesByCategory.add(QStringLiteral("=1+1"), 2000);
    r.expensesByCategory.add(QStringLiteral("Rent, shop"), 100000);
    r.expensesByCategory.add(QStringLiteral("@x"), 3000);
    r.totalExpenses = 105000;
    r.netProfit = -45000;
    r.profitMargin = -45;
    return r;
}

TEST(ReportCsv, ProfitAndLossReadsBackWithHostileCategoriesAsText)
{
    const QString text = ReportExportService::pnlCsv(hostilePnl(), QStringLiteral("This Month"));
    keep(QStringLiteral("report-csv"), QStringLiteral("profit_loss.csv"), text.toUtf8());
    EXPECT_EQ(text,
        QStringLiteral("Profit & Loss \u2014 This Month,\n,\nREVENUE,\nTotal Revenue,100000.00\n"
                       "VAT Collected,15254.24\nCost of Goods Sold,40000.00\nGross Profit,60000.00\n,\nEXPENSES,\n"
                       "'=1+1,2000.00\n\"Rent, shop\",100000.00\n'@x,3000.00\nTotal Expenses,105000.00\n,\n"
                       "Net Profit,-45000.00\nProfit Margin %,-45.0%"));
    // Reading the text back shows that the comma in "Rent, shop" did not split the row and that
    // the prefix is part of the stored value.
    const QList<QStringList> rows = readCsv(text);
    // Must hold before the fixed positions below are read, as at() does not allow an index past
    // the end.
    ASSERT_EQ(rows.size(), 16);
    EXPECT_EQ(rows.at(9).at(0), QStringLiteral("'=1+1"));
    EXPECT_EQ(rows.at(10), (QStringList { QStringLiteral("Rent, shop"), QStringLiteral("100000.00") }));
    EXPECT_EQ(rows.at(14), (QStringList { QStringLiteral("Net Profit"), QStringLiteral("-45000.00") }));
    // Titles and blank rows have two fields as well, so the table keeps the same width throughout.
    for (const QStringList& row : rows)
        EXPECT_EQ(row.size(), 2);
}

// A report with no data still writes its headings and totals, with zeros; only the rows per
// category fall away. The amounts have two decimals, the invoice count has none.
TEST(ReportCsv, EmptyReportsKeepTheirFixedRows)
{
    struct Case {
        const char* name;
        QString text;
        const char* expected;
    };
    const QString label = QStringLiteral("Mwezi huu");
    const Case cases[] = {
        { "pnl", ReportExportService::pnlCsv({}, label),
            "Profit & Loss \u2014 Mwezi huu,\n,\nREVENUE,\nTotal Revenue,0.00\nVAT Collected,0.00\n"
            "Cost of Goods Sold,0.00\nGross Profit,0.00\n,\nEXPENSES,\nTotal Expenses,0.00\n,\nNet Profit,0.00\nProfit Margin %,0.0%" },
        { "balance", ReportExportService::balanceSheetCsv({}),
            "ASSETS,\nCash & Equivalents,0.00\nAccounts Receivable,0.00\nInventory,0.00\nTotal Assets,0.00\n,\n"
            "LIABILITIES,\nAccounts Payable,0.00\nVAT Payable,0.00\nTotal Liabilities,0.00\n,\nOwner's Equity,0.00" },
        { "cash", ReportExportService::cashFlowCsv({}, label),
            "Cash Flow Statement \u2014 Mwezi huu,\nOpening Balance,0.00\nCash Inflows,0.00\n"
            "Cash Outflows,0.00\nNet Cash Flow,0.00\nClosing Balance,0.00" },
        { "vat", ReportExportService::vatCsv({}, label),
            "VAT Summary \u2014 Mwezi huu,\nTaxable Sales Amount,0.00\nVAT Collected,0.00\n"
            "Taxable Sales Invoices,0\nTaxable Purchases Amount,0.00\nVAT Paid,0.00\nNet VAT Payable,0.00" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.text, QString::fromUtf8(c.expected)) << c.name;
        keep(QStringLiteral("report-csv"), QString::fromLatin1(c.name) + QStringLiteral("_empty.csv"), c.text.toUtf8());
    }
}

// More input than output VAT, 100 - 1,334.4 = -1,234.4, must stay negative in the CSV. The dash in
// a date range must also survive in the title.
TEST(ReportCsv, VatKeepsTheSignOfARefund)
{
    VatSummary v;
    v.outputVat = 100;
    v.inputVat = 1334.4;
    v.netVat = -1234.4;
    v.taxableInvoiceCount = 2;
    const QList<QStringList> rows = readCsv(ReportExportService::vatCsv(v, QStringLiteral("1/3/2026 \u2013 9/3/2026")));
    EXPECT_EQ(rows.at(0).at(0), QStringLiteral("VAT Summary \u2014 1/3/2026 \u2013 9/3/2026"));
    EXPECT_EQ(rows.at(6), (QStringList { QStringLiteral("Net VAT Payable"), QStringLiteral("-1234.40") }));
}

TEST(ReportFileName, LabelsBecomeSafeNames)
{
    struct Case {
        const char* prefix;
        const char* label;
        const char* name;
    };
    const Case cases[] = {
        { "profit_loss_", "This Month", "profit_loss_This_Month.pdf" },
        { "profit_loss_", "Mwezi huu", "profit_loss_Mwezi_huu.pdf" },
        { "sales_report_", "1/1/2025 \u2013 31/1/2025", "sales_report_1_1_2025_31_1_2025.pdf" },
        { "inventory_valuation_", "17/12/2026", "inventory_valuation_17_12_2026.pdf" },
        { "vat_summary_", "  ../../etc  ", "vat_summary_etc.pdf" },
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ReportExportService::fileName(QString::fromLatin1(c.prefix), QString::fromUtf8(c.label)),
            QString::fromLatin1(c.name));
    }
}

// Lets the real service write and open PDFs, but the opener at the far end only records the URL,
// so no viewer starts during the tests.
class ReportPdfTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Points the cache directory at this test's temporary folder, before anything is written;
        // the files disappear with the fixture.
        qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
        // The lambda answers with openerWorks at the time of the call, so a test can make the
        // opener fail after SetUp has run.
        plugin = std::make_unique<plugins::LinksPlugin>(messenger.handle(), [this](const QUrl& url) {
            opened.append(url);
            return openerWorks;
        });
        // The client uses the same messenger as the plugin, which is how an open request from the
        // service arrives at the lambda.
        PdfExportService::setLinksClient(std::make_shared<LinksClient>(&messenger));
    }
    // The client is static and points at this fixture's messenger, so it must not outlive the
    // test.
    void TearDown() override { PdfExportService::setLinksClient(nullptr); }

    // Opens through the real writer and opener; the text of the file, laid out.
    QString share(QCoro::Task<void> task, const QString& expectedName)
    {
        // A test may share several times. Clearing first makes the count below apply to this call
        // alone, and leaves opened.first() on the latest file after the return.
        opened.clear();
        test::waitForTask(std::move(task));
        // Exactly one open is expected. Otherwise the function records a failure and leaves, since
        // first() needs an element.
        if (opened.size() != 1) {
            ADD_FAILURE() << "nothing was opened";
            return {};
        }
        const QString path = opened.first().toLocalFile();
        EXPECT_EQ(QFileInfo(path).fileName(), expectedName);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        keep(QStringLiteral("report-pdfs"), expectedName, f.readAll());
        const QString info = run(QStringLiteral("pdfinfo"), { path });
        EXPECT_TRUE(info.contains(QStringLiteral("(A4)"))) << info.toStdString();
        const QString fonts = run(QStringLiteral("pdffonts"), { path });
        // pdffonts prints two heading lines before the fonts, which are dropped here; at least one
        // font must remain.
        const QStringList lines = fonts.split(u'\n', Qt::SkipEmptyParts).mid(2);
        EXPECT_FALSE(lines.isEmpty());
        for (const QString& line : lines)
            EXPECT_TRUE(line.contains(QStringLiteral(" yes "))) << line.toStdString();
        // With -layout the cells of a row stay on one line, which the row checks rely on, and a
        // form feed ends each page. The final dash sends the text to standard output.
        return run(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), path, QStringLiteral("-") });
    }
    // Searches for each part from the end of the one found before it, so listing the same text
    // twice demands two occurrences. A missing part leaves the position where it was, and the
    // later parts are still checked.
    static void expectInOrder(const QString& text, const QStringList& parts)
    {
        qsizetype at = 0;
        for (const QString& part : parts) {
            const qsizetype found = text.indexOf(part, at);
            EXPECT_GE(found, 0) << "missing or out of order: " << part.toStdString() << "\n" << text.toStdString();
            if (found >= 0)
                at = found + part.size();
        }
    }

    QTemporaryDir cache;
    engine::Messenger messenger;
    // Declared after the messenger, so it is destroyed before the messenger whose handle it was
    // given.
    std::unique_ptr<plugins::LinksPlugin> plugin;
    QList<QUrl> opened;
    bool openerWorks = true;
};

TEST_F(ReportPdfTest, ProfitAndLossInOrderWithALoss)
{
    const QString text = share(ReportExportService::sharePnlPdf(hostilePnl(), QStringLiteral("Mwezi huu")),
        QStringLiteral("profit_loss_Mwezi_huu.pdf"));
    // Amounts appear in whole shillings with separators, and the loss keeps its minus after the
    // currency code: TZS -45,000.
    expectInOrder(text, { QStringLiteral("Kivora \u2014 Financial Report"), QStringLiteral("Profit & Loss Statement"),
                            QStringLiteral("Period: Mwezi huu"), QStringLiteral("Total Revenue"),
                            QStringLiteral("TZS 100,000"), QStringLiteral("Cost of Goods Sold"),
                            QStringLiteral("TZS 40,000"), QStringLiteral("Gross Profit"), QStringLiteral("TZS 60,000"),
                            QStringLiteral("=1+1"), QStringLiteral("Rent, shop"), QStringLiteral("Total Expenses"),
                            QStringLiteral("TZS 105,000"), QStringLiteral("Net Profit"), QStringLiteral("TZS -45,000"),
                            QStringLiteral("Profit Margin"), QStringLiteral("-45.0%") });
}

TEST_F(ReportPdfTest, TheOtherThreeInOrder)
{
    VatSummary v;
    v.outputVat = 100;
    v.inputVat = 1334.4;
    v.netVat = -1234.4;
    // For a negative net the heading says refundable and the amount is printed without its minus,
    // so -1,234.4 becomes TZS 1,234.
    expectInOrder(share(ReportExportService::shareVatPdf(v, QStringLiteral("Mwezi huu")),
                      QStringLiteral("vat_summary_Mwezi_huu.pdf")),
        { QStringLiteral("VAT Summary \u2014 TRA Compliance"), QStringLiteral("Output VAT (Sales)"),
            QStringLiteral("Input VAT (Purchases)"), QStringLiteral("NET VAT REFUNDABLE"), QStringLiteral("TZS 1,234") });

    // Debts of 8,000 against assets of 5,000 leave equity of -3,000, which does keep its sign
    // here, unlike the VAT refund.
    BalanceSheet s;
    s.cashAndEquivalents = 5000;
    s.totalAssets = 5000;
    s.accountsPayable = 8000;
    s.totalLiabilities = 8000;
    s.ownersEquity = -3000;
    expectInOrder(share(ReportExportService::shareBalanceSheetPdf(s, QStringLiteral("This Month")),
                      QStringLiteral("balance_sheet_This_Month.pdf")),
        { QStringLiteral("Balance Sheet"), QStringLiteral("ASSETS"), QStringLiteral("Cash & Equivalents"),
            QStringLiteral("TOTAL ASSETS"), QStringLiteral("LIABILITIES"), QStringLiteral("TOTAL LIABILITIES"),
            QStringLiteral("OWNER'S EQUITY"), QStringLiteral("TZS -3,000") });

    // Outflows are given as a positive 400 and shown in brackets, as (TZS 400).
    CashFlowReport c;
    c.openingBalance = 1000;
    c.totalOutflows = 400;
    expectInOrder(share(ReportExportService::shareCashFlowPdf(c, QStringLiteral("1/3/2026 \u2013 9/3/2026")),
                      QStringLiteral("cash_flow_1_3_2026_9_3_2026.pdf")),
        { QStringLiteral("Cash Flow Statement"), QStringLiteral("Period: 1/3/2026 \u2013 9/3/2026"),
            QStringLiteral("Opening Balance"), QStringLiteral("Operating Activities"),
            QStringLiteral("Cash Outflows (Expenses)"), QStringLiteral("(TZS 400)"),
            QStringLiteral("Net Operating Cash Flow"), QStringLiteral("Closing Balance") });
}

TEST_F(ReportPdfTest, ManyCategoriesFlowOverPagesWithoutSplittingARow)
{
    // The numbers are padded to three digits so that no category name is the beginning of another;
    // otherwise "Category 1" would also be found in "Category 10".
    PnlReport r;
    for (int i = 0; i < 120; ++i)
        r.expensesByCategory.add(QStringLiteral("Category %1").arg(i, 3, 10, QLatin1Char('0')), 100 + i);
    const QString text = share(ReportExportService::sharePnlPdf(r, QStringLiteral("This Year")),
        QStringLiteral("profit_loss_This_Year.pdf"));
    // The form feed after the last page leaves one extra, empty piece, so three pieces mean at
    // least two pages.
    const QStringList pages = text.split(u'\f');
    EXPECT_GE(pages.size(), 3);
    for (int i = 0; i < 120; ++i) {
        const QString name = QStringLiteral("Category %1").arg(i, 3, 10, QLatin1Char('0'));
        // Counted over all pages: a row lost at a page break gives 0 and a repeated one gives 2.
        // The amount must stand on the same line as the name, which a row cut in two would not
        // manage.
        int on = 0;
        for (const QString& page : pages) {
            for (const QString& line : page.split(u'\n')) {
                if (line.contains(name)) {
                    ++on;
                    EXPECT_TRUE(line.contains(QStringLiteral("TZS "))) << line.toStdString();
                }
            }
        }
        EXPECT_EQ(on, 1) << name.toStdString();
    }
}

// When the opener reports false, the error has to come out of the awaited task, so that the caller
// can tell the user.
TEST_F(ReportPdfTest, AViewerThatFailsReachesTheCaller)
{
    openerWorks = false;
    EXPECT_ANY_THROW(test::waitForTask(ReportExportService::sharePnlPdf({}, QStringLiteral("This Month"))));
}

// Two rows for the awkward cases. The first has a formula as its customer name; the second has
// neither name nor invoice number and a negative age, so the exports must fall back on other
// values. The bucket totals, 1,500.5 + 200, make the 1,700.5 outstanding.
AgingReport hostileAging()
{
    AgingReport r;
    r.bucket0To30.label = QStringLiteral("0\u201330 days");
    r.bucket31To60.label = QStringLiteral("31\u201360 days");
    r.bucket61To90.label = QStringLiteral("61\u201390 days");
    r.bucketOver90.label = QStringLiteral("90+ days");
    r.bucket0To30.items = { { { QStringLiteral("customerName"), QStringLiteral("=HYPERLINK(\"http://x\",\"y\")") },
        { QStringLiteral("invoiceNumber"), QStringLiteral("INV-7") }, { QStringLiteral("id"), QStringLiteral("s1") },
        { QStringLiteral("_ageDays"), 3 }, { QStringLiteral("_amount"), 1500.5 } } };
    r.bucket0To30.total = 1500.5;
    r.bucketOver90.items = { { { QStringLiteral("id"), QStringLiteral("abcdefgh") }, { QStringLiteral("_ageDays"), -2 },
        { QStringLiteral("_amount"), 200.0 } } };
    r.bucketOver90.total = 200;
    r.totalOutstanding = 1700.5;
    return r;
}

TEST(ReportCsv, TheOtherFiveWithHostileNames)
{
    SalesReport sales;
    sales.totalRevenue = 3000;
    sales.invoiceCount = 2;
    sales.averageInvoiceValue = 1500;
    sales.byPaymentMethod.add(QStringLiteral("cash"), 3000);
    // The smaller product is added first on purpose: the expected text lists Rice at 2,000 before
    // +x at 1,000, so products are sorted by revenue and not by insertion.
    sales.byProduct.add(QStringLiteral("+x"), 1000);
    sales.byProduct.add(QStringLiteral("Rice, 5kg"), 2000);
    EXPECT_EQ(ReportExportService::salesCsv(sales, QStringLiteral("This Month")),
        QStringLiteral("Sales Report \u2014 This Month,\nTotal Revenue,3000.00\nInvoice Count,2\nAvg Invoice Value,1500.00\n,\n"
                       "BY PAYMENT METHOD,\nMethod,Amount\ncash,3000.00\n,\nBY PRODUCT,\nProduct,Revenue\n"
                       "\"Rice, 5kg\",2000.00\n'+x,1000.00"));

    // Both the category and the vendor begin with a formula sign, so each table has to add the
    // apostrophe itself.
    ExpenseReport expenses;
    expenses.totalExpenses = 500;
    expenses.expenseCount = 1;
    expenses.byCategory.add(QStringLiteral("@rent"), 500);
    expenses.byVendor.add(QStringLiteral("-y"), 500);
    EXPECT_EQ(ReportExportService::expenseCsv(expenses, QStringLiteral("Mwezi huu")),
        QStringLiteral("Expense Report \u2014 Mwezi huu,\nTotal Expenses,500.00\nExpense Count,1\n,\nBY CATEGORY,\n"
                       "Category,Amount\n'@rent,500.00\n,\nBY VENDOR,\nVendor,Amount\n'-y,500.00"));

    const QString ar = ReportExportService::arAgingCsv(hostileAging());
    keep(QStringLiteral("report-csv"), QStringLiteral("ar_aging.csv"), ar.toUtf8());
    // Invoice numbers get a # in front. The row without one shows the first six characters of its
    // id, so abcdefgh becomes #abcdef, and its missing customer becomes Unknown.
    EXPECT_EQ(ar, QStringLiteral("Customer,Invoice,Age (days),Amount,Bucket\n"
                                 "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",#INV-7,3,1500.50,0\u201330 days\n"
                                 "Unknown,#abcdef,-2,200.00,90+ days\n,,,1700.50,TOTAL"));
    const QList<QStringList> rows = readCsv(ar);
    // The reader removes the quoting but not the apostrophe, which is part of the text.
    EXPECT_EQ(rows.at(1).at(0), QStringLiteral("'=HYPERLINK(\"http://x\",\"y\")"));
    EXPECT_EQ(rows.at(2).at(2), QStringLiteral("-2")); // an age is a number: never prefixed

    // The total of 10,000 differs from 5 x 2,500 = 12,500, so the expected row shows that the
    // export writes totalValue as given and does not multiply again. The unset SKU leaves an empty
    // field between two commas.
    InventoryValuationReport stock;
    InventoryValuationItem item;
    item.name = QStringLiteral("=SUM(A1)");
    item.category = QStringLiteral("General");
    item.stock = 5;
    item.unitPrice = 2500;
    item.totalValue = 10000;
    item.unit = QStringLiteral("pcs");
    stock.items = { item };
    stock.totalValue = 10000;
    EXPECT_EQ(ReportExportService::inventoryCsv(stock),
        QStringLiteral("Name,SKU,Category,Stock,Unit,Unit Price,Total Value\n'=SUM(A1),,General,5.00,pcs,2500.00,10000.00\n"
                       ",,,,,TOTAL,10000.00"));
}

TEST(ReportCsv, EmptyAgingsHoldTheHeaderAndTheTotalAndTwelveVendorsStayInOrder)
{
    // With no rows, each list is its header and a total of 0.00 placed under the amount column.
    EXPECT_EQ(ReportExportService::arAgingCsv({}), QStringLiteral("Customer,Invoice,Age (days),Amount,Bucket\n,,,0.00,TOTAL"));
    EXPECT_EQ(ReportExportService::apAgingCsv({}), QStringLiteral("Vendor,Category,Age (days),Amount,Bucket\n,,,0.00,TOTAL"));
    EXPECT_EQ(ReportExportService::inventoryCsv({}),
        QStringLiteral("Name,SKU,Category,Stock,Unit,Unit Price,Total Value\n,,,,,TOTAL,0.00"));
    ExpenseReport r;
    // The amounts go up and down (V4 has 404, V5 has 5, V6 has 106), so neither sorting by amount
    // nor sorting by name, where V10 would follow V1, could give the expected order. All twelve
    // vendors must be there too, though the PDF stops at ten.
    for (int i = 0; i < 12; ++i)
        r.byVendor.add(QStringLiteral("V%1").arg(i), (i % 5) * 100.0 + i);
    const QList<QStringList> rows = readCsv(ReportExportService::expenseCsv(r, QStringLiteral("x")));
    // Finds the vendor table by its heading, wherever the rows above put it. indexOf gives -1 when
    // it is absent, hence the assertion before the offsets are used.
    const qsizetype header = rows.indexOf(QStringList { QStringLiteral("Vendor"), QStringLiteral("Amount") });
    ASSERT_GE(header, 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(rows.at(header + 1 + i).at(0), QStringLiteral("V%1").arg(i));
}

TEST_F(ReportPdfTest, AnEmptyAgingShowsItsFourBandsWithZeroSubtotals)
{
    const QString text = share(ReportExportService::shareApAgingPdf({}, QStringLiteral("This Month")),
        QStringLiteral("ap_aging_This_Month.pdf"));
    AgingReport empty;
    empty.bucket0To30.label = QStringLiteral("0\u201330 days");
    const QString withLabels = share(ReportExportService::shareArAgingPdf(hostileAging(), QStringLiteral("This Month")),
        QStringLiteral("ar_aging_This_Month.pdf"));
    // The two middle bands have no items, yet their label and a zero subtotal are printed. The
    // total of 1,700.5 is rounded to TZS 1,701.
    expectInOrder(withLabels, { QStringLiteral("Accounts Receivable Aging"), QStringLiteral("0\u201330 days"),
                                  QStringLiteral("=HYPERLINK"), QStringLiteral("3 days"), QStringLiteral("Subtotal"),
                                  QStringLiteral("31\u201360 days"), QStringLiteral("Subtotal"), QStringLiteral("TZS 0"),
                                  QStringLiteral("61\u201390 days"), QStringLiteral("90+ days"), QStringLiteral("#abcdef"),
                                  QStringLiteral("TOTAL OUTSTANDING"), QStringLiteral("TZS 1,701") });
    EXPECT_EQ(text.count(QStringLiteral("Subtotal")), 4);
    // Four zero subtotals and the zero total outstanding make five.
    EXPECT_EQ(text.count(QStringLiteral("TZS 0")), 5);
}

TEST_F(ReportPdfTest, LongInvoiceNumbersAndNamesWrapInTheirColumnInsteadOfBeingCut)
{
    AgingReport r;
    r.bucket0To30.label = QStringLiteral("0\u201330 days");
    const QString name = QStringLiteral("Mama Ntilie Catering and Events Company Limited");
    // The two numbers differ only after "INV-202612-0C8", so cutting them short would make two
    // invoices look the same.
    for (const char* number : { "INV-202612-0C836439", "INV-202612-0C8F1D5E" }) {
        r.bucket0To30.items.append({ { QStringLiteral("customerName"), name },
            { QStringLiteral("invoiceNumber"), QString::fromLatin1(number) }, { QStringLiteral("_ageDays"), 4 },
            { QStringLiteral("_amount"), 6000.0 } });
    }
    r.bucket0To30.total = 12000;
    r.totalOutstanding = 12000;
    const QString laidOut = share(ReportExportService::shareArAgingPdf(r, QStringLiteral("This Month")),
        QStringLiteral("ar_aging_This_Month.pdf"));
    // U+2026 is the ellipsis, the usual mark of text cut to fit; none may appear.
    EXPECT_FALSE(laidOut.contains(QChar(0x2026))) << laidOut.toStdString();
    // In drawing order each cell's lines follow one another.
    QString raw = run(QStringLiteral("pdftotext"), { QStringLiteral("-raw"), opened.first().toLocalFile(), QStringLiteral("-") });
    // With all white space gone, a number or name wrapped over several lines is one string again.
    // That is why the name is looked for without its spaces, once for each of the two rows.
    raw.remove(QRegularExpression(QStringLiteral("\\s")));
    EXPECT_TRUE(raw.contains(QStringLiteral("#INV-202612-0C836439"))) << raw.toStdString();
    EXPECT_TRUE(raw.contains(QStringLiteral("#INV-202612-0C8F1D5E"))) << raw.toStdString();
    EXPECT_EQ(raw.count(QStringLiteral("MamaNtilieCateringandEventsCompanyLimited")), 2) << raw.toStdString();
    expectInOrder(laidOut, { QStringLiteral("4 days"), QStringLiteral("4 days"), QStringLiteral("Subtotal"),
                               QStringLiteral("TZS 12,000"), QStringLiteral("TOTAL OUTSTANDING") });
}

TEST_F(ReportPdfTest, ExpensesListTheTenLargestVendorsAndStockShowsADashForNoSku)
{
    ExpenseReport r;
    // Vendor A gets 1,000 and L gets 12,000, together 78,000. The ten largest run from L down to
    // C, which leaves out B and A.
    for (int i = 0; i < 12; ++i)
        r.byVendor.add(QStringLiteral("Vendor %1").arg(QChar(u'A' + i)), 1000.0 * (i + 1));
    r.totalExpenses = 78000;
    const QString text = share(ReportExportService::shareExpensePdf(r, QStringLiteral("This Month")),
        QStringLiteral("expense_report_This_Month.pdf"));
    expectInOrder(text, { QStringLiteral("Expense Report"), QStringLiteral("By Vendor"), QStringLiteral("Vendor L"),
                            QStringLiteral("Vendor K"), QStringLiteral("Vendor C") });
    EXPECT_FALSE(text.contains(QStringLiteral("Vendor B")));
    // The space after the A keeps longer text such as "Vendor Amount" from counting as this
    // vendor.
    EXPECT_FALSE(text.contains(QStringLiteral("Vendor A ")));

    InventoryValuationReport stock;
    // Enough items to fill several pages, each worth 5 x 100 = 500. Only the first has no SKU.
    for (int i = 0; i < 300; ++i) {
        InventoryValuationItem item;
        item.name = QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0'));
        item.sku = i == 0 ? QString() : QStringLiteral("SKU%1").arg(i);
        item.stock = 5;
        item.unit = QStringLiteral("pcs");
        item.unitPrice = 100;
        item.totalValue = 500;
        stock.items.append(item);
    }
    stock.itemCount = 300;
    const QString listed = share(ReportExportService::shareInventoryPdf(stock, QStringLiteral("17/12/2026")),
        QStringLiteral("inventory_valuation_17_12_2026.pdf"));
    const QStringList pages = listed.split(u'\f');
    // Six pieces mean at least five pages, as the last form feed leaves an empty piece.
    EXPECT_GE(pages.size(), 6);
    for (int i = 0; i < 300; ++i) {
        const QString name = QStringLiteral("Item %1").arg(i, 3, 10, QLatin1Char('0'));
        int found = 0;
        for (const QString& line : listed.split(u'\n')) {
            if (line.contains(name)) {
                ++found;
                // Stock is shown with one decimal and its unit, on the same line as the name and
                // value, so a row may not be split between pages.
                EXPECT_TRUE(line.contains(QStringLiteral("5.0 pcs")) && line.contains(QStringLiteral("TZS 500"))) << line.toStdString();
                // The item without a SKU shows an em dash in its row instead of a gap.
                if (i == 0)
                    EXPECT_TRUE(line.contains(QStringLiteral("\u2014"))) << line.toStdString();
            }
        }
        EXPECT_EQ(found, 1) << name.toStdString();
    }
}

TEST(ReportClipboard, CopiesThePlainText)
{
    // The text has to arrive unchanged, with its line break and the apostrophe before =c. The
    // clipboard belongs to QGuiApplication, so the test program needs an application object.
    test::waitForTask(ReportExportService::copyToClipboard(QStringLiteral("a,b\n'=c,1.00")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("a,b\n'=c,1.00"));
}

} // namespace
