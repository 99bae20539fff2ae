#pragma once

#include <QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedLayout;

namespace kivora {

class BusySpinner;

// The one-time offer of a website: a banner asking whether the owner wants one, then a form for
// optional notes that records the request and opens a chat with support, then a thank-you.
class WebsiteInterestSheet : public QWidget {
    Q_OBJECT
public:
    // What a submission reached: nobody signed in, the request stored, the chat opened.
    struct Outcome {
        bool signedIn = false;
        bool written = false;
        bool linkOpened = false;
    };
    using Submit = std::function<QCoro::Task<Outcome>(QString notes)>;

    struct Timing {
        int closeAfterThanksMs = 1600;
    };
    static Timing& timing();

    explicit WebsiteInterestSheet(Submit submit, QWidget* parent = nullptr);

    enum class Face { banner, form, thanks };
    Face face() const { return face_; }
    bool isSubmitting() const { return submitting_; }
    QPlainTextEdit* notes() const { return notes_; }

private:
    void showFace(Face face);
    void close();
    QCoro::Task<> submit();

    Submit submit_;
    Face face_ = Face::banner;
    bool submitting_ = false;
    QStackedLayout* faces_ = nullptr;
    QPlainTextEdit* notes_ = nullptr;
    QPushButton* submitButton_ = nullptr;
    BusySpinner* spinner_ = nullptr;
};

// A small amber ring turning while work runs.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(QWidget* parent = nullptr);
    QSize sizeHint() const override { return { 18, 18 }; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    int angle_ = 0;
    int timer_ = 0;
};

} // namespace kivora
