#include "deliveries_window.h"

#include <QBrush>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QShowEvent>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/deliveries/delivery_status.h"
#include "app/texts/delivery_texts.h"
#include "guard.h"
#include "number_text.h"

namespace app {
namespace {

const QColor kReadBlue(0x34, 0xB7, 0xF1);  // WhatsApp's blue ticks
const QColor kTroubleRed(0xC0, 0x39, 0x2B);
const QColor kWaitingGrey(0x70, 0x70, 0x70);
const QSize kFirstSize(1000, 560);

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

QVariant colour(const DeliveryLine& line) {
    if (line.kind != LineKind::Handled) return QBrush(kWaitingGrey);
    const DeliveryRow& row = *line.row;
    if (row.resentAs != 0) return {};
    if (row.refused() || notDelivered(row) || row.status == "ERROR") return QBrush(kTroubleRed);
    const StatusWord* s = statusWord(row.status);
    if (s && s->lastStep) return QBrush(kReadBlue);
    return {};
}

// The person's own settings (the registry on Windows), not the shared program folder.
SizeStore userSizes() {
    const auto settings = [] {
        return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                           QStringLiteral("Vexto"),
                                           QStringLiteral("vexto-whatsapp"));
    };
    return {[settings]() -> std::optional<QSize> {
                const QSize size = settings()->value(QStringLiteral("Entregas/tamanho")).toSize();
                if (!size.isValid()) return std::nullopt;
                return size;
            },
            [settings](const QSize& size) {
                settings()->setValue(QStringLiteral("Entregas/tamanho"), size);
            }};
}

void addDetail(QString& out, const char* name, const QString& value) {
    if (value.trimmed().isEmpty()) return;
    out += QStringLiteral("<tr><td style='padding-right:12px'><b>%1</b></td><td>%2</td></tr>")
               .arg(QString::fromUtf8(name).toHtmlEscaped(), value.toHtmlEscaped());
}

QString recordLine(std::uint32_t record) {
    return QString::fromUtf8(texto::kDetalheRegistroFila).arg(record);
}

// WhatsApp's clock for a message still to go, drawn: no font needs to hold its emoji.
QIcon clockIcon() {
    static const QIcon icon = [] {
        QIcon clock;
        for (const int size : {12, 16, 24, 32}) {
            QPixmap picture(size, size);
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            const qreal pen = std::max(1.0, size / 10.0);
            painter.setPen(QPen(kWaitingGrey, pen));
            const QRectF face = QRectF(picture.rect()).adjusted(pen, pen, -pen, -pen);
            painter.drawEllipse(face);
            const QPointF centre = face.center();
            painter.drawLine(centre, centre - QPointF(0, face.height() * 0.32));
            painter.drawLine(centre, centre + QPointF(face.width() * 0.25, 0));
            painter.end();
            clock.addPixmap(picture);
        }
        return clock;
    }();
    return icon;
}

}  // namespace

// --- the model ------------------------------------------------------------------

std::shared_ptr<const DeliveriesSnapshot> DeliveriesModel::show(
    std::shared_ptr<const DeliveriesSnapshot> snapshot, DeliveriesView view) {
    beginResetModel();
    std::swap(snapshot_, snapshot);
    view_ = std::move(view);
    endResetModel();
    return snapshot;
}

const DeliveryLine* DeliveriesModel::lineAt(int index) const {
    if (!snapshot_ || index < 0 || index >= static_cast<int>(view_.shown.size())) return nullptr;
    return &snapshot_
                ->lines[static_cast<std::size_t>(view_.shown[static_cast<std::size_t>(index)])];
}

const DeliveryRow* DeliveriesModel::rowAt(int index) const {
    const DeliveryLine* line = lineAt(index);
    return line ? line->row : nullptr;
}

std::pair<int, std::uint32_t> DeliveriesModel::keyOf(const DeliveryLine& line) {
    // A queue row keeps its key from the queue to the row in hand.
    return line.kind == LineKind::Handled ? std::pair{1, line.row->recNo}
                                          : std::pair{0, line.row->docenvRecord};
}

int DeliveriesModel::indexOf(const std::pair<int, std::uint32_t>& key) const {
    for (int n = 0; n < rowCount(); ++n) {
        if (keyOf(*lineAt(n)) == key) return n;
    }
    return -1;
}

int DeliveriesModel::total() const {
    return snapshot_ ? static_cast<int>(snapshot_->lines.size()) : 0;
}

int DeliveriesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(view_.shown.size());
}

int DeliveriesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant DeliveriesModel::data(const QModelIndex& index, int role) const {
    const DeliveryLine* line = lineAt(index.row());
    if (!line) return {};
    if (role == Qt::ForegroundRole && index.column() == kSituacao) return colour(*line);
    if (role == Qt::DecorationRole && index.column() == kSituacao && waitsForItsTick(*line))
        return clockIcon();
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    return cellText(*line, index.column());
}

QVariant DeliveriesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    if (section < 0 || section >= kColumns) return {};
    return QString::fromUtf8(texto::kColunasEntregas[section]);
}

void DeliveriesModel::sort(int column, Qt::SortOrder order) {
    if (sortAsked) sortAsked(column, order);
}

// --- the window -----------------------------------------------------------------

QRect placeWhole(const QRect& available, const QSize& size, const QPoint& around,
                 const QMargins& frame) {
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    const QSize fitted = size.boundedTo(room).expandedTo(QSize(320, 200));
    QRect place(QPoint(), fitted);
    place.moveCenter(around);
    // The frame's left edge and title bar stay on the screen: "Número:" and the first column
    // in sight, and the title bar where a mouse can take it.
    const int left = available.left() + frame.left();
    const int top = available.top() + frame.top();
    const int right = available.right() - frame.right();
    const int bottom = available.bottom() - frame.bottom();
    if (place.right() > right) place.moveRight(right);
    if (place.bottom() > bottom) place.moveBottom(bottom);
    if (place.left() < left) place.moveLeft(left);
    if (place.top() < top) place.moveTop(top);
    return place;
}

DeliveriesWindow::DeliveriesWindow(DeliveriesSource source, ResendAction resend, QWidget* parent,
                                   SizeStore sizes)
    : QWidget(parent, Qt::Window),
      resend_(std::move(resend)),
      sizes_(sizes.load ? std::move(sizes) : userSizes()) {
    setObjectName(QStringLiteral("janelaEntregas"));
    setWindowTitle(QString::fromUtf8(texto::kJanelaEntregas));
    resize(kFirstSize);
    confirm = [this](const QString& question) {
        return QMessageBox::question(this, QString::fromUtf8(texto::kTituloReenviar), question) ==
               QMessageBox::Yes;
    };
    showText = [this](const QString& title, const QString& details) {
        QDialog box(this);
        box.setWindowTitle(title);
        auto* layout = new QVBoxLayout(&box);
        auto* view = new QTextBrowser(&box);
        view->setHtml(details);
        layout->addWidget(view);
        auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, &box);
        QObject::connect(buttons, &QDialogButtonBox::rejected, &box, &QDialog::reject);
        layout->addWidget(buttons);
        box.resize(560, 520);
        box.exec();
    };

    auto* layout = new QVBoxLayout(this);
    auto* filters = new QHBoxLayout;
    filters->addWidget(new QLabel(QString::fromUtf8(texto::kFiltroNumero), this));
    number_ = new QLineEdit(this);
    number_->setObjectName(QStringLiteral("filtroNumero"));
    number_->setClearButtonEnabled(true);
    filters->addWidget(number_);
    filters->addWidget(new QLabel(QString::fromUtf8(texto::kFiltroSituacao), this));
    status_ = new QComboBox(this);
    status_->setObjectName(QStringLiteral("filtroSituacao"));
    for (const texto::Plural& words : texto::kFiltrosSituacao)
        status_->addItem(QString::fromUtf8(words.many));
    status_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    filters->addWidget(status_);
    reenviar_ = new QPushButton(QString::fromUtf8(texto::kBotaoReenviar), this);
    reenviar_->setObjectName(QStringLiteral("reenviar"));
    reenviar_->setEnabled(false);
    filters->addWidget(reenviar_);
    layout->addLayout(filters);

    table_ = new QTableView(this);
    table_->setModel(&model_);
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // One line a row, cut with "…": the whole text is in the cell's tip and the details.
    table_->setWordWrap(false);
    table_->setTextElideMode(Qt::ElideRight);
    table_->verticalHeader()->hide();
    // Fixed row heights and column widths: a record of many rows is shown without measuring each.
    table_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    table_->horizontalHeader()->setStretchLastSection(true);
    const int widths[] = {110, 120, 260, 150, 105, 105};
    for (int c = 0; c < static_cast<int>(std::size(widths)); ++c)
        table_->setColumnWidth(c, widths[c]);
    // No column chosen: the natural order, the queue on top and the newest handled row below.
    table_->horizontalHeader()->setSortIndicatorClearable(true);
    table_->horizontalHeader()->setSortIndicator(-1, Qt::DescendingOrder);
    table_->setSortingEnabled(true);
    layout->addWidget(table_);
    note_ = new QLabel(this);
    note_->setObjectName(QStringLiteral("notaEntregas"));
    note_->setWordWrap(true);
    note_->setText(QString::fromUtf8(texto::kLendoEntregas));
    layout->addWidget(note_);

    model_.sortAsked = [this](int column, Qt::SortOrder order) {
        spec_.column = column;
        spec_.descending = order == Qt::DescendingOrder;
        specChanged();
    };
    QObject::connect(number_, &QLineEdit::textChanged, this, [this] {
        spec_.number = number_->text();
        specChanged();
    });
    QObject::connect(status_, &QComboBox::currentIndexChanged, this, [this](int index) {
        spec_.filter = static_cast<Filter>(std::clamp(index, 0, kFilterCount - 1));
        specChanged();
    });
    QObject::connect(reenviar_, &QPushButton::clicked, this,
                     [this] { guarded([this] { resendSelected(); }); });
    QObject::connect(table_, &QTableView::doubleClicked, this,
                     [this] { guarded([this] { showDetails(); }); });
    QObject::connect(table_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                     [this] {
                         resendNote_.clear();
                         selectionChanged();
                     });

    feed_ = std::make_unique<DeliveriesFeed>(
        std::move(source),
        [this](std::shared_ptr<const DeliveriesSnapshot> snapshot, const DeliveriesView& view) {
            arrived(std::move(snapshot), view);
        });
    // The tables go once the event loop has ended, before this window does: its reading
    // ends first, whoever ends the loop.
    if (QCoreApplication* application = QCoreApplication::instance()) {
        QObject::connect(application, &QCoreApplication::aboutToQuit, this,
                         [this] { feed_->stop(); });
    }
}

DeliveriesWindow::~DeliveriesWindow() {
    // The feed's thread ends before the model it delivers to.
    feed_.reset();
}

void DeliveriesWindow::refreshNow() { feed_->readNow(); }

void DeliveriesWindow::open() {
    QWidget* owner = parentWidget();
    const QScreen* screen =
        owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    const QSize size = sizes_.load ? sizes_.load().value_or(kFirstSize) : kFirstSize;
    if (screen) {
        // The frame the window system draws around the owner is the one it draws here too.
        QMargins frame(8, 31, 8, 8);
        if (owner && owner->isVisible()) {
            const QRect outer = owner->frameGeometry();
            const QRect inner = owner->geometry();
            frame = QMargins(inner.left() - outer.left(), inner.top() - outer.top(),
                             outer.right() - inner.right(), outer.bottom() - inner.bottom());
        }
        const QPoint around = owner && owner->isVisible() ? owner->geometry().center()
                                                          : screen->availableGeometry().center();
        setGeometry(placeWhole(screen->availableGeometry(), size, around, frame));
    }
    show();
    raise();
    activateWindow();
}

void DeliveriesWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    feed_->follow(true);
    if (!model_.snapshot()) refreshNow();
}

void DeliveriesWindow::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;  // minimised: still in sight on the task bar
    feed_->follow(false);
    if (sizes_.save) sizes_.save(size());
}

// Escape closes it, as it closes a dialog; Enter on a line opens its details. The table and
// the filters pass both keys on.
void DeliveriesWindow::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && selected()) {
        guarded([this] { showDetails(); });
        return;
    }
    QWidget::keyPressEvent(event);
}

void DeliveriesWindow::setRowInHand(std::uint32_t record) { feed_->setInHand(record); }

void DeliveriesWindow::specChanged() {
    feed_->setSpec(spec_);
    // Without the feed's thread following (the window not yet in sight), at once.
    if (!feed_->following()) refreshNow();
}

void DeliveriesWindow::arrived(std::shared_ptr<const DeliveriesSnapshot> snapshot,
                               const DeliveriesView& view) {
    // The same line stays selected, and the line at the top stays at the top.
    std::optional<std::pair<int, std::uint32_t>> selectedKey;
    if (const DeliveryLine* line = selected()) selectedKey = DeliveriesModel::keyOf(*line);
    std::optional<std::pair<int, std::uint32_t>> topKey;
    const bool scrolled = table_->verticalScrollBar()->value() > 0;
    if (scrolled) {
        if (const DeliveryLine* top = model_.lineAt(table_->rowAt(0)))
            topKey = DeliveriesModel::keyOf(*top);
    }
    feed_->retire(model_.show(std::move(snapshot), view));
    if (topKey) {
        const int at = model_.indexOf(*topKey);
        if (at >= 0) table_->scrollTo(model_.index(at, 0), QAbstractItemView::PositionAtTop);
    }
    if (wantedRecord_) {
        for (int n = 0; n < model_.rowCount(); ++n) {
            if (model_.rowAt(n)->docenvRecord == *wantedRecord_) {
                selectedKey = DeliveriesModel::keyOf(*model_.lineAt(n));
                wantedRecord_.reset();
                break;
            }
        }
    }
    if (selectedKey) {
        const int at = model_.indexOf(*selectedKey);
        if (at >= 0) select(at);
    }
    showCounts();
    selectionChanged();
    if (refreshed) refreshed();
}

void DeliveriesWindow::select(int index) {
    const QSignalBlocker quiet(table_->selectionModel());
    table_->selectionModel()->setCurrentIndex(
        model_.index(index, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    table_->viewport()->update();
}

void DeliveriesWindow::showRecord(std::uint32_t record) {
    wantedRecord_ = record;
    for (int n = 0; n < model_.rowCount(); ++n) {
        if (model_.rowAt(n)->docenvRecord == record) {
            wantedRecord_.reset();
            select(n);
            table_->scrollTo(model_.index(n, 0), QAbstractItemView::PositionAtCenter);
            selectionChanged();
            return;
        }
    }
    // Not in this view: every line, so that the row is found once it is read.
    if (status_->currentIndex() != 0 || !number_->text().isEmpty()) {
        number_->clear();
        status_->setCurrentIndex(0);
    }
}

void DeliveriesWindow::showCounts() {
    const DeliveriesView& view = model_.view();
    for (int f = 0; f < kFilterCount && f < status_->count(); ++f) {
        const int count = view.counts[std::size_t(f)];
        status_->setItemText(f,
                             QString::fromUtf8(texto::forCount(texto::kFiltrosSituacao[f], count)) +
                                 QStringLiteral(" (%1)").arg(count));
    }
    const DeliveriesSnapshot* snapshot = model_.snapshot();
    QString words;
    if (snapshot && !snapshot->error.empty()) {
        words = QString::fromUtf8(texto::kRegistroIlegivel) + text(snapshot->error) +
                QStringLiteral("\n");
    }
    if (model_.total() == 0) {
        words += QString::fromUtf8(texto::kSemRegistro);
    } else {
        words += QString::fromUtf8(texto::forCount(texto::kRegistrosMostrados, model_.total()))
                     .arg(model_.rowCount())
                     .arg(model_.total());
    }
    if (!resendNote_.isEmpty()) words += QStringLiteral("\n") + resendNote_;
    note_->setText(words);
}

const DeliveryLine* DeliveriesWindow::selected() const {
    const QModelIndexList rows = table_->selectionModel()->selectedRows();
    return rows.isEmpty() ? nullptr : model_.lineAt(rows.front().row());
}

void DeliveriesWindow::selectionChanged() {
    const DeliveryLine* line = selected();
    const bool handled = line && line->kind == LineKind::Handled;
    const bool noWhatsApp = handled && refusedWithoutWhatsApp(*line->row);
    reenviar_->setText(
        QString::fromUtf8(noWhatsApp ? texto::kBotaoSemWhatsApp : texto::kBotaoReenviar));
    reenviar_->setToolTip(noWhatsApp ? QString::fromUtf8(texto::kNotaSemWhatsApp) : QString());
    reenviar_->setEnabled(handled && !noWhatsApp && mayResend(*line->row));
    showCounts();
}

void DeliveriesWindow::resendSelected() {
    const DeliveryLine* line = selected();
    if (!line || line->kind != LineKind::Handled || !mayResend(*line->row)) return;
    const DeliveryRow row = *line->row;
    Resent resent = resend_(row, false);
    // Resent already (a second click, or another computer): a second copy only when asked for.
    if (resent.record == 0 && resent.alreadyAs != 0) {
        if (!confirm(QString::fromUtf8(texto::kJaReenviada).arg(resent.alreadyAs))) return;
        resent = resend_(row, true);
    }
    resendNote_ = resent.record != 0 ? QString::fromUtf8(texto::kReenviada).arg(resent.record)
                                     : text(resent.why);
    showCounts();
    // The record and the queue changed: in sight at once.
    refreshNow();
}

void DeliveriesWindow::showDetails() {
    const DeliveryLine* line = selected();
    const DeliveriesSnapshot* snapshot = model_.snapshot();
    if (!line || !snapshot) return;
    showText(QString::fromUtf8(texto::kTituloDetalhes), deliveryDetails(*line, *snapshot));
}

QString deliveryDetails(const DeliveryLine& line, const DeliveriesSnapshot& snapshot) {
    const DeliveryRow& row = *line.row;
    QString out = QStringLiteral("<table>");
    addDetail(out, texto::kDetalheSituacao, situationText(line));
    addDetail(out, texto::kDetalheMotivo, text(row.reason));
    addDetail(out, texto::kDetalheNumero, text(row.given));
    addDetail(out, texto::kDetalheEnviadoPara,
              row.sent.empty() ? QString()
                               : numberAsWritten(row.sent) + QStringLiteral(" (") + text(row.sent) +
                                     QLatin1Char(')'));
    addDetail(out, texto::kDetalheJid, text(row.jid));
    addDetail(out, texto::kDetalheTipo,
              QString::fromUtf8(row.document ? texto::kDetalheDocumento : texto::kDetalheTexto));
    addDetail(out, texto::kDetalheConteudo, text(row.content));
    addDetail(out, texto::kDetalheLegenda, text(row.caption));
    addDetail(out, texto::kDetalheTratada, shownTime(row.handledAt));
    addDetail(out, texto::kDetalheEnviada, shownTime(row.sentAt));
    addDetail(out, texto::kDetalheEntregue, shownTime(row.deliveredAt));
    addDetail(out, texto::kDetalheLida, shownTime(row.readAt));
    addDetail(out, texto::kDetalheAlterada, shownTime(row.changedAt));
    addDetail(out, texto::kDetalheStatus, text(row.status));
    if (line.kind == LineKind::Handled && !row.refused())
        addDetail(out, texto::kDetalheConsultas, QString::number(row.looks));
    addDetail(out, texto::kDetalheInstancia, text(row.instance));
    addDetail(out, texto::kDetalheId, text(row.messageId));
    addDetail(out, texto::kDetalheFila, recordLine(row.docenvRecord));
    if (row.resentAs != 0) {
        // The copy's own situation, when the record holds it already.
        QString copy = recordLine(row.resentAs);
        for (const DeliveryLine& other : snapshot.lines) {
            if (other.row->docenvRecord == row.resentAs && other.row != line.row) {
                copy += QStringLiteral(": ") + situationText(other);
                break;
            }
        }
        addDetail(out, texto::kDetalheReenviadaComo, copy);
    }
    if (!row.origin.empty()) {
        QString original = text(row.origin);
        for (const DeliveryLine& other : snapshot.lines) {
            const bool same = other.row->messageId == row.origin ||
                              "reg:" + std::to_string(other.row->recNo) == row.origin;
            if (other.kind == LineKind::Handled && same && other.row != line.row) {
                original = recordLine(other.row->docenvRecord) + QStringLiteral(" (") +
                           text(row.origin) + QLatin1Char(')');
                break;
            }
        }
        addDetail(out, texto::kDetalheCopiaDe, original);
    }
    return out + QStringLiteral("</table>");
}

}  // namespace app
