#include "deliveries_lines.h"

#include <algorithm>

#include "app/deliveries/delivery_status.h"
#include "app/texts/delivery_texts.h"
#include "number_text.h"

namespace app {
namespace {

QString text(const std::string& utf8) { return QString::fromStdString(utf8); }

std::string fileNameOf(const std::string& path) {
    // Either system's separator: the business application may run elsewhere.
    const std::size_t cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

bool readOrPlayed(const DeliveryRow& row) {
    const StatusWord* s = statusWord(row.status);
    return s && s->lastStep;
}

bool handled(const DeliveryLine& line) { return line.kind == LineKind::Handled; }

// When the message went out: the send's answer, or the row's handling for a refusal.
const std::string& sentTime(const DeliveryRow& row) {
    return row.sentAt.empty() ? row.handledAt : row.sentAt;
}

QString digitsOf(const QString& typed) {
    QString digits;
    for (const QChar c : typed) {
        if (c.isDigit()) digits += c;
    }
    return digits;
}

bool numberMatches(const DeliveryRow& row, const QString& typed, const QString& digits) {
    if (typed.isEmpty()) return true;
    if (digits.isEmpty()) return text(row.given).contains(typed, Qt::CaseInsensitive);
    return text(row.sent).contains(digits) || digitsOf(text(row.given)).contains(digits);
}

// The order a message goes, for sorting by the situation.
int situationRank(const DeliveryLine& line) {
    if (line.kind == LineKind::Queued) return -2;
    if (line.kind == LineKind::InHand) return -1;
    const DeliveryRow& row = *line.row;
    if (row.refused()) return 10;
    if (row.resentAs != 0) return 9;
    if (notDelivered(row)) return 8;
    const StatusWord* s = statusWord(row.status);
    return s ? s->rank : 0;
}

std::string sortKey(const DeliveryLine& line, int column) {
    const DeliveryRow& row = *line.row;
    switch (column) {
        case kEnviada:
            return handled(line) ? sentTime(row) : std::string("9999");  // the queue is to come
        case kNumero:
            return row.sent.empty() ? row.given : row.sent;
        case kConteudo:
            return row.content;
        case kEntregue:
            return row.deliveredAt;
        case kLida:
            return row.readAt;
        case kMotivo:
            return row.reason;
        default:
            return {};
    }
}

}  // namespace

bool notDelivered(const DeliveryRow& row) {
    return !row.refused() && row.resentAs == 0 && row.words == kNotDeliveredWords &&
           !delivered(row.status);
}

DeliveryRow queuedRow(const PendingRow& pending) {
    DeliveryRow row;
    row.docenvRecord = pending.record;
    row.given = pending.whatsapp;
    row.document = !pending.pathDoc.empty();
    row.content = row.document ? fileNameOf(pending.pathDoc) : pending.msgdoc;
    if (row.document) row.caption = pending.msgdoc;
    return row;
}

std::shared_ptr<DeliveriesSnapshot> buildSnapshot(
    std::shared_ptr<const std::vector<DeliveryRow>> record, const std::vector<PendingRow>& queue,
    std::uint32_t inHand, const DeliveryRow* inHandRow) {
    auto snapshot = std::make_shared<DeliveriesSnapshot>();
    snapshot->record =
        record ? std::move(record) : std::make_shared<const std::vector<DeliveryRow>>();
    snapshot->queued.reserve(queue.size() + 1);
    bool inHandListed = false;
    for (const PendingRow& pending : queue) {
        snapshot->queued.push_back(queuedRow(pending));
        inHandListed = inHandListed || pending.record == inHand;
    }
    // Marked, its record line still to come: it stays in sight as the row in hand.
    const bool inHandAside = inHand != 0 && !inHandListed && inHandRow;
    if (inHandAside) snapshot->queued.push_back(*inHandRow);
    std::vector<DeliveryLine>& lines = snapshot->lines;
    lines.reserve(snapshot->queued.size() + snapshot->record->size());
    // The last to go on top, as the newest message of a chat is at its end.
    for (auto it = snapshot->queued.rbegin(); it != snapshot->queued.rend(); ++it) {
        if (it->docenvRecord == inHand && inHand != 0) continue;
        lines.push_back({LineKind::Queued, &*it});
    }
    for (const DeliveryRow& row : snapshot->queued) {
        if (inHand != 0 && row.docenvRecord == inHand) {
            lines.push_back({LineKind::InHand, &row});
            break;
        }
    }
    for (auto it = snapshot->record->rbegin(); it != snapshot->record->rend(); ++it)
        lines.push_back({LineKind::Handled, &*it});
    return snapshot;
}

bool inFilter(const DeliveryLine& line, Filter filter) {
    const DeliveryRow& row = *line.row;
    const bool isHandled = handled(line);
    switch (filter) {
        case Filter::All:
            return true;
        case Filter::Queued:
            return !isHandled;
        case Filter::Sent:
            return isHandled && !row.refused();
        case Filter::Delivered:
            return isHandled && !row.refused() && delivered(row.status);
        case Filter::Read:
            return isHandled && !row.refused() && readOrPlayed(row);
        case Filter::Problems:
            return isHandled && (row.refused() || notDelivered(row) ||
                                 (row.status == "ERROR" && row.resentAs == 0));
        case Filter::Refused:
            return isHandled && row.refused();
        case Filter::NotDelivered:
            return isHandled && notDelivered(row);
        case Filter::Resent:
            return isHandled && row.resentAs != 0;
        case Filter::Count:
            return false;
    }
    return false;
}

DeliveriesView computeView(const DeliveriesSnapshot& snapshot, const ViewSpec& spec) {
    DeliveriesView view;
    view.spec = spec;
    const QString digits = digitsOf(spec.number);
    const std::vector<DeliveryLine>& lines = snapshot.lines;
    view.shown.reserve(lines.size());
    for (int n = 0; n < static_cast<int>(lines.size()); ++n) {
        const DeliveryLine& line = lines[static_cast<std::size_t>(n)];
        if (!numberMatches(*line.row, spec.number, digits)) continue;
        for (int f = 0; f < kFilterCount; ++f) {
            if (inFilter(line, static_cast<Filter>(f))) ++view.counts[static_cast<std::size_t>(f)];
        }
        if (inFilter(line, spec.filter)) view.shown.push_back(n);
    }
    if (spec.column < 0 || spec.column >= kColumns) return view;
    auto before = [&](int a, int b) {
        const DeliveryLine& x = lines[static_cast<std::size_t>(a)];
        const DeliveryLine& y = lines[static_cast<std::size_t>(b)];
        if (spec.column == kSituacao) return situationRank(x) < situationRank(y);
        return sortKey(x, spec.column) < sortKey(y, spec.column);
    };
    // Stable: lines that sort alike keep the natural order, newest first.
    if (spec.descending) {
        std::stable_sort(view.shown.begin(), view.shown.end(),
                         [&](int a, int b) { return before(b, a); });
    } else {
        std::stable_sort(view.shown.begin(), view.shown.end(), before);
    }
    return view;
}

QString situationText(const DeliveryLine& line) {
    if (line.kind == LineKind::Queued) return QString::fromUtf8(texto::kNaFila);
    if (line.kind == LineKind::InHand) return QString::fromUtf8(texto::kEmEnvio);
    const DeliveryRow& row = *line.row;
    if (row.resentAs != 0) return QString::fromUtf8(texto::kReenviadaRegistro).arg(row.resentAs);
    if (row.refused() || notDelivered(row)) return text(row.words);
    const StatusWord* s = statusWord(row.status);
    if (!s) return text(row.words);
    // Waiting for the server's tick: the window draws WhatsApp's clock beside the words.
    if (waitsForItsTick(line)) return text(s->words);
    return text(s->ticks) + QLatin1Char(' ') + text(s->words);
}

bool waitsForItsTick(const DeliveryLine& line) {
    return line.kind != LineKind::Handled || line.row->status == "PENDING";
}

QString cellText(const DeliveryLine& line, int column) {
    const DeliveryRow& row = *line.row;
    switch (column) {
        case kEnviada:
            return handled(line) ? shownTime(sentTime(row)) : QString();
        case kNumero:
            return numberAsWritten(row.sent.empty() ? row.given : row.sent);
        case kConteudo: {
            const QString content = text(row.content);
            if (!row.document) return content;
            // A document's caption beside its name, as the chat shows it under the file.
            const QString caption = text(row.caption).simplified();
            return caption.isEmpty() ? content : content + QStringLiteral(" — ") + caption;
        }
        case kSituacao:
            return situationText(line);
        case kEntregue:
            return shownTime(row.deliveredAt);
        case kLida:
            return shownTime(row.readAt);
        case kMotivo:
            return text(row.reason);
        default:
            return {};
    }
}

}  // namespace app
