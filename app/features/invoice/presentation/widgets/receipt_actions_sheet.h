#pragma once

#include <QCoroTask>
#include <QVariantMap>
#include <QWidget>

#include <functional>
#include <memory>

namespace kivora {

class LinksClient;
class ProviderContainer;

// The receipt of one sale offered three ways: a PDF to share, an SMS text, a PDF to open or
// print.
class ReceiptActionsSheet : public QWidget {
    Q_OBJECT
public:
    ReceiptActionsSheet(QVariantMap sale, QVariantMap meta, QString receiptText,
        std::shared_ptr<LinksClient> links, QWidget* parent = nullptr);

    // Loads the business details, builds the text and shows the sheet over `context`; nothing
    // while signed out.
    static QCoro::Task<> open(QWidget* context, ProviderContainer& container, QVariantMap sale,
        std::shared_ptr<LinksClient> links = {});

    const QString& receiptText() const { return text_; }
    QCoro::Task<> sendSms();
    QCoro::Task<> openPdf();

    // Where the PDF actions end up; tests replace them.
    struct PdfActions {
        std::function<QCoro::Task<bool>(QVariantMap sale, QVariantMap meta, QString subject)> share;
        std::function<QCoro::Task<void>(QVariantMap sale, QVariantMap meta)> open;
    };
    static PdfActions& pdfActions();

    static inline const QString shareResult = QStringLiteral("share");

private:
    QVariantMap sale_;
    QVariantMap meta_;
    QString text_;
    std::shared_ptr<LinksClient> links_;
    bool busy_ = false;
};

} // namespace kivora
