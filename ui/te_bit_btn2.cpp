/*
 * Dresses a push button from a row of the kind table and draws it. setKindPersonalizado resets the
 * common settings, copies what the row defines and loads the named picture, which setGlyph hands
 * to the base class as its icon. Layout, spacing and margin decide in paintEvent whether the style
 * paints everything or placeContent positions picture and caption. Mouse clicks and the Escape
 * shortcut both end in clicked(), to which finishModal is connected.
 */
#include "te_bit_btn2.h"

#include <QDialog>
#include <QKeySequence>
#include <QShortcut>
#include <QStyleOptionButton>
#include <QStylePainter>

#include "button_layout.h"
#include "button_pictures.h"
#include "kinds.h"

namespace ui {
namespace {

constexpr QSize kInitialSize(92, 46);
constexpr int kKindFontPointSize = 10;

QString fromTable(const char* text) { return QString::fromUtf8(text); }

}  // namespace

TeBitBtn2::TeBitBtn2(QWidget* parent) : QPushButton(parent) {
    resize(kInitialSize);
    // Connected first, so finishModal runs before slots that callers attach directly to clicked()
    // later; with a modal result set, those find the dialog already finished.
    connect(this, &QPushButton::clicked, this, &TeBitBtn2::finishModal);
}

TeBitBtn2::~TeBitBtn2() = default;

void TeBitBtn2::setKindPersonalizado(TKindPersonalizado kind) {
    const KindLook& look = kindLook(kind);
    // The row's kind, not the argument: a value such as 99 got row 0, so eCustom is stored.
    fKindPersonalizado = look.kind;
    applyCommonSettings();
    if (look.picture) fPictureName = fromTable(look.picture);
    // The base class's setters: the kind gives caption and hint without becoming eCustom.
    if (look.caption) setText(fromTable(look.caption));
    if (look.hint) setToolTip(fromTable(look.hint));
    if (look.layout) fLayout = *look.layout;
    if (look.cancel) setCancel(true);
    // Still empty after the reset when the row names no picture, as for eCustom; the earlier glyph
    // then stays.
    if (!fPictureName.isEmpty()) {
        const LoadedPicture loaded = loadButtonPicture(fPictureName);
        if (loaded.ok()) {
            setGlyph(loaded.picture);
        } else {
            reportMessage(QStringLiteral("Erro lendo imagem do botão:") + fPictureName +
                          QStringLiteral("->") + QLatin1Char('\n') + loaded.error);
        }
    }
    update();
}

void TeBitBtn2::applyCommonSettings() {
    fModalResult = 0;
    QFont sized = font();
    sized.setPointSize(kKindFontPointSize);
    setFont(sized);
    fSpacing = -1;
    fMargin = -1;
    fPictureName.clear();
}

void TeBitBtn2::setCaption(const QString& caption) {
    setText(caption);
    fKindPersonalizado = TKindPersonalizado::eCustom;
}

void TeBitBtn2::setHint(const QString& hint) {
    setToolTip(hint);
    fKindPersonalizado = TKindPersonalizado::eCustom;
}

void TeBitBtn2::setGlyph(const QPixmap& picture) {
    fGlyph = picture;
    if (picture.isNull()) {
        setIcon(QIcon());
        return;
    }
    setIcon(QIcon(picture));
    // Logical size: a 64x64 pixmap with device pixel ratio 2 gives a 32x32 icon.
    setIconSize(picture.deviceIndependentSize().toSize());
    updateGeometry();
}

void TeBitBtn2::setGlyphLayout(GlyphLayout layout) {
    fLayout = layout;
    update();
}

void TeBitBtn2::setSpacing(int pixels) {
    fSpacing = pixels;
    update();
}

void TeBitBtn2::setMargin(int pixels) {
    fMargin = pixels;
    update();
}

void TeBitBtn2::setCancel(bool cancel) {
    fCancel = cancel;
    // Created at the first true and kept as the button's child; later calls just switch it on or
    // off.
    if (cancel && !fEscape) {
        fEscape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
        fEscape->setContext(Qt::WindowShortcut);
        connect(fEscape, &QShortcut::activated, this, &TeBitBtn2::pressFromEscape);
    }
    if (fEscape) fEscape->setEnabled(cancel);
}

void TeBitBtn2::pressFromEscape() {
    // Like a click: a hidden or disabled button cannot be pressed by its key either.
    if (isVisible() && isEnabled()) click();
}

void TeBitBtn2::finishModal() {
    if (fModalResult == 0) return;
    if (auto* dialog = qobject_cast<QDialog*>(window())) dialog->done(fModalResult);
}

// Never below 92 x 46 in either direction: a style hint of 120 x 30 becomes 120 x 46.
QSize TeBitBtn2::sizeHint() const { return QPushButton::sizeHint().expandedTo(kInitialSize); }

void TeBitBtn2::paintEvent(QPaintEvent* event) {
    if (fLayout == GlyphLayout::Left && fSpacing == -1 && fMargin == -1) {
        QPushButton::paintEvent(event);  // the style's own look
        return;
    }
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    painter.drawControl(QStyle::CE_PushButtonBevel, option);

    QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    // Pressed or checked contents move by the style's shift, as on its own buttons.
    if (option.state & (QStyle::State_Sunken | QStyle::State_On)) {
        area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                       style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
    }
    const QSize pictureSize = icon().isNull() ? QSize() : iconSize();
    const QSize captionSize = fontMetrics().size(Qt::TextShowMnemonic, text());
    const ContentPlacement placement =
        placeContent(area, pictureSize, captionSize, fLayout, fMargin, fSpacing);

    // Contents larger than the area start at its edge, so the overflow has to be cut off here.
    painter.setClipRect(area);
    if (!placement.picture.isEmpty()) {
        const QIcon::Mode mode = isEnabled() ? QIcon::Normal : QIcon::Disabled;
        icon().paint(&painter, placement.picture, Qt::AlignCenter, mode);
    }
    int flags = Qt::AlignCenter | Qt::TextShowMnemonic;
    if (!style()->styleHint(QStyle::SH_UnderlineShortcut, &option, this)) {
        flags |= Qt::TextHideMnemonic;
    }
    style()->drawItemText(&painter, placement.caption, flags, palette(), isEnabled(), text(),
                          QPalette::ButtonText);
    // The focus rectangle may lie outside the contents area and must not be clipped by it.
    painter.setClipping(false);

    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        // Copies just the shared base part, such as state and palette; the rectangle is replaced
        // next.
        focus.QStyleOption::operator=(option);
        focus.rect = style()->subElementRect(QStyle::SE_PushButtonFocusRect, &option, this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}

}  // namespace ui
