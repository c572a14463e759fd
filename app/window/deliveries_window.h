// The record of handled rows for the desk: the recent rows, newest first, with the ticks
// WhatsApp draws (✓ sent, ✓✓ delivered, blue ✓✓ read) and refusals and late messages in
// words; a filter by number and by status; "Reenviar" for a refused or not delivered row.
#pragma once

#include <QAbstractTableModel>
#include <QWidget>
#include <functional>
#include <vector>

#include "app/deliveries/delivery_record.h"
#include "app/deliveries/resend.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace app {

// The rows as the table shows them, filtered without copying them.
class DeliveriesModel : public QAbstractTableModel {
public:
    void setRows(std::vector<DeliveryRow> newestFirst);
    // Rows whose sent or given number contains `digits` and whose status reads `words`
    // (empty: any).
    void setFilter(const QString& digits, const QString& words);
    const DeliveryRow* rowAt(int index) const;
    int total() const { return static_cast<int>(rows_.size()); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    void refilter();

    std::vector<DeliveryRow> rows_;
    std::vector<int> shown_;
    QString digits_;
    QString words_;
};

class DeliveriesWindow : public QWidget {
public:
    // `read` gives the record's rows oldest first (it may throw); `resend` queues a row again.
    DeliveriesWindow(std::function<std::vector<DeliveryRow>()> read,
                     std::function<Resent(const DeliveryRow&)> resend, QWidget* parent = nullptr);

    // Reads the record again and shows it.
    void reload();
    DeliveriesModel& model() { return model_; }
    QTableView* table() const { return table_; }
    QPushButton* resendButton() const { return reenviar_; }
    QLabel* note() const { return note_; }
    // Sends the selected row again (the button's handler).
    void resendSelected();

private:
    void filterChanged();
    void selectionChanged();
    const DeliveryRow* selected() const;

    std::function<std::vector<DeliveryRow>()> read_;
    std::function<Resent(const DeliveryRow&)> resend_;
    DeliveriesModel model_;
    QLineEdit* number_ = nullptr;
    QComboBox* status_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* reenviar_ = nullptr;
    QLabel* note_ = nullptr;
};

}  // namespace app
