#include "deliveries_window.h"

#include <QBrush>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/deliveries/delivery_status.h"
#include "app/texts/delivery_texts.h"
#include "app/texts/shown_time.h"
#include "guard.h"

namespace app {
namespace {

enum Column { kHora, kNumero, kConteudo, kSituacao, kMotivo, kColumns };

const QColor kReadBlue(0x34, 0xB7, 0xF1);  // WhatsApp's blue ticks
const QColor kTroubleRed(0xC0, 0x39, 0x2B);

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

// The ticks as WhatsApp draws them, then the words; a refusal and a late message in words.
QString situation(const DeliveryRow& row) {
    if (row.refused() || row.words == kNotDeliveredWords) return text(row.words);
    const StatusWord* s = statusWord(row.status);
    return s ? text(s->ticks) + QLatin1Char(' ') + text(row.words) : text(row.words);
}

QVariant colour(const DeliveryRow& row) {
    if (row.refused() || row.words == kNotDeliveredWords || row.status == "ERROR") {
        return QBrush(kTroubleRed);
    }
    const StatusWord* s = statusWord(row.status);
    if (s && s->lastStep) return QBrush(kReadBlue);
    return {};
}

QString digitsOf(const QString& text) {
    QString digits;
    for (const QChar c : text) {
        if (c.isDigit()) digits += c;
    }
    return digits;
}

bool numberMatches(const DeliveryRow& row, const QString& typed) {
    if (typed.isEmpty()) return true;
    const QString digits = digitsOf(typed);
    if (digits.isEmpty()) return text(row.given).contains(typed, Qt::CaseInsensitive);
    return text(row.sent).contains(digits) || digitsOf(text(row.given)).contains(digits);
}

// The statuses the desk filters by, in the order a message goes.
constexpr const char* kFilterWords[] = {
    "enviada", "entregue", "lida", "ouvida", "erro na entrega", kRefusedWords, kNotDeliveredWords};

}  // namespace

void DeliveriesModel::setRows(std::vector<DeliveryRow> newestFirst) {
    beginResetModel();
    rows_ = std::move(newestFirst);
    refilter();
    endResetModel();
}

void DeliveriesModel::setFilter(const QString& digits, const QString& words) {
    beginResetModel();
    digits_ = digits;
    words_ = words;
    refilter();
    endResetModel();
}

void DeliveriesModel::refilter() {
    shown_.clear();
    const std::string words = words_.toStdString();
    for (int n = 0; n < static_cast<int>(rows_.size()); ++n) {
        const DeliveryRow& row = rows_[static_cast<std::size_t>(n)];
        if (!words.empty() && row.words != words) continue;
        if (!numberMatches(row, digits_)) continue;
        shown_.push_back(n);
    }
}

const DeliveryRow* DeliveriesModel::rowAt(int index) const {
    if (index < 0 || index >= static_cast<int>(shown_.size())) return nullptr;
    return &rows_[static_cast<std::size_t>(shown_[static_cast<std::size_t>(index)])];
}

int DeliveriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(shown_.size());
}

int DeliveriesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant DeliveriesModel::data(const QModelIndex& index, int role) const {
    const DeliveryRow* row = rowAt(index.row());
    if (!row) return {};
    if (role == Qt::ForegroundRole && index.column() == kSituacao) return colour(*row);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    switch (index.column()) {
        case kHora:
            return text(texto::shownTime(row->handledAt));
        case kNumero:
            return text(row->sent.empty() ? row->given : row->sent);
        case kConteudo:
            return text(row->content);
        case kSituacao:
            return situation(*row);
        case kMotivo:
            return text(row->reason);
        default:
            return {};
    }
}

QVariant DeliveriesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= kColumns) return {};
    return QString::fromUtf8(texto::kColunasEntregas[section]);
}

DeliveriesWindow::DeliveriesWindow(std::function<std::vector<DeliveryRow>()> read,
                                   std::function<Resent(const DeliveryRow&)> resend,
                                   QWidget* parent)
    : QWidget(parent, Qt::Window), read_(std::move(read)), resend_(std::move(resend)) {
    setObjectName(QStringLiteral("janelaEntregas"));
    setWindowTitle(QString::fromUtf8(texto::kJanelaEntregas));
    resize(900, 520);
    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QString::fromUtf8(texto::kFiltroNumero), this));
    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("filtroNumero"));
    filters->addWidget(number_);
    filters->addWidget(new QLabel(QString::fromUtf8(texto::kFiltroSituacao), this));
    status_ = new QComboBox(this);
    status_->setObjectName(QStringLiteral("filtroSituacao"));
    status_->addItem(QString::fromUtf8(texto::kTodasSituacoes), QString());
    for (const char* words : kFilterWords) {
        status_->addItem(QString::fromUtf8(words), QString::fromUtf8(words));
    }
    filters->addWidget(status_);
    auto* atualizar = new QPushButton(QString::fromUtf8(texto::kBotaoAtualizar), this);
    filters->addWidget(atualizar);
    reenviar_ = new QPushButton(QString::fromUtf8(texto::kBotaoReenviar), this);
    reenviar_->setObjectName(QStringLiteral("reenviar"));
    reenviar_->setEnabled(false);
    filters->addWidget(reenviar_);
    layout->addLayout(filters);

    table_ = new QTableView(this);
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->verticalHeader()->hide();
    // Fixed row heights and column widths: a record of many rows opens without measuring each.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {140, 130, 280, 130};
    for (int c = 0; c < static_cast<int>(std::size(widths)); ++c)
        table_->setColumnWidth(c, widths[c]);
    layout->addWidget(table_);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("notaEntregas"));
    note_->setWordWrap(true);
    layout->addWidget(note_);

    QObject::connect(number_, &QLineEdit::textChanged, this, [this] { filterChanged(); });
    QObject::connect(status_, &QComboBox::currentIndexChanged, this, [this] { filterChanged(); });
    QObject::connect(atualizar, &QPushButton::clicked, this,
                     [this] { guarded([this] { reload(); }); });
    QObject::connect(reenviar_, &QPushButton::clicked, this,
                     [this] { guarded([this] { resendSelected(); }); });
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] { selectionChanged(); });
}

void DeliveriesWindow::reload() {
    std::vector<DeliveryRow> rows;
    try {
        rows = read_();
    } catch (const std::exception& failure) {
        note_->setText(QString::fromUtf8(texto::kRegistroIlegivel) +
                       QString::fromUtf8(failure.what()));
        return;
    }
    std::reverse(rows.begin(), rows.end());
    model_.setRows(std::move(rows));
    filterChanged();
}

void DeliveriesWindow::filterChanged() {
    model_.setFilter(number_->text(), status_->currentData().toString());
    if (model_.total() == 0) {
        note_->setText(QString::fromUtf8(texto::kSemRegistro));
    } else {
        note_->setText(QString::number(model_.rowCount()) +
                       QString::fromUtf8(texto::kLinhasMostradas) +
                       QString::number(model_.total()) +
                       QString::fromUtf8(model_.total() == 1 ? texto::kLinhasMensagem
                                                             : texto::kLinhasMensagens));
    }
    selectionChanged();
}

const DeliveryRow* DeliveriesWindow::selected() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : model_.rowAt(rows.front().row());
}

void DeliveriesWindow::selectionChanged() {
    const DeliveryRow* row = selected();
    reenviar_->setEnabled(row && mayResend(*row));
}

void DeliveriesWindow::resendSelected() {
    const DeliveryRow* row = selected();
    if (!row || !mayResend(*row)) return;
    const Resent resent = resend_(*row);
    note_->setText(resent.record != 0
                       ? QString::fromUtf8(texto::kReenviada) + QString::number(resent.record)
                       : QString::fromStdString(resent.why));
}

}  // namespace app
