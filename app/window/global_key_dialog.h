// The question for the server's global key, asked by the set-up window when the settings
// file holds none: a masked field, the key kept by the caller in memory for this run only.
#pragma once

#include <QDialog>
#include <QString>

class QLineEdit;
class QPushButton;

namespace app {

class GlobalKeyDialog : public QDialog {
public:
    explicit GlobalKeyDialog(QWidget* parent = nullptr);

    // The key as typed; empty unless it has the key's form (32 hexadecimal characters).
    QString key() const;

    QLineEdit* keyField() const { return keyField_; }
    QPushButton* useButton() const { return useButton_; }
    QPushButton* cancelButton() const { return cancelButton_; }

private:
    QLineEdit* keyField_ = nullptr;
    QPushButton* useButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};

// Asks the person; empty when cancelled.
QString askGlobalKey(QWidget* parent);

}  // namespace app
