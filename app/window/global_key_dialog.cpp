#include "global_key_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/setup/settings.h"
#include "app/texts/messages.h"

namespace app {

GlobalKeyDialog::GlobalKeyDialog(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QString::fromUtf8(texto::kTituloChaveGlobal));
    auto* text = new QLabel(QString::fromUtf8(texto::kPerguntaChaveGlobal), this);
    text->setWordWrap(true);
    keyField_ = new QLineEdit(this);
    keyField_->setObjectName(QStringLiteral("chaveGlobal"));
    // Never shown: no echo, nothing for an input method to remember.
    keyField_->setEchoMode(QLineEdit::Password);
    keyField_->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData |
                                   Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase);
    keyField_->setMaxLength(64);
    auto* buttons = new QDialogButtonBox(this);
    useButton_ =
        buttons->addButton(QString::fromUtf8(texto::kBotaoUsarChave), QDialogButtonBox::AcceptRole);
    cancelButton_ = buttons->addButton(QString::fromUtf8(texto::kBotaoCancelarChave),
                                       QDialogButtonBox::RejectRole);
    useButton_->setDefault(true);
    // A text without the key's form would only meet the server's refusal.
    useButton_->setEnabled(false);
    connect(keyField_, &QLineEdit::textChanged, this,
            [this] { useButton_->setEnabled(!key().isEmpty()); });
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(keyField_);
    layout->addWidget(buttons);
    setMinimumWidth(420);
}

QString GlobalKeyDialog::key() const {
    const QString typed = keyField_->text().trimmed();
    return isValidGlobalKey(typed.toStdString()) ? typed : QString();
}

QString askGlobalKey(QWidget* parent) {
    GlobalKeyDialog dialog(parent);
    if (dialog.exec() != QDialog::Accepted) return {};
    const QString key = dialog.key();
    dialog.keyField()->clear();
    return key;
}

}  // namespace app
