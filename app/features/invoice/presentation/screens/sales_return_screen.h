#pragma once

#include "features/invoice/presentation/screens/sales_return_logic.h"

#include <QCoroTask>
#include <QImage>
#include <QVariantMap>
#include <QWidget>

#include <memory>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;

namespace kivora {

class ProviderContainer;
class SalesReturn;

// The return sheet of one sale: the lines and how many of each come back (never more than is
// left after earlier returns), restocking, refund or exchange, the reason and a proof photo;
// the confirm books one credit note and closes with {"saved", "creditNoteNumber",
// "returnedAmount"}.
class SalesReturnScreen : public QWidget {
    Q_OBJECT
public:
    SalesReturnScreen(ProviderContainer& container, QVariantMap sale, QWidget* parent = nullptr);
    ~SalesReturnScreen() override;

    const SalesReturnForm& form() const { return form_; }
    QString bannerMessage() const { return error_; }
    bool isSaving() const { return saving_; }
    // Whether what is left of each line has been read.
    bool limitsKnown() const { return limitsKnown_; }

    QCoro::Task<> confirm();
    QCoro::Task<> pickProof(QString source); // "camera" or "gallery"
    // A picked picture file: re-encoded for upload, shown 120 high.
    void attachProofFile(const QString& path);

    // As tall as the sheet may be: the list scrolls inside, the bottom bar stays at the foot.
    QSize sizeHint() const override { return { 460, 4000 }; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<> loadLimits();
    QCoro::Task<> showProofOptions();
    void render();
    QSet<QString> serviceIds() const;
    QList<SalesReturnForm::Product> products() const;
    void setError(const QString& message);

    ProviderContainer& container_;
    SalesReturnForm form_;
    std::shared_ptr<SalesReturn> save_; // one per sheet: a second confirm is the same return
    QString error_;
    bool saving_ = false;
    bool checking_ = false; // the connection check of a save is under way
    bool limitsKnown_ = false;
    QString exchangeText_;
    QImage preview_;
    int reasonColumns_ = 0;
    QScrollArea* scroll_ = nullptr;
    QWidget* bottom_ = nullptr;
};

} // namespace kivora
