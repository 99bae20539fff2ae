#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace kivora {

class FlowRow;

// The detail sheet's tags: the four built-in tags as chips that toggle, and custom tags typed in
// and removed as pills. It only reports; the sheet keeps the working copy and saves it.
class CustomerTagsCard : public QWidget {
    Q_OBJECT
public:
    explicit CustomerTagsCard(QWidget* parent = nullptr);

    void setTags(const QStringList& tags);
    const QStringList& tags() const { return tags_; }
    void setInputOpen(bool open);
    bool isInputOpen() const { return inputOpen_; }
    // The field's text trimmed to the add routine; an empty text does nothing.
    void submit();

    std::function<void(const QString&)> onToggle;
    std::function<void(const QString&)> onAdd;
    std::function<void(const QString&)> onRemove;

private:
    void refresh();

    QStringList tags_;
    bool inputOpen_ = false;
    QPushButton* toggleInput_;
    QList<QPushButton*> chips_;
    FlowRow* chipRow_;
    QWidget* inputRow_;
    QLineEdit* field_;
    QWidget* customBox_;
    FlowRow* pills_;
};

} // namespace kivora
