#pragma once

#include <QColor>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <optional>

class QLineEdit;
class QPushButton;
class QVariantAnimation;

namespace kivora {

// One coach mark: the control it highlights (by the tour key that control carries, see
// PageTour::setTarget), its title and its text. A step with input fields moves on once they
// all hold text (and, with focus nodes, once each of those has had focus during the step).
struct TourStep {
    QString target;
    QString title;
    QString description;
    QPointer<QLineEdit> inputController;
    QList<QPointer<QLineEdit>> inputControllers;
    QList<QPointer<QWidget>> focusNodes;

    // inputControllers when given, else inputController when given, else none.
    QList<QLineEdit*> allInputControllers() const;
    bool isInputStep() const { return !allInputControllers().isEmpty(); }
};

// The preference keys of the program's tours: each tour's seen key, set when it starts by
// itself.
struct TourKeys {
    TourKeys() = delete;
    inline static const QString autoStartDisabled = QStringLiteral("page_tour_auto_start_disabled");
    inline static const QString mainShell = QStringLiteral("main_shell_onboarding_tour_seen_v2");
    inline static const QString menuCashflowHint = QStringLiteral("page_tour_seen_menu_cashflow_hint_v1");
    inline static const QString sales = QStringLiteral("page_tour_seen_sales_v5");
    inline static const QString salesSheet = QStringLiteral("page_tour_seen_sales_sheet_v3");
    inline static const QString inventory = QStringLiteral("page_tour_seen_inventory_v3");
    inline static const QString productForm = QStringLiteral("page_tour_seen_product_form_v5");
    inline static const QString customers = QStringLiteral("page_tour_seen_customers_v3");
    inline static const QString addCustomer = QStringLiteral("page_tour_seen_add_customer_v3");
    inline static const QString debt = QStringLiteral("page_tour_seen_debt_v3");
    inline static const QString addDebt = QStringLiteral("page_tour_seen_add_debt_v4");
    inline static const QString addDebtSave = QStringLiteral("page_tour_seen_add_debt_save_v1");
    inline static const QString expenses = QStringLiteral("page_tour_seen_expenses_v3");
    inline static const QString addExpense = QStringLiteral("page_tour_seen_add_expense_v4");
    inline static const QString cashflow = QStringLiteral("page_tour_seen_cashflow_v3");
    inline static const QString cashflowActivate = QStringLiteral("page_tour_seen_cashflow_activate_v1");
    inline static const QString activateAccount = QStringLiteral("page_tour_seen_activate_account_v1");
    inline static const QString addTransaction = QStringLiteral("page_tour_seen_add_transaction_v4");
    inline static const QString team = QStringLiteral("page_tour_seen_team_v3");
    inline static const QString inviteMember = QStringLiteral("page_tour_seen_invite_member_v3");
};

class TourOverlay;

// First-use coach marks laid over the whole window, one tour at a time (the overlay host's tour
// layer). The user moves on by using the highlighted control itself. Each screen's tour starts
// by itself once, remembered under its seen key in the preferences store; after
// disableAutoStart none starts by itself again, while replay still works.
class PageTour {
public:
    PageTour() = delete;

    // The waits of a tour; tests set them to zero.
    struct Timing {
        int attempts = 8;
        int retryMs = 300;
        int firstStepDelayMs = 300;
        int debounceMs = 700;
        int enterMs = 350;
        int glowMs = 1400;
    };
    static Timing& timing();

    // Marks `widget` as the control a step with target `key` highlights (the widget carries the
    // key; a rebuilt control carries it again).
    static void setTarget(QWidget* widget, const QString& key);
    // The shown widget carrying `key` in the window of `context`, else nullptr.
    static QWidget* findTarget(const QWidget* context, const QString& key);
    // Marks a bar or panel the tour's text and controls must not cover (they go in the room
    // the marked widgets leave).
    static void setKeepOut(QWidget* widget);
    // A page's header content (its title, month row, figures): the tour's controls keep off
    // it, though the text card may lie over it.
    static void setControlsKeepOut(QWidget* widget);

    // Starts the tour once per key: not when the key is already set or auto-start is off;
    // otherwise up to `attempts` tries, `retryMs` apart, while no tour is on screen, for the
    // first step's target. The key is stored when the tour starts.
    static QCoro::Task<void> maybeAutoStart(QPointer<QWidget> context, QString key,
        QList<TourStep> steps, std::function<void()> onFullyComplete = {});
    // After the current event, when `context` still exists: starts the tour whatever the keys
    // say, changing none of them.
    static void replay(QWidget* context, QList<TourStep> steps,
        std::function<void()> onFullyComplete = {});
    // From now on no tour starts by itself, and the onboarding journey ends.
    static void disableAutoStart();
    static bool isAutoStartDisabled();

    static bool isShowing();
    static TourOverlay* current();
    // Removes the tour on screen without calling either of its callbacks.
    static void remove();

private:
    friend class TourOverlay;
    static bool start(QWidget* context, const QList<TourStep>& steps,
        std::function<void()> onFullyComplete);
};

// Where a step's text goes: the block's top, left and width and the arrow's start.
struct TourTextLayout {
    double top = 0;
    double left = 24;
    double width = 0;
    double height = 0;
    QPointF arrowStart;
};

// The tour on screen: the scrim with its hole, the ring, the numbered text, the arrow and the
// controls. Input outside the hole does nothing; inside it reaches the control beneath.
class TourOverlay : public QWidget {
    Q_OBJECT
public:
    TourOverlay(QList<TourStep> steps, std::function<void()> onFinish,
        std::function<void()> onSkip, QWidget* parent = nullptr);
    ~TourOverlay() override;

    int currentIndex() const { return index_; }
    int stepCount() const { return int(steps_.size()); }
    const TourStep& currentStep() const { return steps_[size_t(index_)]; }
    // The hole around the current target in this layer's coordinates; none while unmeasured.
    std::optional<QRectF> hole() const { return hole_; }
    double entryValue() const { return entry_; }
    double glowValue() const { return glow_; }
    bool glowRunning() const;

    void goTo(int index);
    void advance() { goTo(index_ + 1); }
    void back() { goTo(index_ - 1); }
    void skip();

    // The text block for a hole in a window of `size`, with the block's measured height.
    static TourTextLayout textLayoutFor(const QRectF& hole, const QSizeF& size, double blockHeight);
    // The room the kept-out rectangles leave: bars across the window take their band off it,
    // a panel down one side its column, unless too narrow a column (under `minFreeWidth`)
    // would be left; then `besideGroup` says the text will lie over the hole's own group.
    struct FreeArea {
        QRectF rect;
        bool overGroup = false;
    };
    static constexpr double minFreeWidth = 240;
    static constexpr double maxCardTextWidth = 520;
    static FreeArea freeAreaFor(const QRectF& hole, const QSizeF& size, const QList<QRectF>& keepOut);
    // The text block inside the free area; `measure` gives the block's height for a width.
    // Over the hole's own group the block keeps one row (the hole's height) clear of the hole
    // on its side, so the target's neighbours stay visible.
    static TourTextLayout textLayoutIn(const QRectF& hole, const FreeArea& free,
        const std::function<double(double)>& measure);
    // The card behind a text block, `cardPadding` around it.
    static constexpr double cardPadding = 12;
    static QRectF cardRect(const TourTextLayout& layout);
    // The controls' place: the free area's top right, moved down past any `avoid` rectangle
    // (a page's header content), or its bottom right when that would cover the card or the hole.
    static QRectF controlsRectFor(const QRectF& free, const QRectF& card, const QRectF& hole,
        const QSizeF& controls, const QList<QRectF>& avoid = {});
    // The card's fill and the texts on it.
    struct CardColours {
        QColor fill;
        QColor title;
        QColor description;
    };
    static CardColours cardColours();
    // The rectangles of the shown kept-out widgets, in this layer's coordinates.
    QList<QRectF> keepOutRects() const;
    QList<QRectF> controlsKeepOutRects() const;
    QRectF controlsGeometry() const;
    // The text card of the current step in this layer's coordinates; empty while unmeasured.
    QRectF cardGeometry() const;
    // "①" to "⑩", then "11." and on.
    static QString stepNumber(int oneBased);
    // What Tab walks while the tour is on screen, in reading order: the highlighted control and
    // the tour's own buttons.
    QList<QWidget*> focusChain() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void prepareStep();
    void measure();
    void listenToInputs();
    void stopListening();
    void scheduleCheck();
    void updateControls();
    double blockHeight(double width) const;
    QWidget* widgetBelow(QPointF at) const;
    void forward(QMouseEvent* event);

    std::vector<TourStep> steps_;
    std::function<void()> onFinish_;
    std::function<void()> onSkip_;
    int index_ = 0;
    std::optional<QRectF> hole_;
    double entry_ = 0;
    double glow_ = 0;
    QVariantAnimation* enter_ = nullptr;
    QVariantAnimation* glowAnim_ = nullptr;
    QTimer debounce_;
    QList<QPointer<QLineEdit>> listenedControllers_;
    QList<QPointer<QWidget>> listenedFocus_;
    QSet<QWidget*> focused_;
    QList<QMetaObject::Connection> connections_;
    QPointer<QWidget> pressTarget_;
    QPointer<QWidget> target_;
    // The text block of the current step with the keep-outs on screen now.
    TourTextLayout currentLayout(const QRectF& hole) const;
    void placeControls();

    QList<QPointer<QWidget>> keepOut_;
    QList<QPointer<QWidget>> controlsKeepOut_;
    QWidget* controls_ = nullptr;
    QPushButton* backButton_ = nullptr;
    QPushButton* skipButton_ = nullptr;
    QWidget* dots_ = nullptr;
    quint64 generation_ = 0;
};

} // namespace kivora
