/*
 * Receipts are rendered to PDF bytes, stored in a temporary directory and read back with the
 * command-line tools pdfinfo, pdftotext, pdffonts and pdftoppm, which must be on the PATH. A test
 * takes the sample sale from inputs(), changes what it needs, renders it and passes the bytes to
 * write(), since the tools work on files. The output that run() returns is then searched for page
 * size, texts in reading order and metadata. File names, logo addresses and the preparation of a
 * return photo are checked directly, without a PDF.
 */
#include "features/invoice/presentation/receipt/receipt_pdf_service.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kivora;

namespace {

// Uses the folder named by the environment, or else climbs from the test program to the first
// folder with a CMakeCache.txt. If there is none, the climb ends at the root, where cdUp() returns
// false.
QString buildFolder()
{
    const QString given = qEnvironmentVariable("KIVORA_TEST_BINARY_DIR");
    if (!given.isEmpty())
        return given;
    QDir dir(QCoreApplication::applicationDirPath());
    while (!dir.exists(QStringLiteral("CMakeCache.txt")) && dir.cdUp()) { }
    return dir.absolutePath();
}

// Returns standard output only. A program that cannot be started gives an empty string, which then
// fails the checks for texts that must be present.
QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// The total is worked out from quantity and price: line("Sugar 1kg", 2, 800, 1000) has the total
// 1,600 and a basePrice of 1,000.
QVariantMap line(const char* name, double qty, double price, double base = 0)
{
    QVariantMap m { { QStringLiteral("name"), QString::fromUtf8(name) }, { QStringLiteral("qty"), qty },
        { QStringLiteral("unitPrice"), price }, { QStringLiteral("total"), qty * price } };
    // Zero means "no base price", and the key is then left out altogether instead of being stored
    // as 0.
    if (base > 0)
        m.insert(QStringLiteral("basePrice"), base);
    return m;
}

// A part-paid sale with the given number of lines. The amounts of the sale itself are fixed and do
// not follow `lines`, so tests that need other totals must set them.
ReceiptPdfInputs inputs(int lines)
{
    ReceiptPdfInputs in;
    in.businessName = QStringLiteral("Duka la Mama Neema");
    in.businessPhone = QStringLiteral("0712 345 678");
    in.businessAddress = QStringLiteral("Kariakoo, Dar es Salaam");
    in.printedBy = QStringLiteral("Neema");
    QVariantList items;
    const char* const names[] = { "Sugar 1kg", "Rice 5kg", "Cooking oil 1L", "Soap bar" };
    // The four names repeat from the fifth line on and the price rises by 100 per line. Just the
    // first line has a base price above its selling price: 1,000 against 800.
    for (int i = 0; i < lines; ++i)
        items.append(line(names[i % 4], 2, 800 + 100 * i, i == 0 ? 1000 : 0));
    // The payment method has spaces around it and is in capitals to show that it is tidied before
    // printing: TextsInOrder expects "Cash". With 2,000 paid of 3,200, the balance is 1,200.
    in.sale = { { QStringLiteral("invoiceNumber"), QStringLiteral("INV-202503-AB12CD34") },
        { QStringLiteral("customerName"), QStringLiteral("Asha Juma") },
        { QStringLiteral("customerPhone"), QStringLiteral("0713 000 111") },
        { QStringLiteral("date"), QStringLiteral("2025-03-05") },
        { QStringLiteral("dueDate"), QStringLiteral("2025-04-01") },
        { QStringLiteral("items"), items }, { QStringLiteral("subtotal"), 3200.0 },
        { QStringLiteral("discountAmount"), 0.0 }, { QStringLiteral("vatAmount"), 0.0 },
        { QStringLiteral("totalAmount"), 3200.0 }, { QStringLiteral("amountPaid"), 2000.0 },
        { QStringLiteral("paymentMethod"), QStringLiteral(" CASH ") },
        { QStringLiteral("notes"), QStringLiteral("Deliver on Friday") } };
    return in;
}

// Each piece appears in the text, after the one before it.
void expectInOrder(const QString& text, const QStringList& pieces)
{
    // The search goes on behind the last match, so a text listed twice, such as "TZS 2,000", has
    // to appear twice.
    qsizetype at = 0;
    for (const QString& piece : pieces) {
        const qsizetype found = text.indexOf(piece, at);
        // ASSERT leaves this helper but not the test that called it, so the checks after the call
        // still run.
        ASSERT_GE(found, 0) << "missing or out of order: " << piece.toStdString() << "\n" << text.toStdString();
        at = found + piece.size();
    }
}

// The page as a picture under the build's screenshots, for a look.
void snapshot(const QString& pdf, const QString& name)
{
    const QString folder = buildFolder() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    // With -singlefile pdftoppm writes one page and adds just ".png" to the name, with no page
    // number. The name is therefore passed without an extension.
    run(QStringLiteral("pdftoppm"),
        { QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-singlefile"), pdf,
            folder + QLatin1Char('/') + name });
    EXPECT_TRUE(QFile::exists(folder + QLatin1Char('/') + name + QStringLiteral(".png")));
}

// Page size in points. It stays at zero when the output of pdfinfo has no size line, so the width
// check fails instead of comparing garbage.
struct Page {
    double width = 0;
    double height = 0;
};

Page pageOf(const QString& file)
{
    const QString info = run(QStringLiteral("pdfinfo"), { file });
    const auto m = QRegularExpression(QStringLiteral("Page size:\\s+([0-9.]+) x ([0-9.]+) pts")).match(info);
    return m.hasMatch() ? Page { m.captured(1).toDouble(), m.captured(2).toDouble() } : Page {};
}

class ReceiptPdfTest : public ::testing::Test {
protected:
    // The file is closed when `f` goes out of scope on return, so its content is on disk before a
    // tool opens the path.
    QString write(const QByteArray& bytes, const QString& name)
    {
        const QString path = dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    QTemporaryDir dir;
};

TEST_F(ReceiptPdfTest, PageIsWholePointsWideAndGrowsWithTheLines)
{
    const QString two = write(ReceiptPdfService::render(inputs(2), std::nullopt), QStringLiteral("two.pdf"));
    const QString six = write(ReceiptPdfService::render(inputs(6), std::nullopt), QStringLiteral("six.pdf"));
    const Page a = pageOf(two);
    const Page b = pageOf(six);
    EXPECT_EQ(a.width, 227.0);
    EXPECT_EQ(b.width, 227.0);
    EXPECT_EQ(a.height, std::floor(a.height)); // whole points
    // Four more lines must add more than 60 points, that is over 15 points each on average.
    EXPECT_GT(b.height, a.height + 60);
    const QString fonts = run(QStringLiteral("pdffonts"), { two });
    EXPECT_TRUE(fonts.contains(QStringLiteral("NimbusSans"))) << fonts.toStdString();

    snapshot(six, QStringLiteral("receipt_pdf"));
}

TEST_F(ReceiptPdfTest, TextsInOrder)
{
    const QString file = write(ReceiptPdfService::render(inputs(2), std::nullopt), QStringLiteral("r.pdf"));
    const QString text = run(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
    // The first line's reduction is shown as a discount: (1,000 - 800) x 2 = 400. Its amount is
    // therefore printed at the base price, 2 x 1,000 = 2,000, and the subtotal is 3,200 + 400 =
    // 3,600, although the sale has a subtotal of 3,200 and a discount of 0. The lone "D" is the
    // first letter of the business name.
    const QStringList expected { "D", "Duka la Mama Neema", "Kariakoo, Dar es Salaam", "•", "0712 345 678",
        "SALE RECEIPT", "No. INV-202503-AB12CD34", "CUSTOMER", "DATE", "Asha Juma", "05/03/2025 00:00",
        "DUE", "01/04/2025", "Sugar 1kg", "TZS 2,000", "2 x TZS 1,000", "Rice 5kg", "Subtotal",
        "TZS 3,600", "Discount", "-TZS 400", "TOTAL", "TZS 3,200", "Paid", "TZS 2,000", "Balance due",
        "TZS 1,200", "PAYMENT", "Cash", "NOTES", "Deliver on Friday", "Thank you for your business!",
        "Recorded by Neema", "Powered by" };
    expectInOrder(text, expected);
    const QString meta = run(QStringLiteral("pdfinfo"), { file });
    EXPECT_TRUE(meta.contains(QStringLiteral("SALE RECEIPT INV-202503-AB12CD34"))) << meta.toStdString();
}

TEST_F(ReceiptPdfTest, QuotationAndSwahili)
{
    // Starts from a sale with no lines. "Business" and "User" are general names that must come out
    // translated in Swahili, as "Biashara" and "Mtumiaji".
    ReceiptPdfInputs q = inputs(0);
    q.swahili = true;
    q.businessName = QStringLiteral("Business");
    q.printedBy = QStringLiteral("User");
    q.sale.insert(QStringLiteral("type"), QStringLiteral("QUOTATION"));
    const QString file = write(ReceiptPdfService::render(q, std::nullopt), QStringLiteral("q.pdf"));
    const QString text = run(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
    for (const char* present : { "NUKUU", "Biashara", "Bidhaa ya mauzo", "Imerekodiwa na Mtumiaji", "MAELEZO" })
        EXPECT_TRUE(text.contains(QString::fromUtf8(present))) << present;
    // The sale still carries a due date, an amount paid and a payment method, so these checks show
    // that a quotation leaves them out.
    for (const char* absent : { "MWISHO", "Imelipwa", "MALIPO", "Baki" })
        EXPECT_FALSE(text.contains(QString::fromUtf8(absent))) << absent;
}

// The debt receipt the customer statement and the debt reminder hand over: the whole receipt,
// with the bills' lines, what was paid and what is still owed.
TEST_F(ReceiptPdfTest, DebtReceiptInFull)
{
    ReceiptPdfInputs statement = inputs(0);
    statement.businessEmail = QStringLiteral("duka@example.com");
    // The name and total given here are both replaced below by productName and lineTotal, so the
    // receipt must show "Rice 5kg (bag)" and 11,500, not 12,000.
    QVariantMap rice = line("Rice 5kg", 1, 12000);
    rice.insert(QStringLiteral("productName"), QStringLiteral("Rice 5kg (bag)"));
    rice.insert(QStringLiteral("lineTotal"), 11500.0); // the line's own total wins over "total"
    // The whole sale is replaced and has no subtotal, payment method or date. The lines add up to
    // 7,500 + 11,500 = 19,000, and 6,000 paid leaves 13,000. The due date has a time part here but
    // is printed as the day alone.
    statement.sale = { { QStringLiteral("type"), QStringLiteral("DEBT") },
        { QStringLiteral("invoiceNumber"), QStringLiteral("Statement") },
        { QStringLiteral("customerName"), QStringLiteral("Asha Juma") },
        { QStringLiteral("customerPhone"), QStringLiteral("0713 000 111") },
        { QStringLiteral("dueDate"), QStringLiteral("2025-04-01T00:00:00.000") },
        { QStringLiteral("items"), QVariantList { line("Sugar 1kg", 3, 2500), rice } },
        { QStringLiteral("totalAmount"), 19000.0 }, { QStringLiteral("amount"), 19000.0 },
        { QStringLiteral("amountPaid"), 6000.0 } };
    const QString file = write(ReceiptPdfService::render(statement, std::nullopt), QStringLiteral("debt.pdf"));
    const QString text = run(QStringLiteral("pdftotext"), { file, QStringLiteral("-") });
    const QStringList expected { "D", "Duka la Mama Neema", "Kariakoo, Dar es Salaam", "0712 345 678",
        "duka@example.com", "DEBT RECEIPT", "No. Statement", "CUSTOMER", "DUE", "Asha Juma", "01/04/2025",
        "0713 000 111", "Sugar 1kg", "TZS 7,500", "3 x TZS 2,500", "Rice 5kg (bag)", "TZS 11,500",
        "1 x TZS 12,000", "Subtotal", "TZS 19,000", "TOTAL", "TZS 19,000", "Paid", "TZS 6,000",
        "Balance due", "TZS 13,000", "Thank you for your business!", "Recorded by Neema", "Powered by" };
    expectInOrder(text, expected);
    EXPECT_FALSE(text.contains(QStringLiteral("PAYMENT"))); // no method on a statement
    const QString meta = run(QStringLiteral("pdfinfo"), { file });
    EXPECT_TRUE(meta.contains(QStringLiteral("DEBT RECEIPT Statement"))) << meta.toStdString();
    // The subject lives in the document's XMP metadata.
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), { QStringLiteral("-meta"), file })
                    .contains(QStringLiteral("Customer debt receipt")));
    snapshot(file, QStringLiteral("receipt_pdf_debt"));

    // A reminder in Swahili for a debt without an invoice: its note as the one line.
    ReceiptPdfInputs reminder = statement;
    reminder.swahili = true;
    // In small letters this time: the type must be recognised in either spelling.
    reminder.sale.insert(QStringLiteral("type"), QStringLiteral("debt"));
    reminder.sale.insert(QStringLiteral("invoiceNumber"), QStringLiteral("INV-7"));
    reminder.sale.insert(QStringLiteral("items"), QVariantList { line("Maize 2 bags", 1, 50000) });
    reminder.sale.insert(QStringLiteral("totalAmount"), 50000.0);
    // Nothing paid is still printed, as "TZS 0", and the balance equals the full 50,000.
    reminder.sale.insert(QStringLiteral("amountPaid"), 0.0);
    const QString sw = write(ReceiptPdfService::render(reminder, std::nullopt), QStringLiteral("sw.pdf"));
    const QString swText = run(QStringLiteral("pdftotext"), { sw, QStringLiteral("-") });
    expectInOrder(swText,
        { "RISITI YA DENI", "Namba INV-7", "MTEJA", "MWISHO", "Maize 2 bags", "Jumla ndogo", "JUMLA KUU",
            "TZS 50,000", "Imelipwa", "TZS 0", "Baki", "TZS 50,000", "Asante kwa kutuamini!",
            "Imerekodiwa na Neema", "Imetengenezwa na" });
    // The subject in the metadata follows the receipt's language, like the texts on the page.
    EXPECT_TRUE(run(QStringLiteral("pdfinfo"), { QStringLiteral("-meta"), sw })
                    .contains(QStringLiteral("Risiti ya deni la mteja")));
}

TEST(ReceiptPdfRules, FileNamesAndLogoAddresses)
{
    EXPECT_EQ(ReceiptPdfService::filename(QStringLiteral("INV-202503-AB12CD34")),
        QStringLiteral("receipt_INV-202503-AB12CD34.pdf"));
    // A run of characters that do not fit a file name becomes one underscore, and none is left at
    // the start: "#12 / A" gives "12_A".
    EXPECT_EQ(ReceiptPdfService::filename(QStringLiteral("#12 / A")), QStringLiteral("receipt_12_A.pdf"));
    // When nothing usable is left of the number, the word "sale" takes its place, so the name is
    // never just "receipt_.pdf".
    EXPECT_EQ(ReceiptPdfService::filename(QStringLiteral("#/%")), QStringLiteral("receipt_sale.pdf"));
    EXPECT_TRUE(ReceiptPdfService::logoUrlAllowed(QUrl(QStringLiteral("https://cdn.example/logo.png"))));
    EXPECT_TRUE(ReceiptPdfService::logoUrlAllowed(QUrl(QStringLiteral("http://127.0.0.1:8080/logo"))));
    // Plain http is refused for this host but accepted above for the loopback address; https is
    // accepted for the same host.
    EXPECT_FALSE(ReceiptPdfService::logoUrlAllowed(QUrl(QStringLiteral("http://cdn.example/logo.png"))));
    EXPECT_FALSE(ReceiptPdfService::logoUrlAllowed(QUrl(QStringLiteral("file:///etc/passwd"))));
}

} // namespace

#include "features/invoice/presentation/receipt/return_proof_photo.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

namespace {

TEST(ReturnProofPhoto, ScaledToTwelveHundredAsJpeg)
{
    // Larger than the limit and twice as wide as high. The longer side goes from 3,000 to 1,200, a
    // factor of 0.4, so the height must become 600 if the proportions are kept.
    QImage big(3000, 1500, QImage::Format_RGB32);
    big.fill(Qt::darkCyan);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    big.save(&buffer, "PNG");
    const auto jpeg = ReturnProofPhoto::prepare(png);
    ASSERT_TRUE(jpeg);
    QBuffer read;
    // The data has to be set before the buffer is opened, because QBuffer ignores setData() while
    // it is open.
    read.setData(*jpeg);
    read.open(QIODevice::ReadOnly);
    QImageReader reader(&read);
    // There is no file name to go by, so the reader finds the format from the bytes themselves.
    // The input was a PNG, so this shows a real conversion.
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(1200, 600));
    // Bytes that cannot be read as a picture give an empty result, which the caller has to check
    // before using it.
    EXPECT_FALSE(ReturnProofPhoto::prepare(QByteArray("not a picture")));
}

} // namespace
