/*
 * Turns finished report figures into CSV text and PDF documents, and hands them on to the
 * clipboard or the PDF opener. The CSV and PDF builders take the reports as they are and work out
 * little beyond shares, sort order and labels. A share method builds its document and file name
 * first, then passes both to openDocument, which renders the bytes, on a worker thread where the
 * platform allows it, and opens them. Receivables and payables run through the same two aging
 * builders, told apart by a flag.
 */
#include "features/reports/presentation/export/report_export_service.h"

#include "core/services/pdf_export_service.h"
#include "core/utils/cloud_value.h"
#include "core/utils/csv_writer.h"
#include "core/utils/money.h"
#include "features/reports/domain/report_format.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>

namespace kivora {

using namespace Qt::Literals::StringLiterals;

namespace {

using Cell = CsvCell;

Cell amount(double v)
{
    return Cell::amount(v);
}

// Entries by amount, largest first; equal amounts keep their first-appearance order.
QList<OrderedAmounts::Entry> largestFirst(const OrderedAmounts& amounts)
{
    // Sorting works on a list of its own, so the report keeps its order for the tables that print
    // it unsorted.
    QList<OrderedAmounts::Entry> entries = amounts.entries();
    std::stable_sort(entries.begin(), entries.end(),
        [](const auto& a, const auto& b) { return a.second > b.second; });
    return entries;
}

// Takes a part and its whole and multiplies by 100 before formatting: 50 of 200 is passed on as
// 25. The negated test also catches a total that is not a number, which `total <= 0` would let
// through to the division.
QString shareText(double part, double total)
{
    if (!(total > 0))
        return u"0.0%"_s;
    return formatPercent(part / total * 100.0);
}

// An absent value gives an empty text, so callers that need a fallback such as "Unknown" must test
// for presence themselves.
QString textOf(const QVariantMap& entry, const char* key)
{
    const QVariant v = entry.value(QLatin1String(key));
    return CloudValue::isPresent(v) ? CloudValue::text(v) : QString();
}

QString arCustomer(const QVariantMap& entry)
{
    // The order of the keys is the order of preference: "customer" is looked at only when
    // "customerName" is absent.
    for (const char* key : { "customerName", "customer" }) {
        if (CloudValue::isPresent(entry.value(QLatin1String(key))))
            return textOf(entry, key);
    }
    return u"Unknown"_s;
}

// Gives "#" and the full number, or "#" and the first six characters of the id when the number is
// absent or merely repeats the id. An id of "a1b2c3d4e5" without a number becomes "#a1b2c3"; an id
// shorter than six characters is shown whole.
QString arInvoice(const QVariantMap& entry)
{
    const QString id = textOf(entry, "id");
    const QString number = textOf(entry, "invoiceNumber");
    // A sale without a number of its own carries its id in that place.
    if (CloudValue::isPresent(entry.value(u"invoiceNumber"_s)) && number != id)
        return u"#"_s + number;
    return u"#"_s + id.left(6);
}

QString apVendor(const QVariantMap& entry)
{
    return CloudValue::isPresent(entry.value(u"recipient"_s)) ? textOf(entry, "recipient")
                                                               : u"Unknown"_s;
}

// Reads an age already stored in the entry rather than working it out from a date. A missing or
// unreadable value comes back as 0 days, as toInt gives it; amountOf does the same with 0.0.
int ageOf(const QVariantMap& entry)
{
    return entry.value(u"_ageDays"_s).toInt();
}

double amountOf(const QVariantMap& entry)
{
    return entry.value(u"_amount"_s).toDouble();
}

// The pointers lead into `r`, so the report must outlive the list. The order here, youngest debts
// first, is also the order of the rows in both exports.
QList<const AgingBucket*> bucketsOf(const AgingReport& r)
{
    return { &r.bucket0To30, &r.bucket31To60, &r.bucket61To90, &r.bucketOver90 };
}

// Writes one flat table without subtotals: the bucket is named in the last column of every entry's
// row, so the rows can be sorted or filtered in a spreadsheet. Both headings have five columns,
// which lets the two kinds share the loop below.
QString agingCsv(const AgingReport& report, bool receivables)
{
    CsvWriter w;
    w.row(receivables ? CsvRow { "Customer", "Invoice", "Age (days)", "Amount", "Bucket" }
                      : CsvRow { "Vendor", "Category", "Age (days)", "Amount", "Bucket" });
    for (const AgingBucket* bucket : bucketsOf(report)) {
        for (const QVariantMap& e : bucket->items) {
            w.row({ receivables ? arCustomer(e) : apVendor(e),
                receivables ? arInvoice(e) : textOf(e, "category"), Cell::count(ageOf(e)),
                amount(amountOf(e)), bucket->label });
        }
    }
    // Three empty cells put the total under "Amount" and the word TOTAL under "Bucket".
    w.row({ {}, {}, {}, amount(report.totalOutstanding), "TOTAL" });
    return w.text();
}

// Unlike the CSV, groups the entries under a band per bucket and closes each group with a
// subtotal. The bucket needs no column of its own, so the rows have four cells.
ReportPdfDocument agingPdf(const AgingReport& report, const QString& label, bool receivables)
{
    ReportPdfDocument d(receivables ? u"Accounts Receivable Aging"_s : u"Accounts Payable Aging"_s,
        label);
    d.tableHeader(receivables ? QStringList { u"Customer"_s, u"Invoice"_s, u"Age (days)"_s, u"Amount"_s }
                              : QStringList { u"Vendor"_s, u"Category"_s, u"Age (days)"_s, u"Amount"_s });
    for (const AgingBucket* bucket : bucketsOf(report)) {
        d.band(bucket->label);
        // Shading starts afresh in each bucket, so the first row under a band is always unshaded.
        bool shaded = false;
        for (const QVariantMap& e : bucket->items) {
            d.tableRow({ receivables ? arCustomer(e) : apVendor(e),
                           receivables ? arInvoice(e) : textOf(e, "category"),
                           QString::number(ageOf(e)) + u" days"_s, formatCurrency(amountOf(e)) },
                shaded);
            shaded = !shaded;
        }
        // Written for an empty bucket too, so all four age groups appear in the document even when
        // nothing is owed in some of them.
        d.tableRow({ QString(), QString(), u"Subtotal"_s, formatCurrency(bucket->total) });
    }
    d.divider(true);
    d.summary(u"TOTAL OUTSTANDING"_s, formatCurrency(report.totalOutstanding), true);
    return d;
}

// Qt 6.4 has no public test for threaded font rendering; the desktop platforms all render text
// through their font engines on any thread, so documents are built off the UI thread there.
bool rendersFontsOnThreads()
{
    static const QStringList threaded { u"xcb"_s, u"wayland"_s, u"offscreen"_s, u"windows"_s,
        u"cocoa"_s, u"minimal"_s };
    // Only the part before the first hyphen is compared, so "wayland-egl" counts as "wayland". A
    // platform not in the list falls back to rendering on the calling thread.
    return threaded.contains(QGuiApplication::platformName().section(u'-', 0, 0));
}

} // namespace

QString ReportExportService::money(double value)
{
    return formatCurrency(value);
}

// Each run of characters outside letters, digits, hyphen and underscore becomes one underscore,
// then underscores at both ends go: "(Q1 2025)" turns into "_Q1_2025_" and then "Q1_2025". The
// prefix is used as given and brings its own separator. A label with nothing usable in it leaves
// just the prefix and ".pdf".
QString ReportExportService::fileName(const QString& prefix, const QString& label)
{
    static const QRegularExpression others(u"[^A-Za-z0-9_-]+"_s);
    QString cleaned = label.trimmed();
    cleaned.replace(others, u"_"_s);
    while (cleaned.startsWith(u'_'))
        cleaned.remove(0, 1);
    while (cleaned.endsWith(u'_'))
        cleaned.chop(1);
    return prefix + cleaned + u".pdf"_s;
}

// ---- CSV

QString ReportExportService::pnlCsv(const PnlReport& r, const QString& label)
{
    CsvWriter w;
    // The empty second cell keeps title and heading rows as wide as the two-column rows below
    // them.
    w.row({ u"Profit & Loss \u2014 "_s + label, {} });
    w.blank();
    w.row({ "REVENUE", {} });
    w.row({ "Total Revenue", amount(r.totalRevenue) });
    w.row({ "VAT Collected", amount(r.vatCollected) });
    w.row({ "Cost of Goods Sold", amount(r.costOfGoodsSold) });
    w.row({ "Gross Profit", amount(r.grossProfit) });
    w.blank();
    w.row({ "EXPENSES", {} });
    // Categories come in the report's own order, not by size.
    for (const auto& [category, value] : r.expensesByCategory.entries())
        w.row({ category, amount(value) });
    w.row({ "Total Expenses", amount(r.totalExpenses) });
    w.blank();
    w.row({ "Net Profit", amount(r.netProfit) });
    // The margin is already in percent, so it is not multiplied by 100 as the part-to-whole
    // figures in shareText are. It is handed over as formatted text, hence Cell::number rather
    // than the amount helper.
    w.row({ "Profit Margin %", Cell::number(formatPercent(r.profitMargin)) });
    return w.text();
}

// Starts straight with the assets: this text has no title row and takes no label, while the PDF
// shows one.
QString ReportExportService::balanceSheetCsv(const BalanceSheet& s)
{
    CsvWriter w;
    w.row({ "ASSETS", {} });
    w.row({ "Cash & Equivalents", amount(s.cashAndEquivalents) });
    w.row({ "Accounts Receivable", amount(s.accountsReceivable) });
    w.row({ "Inventory", amount(s.inventoryValue) });
    w.row({ "Total Assets", amount(s.totalAssets) });
    w.blank();
    w.row({ "LIABILITIES", {} });
    w.row({ "Accounts Payable", amount(s.accountsPayable) });
    w.row({ "VAT Payable", amount(s.vatPayable) });
    w.row({ "Total Liabilities", amount(s.totalLiabilities) });
    w.blank();
    w.row({ "Owner's Equity", amount(s.ownersEquity) });
    return w.text();
}

QString ReportExportService::cashFlowCsv(const CashFlowReport& r, const QString& label)
{
    CsvWriter w;
    w.row({ u"Cash Flow Statement \u2014 "_s + label, {} });
    w.row({ "Opening Balance", amount(r.openingBalance) });
    w.row({ "Cash Inflows", amount(r.totalInflows) });
    w.row({ "Cash Outflows", amount(r.totalOutflows) });
    w.row({ "Net Cash Flow", amount(r.netCashFlow) });
    w.row({ "Closing Balance", amount(r.closingBalance) });
    return w.text();
}

QString ReportExportService::vatCsv(const VatSummary& v, const QString& label)
{
    CsvWriter w;
    w.row({ u"VAT Summary \u2014 "_s + label, {} });
    w.row({ "Taxable Sales Amount", amount(v.taxableSales) });
    w.row({ "VAT Collected", amount(v.outputVat) });
    w.row({ "Taxable Sales Invoices", Cell::count(v.taxableInvoiceCount) });
    w.row({ "Taxable Purchases Amount", amount(v.taxablePurchases) });
    w.row({ "VAT Paid", amount(v.inputVat) });
    // The sign is kept here, so a refund of 500 reads -500 under this label. The PDF changes the
    // label instead and prints 500.
    w.row({ "Net VAT Payable", amount(v.netVat) });
    return w.text();
}

QString ReportExportService::salesCsv(const SalesReport& r, const QString& label)
{
    CsvWriter w;
    w.row({ u"Sales Report \u2014 "_s + label, {} });
    w.row({ "Total Revenue", amount(r.totalRevenue) });
    w.row({ "Invoice Count", Cell::count(r.invoiceCount) });
    w.row({ "Avg Invoice Value", amount(r.averageInvoiceValue) });
    w.blank();
    w.row({ "BY PAYMENT METHOD", {} });
    w.row({ "Method", "Amount" });
    for (const auto& [method, value] : r.byPaymentMethod.entries())
        w.row({ method, amount(value) });
    w.blank();
    w.row({ "BY PRODUCT", {} });
    w.row({ "Product", "Revenue" });
    // Lists every product, largest revenue first, where the PDF stops at ten. Payment methods
    // above stay in report order.
    for (const auto& [product, value] : largestFirst(r.byProduct))
        w.row({ product, amount(value) });
    return w.text();
}

QString ReportExportService::expenseCsv(const ExpenseReport& r, const QString& label)
{
    CsvWriter w;
    w.row({ u"Expense Report \u2014 "_s + label, {} });
    w.row({ "Total Expenses", amount(r.totalExpenses) });
    w.row({ "Expense Count", Cell::count(r.expenseCount) });
    w.blank();
    w.row({ "BY CATEGORY", {} });
    w.row({ "Category", "Amount" });
    for (const auto& [category, value] : r.byCategory.entries())
        w.row({ category, amount(value) });
    w.blank();
    w.row({ "BY VENDOR", {} });
    w.row({ "Vendor", "Amount" });
    // Vendors keep the report's order and are all listed; the PDF sorts them and shows ten.
    for (const auto& [vendor, value] : r.byVendor.entries())
        w.row({ vendor, amount(value) });
    return w.text();
}

QString ReportExportService::arAgingCsv(const ArAgingReport& r)
{
    return agingCsv(r, true);
}

QString ReportExportService::apAgingCsv(const ApAgingReport& r)
{
    return agingCsv(r, false);
}

QString ReportExportService::inventoryCsv(const InventoryValuationReport& r)
{
    CsvWriter w;
    w.row({ "Name", "SKU", "Category", "Stock", "Unit", "Unit Price", "Total Value" });
    for (const InventoryValuationItem& i : r.items) {
        w.row({ i.name, i.sku, i.category, amount(i.stock), i.unit, amount(i.unitPrice),
            amount(i.totalValue) });
    }
    // Five empty cells and the word TOTAL fill the first six of seven columns, so the sum lands
    // under "Total Value".
    w.row({ {}, {}, {}, {}, {}, "TOTAL", amount(r.totalValue) });
    return w.text();
}

// ---- PDF documents

ReportPdfDocument ReportExportService::pnlPdf(const PnlReport& r, const QString& label)
{
    // The document is filled in call order: sections, gaps and dividers appear as they are added
    // here, so moving a call moves it on the page.
    ReportPdfDocument d(u"Profit & Loss Statement"_s, label);
    d.sectionTitle(u"Revenue"_s, 13);
    d.gap(4);
    d.summary(u"Total Revenue"_s, money(r.totalRevenue));
    d.summary(u"VAT Collected"_s, money(r.vatCollected));
    d.summary(u"Cost of Goods Sold"_s, money(r.costOfGoodsSold));
    d.divider();
    d.summary(u"Gross Profit"_s, money(r.grossProfit), true);
    d.gap(12);
    d.sectionTitle(u"Expenses"_s, 13);
    d.gap(4);
    for (const auto& [category, value] : r.expensesByCategory.entries())
        d.summary(category, money(value));
    d.divider();
    d.summary(u"Total Expenses"_s, money(r.totalExpenses), true);
    d.gap(12);
    d.divider(true);
    d.summary(u"Net Profit"_s, money(r.netProfit), true);
    d.summary(u"Profit Margin"_s, formatPercent(r.profitMargin));
    return d;
}

ReportPdfDocument ReportExportService::balanceSheetPdf(const BalanceSheet& s, const QString& label)
{
    ReportPdfDocument d(u"Balance Sheet"_s, label);
    d.sectionTitle(u"ASSETS"_s);
    d.gap(4);
    d.summary(u"Cash & Equivalents"_s, money(s.cashAndEquivalents));
    d.summary(u"Accounts Receivable"_s, money(s.accountsReceivable));
    d.summary(u"Inventory"_s, money(s.inventoryValue));
    d.divider();
    d.summary(u"TOTAL ASSETS"_s, money(s.totalAssets), true);
    d.gap(12);
    d.sectionTitle(u"LIABILITIES"_s);
    d.gap(4);
    d.summary(u"Accounts Payable"_s, money(s.accountsPayable));
    d.summary(u"VAT Payable"_s, money(s.vatPayable));
    d.divider();
    d.summary(u"TOTAL LIABILITIES"_s, money(s.totalLiabilities), true);
    d.gap(12);
    d.divider(true);
    d.summary(u"OWNER'S EQUITY"_s, money(s.ownersEquity), true);
    return d;
}

ReportPdfDocument ReportExportService::cashFlowPdf(const CashFlowReport& r, const QString& label)
{
    ReportPdfDocument d(u"Cash Flow Statement"_s, label);
    d.summary(u"Opening Balance"_s, money(r.openingBalance));
    d.gap(8);
    d.sectionTitle(u"Operating Activities"_s);
    d.gap(4);
    d.summary(u"Cash Inflows (Sales)"_s, money(r.totalInflows));
    // Brackets mark the outflows as money taken away, in the accounting manner. The CSV writes the
    // same figure as a plain amount.
    d.summary(u"Cash Outflows (Expenses)"_s, u"("_s + money(r.totalOutflows) + u")"_s);
    d.summary(u"Net Operating Cash Flow"_s, money(r.netCashFlow), true);
    d.divider(true);
    d.summary(u"Closing Balance"_s, money(r.closingBalance), true);
    return d;
}

ReportPdfDocument ReportExportService::vatPdf(const VatSummary& v, const QString& label)
{
    ReportPdfDocument d(u"VAT Summary \u2014 TRA Compliance"_s, label);
    d.sectionTitle(u"Output VAT (Sales)"_s);
    d.gap(4);
    d.summary(u"Taxable Sales Amount"_s, money(v.taxableSales));
    d.summary(u"VAT Collected (Output VAT)"_s, money(v.outputVat));
    d.summary(u"Taxable Invoices"_s, QString::number(v.taxableInvoiceCount));
    d.gap(12);
    d.sectionTitle(u"Input VAT (Purchases)"_s);
    d.gap(4);
    d.summary(u"Taxable Purchases Amount"_s, money(v.taxablePurchases));
    d.summary(u"VAT Paid (Input VAT)"_s, money(v.inputVat));
    d.summary(u"Taxable Purchase Records"_s, QString::number(v.taxableExpenseCount));
    d.gap(12);
    d.divider(true);
    // Exactly zero counts as payable. A net of -1500 is shown as 1500 refundable, the label
    // carrying the direction in place of the minus sign.
    if (v.netVat >= 0)
        d.summary(u"NET VAT PAYABLE TO TRA"_s, money(v.netVat), true);
    else
        d.summary(u"NET VAT REFUNDABLE"_s, money(-v.netVat), true);
    return d;
}

ReportPdfDocument ReportExportService::salesPdf(const SalesReport& r, const QString& label)
{
    ReportPdfDocument d(u"Sales Report"_s, label);
    d.summary(u"Total Revenue"_s, money(r.totalRevenue), true);
    d.summary(u"Number of Invoices"_s, QString::number(r.invoiceCount));
    d.summary(u"Average Invoice Value"_s, money(r.averageInvoiceValue));
    d.gap(12);
    d.sectionTitle(u"By Payment Method"_s);
    d.gap(4);
    d.tableHeader({ u"Method"_s, u"Amount"_s, u"Share"_s });
    bool shaded = false;
    for (const auto& [method, value] : r.byPaymentMethod.entries()) {
        // The shares are taken of total revenue, and the report's split includes an "Unpaid"
        // entry, so money still owed has a row and a share too.
        d.tableRow({ method, money(value), shareText(value, r.totalRevenue) }, shaded);
        shaded = !shaded;
    }
    d.gap(12);
    d.sectionTitle(u"Top Products"_s);
    d.gap(4);
    d.tableHeader({ u"Product"_s, u"Revenue"_s });
    // Reset so the second table starts unshaded whatever number of rows the first one had.
    shaded = false;
    // mid gives a list of its own, which the loop keeps alive after the sorted temporary is gone.
    // Fewer than ten products simply give fewer rows.
    for (const auto& [product, value] : largestFirst(r.byProduct).mid(0, 10)) {
        d.tableRow({ product, money(value) }, shaded);
        shaded = !shaded;
    }
    return d;
}

ReportPdfDocument ReportExportService::expensePdf(const ExpenseReport& r, const QString& label)
{
    ReportPdfDocument d(u"Expense Report"_s, label);
    d.summary(u"Total Expenses"_s, money(r.totalExpenses), true);
    d.summary(u"Number of Expenses"_s, QString::number(r.expenseCount));
    d.gap(12);
    d.sectionTitle(u"By Category"_s);
    d.gap(4);
    d.tableHeader({ u"Category"_s, u"Amount"_s, u"Share"_s });
    bool shaded = false;
    for (const auto& [category, value] : r.byCategory.entries()) {
        d.tableRow({ category, money(value), shareText(value, r.totalExpenses) }, shaded);
        shaded = !shaded;
    }
    d.gap(12);
    d.sectionTitle(u"By Vendor"_s);
    d.gap(4);
    d.tableHeader({ u"Vendor"_s, u"Amount"_s });
    shaded = false;
    for (const auto& [vendor, value] : largestFirst(r.byVendor).mid(0, 10)) {
        d.tableRow({ vendor, money(value) }, shaded);
        shaded = !shaded;
    }
    return d;
}

ReportPdfDocument ReportExportService::arAgingPdf(const ArAgingReport& r, const QString& label)
{
    return agingPdf(r, label, true);
}

ReportPdfDocument ReportExportService::apAgingPdf(const ApAgingReport& r, const QString& label)
{
    return agingPdf(r, label, false);
}

ReportPdfDocument ReportExportService::inventoryPdf(
    const InventoryValuationReport& r, const QString& label)
{
    ReportPdfDocument d(u"Inventory Valuation Report"_s, label);
    d.summary(u"Total SKUs"_s, QString::number(r.itemCount));
    d.summary(u"Total Value"_s, money(r.totalValue), true);
    d.gap(12);
    d.tableHeader({ u"Item"_s, u"SKU"_s, u"Stock"_s, u"Unit Price"_s, u"Total Value"_s });
    bool shaded = false;
    for (const InventoryValuationItem& i : r.items) {
        // A dash stands in for a missing SKU so the cell does not look blank; the CSV leaves it
        // empty.
        d.tableRow({ i.name, i.sku.isEmpty() ? u"\u2014"_s : i.sku,
                       Money::doubleText(i.stock) + u' ' + i.unit, money(i.unitPrice),
                       money(i.totalValue) },
            shaded);
        shaded = !shaded;
    }
    return d;
}

// ---- Opening

QCoro::Task<void> ReportExportService::openDocument(ReportPdfDocument document, QString name)
{
    QByteArray bytes;
    if (rendersFontsOnThreads()) {
        // The lambda holds its own copy of the document, so the worker does not depend on this
        // coroutine's variables while it renders.
        bytes = co_await QtConcurrent::run([document] { return document.render(); });
    } else {
        // Blocks the calling thread until the rendering is done.
        bytes = document.render();
    }
    co_await PdfExportService::openPdf(std::move(bytes), std::move(name));
}

// The report and label are taken by value, here and in the other share methods, because a
// coroutine keeps its parameters while suspended: references could outlive the caller's objects.
// The document and name are both built before openDocument starts its work.
QCoro::Task<void> ReportExportService::sharePnlPdf(PnlReport r, QString label)
{
    co_await openDocument(pnlPdf(r, label), fileName(u"profit_loss_"_s, label));
}

QCoro::Task<void> ReportExportService::shareBalanceSheetPdf(BalanceSheet s, QString label)
{
    co_await openDocument(balanceSheetPdf(s, label), fileName(u"balance_sheet_"_s, label));
}

QCoro::Task<void> ReportExportService::shareCashFlowPdf(CashFlowReport r, QString label)
{
    co_await openDocument(cashFlowPdf(r, label), fileName(u"cash_flow_"_s, label));
}

QCoro::Task<void> ReportExportService::shareVatPdf(VatSummary v, QString label)
{
    co_await openDocument(vatPdf(v, label), fileName(u"vat_summary_"_s, label));
}

QCoro::Task<void> ReportExportService::shareSalesPdf(SalesReport r, QString label)
{
    co_await openDocument(salesPdf(r, label), fileName(u"sales_report_"_s, label));
}

QCoro::Task<void> ReportExportService::shareExpensePdf(ExpenseReport r, QString label)
{
    co_await openDocument(expensePdf(r, label), fileName(u"expense_report_"_s, label));
}

QCoro::Task<void> ReportExportService::shareArAgingPdf(ArAgingReport r, QString label)
{
    co_await openDocument(arAgingPdf(r, label), fileName(u"ar_aging_"_s, label));
}

QCoro::Task<void> ReportExportService::shareApAgingPdf(ApAgingReport r, QString label)
{
    co_await openDocument(apAgingPdf(r, label), fileName(u"ap_aging_"_s, label));
}

QCoro::Task<void> ReportExportService::shareInventoryPdf(InventoryValuationReport r, QString label)
{
    co_await openDocument(inventoryPdf(r, label), fileName(u"inventory_valuation_"_s, label));
}

QCoro::Task<void> ReportExportService::copyToClipboard(QString text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    // Thrown inside a coroutine, the error is kept in the task and reaches whoever awaits it.
    if (!clipboard)
        throw std::runtime_error("No clipboard is available.");
    // Names the ordinary copy-and-paste clipboard, as opposed to the mouse selection that X11
    // keeps separately.
    clipboard->setText(text, QClipboard::Clipboard);
    // Nothing is awaited here, so this statement is what makes the function a coroutine and gives
    // the caller its task.
    co_return;
}

} // namespace kivora
