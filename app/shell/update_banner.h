#pragma once

#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;

namespace kivora {

class LinksClient;
class ProviderContainer;

// The shell's update recommendation under the top bar: the version gate's message with
// "Later", which keeps that version from showing again, and "Update", which opens the update
// address (https only, else the build's store page). Hidden until maybeShow finds one due.
class UpdateBanner : public QWidget {
public:
    UpdateBanner(ProviderContainer& container, QWidget* parent);

    // Opens links outside the program; the links plugin by default.
    void setLinksClient(std::shared_ptr<LinksClient> links);
    // Shows the banner when the version gate recommends a version not dismissed yet; true when
    // it was (re)shown, so the shell lays it out.
    bool maybeShow();
    bool shown() const { return !isHidden(); }
    // The height the banner takes at `width`.
    int heightFor(int width) const;

private:
    void dismiss();
    void openUpdate();

    ProviderContainer& container_;
    std::shared_ptr<LinksClient> links_;
    QLabel* text_;
    QPushButton* later_;
    QPushButton* update_;
    QString version_;
};

} // namespace kivora
