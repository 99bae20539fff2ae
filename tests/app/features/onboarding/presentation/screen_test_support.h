#pragma once

// What the sign-in screen tests share: the theme and fonts, the source tree's pictures, a host
// window with an overlay host, and pictures of what the screens show.
#include "core/constants/app_assets.h"
#include "core/services/localization_service.h"
#include "features/onboarding/presentation/onboarding_images.h"
#include "app_look.h"
#include "shared/widgets/overlay/overlay_host.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

// Readable failures: texts as texts.
inline void PrintTo(const QString& text, std::ostream* os)
{
    *os << '"' << text.toStdString() << '"';
}
inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[' << list.join(QStringLiteral(", ")).toStdString() << ']';
}

namespace kivora::testing {

inline void prepareScreens()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    test::useAppLook();
    AppAssets::setRoot(QStringLiteral(KIVORA_SOURCE_DIR "/assets"));
}

inline QString screenshotDir()
{
    const QString dir = QStringLiteral(KIVORA_BUILD_DIR "/screenshots/onboarding");
    QDir().mkpath(dir);
    return dir;
}

// A window of the given size holding `screen` in an overlay host, shown.
struct ScreenHost {
    std::unique_ptr<OverlayHost> host;
    QWidget* screen = nullptr;

    ScreenHost(QWidget* s, QSize size)
        : host(std::make_unique<OverlayHost>())
        , screen(s)
    {
        prepareScreens();
        host->setPage(s);
        host->resize(size);
        host->show();
        QApplication::setActiveWindow(host.get());
        settle();
    }
    void resize(QSize size)
    {
        host->resize(size);
        settle();
    }
    static void settle()
    {
        for (int i = 0; i < 4; ++i) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    void save(const QString& name) const
    {
        settle();
        const QImage image = host->grab().toImage();
        EXPECT_FALSE(image.isNull());
        EXPECT_TRUE(image.save(screenshotDir() + u'/' + name + QStringLiteral(".png"))) << name.toStdString();
    }
};

template <class T = QWidget> T* named(QWidget* root, const QString& name)
{
    return root->findChild<T*>(name);
}

// Every visible label text under `root`, for looking texts up.
inline QStringList visibleTexts(QWidget* root)
{
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>())
        if (l->isVisible() && !l->text().isEmpty())
            out << l->text();
    for (QAbstractButton* b : root->findChildren<QAbstractButton*>())
        if (b->isVisible() && !b->text().isEmpty())
            out << b->text();
    return out;
}

} // namespace kivora::testing
