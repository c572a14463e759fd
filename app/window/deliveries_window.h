// The record of handled rows for the desk, as WhatsApp taught people to read a chat: the
// queue's rows still to go (🕓) and the one in hand on top, then the handled rows, newest
// first, with the ticks WhatsApp draws (✓ sent, ✓✓ delivered, blue ✓✓ read), the times each
// step was reached, and refusals and late messages in words. It follows the record and the
// queue by itself (deliveries_feed.h), sorts by any column, filters by number and by
// situation with counts that agree with the tray's, shows a row's details on double-click,
// and sends a refused or not delivered row again ("Reenviar") once, the same message.
#pragma once

#include <QAbstractTableModel>
#include <QSize>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/deliveries/resend.h"
#include "deliveries_feed.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace app {

// The lines as the table shows them, through the view the feed computed.
class DeliveriesModel : public QAbstractTableModel {
public:
    // Shows `snapshot` through `view`; returns the snapshot it replaces.
    std::shared_ptr<const DeliveriesSnapshot> show(
        std::shared_ptr<const DeliveriesSnapshot> snapshot, DeliveriesView view);
    const DeliveryLine* lineAt(int index) const;
    const DeliveryRow* rowAt(int index) const;
    // The table's row of the line that `key` names, -1 when not shown.
    int indexOf(const std::pair<int, std::uint32_t>& key) const;
    static std::pair<int, std::uint32_t> keyOf(const DeliveryLine& line);
    int total() const;
    const DeliveriesView& view() const { return view_; }
    const DeliveriesSnapshot* snapshot() const { return snapshot_.get(); }
    std::function<void(int column, Qt::SortOrder order)> sortAsked;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    void sort(int column, Qt::SortOrder order) override;

private:
    std::shared_ptr<const DeliveriesSnapshot> snapshot_;
    DeliveriesView view_;
};

// What "Reenviar" asks of the queue and the record: `anotherCopy` once the person agreed
// to a second copy of a message already resent.
using ResendAction = std::function<Resent(const DeliveryRow& row, bool anotherCopy)>;

// Where the window's size is kept between runs (the person's own settings by default).
struct SizeStore {
    std::function<std::optional<QSize>()> load;
    std::function<void(const QSize&)> save;
};

class DeliveriesWindow : public QWidget {
public:
    DeliveriesWindow(DeliveriesSource source, ResendAction resend, QWidget* parent = nullptr,
                     SizeStore sizes = {});
    ~DeliveriesWindow() override;

    // Reads the record and the queue now and shows them (the window otherwise follows them
    // by itself while it is in sight).
    void refreshNow();
    // Opens the window on the screen of its parent, whole, at its remembered size.
    void open();
    // Selects the latest line of queue row `record` (the tray's menu), now or once it is read.
    void showRecord(std::uint32_t record);
    // The queue row the dispatcher sends now (0: none).
    void setRowInHand(std::uint32_t record);
    // Reads nothing more: the program ends and its tables go.
    void stopFollowing() { feed_->stop(); }

    DeliveriesModel& model() { return model_; }
    DeliveriesFeed& feed() { return *feed_; }
    QTableView* table() const { return table_; }
    QComboBox* situationFilter() const { return status_; }
    QLineEdit* numberFilter() const { return number_; }
    QPushButton* resendButton() const { return reenviar_; }
    QLabel* note() const { return note_; }
    // Sends the selected row again (the button's handler).
    void resendSelected();
    // The details of the selected row (the double-click's), in a box of its own.
    void showDetails();
    // Asked before a second copy; a test answers it.
    std::function<bool(const QString& question)> confirm;
    // The details' box; a test reads the text instead.
    std::function<void(const QString& title, const QString& text)> showText;
    // The snapshot in sight changed (the tests wait for it).
    std::function<void()> refreshed;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void arrived(std::shared_ptr<const DeliveriesSnapshot> snapshot, const DeliveriesView& view);
    void specChanged();
    void selectionChanged();
    void showCounts();
    const DeliveryLine* selected() const;
    void select(int index);

    DeliveriesModel model_;
    std::unique_ptr<DeliveriesFeed> feed_;
    ResendAction resend_;
    SizeStore sizes_;
    ViewSpec spec_;
    std::optional<std::uint32_t> wantedRecord_;
    QLineEdit* number_ = nullptr;
    QComboBox* status_ = nullptr;
    QTableView* table_ = nullptr;
    QPushButton* reenviar_ = nullptr;
    QLabel* note_ = nullptr;
    QString resendNote_;  // what the last "Reenviar" did, until the selection moves
};

// Every field of a line, named for the desk, with the refusal in words and what was
// resent: the details' text.
QString deliveryDetails(const DeliveryLine& line, const DeliveriesSnapshot& snapshot);
// Where the window opens: whole inside `available`, at `size` (cut to fit), centred on
// `around`; `frame` is what the window system adds around the client area.
QRect placeWhole(const QRect& available, const QSize& size, const QPoint& around,
                 const QMargins& frame);

}  // namespace app
