/*
 * Deletes a cash account after asking the user, as a coroutine that waits for dialogs and the
 * repository. An account that still holds money gets a notice instead of the question. Once
 * confirmed, the deletion ends in a success toast, the same notice with the stored balance, or an
 * error toast. The context widget may vanish during a wait, so it is watched through a QPointer
 * and tested before it is used again. The result is true only when the deletion finished.
 */
#include "features/finance/presentation/widgets/delete_account_dialog.h"

#include "core/services/localization_service.h"
#include "core/state/provider_container.h"
#include "features/finance/data/finance_providers.h"
#include "features/finance/presentation/widgets/cash_dialogs_logic.h"
#include "ledger/payment_method_accounts.h"
#include "shared/theme/app_theme.h"
#include "shared/widgets/kit/confirm_dialog.h"
#include "shared/widgets/overlay/overlay_entry.h"
#include "shared/widgets/overlay/overlay_host.h"
#include "shared/widgets/toast/app_notification.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kivora {

namespace {

QLabel* noticeText(const QString& text, int pixelSize, int weight, QRgb colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // Keeps the label from reading characters in the text as markup, which its default format
    // could do.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f(AppTheme::fontFamily);
    f.setPixelSize(pixelSize);
    f.setWeight(static_cast<QFont::Weight>(weight));
    label->setFont(f);
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, QColor::fromRgba(colour));
    label->setPalette(pal);
    return label;
}

// A title, a text and one "OK".
class NoticeCard : public QWidget {
public:
    NoticeCard(const QString& title, const QString& text)
    {
        setObjectName(QStringLiteral("accountNoticeDialog"));
        setFixedWidth(360);
        auto* col = new QVBoxLayout(this);
        col->setContentsMargins(24, 24, 24, 20);
        col->setSpacing(12);
        QLabel* t = noticeText(title, 18, 800, AppColors::navy, this);
        t->setObjectName(QStringLiteral("noticeTitleLabel"));
        col->addWidget(t);
        QLabel* body = noticeText(text, 14, 500, AppColors::muted, this);
        body->setObjectName(QStringLiteral("noticeTextLabel"));
        col->addWidget(body);
        auto* row = new QHBoxLayout;
        row->addStretch(1);
        auto* ok = new QPushButton(tr2("OK", "Sawa"), this);
        ok->setObjectName(QStringLiteral("dialogOkButton"));
        ok->setCursor(Qt::PointingHandCursor);
        ok->setFixedHeight(42);
        ok->setStyleSheet(QStringLiteral("QPushButton { border-radius: 12px; padding: 0 22px; font-size: 14px; font-weight: 700;"
                                         " background: %1; color: white; border: none; }")
                              .arg(QColor::fromRgba(AppColors::navy).name()));
        row->addWidget(ok);
        col->addLayout(row);
        // The value goes to whoever awaits the overlay; showNotEmpty() ignores it.
        connect(ok, &QPushButton::clicked, this, [this] { OverlayEntry::closeOf(this, QVariant(true)); });
        // Focus given to the card passes to the button, so the keyboard can answer the notice.
        setFocusProxy(ok);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::white);
        p.drawRoundedRect(rect(), 20, 20);
    }
};

QCoro::Task<void> showNotEmpty(QWidget* context, double balance)
{
    const bool sw = LocalizationService::isSwahili();
    co_await showOverlay(context, OverlayKind::dialog,
        new NoticeCard(DeleteAccountLogic::noticeTitle(sw), DeleteAccountLogic::noticeText(balance, sw)));
}

} // namespace

// The account is taken by value, so the coroutine has its own copy across the waits. The container
// is a reference and must outlive them, as it is read after the question is answered.
QCoro::Task<bool> confirmAndDeleteCashAccount(QWidget* context, ProviderContainer& container, CashAccount account)
{
    QPointer<QWidget> ctx(context);
    // Judges the caller's copy, which may be out of date by the time of deletion; the
    // CashAccountNotEmpty handler covers that.
    if (!DeleteAccountLogic::isEmpty(account.balance())) {
        co_await showNotEmpty(context, account.balance());
        co_return false;
    }
    const bool sw = LocalizationService::isSwahili();
    const bool yes = co_await ConfirmDialog::ask(context, DeleteAccountLogic::confirmTitle(sw),
        DeleteAccountLogic::confirmText(PaymentMethodAccounts::shownName(account, sw), sw), tr2("Cancel", "Ghairi"), tr2("Delete", "Futa"), true);
    if (!yes || !ctx)
        co_return false;
    // C++ forbids co_await inside a catch block, so the handlers record the outcome here and the
    // dialogs follow after the try.
    std::optional<double> holds;
    bool failed = false;
    try {
        // This local shared pointer keeps the repository alive while the deletion is awaited.
        const std::shared_ptr<const SyncCashRepository> repository = container.read(cashRepositoryProvider);
        // Throwing sends a missing repository down the same path as a failed deletion, ending in
        // the error toast.
        if (!repository)
            throw std::runtime_error("no cash repository");
        co_await repository->deleteAccount(account.id());
        // The toast needs the widget but the result doesn't: true is returned even if the widget
        // is gone.
        if (ctx)
            AppNotification::success(ctx, tr2("Account deleted", "Akaunti imefutwa"));
        co_return true;
    } catch (const CashAccountNotEmpty& e) {
        holds = e.storedBalance();
        // Without a stored balance there is no figure for the notice, so this counts as a plain
        // failure. With a stored 500, holds is 500, failed stays false and the notice is built
        // from 500.
        failed = !holds;
    } catch (const std::exception&) {
        failed = true;
    }
    if (!ctx)
        co_return false;
    if (holds) {
        // Money came in (a pull, another form) while the question was open.
        co_await showNotEmpty(ctx, *holds);
    } else if (failed) {
        AppNotification::error(ctx, tr2("Could not delete the account. Please try again.",
                                        "Imeshindikana kufuta akaunti. Jaribu tena."));
    }
    co_return false;
}

} // namespace kivora
