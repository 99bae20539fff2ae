#pragma once

#include "shared/widgets/overlay/overlay_host.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace kivora::test {

// Drives the screens in an overlay host as a person would: by the names of what they see.
class ScreenDriver {
public:
    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
        // Closed sheets and left steps go at the next deferred delete.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The visible widget of that name.
    template <class W = QWidget> W* find(const QString& name) const
    {
        for (W* w : host->findChildren<W*>(name)) {
            if (w->isVisibleTo(host.get()))
                return w;
        }
        return nullptr;
    }
    void type(const QString& name, const QString& text)
    {
        QLineEdit* edit = find<QLineEdit>(name);
        ASSERT_NE(edit, nullptr) << name.toStdString();
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, text);
        settle();
    }
    void click(const QString& name)
    {
        auto* button = find<QAbstractButton>(name);
        ASSERT_NE(button, nullptr) << name.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
    }

    std::unique_ptr<OverlayHost> host;
};

} // namespace kivora::test
