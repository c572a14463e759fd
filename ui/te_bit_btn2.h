// TeBitBtn2: the push button that dresses itself from a preset kind, so that the same action
// (confirm, cancel, print, ...) looks the same on every window of the program.
//
// Choosing a kind (setKindPersonalizado) first resets the common settings (no modal result,
// 10 pt font keeping the family, spacing and margin -1, picture name empty), then sets what the
// kind defines: picture, caption with its & mnemonic, hint (tool tip), picture layout and, for
// eSair, the cancel flag. The picture is a 32x32 PNG compiled into the program; names match
// without regard to letter case. A picture that cannot be loaded is reported through
// ui::reportMessage (see setMessageReporter) as
//     "Erro lendo imagem do botão:" + name + "->" + "\n" + error text
// and never thrown; whatever was set before the failure stays, the previous picture included.
//
// Set the kind after the button's font, caption and hint, as a stored form would: the kind's
// caption, hint, picture and font size then win.
//
// Caption and hint written through setCaption/setHint turn the kind back to eCustom (nothing is
// re-applied). Write them through these two, not through QPushButton::setText/setToolTip, or
// the kind keeps claiming a caption the button no longer shows.
//
// Cancel flag (eSair): while set and while the button is visible and enabled, the Escape key
// anywhere in the button's window clicks it. It is a window-wide QShortcut rather than
// QDialog's reject(), so it also works on a QMainWindow and it emits clicked() like a mouse
// click; on a QDialog the shortcut wins over the dialog's own Escape handling.
//
// Drawing: picture left of the caption with spacing and margin -1 is the widget style's own
// push button; any other layout, spacing or margin is placed as button_layout.h describes.
//
// Modal result: when non-zero and the button sits in a QDialog, a click ends the dialog with
// that code (QDialog::done).
//
// Typical use:
//     auto* ok = new ui::TeBitBtn2(bar);
//     ok->setKindPersonalizado(ui::TKindPersonalizado::eConfirmar);
//     QObject::connect(ok, &QPushButton::clicked, window, &QWidget::close);
#pragma once

#include <QPixmap>
#include <QPushButton>
#include <QString>
#include <functional>

class QShortcut;

namespace ui {
Q_NAMESPACE

// The order is part of the contract (values 0 to 25): forms store the number.
enum class TKindPersonalizado : int {
    eCustom,
    eIncluir,
    eAlterar,
    eCancelar,
    eGravar,
    eExcluir,
    ePrimeiro,
    eAnterior,
    eProximo,
    eUltimo,
    ePesquisar,
    ePesquisar2,
    eAtualizar,
    eFechar,
    eVoltar,
    eConfirmar,
    eSair,
    eImprimir,
    eVisualiza,
    ePreview,
    eGrafico,
    ePrintSetup,
    eCalculadora,
    eCalcFita,
    eCD,
    eNovo,
};
Q_ENUM_NS(TKindPersonalizado)
inline constexpr int kKindCount = 26;

// Where the picture sits relative to the caption.
enum class GlyphLayout : int { Left, Right, Top, Bottom };
Q_ENUM_NS(GlyphLayout)

// Receives every message the button shows to the user. An empty function restores the default,
// an information QMessageBox with a single OK button.
using MessageReporter = std::function<void(const QString& text)>;
void setMessageReporter(MessageReporter reporter);
void reportMessage(const QString& text);

class TeBitBtn2 : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QString About READ about WRITE setAbout STORED false)
    Q_PROPERTY(
        ui::TKindPersonalizado KindPersonalizado READ kindPersonalizado WRITE setKindPersonalizado)
    Q_PROPERTY(QString Caption READ caption WRITE setCaption)
    Q_PROPERTY(QString Hint READ hint WRITE setHint)
    Q_PROPERTY(QPixmap Glyph READ glyph WRITE setGlyph)
    Q_PROPERTY(ui::GlyphLayout Layout READ glyphLayout WRITE setGlyphLayout)
    Q_PROPERTY(int Spacing READ spacing WRITE setSpacing)
    Q_PROPERTY(int Margin READ margin WRITE setMargin)
    Q_PROPERTY(bool Cancel READ isCancel WRITE setCancel)
    Q_PROPERTY(int ModalResult READ modalResult WRITE setModalResult)

public:
    // 92 x 46 pixels, kind eCustom, nothing applied yet.
    explicit TeBitBtn2(QWidget* parent = nullptr);
    ~TeBitBtn2() override;

    QString about() const { return FAbout; }
    void setAbout(const QString& text) { FAbout = text; }

    TKindPersonalizado kindPersonalizado() const { return fKindPersonalizado; }
    void setKindPersonalizado(TKindPersonalizado kind);

    QString caption() const { return text(); }
    void setCaption(const QString& caption);
    QString hint() const { return toolTip(); }
    void setHint(const QString& hint);
    QPixmap glyph() const { return fGlyph; }
    void setGlyph(const QPixmap& picture);

    // Whether a form saving this button would keep caption, hint and picture: only while they
    // are the user's own (kind eCustom); otherwise the kind gives them back on loading.
    bool isCaptionStored() const { return isOwnAppearance(); }
    bool isHintStored() const { return isOwnAppearance(); }
    bool isGlyphStored() const { return isOwnAppearance(); }

    // Resource name of the kind's picture; empty for eCustom and after the common reset.
    QString pictureName() const { return fPictureName; }

    GlyphLayout glyphLayout() const { return fLayout; }
    void setGlyphLayout(GlyphLayout layout);
    // -1 means "let the button decide" for both.
    int spacing() const { return fSpacing; }
    void setSpacing(int pixels);
    int margin() const { return fMargin; }
    void setMargin(int pixels);

    bool isCancel() const { return fCancel; }
    void setCancel(bool cancel);
    int modalResult() const { return fModalResult; }
    void setModalResult(int result) { fModalResult = result; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool isOwnAppearance() const { return fKindPersonalizado == TKindPersonalizado::eCustom; }
    void applyCommonSettings();
    void pressFromEscape();
    void finishModal();

    TKindPersonalizado fKindPersonalizado = TKindPersonalizado::eCustom;
    QString FAbout;
    QString fPictureName;
    QPixmap fGlyph;
    GlyphLayout fLayout = GlyphLayout::Left;
    int fSpacing = -1;
    int fMargin = -1;
    bool fCancel = false;
    int fModalResult = 0;
    QShortcut* fEscape = nullptr;
};

}  // namespace ui
